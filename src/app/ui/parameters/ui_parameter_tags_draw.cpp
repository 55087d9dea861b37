// The tag widgets' dispatch: by prefix to the generic tags (modulator base,
// locked, text and attention rows), and by node kind to the node-specific
// tags of ui_parameter_tags_simulation.cpp, ui_parameter_tags_value.cpp,
// ui_parameter_tags_scene.cpp and ui_parameter_tags_preview.cpp; with the
// helpers those share.
//
// [SECTION] Shared helpers
// [SECTION] Generic tags
// [SECTION] Dispatch

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/project_commands.h"
#include "app/export/export_simulation.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "base/context.h"
#include "color_gradient/color_gradient.h"
#include "graph/evaluate.h"
#include "graph/node_animation.h"
#include "graph/node_color_gradient.h"
#include "graph/node_color_selector.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_midi.h"
#include "graph/node_oscillator.h"
#include "graph/node_simulation.h"
#include "midi/midi.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/textbox.h"
#include "qui2/value_curve/value_curve.h"
#include "qui2/widgets.h"
#include "simulator/context.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Unit;
using qui2::Widget_Opt;

void ui_parameter_tag_previews(qui2::Context& ctx, graph::Node& node, std::string_view tag);

// [SECTION] Shared helpers

std::string tag_start_directory(Last_Directory_Type type) {
    if (Config* c = app_state().config; c && !c->last_directories[size_t(type)].empty())
        return c->last_directories[size_t(type)];
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

void tag_remember_directory(Last_Directory_Type type, std::string_view path) {
    if (Config* c = app_state().config) set_last_directory(*c, type, path);
}

void draw_tag_pulse(qui2::Context& ctx, qui2::Rect r) {
    const double p = ((std::sin(10 * ctx.current_time) + 1) / 2) * 0.5 + 0.1;
    qui2::Color fill = ctx.style.color(Color_Id::Attention), line = fill;
    fill.a = uint8_t(double(fill.a) * 0.2 * p);
    line.a = uint8_t(double(line.a) * p);
    const float radius = float(ctx.style.size(qui2::Size_Id::Corner_Radius));
    const float side = float(std::max(1, std::min(r.w, r.h)));
    const qui2::Rect_F rf{float(r.x), float(r.y), float(r.w), float(r.h)};
    qui2::add_rect_rounded(qui2::window_layer(ctx), rf, fill, 2 * radius / side, 0xF);
    qui2::add_rect_rounded_outline(qui2::window_layer(ctx), rf, line, 2 * radius / side, float(ctx.style.scale));
}

int64_t tag_parameter_index(graph::Node& node, std::string_view name) {
    auto found = node.info->parameter_name_map.find(std::string(name));
    MV_ASSERT(found != node.info->parameter_name_map.end(), "Invalid parameter name %.*s", int(name.size()),
              name.data());
    return found->second;
}

// [SECTION] Generic tags

namespace {

// The modulator's base value shown in the unit and range of the parameters
// it drives, when they all agree: the row is drawn with the first target's
// description in place of the base's, the value mapped into the targets'
// range before and back after.
// Only an edit in the row goes back through the mapping: a row that was
// merely drawn puts the stored value back bit for bit, since the round trip
// through the normalised view rounds (0.1 would come back as
// 0.09999999999998897) and clamps values beyond the bounds.
void ui_modulator_base(qui2::Context& ctx, graph::Node& node, std::string_view name) {
    const int64_t b = tag_parameter_index(node, name);
    const graph::Parameter_Info& own = node.info->parameters[size_t(b)];
    const std::vector<graph::Node_Parameter> targets = graph::get_modulated_parameters(&node);
    const graph::Parameter_Info* first =
        targets.empty() ? nullptr : &targets[0].node->info->parameters[size_t(targets[0].index)];
    bool agree = first != nullptr;
    for (const graph::Node_Parameter& t : targets) {
        const graph::Parameter_Info& i = t.node->info->parameters[size_t(t.index)];
        agree = agree && i.unit == first->unit && i.bounds == first->bounds && i.power == first->power;
    }
    using V = graph::Value_Type;
    const V kind = first ? graph::get_parameter_value_type(*first) : V::None;
    const bool numeric = kind == V::F64 || kind == V::F64_2 || kind == V::F64_3 || kind == V::F64_4;
    // The base's field is read through the swapped description, so the two
    // must be values of the same size or the row would reach past the field.
    if (!agree || !numeric || graph::get_parameter_value_type(own) != kind) {
        ui_parameters_param_row(ctx, &node, b, {}, Widget_Opt::None);
        return;
    }
    const int n = std::min(3, graph::component_count(kind));
    std::array<double*, 4> fields{};
    const int count = graph::parameter_number_fields(&node, b, fields);
    std::array<double, 4> stored{}, shown{};
    for (int c = 0; c < count; c++) stored[size_t(c)] = *fields[size_t(c)];
    std::array<double, 3> t{};
    for (int c = 0; c < n; c++) t[size_t(c)] = graph::get_component_as_normalized_f64(&node, b, c);
    // The row reads the node's descriptor: for its drawing the node points at
    // a copy whose base parameter carries the targets' description, so the
    // node type's shared descriptor is never written.
    graph::Node_Info swapped = *node.info;
    graph::Parameter_Info& slot = swapped.parameters[size_t(b)];
    slot = *first;
    slot.name = own.name;
    slot.label = own.label;
    slot.offset = own.offset;
    slot.field_type = own.field_type;
    const graph::Node_Info* const shared = node.info;
    node.info = &swapped;
    for (int c = 0; c < n; c++) graph::set_component_from_normalized_f64(&node, b, c, t[size_t(c)]);
    for (int c = 0; c < count; c++) shown[size_t(c)] = *fields[size_t(c)];
    ui_parameters_param_row(ctx, &node, b, {}, Widget_Opt::None);
    bool edited = false;
    for (int c = 0; c < count; c++)
        edited = edited || std::bit_cast<uint64_t>(*fields[size_t(c)]) != std::bit_cast<uint64_t>(shown[size_t(c)]);
    for (int c = 0; c < n; c++) t[size_t(c)] = graph::get_component_as_normalized_f64(&node, b, c);
    node.info = shared;
    if (edited) {
        for (int c = 0; c < n; c++) graph::set_component_from_normalized_f64(&node, b, c, t[size_t(c)]);
    } else {
        for (int c = 0; c < count; c++) *fields[size_t(c)] = stored[size_t(c)];
    }
}

void ui_attention_row(qui2::Context& ctx, graph::Node& node, std::string_view argument) {
    const std::optional<Text_Tag> parts = split_attention_tag(argument);
    MV_ASSERT(parts.has_value(), "Attention tag without a message: %.*s", int(argument.size()), argument.data());
    ui_parameters_param_row(ctx, &node, tag_parameter_index(node, parts->label), {}, Widget_Opt::None);
    const qui2::Rect last = ctx.last_rect;
    const qui2::Rect icon{last.x + last.w, last.y, last.w, last.h};
    qui2::layout_push_rect(qui2::get_layout(ctx), icon);
    const qui2::Rect r = qui2::layout_next(ctx);
    qui2::draw_control_icon(ctx, 0, {r.x, r.y, r.h, r.h}, "attention_color", Widget_Opt::None);
    if (qui2::mouse_over(ctx, {r.x, r.y, r.h, r.h})) qui2::tooltip(ctx, parts->value, {}, false, false);
}

} // namespace

namespace {

// Kinds whose tag widgets draw in a layout of their own on the next cell.
bool kind_uses_nested_layout(graph::Node_Kind kind) {
    using K = graph::Node_Kind;
    return kind == K::Camera || kind == K::Capture || kind == K::Export_Image || kind == K::Export_VDB ||
           kind == K::Animation || kind == K::Midi;
}

void ui_kind_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    using K = graph::Node_Kind;
    switch (K(node.variant.tag)) {
    case K::Force_Vector_Field:
    case K::Simulation:
    case K::Export_Image:
    case K::Export_VDB: ui_simulation_node_tag(ctx, node, tag); break;
    case K::Midi:
    case K::Color_Selector:
    case K::Oscillator: ui_value_node_tag(ctx, node, tag); break;
    case K::Animation: ui_import_tag(ctx, node, tag); break;
    case K::Camera:
    case K::Capture: ui_camera_render_tag(ctx, node, tag); break;
    case K::Color_Gradient:
        if (tag == "#color_gradient") ui_color_gradient_tag(ctx, graph::node_cast<graph::Node_Color_Gradient>(&node));
        break;
    default: ui_parameter_tag_previews(ctx, node, tag); break;
    }
}

} // namespace

// [SECTION] Dispatch

void ui_parameter_tag_dispatch(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    ui_parameters_tag_text(ctx, "#warning ", tag, Color_Id::Attention);
    ui_parameters_tag_text(ctx, "#label ", tag, Color_Id::Text);
    if (tag == "#modulator_output") ui_modulator_output(ctx, node);

    if (std::optional<std::string_view> a = tag_argument(tag, "#modulator_base ")) {
        ui_modulator_base(ctx, node, *a);
        return;
    }
    if (std::optional<std::string_view> a = tag_argument(tag, "#locked ")) {
        ui_parameters_param_row(ctx, &node, tag_parameter_index(node, *a), {}, Widget_Opt::No_Interact);
        return;
    }
    if (std::optional<std::string_view> a = tag_argument(tag, "#text ")) {
        if (const std::optional<Text_Tag> text = split_text_tag(*a)) {
            ui_parameters_tag_row(ctx, text->label);
            ui_parameters_tag_value_text(ctx, text->value, Color_Id::Text_Dim);
        }
    } else if (std::optional<std::string_view> a = tag_argument(tag, "#attention ")) {
        ui_attention_row(ctx, node, *a);
        return;
    } else {
        const graph::Node_Kind kind = graph::Node_Kind(node.variant.tag);
        if (kind == graph::Node_Kind::Midi && tag == "#no_midi_warning" && app_state().config &&
            app_state().config->enable_midi_support)
            return;
        const bool nested = kind_uses_nested_layout(kind);
        if (nested) {
            qui2::push_layout(ctx, qui2::layout_next(ctx));
            if (kind == graph::Node_Kind::Camera) qui2::layout_row(ctx, {Unit(216)}, {});
        }
        ui_kind_tag(ctx, node, tag);
        if (nested) qui2::pop_layout(ctx);
    }
    qui2::layout_row(ctx, {Unit(0)}, {});
}

} // namespace app
