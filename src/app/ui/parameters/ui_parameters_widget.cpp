// The value controls of a parameter row, by value kind, and the control
// that changes a parameter wholesale: the reset (or, with Ctrl+Shift,
// randomize) button.
//
// [SECTION] Options
// [SECTION] Pieces
// [SECTION] Image sizes
// [SECTION] Value widget
// [SECTION] Reset and randomize

#include <algorithm>
#include <cmath>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/ui_state.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "base/random.h"
#include "graph/automation.h"
#include "qui2/colorpicker.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// Shared by all image size editors, since there is one entry for the module. Its address also
// supplies the text box id, which therefore stays the same from frame to frame.
Preset_Name_Entry preset_name_entry;

// [SECTION] Options

Widget_Opt bounds_mode_options(graph::Parameter_Bounds_Mode mode) {
    // The flags name the sides that are open, the modes the sides that are closed. Bound_Upper
    // therefore allows values past the lower end, and Bound_Lower past the upper end.
    switch (mode) {
    case graph::Parameter_Bounds_Mode::Unbounded:
        return Widget_Opt::Allow_Out_Of_Upper_Bounds | Widget_Opt::Allow_Out_Of_Lower_Bounds;
    case graph::Parameter_Bounds_Mode::Bounded: return Widget_Opt::None;
    case graph::Parameter_Bounds_Mode::Bound_Upper: return Widget_Opt::Allow_Out_Of_Lower_Bounds;
    case graph::Parameter_Bounds_Mode::Bound_Lower: return Widget_Opt::Allow_Out_Of_Upper_Bounds;
    }
    return Widget_Opt::None;
}

// Only ever adds flags to the ones passed in, so a caller's No_Interact survives and a side opened
// by a viewport drag is not closed again by the bounds mode.
Widget_Opt value_widget_options(const graph::Node* node, int64_t index, Widget_Opt flags, bool viewport_drag) {
    Widget_Opt opts = flags;
    if (graph::get_parameter_override(node, index) == graph::Parameter_Override::Pin) {
        auto pin = node->parameter_pins.find(index);
        // A pin override blocks editing only while something is linked to the pin. With no link
        // the widget stays usable.
        if (pin != node->parameter_pins.end() && pin->second && !pin->second->links.empty()) opts |= Widget_Opt::No_Interact;
    }
    if (viewport_drag) opts |= Widget_Opt::Allow_Out_Of_Upper_Bounds | Widget_Opt::Allow_Out_Of_Lower_Bounds;
    return opts | bounds_mode_options(graph::parameter_info(node, index).bounds_mode);
}

// [SECTION] Pieces

void ui_parameters_component_label(qui2::Context& ctx, std::string_view text) {
    // The narrow cell is too small for a letter, so the text rectangle grows by two spacings on
    // each side and keeps its centre. With x 100, width 4 and a spacing of 5 it becomes x 90,
    // width 24, still centred on 102.
    qui2::Rect cell = qui2::layout_next(ctx);
    const int32_t sx = ctx.style.size(Size_Id::Spacing_X);
    cell.x -= 2 * sx;
    cell.w += 4 * sx;
    qui2::draw_control_text(ctx, cell, text, ctx.style.color(Color_Id::Text_Dim), qui2::Font_Id::Font,
                            Widget_Opt::Text_Align_Center);
}

namespace {

// What all sliders of one parameter have in common, so a vector's components share bounds, power
// and unit. The unit is a view of the parameter info's text and must not outlive it.
struct Slider_Args {
    std::array<double, 2> bounds;
    double power;
    std::string_view unit;
    Widget_Opt opts;
};

Control_Result value_slider(qui2::Context& ctx, std::string_view id, double* value, const Slider_Args& a,
                            std::string_view format) {
    return qui2::slider(ctx, id, value, a.bounds[0], a.bounds[1], a.power, a.unit, format, a.opts);
}

// Wide cell 1, narrow cell 2 and wide cell 2 as one rectangle (the first
// narrow cell is skipped).
qui2::Rect span_cells(qui2::Context& ctx) {
    qui2::layout_next(ctx);
    const qui2::Rect a = qui2::layout_next(ctx);
    qui2::layout_next(ctx);
    const qui2::Rect b = qui2::layout_next(ctx);
    // From the left edge of the first wide cell to the right edge of the second. For widths 4,
    // 126, 4, 126 without spacing this starts at 4 and is 134 + 126 - 4 = 256 wide.
    const qui2::Rect r{a.x, a.y, b.x + b.w - a.x, a.h};
    // The branch for values without a control only draws text in this rectangle, and the cover for
    // blocked widgets measures its right edge from last_rect.
    ctx.last_rect = r;
    return r;
}

// Takes pointers to the components, so real vectors and integer arrays go through the same loop.
// The count must not exceed 4, the length of the two tables.
Control_Result vector_sliders(qui2::Context& ctx, double* const* components, int count, const Slider_Args& a,
                              std::string_view format) {
    static constexpr std::string_view LETTERS[] = {"X", "Y", "Z", "W"};
    static constexpr std::string_view IDS[] = {"#x", "#y", "#z", "#w"};
    Control_Result r = Control_Result::None;
    for (int i = 0; i < count; i++) {
        ui_parameters_component_label(ctx, LETTERS[i]);
        r |= value_slider(ctx, IDS[i], components[i], a, format);
    }
    return r;
}

// Each slider is stopped by the other value and does not push it along. With max at 5, a min
// dragged to 8 is set back to 5; with min at 5, a max dragged to 3 returns to 5.
Control_Result min_max_widget(qui2::Context& ctx, double* first, double* second, const Slider_Args& a,
                              std::string_view format) {
    qui2::layout_next(ctx);
    Control_Result r = value_slider(ctx, "#min", first, a, format);
    // Drawn over the slider using last_rect, so it has to come directly after the slider and
    // before the next cell is taken.
    qui2::draw_control_text(ctx, ctx.last_rect, "Min", ctx.style.color(Color_Id::Text_Dim), qui2::Font_Id::Font,
                            Widget_Opt::Text_Align_Right);
    *first = std::min(*first, *second);
    qui2::layout_next(ctx);
    r |= value_slider(ctx, "#max", second, a, format);
    qui2::draw_control_text(ctx, ctx.last_rect, "Max", ctx.style.color(Color_Id::Text_Dim), qui2::Font_Id::Font,
                            Widget_Opt::Text_Align_Right);
    *second = std::max(*first, *second);
    return r;
}

qui2::Color_Presets color_presets() {
    Config* config = app_state().config;
    if (!config) return {};
    // The pointers lead into the config itself, so whatever the picker does to the colours or the
    // switch lands there without a copy back. Without a config the result is empty, and the
    // callers test the recent pointer to pass no presets at all.
    return {&config->recent_colors, &config->saved_colors, &config->color_picker_show_saved};
}

template <class Named> Control_Result color_button3(qui2::Context& ctx, Named& field) {
    // The picker works on a plain array, so the components are copied out and back on every frame.
    // Going through the index operator lets the plain colour and the gradient type share one
    // template.
    std::array<double, 3> c{field[0], field[1], field[2]};
    qui2::Color_Presets presets = color_presets();
    const Control_Result r = qui2::color_picker_button(ctx, "#color", &c, presets.recent ? &presets : nullptr);
    for (size_t i = 0; i < 3; i++) field[i] = c[i];
    return r;
}

template <class Named> Control_Result color_button4(qui2::Context& ctx, Named& field) {
    std::array<double, 4> c{field[0], field[1], field[2], field[3]};
    qui2::Color_Presets presets = color_presets();
    const Control_Result r =
        qui2::color_picker_button4(ctx, "#color", &c, presets.recent ? &presets : nullptr, Widget_Opt::Hand_Cursor);
    for (size_t i = 0; i < 4; i++) field[i] = c[i];
    return r;
}

} // namespace

// [SECTION] Image sizes

std::string image_preset_name(double width, double height) {
    // Sliders hold fractional values, so sizes are compared after rounding: 1919.6 by 1080.2
    // matches a preset of 1920 by 1080.
    const int64_t w = int64_t(std::round(width)), h = int64_t(std::round(height));
    std::string name = "Custom";
    // Neither loop stops at a match, so the last one wins. A user's preset is therefore named in
    // preference to a built-in one of the same size.
    for (const auto& preset : BUILTIN_IMAGE_PRESETS)
        if (preset.width == w && preset.height == h) name = preset.name;
    if (Config* config = app_state().config)
        for (const auto& preset : config->image_dimension_presets)
            if (preset.width == w && preset.height == h) name = preset.name;
    return name;
}

namespace {

Control_Result image_size_editor(qui2::Context& ctx, graph::Image_Dimensions& size, const Slider_Args& a) {
    Control_Result r = Control_Result::None;
    ui_parameters_component_label(ctx, "W");
    r |= value_slider(ctx, "#w", &size[0].value, a, "%.0f");
    ui_parameters_component_label(ctx, "H");
    r |= value_slider(ctx, "#h", &size[1].value, a, "%.0f");
    // The preset control gets 100 units, the amount ui_parameters_param_widget takes off the room
    // for an image size before it sizes the sliders.
    qui2::layout_row(ctx, {Unit(100)}, {}, false);

    const int64_t w = int64_t(std::round(size[0].value)), h = int64_t(std::round(size[1].value));
    // Looked up after the two sliders have run, so the name already reflects an edit made in this
    // frame.
    const std::string shown = image_preset_name(size[0].value, size[1].value);
    const bool custom = shown == "Custom";
    Config* config = app_state().config;

    // While a name is being typed, the text box takes the place of the dropdown, and the function
    // returns before any popup code runs.
    if (preset_name_entry.active) {
        const uint64_t box = qui2::get_id_ptr(ctx, &preset_name_entry);
        if (preset_name_entry.first_frame) {
            preset_name_entry.name = "Custom";
            // Makes the box the active control at once, so the user can type without clicking into
            // it first.
            ctx.active_id = box;
            ctx.updated_active = true;
        }
        const Control_Result t =
            qui2::textbox_raw(ctx, box, qui2::layout_next(ctx), &preset_name_entry.name, {}, Widget_Opt::None);
        if (has(t, Control_Result::Submit) && config)
            config->image_dimension_presets.push_back({preset_name_entry.name, w, h});
        // The entry closes when the box is no longer the active control. The frame that opened it
        // is exempt from this test.
        if (!preset_name_entry.first_frame && ctx.active_id != box) preset_name_entry.active = false;
        preset_name_entry.first_frame = false;
        // Only the sliders' result is returned, because naming a preset does not change the
        // parameter and should not set a key.
        return r;
    }

    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    // A size without a preset name leaves 20 of the 100 units for the add button after the
    // dropdown.
    if (custom) qui2::layout_row(ctx, {Unit(80), Unit(0)}, {});
    if (has(qui2::dropdown_button(ctx, shown, {}, true, Widget_Opt::Hand_Cursor), Control_Result::Submit))
        qui2::open_popup_at_mouse(ctx, "#resolution_preset_dropdown");
    const bool began = qui2::open_popup(ctx, "#resolution_preset_dropdown");
    if (began) {
        qui2::layout_row(ctx, {Unit(130)}, {});
        const Widget_Opt item_opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;
        for (const auto& preset : BUILTIN_IMAGE_PRESETS)
            if (has(qui2::menu_item(ctx, preset.name, {}, {}, item_opts), Control_Result::Submit)) {
                size[0].value = double(preset.width);
                size[1].value = double(preset.height);
                // Choosing a preset is reported like a slider edit, so that the autokey step in
                // ui_parameters_param_widget sees it.
                r |= Control_Result::Submit | Control_Result::Change;
            }
        if (config) {
            // The deletion is only noted here and carried out after the loop. Erasing at once
            // would shift the elements still to be drawn and leave the preset reference pointing
            // at the wrong one.
            int64_t remove = -1;
            qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
            for (size_t i = 0; i < config->image_dimension_presets.size(); i++) {
                const auto& preset = config->image_dimension_presets[i];
                // Gives each entry an id scope, so the delete buttons and presets with equal names
                // stay apart. The index is raised by one so that the first entry does not use a
                // null pointer.
                qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const void*>(i + 1)));
                qui2::layout_row(ctx, {Unit(0), Unit(26)}, {});
                if (has(qui2::menu_item(ctx, preset.name, {}, {}, item_opts), Control_Result::Submit)) {
                    size[0].value = double(preset.width);
                    size[1].value = double(preset.height);
                    r |= Control_Result::Submit | Control_Result::Change;
                }
                if (has(qui2::button(ctx, "##delete_preset", "delete", item_opts), Control_Result::Submit)) {
                    remove = int64_t(i);
                    // The delete button closes the popup itself, by clearing the open flag of the
                    // window it is drawn in.
                    qui2::Window& popup = qui2::get_current_window(ctx);
                    popup.open = false;
                }
                qui2::pop_id(ctx);
            }
            qui2::pop_size(ctx);
            if (remove >= 0) config->image_dimension_presets.erase(config->image_dimension_presets.begin() + remove);
        }
    }
    qui2::end_popup(ctx, began);
    // custom was worked out before the popup ran, so the button still matches the two columns laid
    // out above even if a preset has just been chosen.
    if (custom && has(qui2::button(ctx, "##add_custom_resolution", "add_button", Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame),
                      Control_Result::Submit)) {
        // Takes effect on the next frame, as the branch that draws the text box lies above this
        // point.
        preset_name_entry.active = true;
        preset_name_entry.first_frame = true;
    }
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
    return r;
}

} // namespace

// [SECTION] Value widget

Control_Result ui_parameters_param_widget(qui2::Context& ctx, graph::Node* node, int64_t index, Widget_Opt flags) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    // The check for 0 keeps an unset viewport id from matching an active_id of 0. While the
    // viewport widget is being dragged, both ends of the range are opened for the value.
    const Widget_Opt opts =
        value_widget_options(node, index, flags, ui_state().viewport_widget_id != 0 && ctx.active_id == ui_state().viewport_widget_id);
    // A power of 0 in the parameter info stands for none given and becomes 1.0.
    const Slider_Args args{graph::get_parameter_bounds(node, index), info.power == 0 ? 1.0 : info.power, info.unit, opts};

    Control_Result r = Control_Result::None;
    // The variant holds pointers into the node, one alternative per kind of value. Most branches
    // hand them straight to a widget, which then edits the node's value in place.
    graph::Parameter_Value_Ptr ptr = graph::get_parameter_value_ptr(node, index);
    const size_t tag = ptr.index();
    const graph::Value_Type type = graph::value_type_of_tag(tag);

    // Cells of 126 units, narrower where the line cannot hold the ones the
    // value takes (two for one slider) and the icon column after them.
    const int32_t spacing = ctx.style.size(Size_Id::Spacing_X);
    // At least two pairs are counted because a single slider spans two wide cells, as span_cells
    // does.
    const int32_t pairs = std::max(2, graph::component_count(type));
    int32_t room = qui2::layout_line_rest(ctx) - qui2::resolve_unit(ctx, Unit(66)) - spacing;
    if (std::holds_alternative<graph::Image_Dimensions*>(ptr)) room -= qui2::resolve_unit(ctx, Unit(100)) + spacing;
    // Every pair also costs its narrow cell and two spacings. With a room of 300, three pairs, 4
    // pixels and a spacing of 5 that leaves (300 - 42) / 3 = 86 per wide cell; a room of 600 gives
    // 186, which is then limited to 126 units.
    const int32_t fit = (room - pairs * (qui2::resolve_unit(ctx, Unit(4)) + 2 * spacing)) / pairs;
    // The width is already in pixels and is passed negated, like the name column in
    // ui_parameters_param_row. Below 24 units the cells stop shrinking, even if the line is then
    // too short for them.
    const Unit c(-std::clamp(fit, qui2::resolve_unit(ctx, Unit(24)), qui2::resolve_unit(ctx, Unit(126))));
    qui2::layout_row(ctx, {Unit(4), c, Unit(4), c, Unit(4), c, Unit(4), c}, {}, false);
    // Taken only to remember where the widget starts, then pushed back so that each branch below
    // still gets this narrow cell as its first one.
    const qui2::Rect first = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), first);
    if (auto* p = std::get_if<bool*>(&ptr)) {
        qui2::layout_next(ctx);
        qui2::layout_row(ctx, {Unit(16)}, {}, false);
        r = qui2::checkbox(ctx, "##checkbox", *p, Widget_Opt::Hand_Cursor);
    } else if (auto* p = std::get_if<double*>(&ptr)) {
        qui2::layout_push_rect(qui2::get_layout(ctx), span_cells(ctx));
        r = value_slider(ctx, "#value", *p, args, REAL_FORMAT);
    } else if (auto* p = std::get_if<graph::Integer*>(&ptr)) {
        qui2::layout_push_rect(qui2::get_layout(ctx), span_cells(ctx));
        r = value_slider(ctx, "#value", &(*p)->value, args, "%.0f");
    } else if (auto* p = std::get_if<graph::Vec2*>(&ptr)) {
        double* c[] = {&(**p)[0], &(**p)[1]};
        r = vector_sliders(ctx, c, 2, args, REAL_FORMAT);
    } else if (auto* p = std::get_if<graph::Vec3*>(&ptr)) {
        double* c[] = {&(**p)[0], &(**p)[1], &(**p)[2]};
        r = vector_sliders(ctx, c, 3, args, REAL_FORMAT);
    } else if (auto* p = std::get_if<graph::Vec4*>(&ptr)) {
        double* c[] = {&(**p)[0], &(**p)[1], &(**p)[2], &(**p)[3]};
        r = vector_sliders(ctx, c, 4, args, REAL_FORMAT);
    } else if (auto* p = std::get_if<std::array<graph::Integer, 2>*>(&ptr)) {
        double* c[] = {&(**p)[0].value, &(**p)[1].value};
        r = vector_sliders(ctx, c, 2, args, "%.0f");
    } else if (auto* p = std::get_if<std::array<graph::Integer, 3>*>(&ptr)) {
        double* c[] = {&(**p)[0].value, &(**p)[1].value, &(**p)[2].value};
        r = vector_sliders(ctx, c, 3, args, "%.0f");
    } else if (auto* p = std::get_if<std::array<graph::Integer, 4>*>(&ptr)) {
        double* c[] = {&(**p)[0].value, &(**p)[1].value, &(**p)[2].value, &(**p)[3].value};
        r = vector_sliders(ctx, c, 4, args, "%.0f");
    } else if (auto* p = std::get_if<std::string*>(&ptr)) {
        qui2::layout_next(ctx);
        // Leaves the same 66 units for the icons as the cells above, with limits suited to one
        // long box.
        const int32_t box = std::clamp(qui2::layout_line_rest(ctx) - qui2::resolve_unit(ctx, Unit(66)) - 2 * spacing,
                                       qui2::resolve_unit(ctx, Unit(24)), qui2::resolve_unit(ctx, Unit(448)));
        qui2::layout_row(ctx, {Unit(-box)}, {}, false);
        r = qui2::textbox_raw(ctx, qui2::get_id_ptr(ctx, *p), qui2::layout_next(ctx), *p, {}, Widget_Opt::None);
    } else if (auto* p = std::get_if<graph::Min_Max_Int*>(&ptr)) {
        r = min_max_widget(ctx, &(**p)[0], &(**p)[1], args, "%.0f");
    } else if (auto* p = std::get_if<graph::Min_Max_Float*>(&ptr)) {
        r = min_max_widget(ctx, &(**p)[0], &(**p)[1], args, REAL_FORMAT);
    } else if (auto* p = std::get_if<graph::Image_Dimensions*>(&ptr)) {
        r = image_size_editor(ctx, **p, args);
    } else if (auto* p = std::get_if<graph::Color_Rgb*>(&ptr)) {
        qui2::layout_next(ctx);
        qui2::layout_row(ctx, {Unit(Size_Id::Height)}, {}, false);
        r = color_button3(ctx, **p);
    } else if (auto* p = std::get_if<graph::Color_Rgb_Gradient*>(&ptr)) {
        qui2::layout_next(ctx);
        qui2::layout_row(ctx, {Unit(Size_Id::Height)}, {}, false);
        r = color_button3(ctx, **p);
    } else if (auto* p = std::get_if<graph::Color_Rgba*>(&ptr)) {
        qui2::layout_next(ctx);
        // Twice the control height, where the colours without alpha get a square button.
        qui2::layout_row(ctx, {Unit(-2 * ctx.style.size(Size_Id::Height))}, {}, false);
        r = color_button4(ctx, **p);
    } else if (auto* p = std::get_if<graph::Color_Rgba_Gradient*>(&ptr)) {
        qui2::layout_next(ctx);
        qui2::layout_row(ctx, {Unit(-2 * ctx.style.size(Size_Id::Height))}, {}, false);
        r = color_button4(ctx, **p);
    } else if (type == graph::Value_Type::Parameter_Enum) {
        // Owns the prettified names. The views below point into these strings, so the vector must
        // not be changed or go away before the dropdown has run.
        std::vector<std::string> labels;
        for (std::string_view name : graph::get_parameter_array_info(node, index)) labels.push_back(graph::prettify_names(name));
        std::vector<std::string_view> views(labels.begin(), labels.end());
        int64_t position = graph::get_parameter_enum_value(node, index);
        qui2::layout_push_rect(qui2::get_layout(ctx), span_cells(ctx));
        r = qui2::dropdown(ctx, "#value", &position, views, opts | Widget_Opt::Hand_Cursor);
        // The dropdown works on a local position, so the value is written back on every frame,
        // whether or not the choice has changed.
        graph::set_parameter_value(node, index, position);
    } else {
        const qui2::Rect cell = span_cells(ctx);
        const std::string text = base::format("%s not yet implemented...",
                                              std::string(graph::value_type_name(type)).c_str());
        qui2::draw_control_text(ctx, cell, text, ctx.style.color(Color_Id::Text), qui2::Font_Id::Font, Widget_Opt::None);
    }

    if (has(opts, Widget_Opt::No_Interact)) {
        const qui2::Rect last = ctx.last_rect;
        const qui2::Rect area{first.x, first.y, std::max(0, last.x + last.w - first.x), first.h};
        const uint64_t dummy = qui2::get_id(ctx, "#dummy_for_ctx_menu");
        // A blocked widget would not report a right click, so an inert control is laid over the
        // area from the first cell to the right edge of the last widget. Its result replaces the
        // widget's, which keeps the context menu reachable.
        r = qui2::update_control(ctx, dummy, area, Widget_Opt::None);
    }
    // Opens the popup that context_menu draws later in the same row. The id scope here must be the
    // row's own, or the two would not meet.
    if (has(r, Control_Result::Right_Click)) qui2::open_popup_at_mouse(ctx, "#context_menu");
    const App_State& app = app_state();
    // Edits set keys only while the project is not playing and the autokey option is on. Both the
    // project and the config may be absent.
    if ((has(r, Control_Result::Submit) || has(r, Control_Result::Change)) && app.project && !app.project->playing &&
        app.config && app.config->timeline_autokey)
        graph::autokey_parameter(node, index, app.project->time);
    return r;
}

// [SECTION] Reset and randomize

bool reset_button_enabled(graph::Node* node, int64_t index, bool shift_only) {
    // An overridden parameter cannot be reset, whatever its value. Otherwise a changed value
    // enables the button, and a default value does so only if Shift alone is held and there is a
    // bounds override to remove.
    if (graph::get_parameter_override(node, index) != graph::Parameter_Override::None) return false;
    if (!graph::is_parameter_default(node, index)) return true;
    return shift_only && node->bounds_overrides.contains(index);
}

void randomize_parameter_value(graph::Node* node, int64_t index) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    if (std::holds_alternative<std::string>(info.default_value)) return;
    double draws[4];
    // Four numbers are drawn whatever the component count, so the global generator advances
    // equally for a single value and for a vector. Strings leave before this point and use none.
    for (double& d : draws) d = base::pcg32_next_f64(base::global_random);
    const graph::Value_Type type = graph::get_parameter_value_type(info);
    if (!graph::has_normalized_form(type)) return;
    const int n = graph::component_count(type);
    for (int i = 0; i < n && i < 4; i++) graph::set_component_from_normalized_f64(node, index, i, draws[i]);
}

Control_Result ui_parameters_reset_button(qui2::Context& ctx, graph::Node* node, int64_t index) {
    // The cell is needed before the button exists, to test the mouse against it, and is then
    // pushed back for whichever button is drawn.
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), cell);
    const qui2::Modifiers ctrl_shift = qui2::bit(qui2::Modifier_Key::Ctrl) | qui2::bit(qui2::Modifier_Key::Shift);
    // An exact comparison: Shift together with Ctrl or another modifier does not count as Shift
    // alone.
    const bool shift_only = ctx.io.modifiers == qui2::bit(qui2::Modifier_Key::Shift);
    // The mouse test limits the random icon to the row under the pointer. Both buttons use the id
    // "##reset", so the control keeps its identity when the keys are pressed or released over it.
    if (ctx.io.modifiers == ctrl_shift && qui2::mouse_over(ctx, cell)) {
        const Control_Result r = qui2::button(ctx, "##reset", "random",
                                              Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::Text_Align_Center);
        if (has(r, Control_Result::Submit)) randomize_parameter_value(node, index);
        return r;
    }
    Widget_Opt opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::Text_Align_Center;
    if (!reset_button_enabled(node, index, shift_only)) opts |= Widget_Opt::No_Interact;
    const Control_Result r = qui2::button(ctx, "##reset", "reset", opts);
    if (has(r, Control_Result::Submit) && !has(opts, Widget_Opt::No_Interact)) {
        graph::set_parameter_to_default(node, index);
        // The bounds override goes only with Shift alone; a plain click resets the value and keeps
        // the range.
        if (shift_only) node->bounds_overrides.erase(index);
    }
    if (ctx.hover_id == ctx.last_id)
        qui2::tooltip(ctx,
                      "Reverts the parameter to its default value. Shift+Click to also reset parameter's bounds "
                      "override if it is active",
                      {}, false, false);
    return r;
}

} // namespace app
