// Render — the channel output pins that follow the selected capture types,
// the parameter lists of its tabs, and the component a channel pin feeds.
//
// [SECTION] Capture-type tables
// [SECTION] Channel pin descriptors
// [SECTION] Output pins
// [SECTION] Parameter lists

#include "graph/node_capture.h"

#include <algorithm>

#include "graph/node_support.h"
#include "graph/registry.h"

namespace graph {

// [SECTION] Capture-type tables

const std::array<std::string_view, capture_type_count> capture_type_names = {
    "Render All", // 0 Render_All
    "Render", // 1 Render_Combined
    "Direct Light", // 2 Render_Key
    "Ambient Light", // 3 Render_Ambient
    "Emissive", // 4 Render_Emissive
    "Scattering", // 5 Render_Scattering
    "Emissive + Scattering", // 6 Render_Emissive_Scattering
    "Alpha", // 7 Render_Alpha
    "Render Shapes", // 8 Shapes_Combined
    "Direct Light Shapes", // 9 Shapes_Key
    "Ambient Light Shapes", // 10 Shapes_Ambient
    "Emissive Shapes", // 11 Shapes_Emissive
    "Scattering Shapes", // 12 Shapes_Scattering
    "Emissive + Scattering Shapes", // 13 Shapes_Emissive_Scattering
    "Shadow Shapes", // 14 Shapes_Shadow
    "Alpha Shapes", // 15 Shapes_Alpha
    "Motion Vector", // 16 Motion_Vector
    "Albedo", // 17 Albedo
    "Depth", // 18 Depth
    "Smoke Mask", // 19 Smoke_mask
    "Temperature", // 20 Temperature
    "Flames Mask", // 21 Flames_mask
    "Six Point Normal Map", // 22 Normal
    "Gradient Based Normal Map", // 23 Derivative_Normal
    "Six Point", // 24 SixPoint
};

// Indexed by the numeric value of Capture_Type, so the rows must stay in enum order. A label's
// last word is also data: get_pin_component_index reads it, so rewording "Albedo G" to "Albedo
// Green" would change its component from 1 to -1. The counts add up to the 64 of
// capture_channel_count.
const std::array<Capture_Channels, capture_type_count> capture_channel_labels = {{
    {3, {"Render all R", "Render all G", "Render all B"}}, // Render_All
    {3, {"Render R", "Render G", "Render B"}}, // Render_Combined
    {3, {"Direct Light R", "Direct Light G", "Direct Light B"}}, // Render_Key
    {3, {"Ambient Light R", "Ambient Light G", "Ambient Light B"}}, // Render_Ambient
    {3, {"Emissive R", "Emissive G", "Emissive B"}}, // Render_Emissive
    {3, {"Scattering R", "Scattering G", "Scattering B"}}, // Render_Scattering
    {3, {"Emissive & Scattering R", "Emissive & Scattering G", "Emissive & Scattering B"}}, // Render_Emissive_Scattering
    {1, {"Render Alpha"}}, // Render_Alpha
    {3, {"Render Shapes R", "Render Shapes G", "Render Shapes B"}}, // Shapes_Combined
    {3, {"Direct Light Shapes R", "Direct Light Shapes G", "Direct Light Shapes B"}}, // Shapes_Key
    {3, {"Ambient Light Shapes R", "Ambient Light Shapes G", "Ambient Light Shapes B"}}, // Shapes_Ambient
    {3, {"Emissive Shapes R", "Emissive Shapes G", "Emissive Shapes B"}}, // Shapes_Emissive
    {3, {"Scattering Shapes R", "Scattering Shapes G", "Scattering Shapes B"}}, // Shapes_Scattering
    {3, {"Emissive & Scattering Shapes R", "Emissive & Scattering Shapes G", "Emissive & Scattering Shapes B"}}, // Shapes_Emissive_Scattering
    {1, {"Shadow Shapes"}}, // Shapes_Shadow
    {1, {"Alpha Shapes"}}, // Shapes_Alpha
    {3, {"Motion Vector X", "Motion Vector Y", "Motion Vector Z"}}, // Motion_Vector
    {3, {"Albedo R", "Albedo G", "Albedo B"}}, // Albedo
    {1, {"Depth mask"}}, // Depth
    {1, {"Smoke mask"}}, // Smoke_mask
    {1, {"Temperature mask"}}, // Temperature
    {1, {"Flames mask"}}, // Flames_mask
    {3, {"Normal R", "Normal G", "Normal B"}}, // Normal
    {3, {"Gradient Normal R", "Gradient Normal G", "Gradient Normal B"}}, // Derivative_Normal
    {6, {"Six Point Right", "Six Point Left", "Six Point Top", "Six Point Bottom", "Six Point Back", "Six Point Front"}}, // SixPoint
}};

// [SECTION] Channel pin descriptors

void add_pin_info(std::vector<const Pin_Info*>* list, Capture_Type type, uint32_t channel, std::string_view label,
                  std::string_view description) {
    // The descriptor is filled in while still mutable and then stored as a pointer to const, so
    // nothing that reads it through the list can alter what all the pins share.
    Pin_Info* info = new Pin_Info;
    info->label = std::string(label);
    info->description = std::string(description);
    info->singleton = false; // one channel may feed several exports
    info->unique = false;    // shared by every pin made from it
    info->compatible_types = kinds(export_image_node_types);
    info->param_idx = 0;
    // Type and channel travel together in one number: Albedo (17) channel 2 gives 17 + (2 << 32),
    // or 0x200000011. The update procedure later recovers both from the pin alone.
    info->extra_id = capture_pin_extra_id(type, channel);
    list->push_back(info);
}

namespace {
// Owns the process's channel pin descriptors for the whole run.
struct Capture_Pin_Table {
    // Owning pointers: the destructor deletes each one, so nothing else may free them, and they
    // must not be used after the table is gone.
    std::vector<const Pin_Info*> infos;
    // Types on the outside and channels on the inside give the order that capture_pin_infos
    // promises. Render_All yields entries 0 to 2, Render_Combined 3 to 5, and SixPoint the last
    // six, 58 to 63.
    Capture_Pin_Table() {
        for (size_t t = 0; t < capture_type_count; ++t) {
            const Capture_Channels& channels = capture_channel_labels[t];
            // Stops at the row's own count, not at capture_max_channels, because the remaining
            // label slots are empty. Render_Alpha yields one descriptor and SixPoint yields six.
            for (size_t c = 0; c < channels.count; ++c)
                add_pin_info(&infos, Capture_Type(t), uint32_t(c), channels.labels[c], "");
        }
    }
    // Runs during static destruction at process exit, since the only instance is the
    // function-local static in capture_pin_infos.
    ~Capture_Pin_Table() {
        for (const Pin_Info* info : infos) delete info;
    }
    // A copy would hold the same raw pointers, and both destructors would then delete them.
    Capture_Pin_Table(const Capture_Pin_Table&) = delete;
    Capture_Pin_Table& operator=(const Capture_Pin_Table&) = delete;
};
} // namespace

// The table is built by the first call, and C++ guarantees a single initialisation even if threads
// race to it. The returned reference, and the descriptor addresses in it, stay valid until exit,
// so pins can hold them.
const std::vector<const Pin_Info*>& capture_pin_infos() {
    static const Capture_Pin_Table table;
    return table.infos;
}

// Matches the text after the last space, case-sensitively and as a whole word. "Six Point Bottom"
// gives "Bottom" and so 0, while "Depth mask" gives "mask" and so -1.
int32_t get_pin_component_index(const Pin_Info* info) {
    std::string_view label = info->label;
    const size_t space = label.rfind(' ');
    // A label without a space is compared whole, so plain "X" still gives 0. The view points into
    // info->label and copies nothing.
    const std::string_view word = space == std::string_view::npos ? label : label.substr(space + 1);
    // The six directions form two groups of three: Right, Left, Top map to 0, 1, 2, and Bottom,
    // Back, Front map to 0, 1, 2 again. The component alone therefore does not identify a
    // six-point channel.
    static constexpr struct {
        std::string_view word;
        int32_t index;
    } words[] = {{"X", 0},     {"Y", 1},    {"Z", 2},   {"R", 0},      {"G", 1},    {"B", 2},     {"Min", 0},
                 {"Max", 1},   {"Right", 0}, {"Left", 1}, {"Top", 2}, {"Bottom", 0}, {"Back", 1}, {"Front", 2}};
    for (const auto& w : words)
        if (w.word == word) return w.index;
    // Reached by single-channel labels such as "Render Alpha" or "Shadow Shapes", whose last word
    // names no component.
    return -1;
}

// [SECTION] Output pins

namespace {
// Bits 0 to 24, one for each capture type: (1 << 25) - 1 = 0x1FFFFFF. The mask is 64 bits wide to
// match the set's bits.
constexpr u64 all_capture_types = (u64(1) << capture_type_count) - 1;

// The capture types that have at least one output pin.
u64 capture_types_with_pins(const Node* node) {
    // Several pins of one type set the same bit, so three Albedo pins give just 1 << 17.
    u64 present = 0;
    for (const Output_Pin* pin : node->outputs) {
        // The type is one byte and can be as high as 255. The bound check keeps other values out
        // of the mask and also keeps the shift below 64, beyond which it would be undefined.
        const uint8_t type = capture_pin_type(pin->info->extra_id);
        if (type < capture_type_count) present |= u64(1) << type;
    }
    return present;
}
} // namespace

// Keeps exactly the channel pins of the selected capture types, in
// capture-type order and channel order within a type. Pins of types that
// stay selected keep their links; a type selected again gets new pins
// without links. An unchanged set allocates nothing and does not sort.
void node_capture_update(Node* node) {
    // The pins themselves are the record of the previous selection; no separate copy is kept that
    // could drift out of step with them.
    Node_Capture* capture = node_cast<Node_Capture>(node);
    const u64 selected = capture->capture_type_set.bits & all_capture_types; // bits 25-63 are ignored
    const u64 present = capture_types_with_pins(node);
    // With types 0 and 7 selected and pins present for 0 and 17, to_remove holds bit 17 and to_add
    // holds bit 7. Type 0 is in neither mask, so its pins are left untouched.
    const u64 to_remove = present & ~selected;
    const u64 to_add = selected & ~present;
    if (!to_remove && !to_add) return;

    // Removing keeps the order of the pins that stay.
    for (size_t i = 0; i < node->outputs.size();) {
        // The type is read again for each pin because a removal shifts the later pins down. A type
        // of 25 or more is never removed here, and the check also guards the shift.
        const uint8_t type = capture_pin_type(node->outputs[i]->info->extra_id);
        // The index stays put after a removal, since the next pin now sits at the same position;
        // advancing would skip it.
        if (type < capture_type_count && ((to_remove >> type) & 1)) remove_pin(node, node->outputs[i]);
        else ++i;
    }
    // Adds all the channels of each newly selected type. No bound check is needed before the
    // shift, as the table's types run only from 0 to 24.
    for (const Pin_Info* info : capture_pin_infos())
        if ((to_add >> capture_pin_type(info->extra_id)) & 1) add_output_pin(node, info);

    // New pins may belong before ones that stayed: adding Render_Alpha (7) beside existing Albedo
    // (17) pins must put it first. With fewer than two pins there is nothing to order.
    if (node->outputs.size() >= 2) {
        // By capture type, then by channel.
        auto order = [](const Output_Pin* pin) {
            // Swaps the halves of extra_id so that the type outweighs the channel. Albedo channel
            // 2 becomes (17 << 32) + 2, which sorts before Depth channel 0 at 18 << 32. Sorting on
            // extra_id itself would group by channel first.
            return (u64(capture_pin_type(pin->info->extra_id)) << 32) | capture_pin_channel(pin->info->extra_id);
        };
        // Only the pointers in the list are rearranged. The pin objects stay where they are, so
        // links that refer to them by address still hold.
        std::sort(node->outputs.begin(), node->outputs.end(),
                  [&](const Output_Pin* a, const Output_Pin* b) { return order(a) < order(b); });
    }
}

// [SECTION] Parameter lists

namespace {
// Offers either one shadowing value for all directions or six separate ones, never both. Two lists
// share this function, so they switch together.
void append_six_point_shadowing(const Node_Capture* capture, std::vector<std::string>* out) {
    if (capture->six_points_per_direction_params)
        append(out, {"six_points_global_att_pc_up", "six_points_global_att_pc_dn", "six_points_global_att_pc_rg",
                     "six_points_global_att_pc_lt", "six_points_global_att_pc_bk", "six_points_global_att_pc_fr"});
    else
        append(out, "six_points_global_att_pc");
}

// These settings apply in both shadowing modes, so they are kept apart from the function above.
void append_six_point_settings(std::vector<std::string>* out) {
    append(out, {"six_points_density_boost", "six_points_world_space", "six_points_black_background",
                 "six_points_exposure", "six_points_gamma", "six_points_blacks", "six_points_whites"});
}

// Follows capture_type, the type being viewed, not capture_type_set, which decides the pins.
// Changing the view changes this list without touching any output.
void append_current_view(const Node_Capture* capture, std::vector<std::string>* out) {
    using C = Capture_Type;
    // There is no default case: a value outside the enumerators adds nothing.
    switch (capture->capture_type) {
    case C::Render_All: append(out, "final_all_HDR"); break;
    case C::Render_Combined: append(out, {"final_HDR", "final_Background_color", "final_components"}); break;
    case C::Render_Key: append(out, {"final_key_HDR", "final_key_Background_color"}); break;
    case C::Render_Ambient: append(out, {"final_ambient_HDR", "final_ambient_Background_color"}); break;
    case C::Render_Emissive: append(out, {"final_emissive_HDR", "final_emissive_Background_color"}); break;
    case C::Render_Scattering: append(out, {"final_scattering_HDR", "final_scattering_Background_color"}); break;
    case C::Render_Emissive_Scattering:
        append(out, {"final_emissive_scattering_HDR", "final_emissive_scattering_Background_color"});
        break;
    case C::Render_Alpha: append(out, "alpha_components"); break;
    case C::Shapes_Combined:
        append(out, {"final_shapes_combined_HDR", "final_shapes_combined_Background_color",
                     "final_shapes_combined_components"});
        break;
    case C::Shapes_Key: append(out, {"final_shapes_key_HDR", "final_shapes_key_Background_color"}); break;
    case C::Shapes_Ambient: append(out, {"final_shapes_ambient_HDR", "final_shapes_ambient_Background_color"}); break;
    case C::Shapes_Emissive:
        append(out, {"final_shapes_emissive_HDR", "final_shapes_emissive_Background_color"});
        break;
    case C::Shapes_Scattering:
        append(out, {"final_shapes_scattering_HDR", "final_shapes_scattering_Background_color"});
        break;
    case C::Shapes_Emissive_Scattering:
        append(out, {"final_shapes_emissive_scattering_HDR", "final_shapes_emissive_scattering_Background_color"});
        break;
    case C::Shapes_Shadow: append(out, {"final_shapes_shadow_HDR", "final_shapes_shadow_components"}); break;
    // An explicit empty case: this view has no parameters to offer here.
    case C::Shapes_Alpha: break;
    case C::Motion_Vector: append(out, {"outer_blur_radius", "inner_blur_radius", "motion_vector_components"}); break;
    case C::Albedo: append(out, "albedo_components"); break;
    case C::Depth: append(out, {"depth_min", "depth_max", "depth_components"}); break;
    case C::Smoke_mask: append(out, {"smoke_range_min_pc", "smoke_range_max_pc"}); break;
    case C::Temperature: append(out, {"temperature_range_min", "temperature_range_max"}); break;
    case C::Flames_mask: append(out, {"flames_range_min_pc", "flames_range_max_pc"}); break;
    case C::Normal:
        append(out, {"normal_components", "normal_global_att_pc", "normal_density_boost", "normal_intensity",
                     "normal_normalize"});
        break;
    case C::Derivative_Normal:
        append(out, {"derivative_normal_low", "derivative_normal_med", "derivative_normal_high",
                     "derivative_normal_components"});
        break;
    case C::SixPoint:
        // The per-direction switch comes right before the values it swaps. With it off, one
        // shadowing name follows; with it on, six do.
        append(out, {"sixpoints_components", "six_points_per_direction_params"});
        append_six_point_shadowing(capture, out);
        append_six_point_settings(out);
        break;
    }
}
} // namespace

// Names are appended and existing entries are kept. The tab text must match exactly, and an
// unknown tab adds nothing.
void node_capture_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    const Node_Capture* capture = node_cast<Node_Capture>(node);
    if (tab == "Capture Types") {
        // This name matches no field of Node_Capture, and neither does "#all_HDR_toggle" in the
        // HDR tab; the other names in these lists are fields of the record.
        append(out, "#captures");
    } else if (tab == "Current Render View") {
        // The one tab whose content depends on capture_type.
        append_current_view(capture, out);
    } else if (tab == "Common Parameters") {
        append(out, {"blend_mode", "flames_alpha_injection", "invert_render_alpha", "shapes_rendering", "shapes_masking",
                     "invert_shapes_alpha"});
    } else if (tab == "HDR") {
        // Lists the switches of all capture types that have one, whether or not those types are
        // selected. The Background, Components and Other Parameters tabs are fixed in the same
        // way.
        append(out, {"#all_HDR_toggle", "final_all_HDR", "final_HDR", "final_key_HDR", "final_ambient_HDR",
                     "final_emissive_HDR", "final_scattering_HDR", "final_emissive_scattering_HDR",
                     "final_shapes_combined_HDR", "final_shapes_key_HDR", "final_shapes_ambient_HDR",
                     "final_shapes_emissive_HDR", "final_shapes_scattering_HDR",
                     "final_shapes_emissive_scattering_HDR", "final_shapes_shadow_HDR"});
    } else if (tab == "Background") {
        append(out, {"final_Background_color", "final_key_Background_color", "final_ambient_Background_color",
                     "final_emissive_Background_color", "final_scattering_Background_color",
                     "final_emissive_scattering_Background_color", "final_shapes_combined_Background_color",
                     "final_shapes_key_Background_color", "final_shapes_ambient_Background_color",
                     "final_shapes_emissive_Background_color", "final_shapes_scattering_Background_color",
                     "final_shapes_emissive_scattering_Background_color"});
    } else if (tab == "Components") {
        append(out, {"final_components", "final_shapes_combined_components", "final_shapes_shadow_components",
                     "alpha_components", "motion_vector_components", "albedo_components", "normal_components",
                     "derivative_normal_components", "depth_components", "sixpoints_components"});
    } else if (tab == "Other Parameters") {
        append(out, {"outer_blur_radius", "inner_blur_radius", "temperature_range_min", "temperature_range_max",
                     "smoke_range_min_pc", "smoke_range_max_pc", "flames_range_min_pc", "flames_range_max_pc",
                     "derivative_normal_low", "derivative_normal_med", "derivative_normal_high", "depth_min",
                     "depth_max"});
    } else if (tab == "Six-Points Parameters") {
        // Offers the same names in the same order as the SixPoint view, except for
        // sixpoints_components, which is in the Components tab.
        append(out, "six_points_per_direction_params");
        append_six_point_shadowing(capture, out);
        append_six_point_settings(out);
        // The normal-map settings share this tab with the six-point ones; the Normal view lists
        // them too, together with its components.
        append(out, {"normal_global_att_pc", "normal_density_boost", "normal_intensity", "normal_normalize"});
    }
}

} // namespace graph
