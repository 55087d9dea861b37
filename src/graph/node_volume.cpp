// The Volume node: tabs that follow the active modulations, parameter lists
// by rendering mode, post process, simulation mode and modulation sources,
// and the 24 curve point arrays it owns and keeps in node metadata.
//
// [SECTION] Curve arrays
// [SECTION] Lists
// [SECTION] Slots

#include "graph/node_volume.h"

#include <cstdio>

#include "graph/node_simulation.h"
#include "graph/node_support.h"

namespace graph {

// [SECTION] Curve arrays

namespace {

// Sets the bound of every loop over the modulations here, and with six arrays each gives the 24
// curve arrays. The modulations container must hold at least this many elements.
constexpr int modulation_count = 4;

// The six point arrays of every modulation, in the order of the stored
// entries: "modulations.%d.key_positions" ... "modulations.%d.noise_key_values".
std::vector<F64_Array_Field> curve_arrays(Node_Volume* volume) {
    // The fields hold pointers into the node, not copies, so loading or freeing through them
    // changes the node directly. The list must not outlive the volume.
    std::vector<F64_Array_Field> fields;
    fields.reserve(modulation_count * 6);
    for (int i = 0; i < modulation_count; i++) {
        Node_Volume_Modulation& m = volume->modulations[size_t(i)];
        // Stored keys count from zero, while tab titles count from one: the arrays of "Post
        // Modulation 1" are stored under "modulations.0.". Changing a key would leave arrays
        // already stored under the old one unread.
        const std::string prefix = "modulations." + std::to_string(i) + ".";
        fields.push_back({prefix + "key_positions", &m.key_positions});
        fields.push_back({prefix + "key_values", &m.key_values});
        fields.push_back({prefix + "key_positions_mask", &m.key_positions_mask});
        fields.push_back({prefix + "key_values_mask", &m.key_values_mask});
        fields.push_back({prefix + "noise_key_positions", &m.noise_key_positions});
        fields.push_back({prefix + "noise_key_values", &m.noise_key_values});
    }
    return fields;
}

// [SECTION] Lists

std::string indexed(const char* format, int index) {
    // Text that does not fit is cut at 95 characters plus the terminator, which is well above the
    // length of the names used here. The format must take exactly one int.
    char text[96];
    std::snprintf(text, sizeof text, format, index);
    return text;
}

void append_indexed(std::vector<std::string>* out, int index, std::initializer_list<const char*> formats) {
    for (const char* format : formats) append(out, indexed(format, index));
}

} // namespace

// Lists one modulation slot, where i is the zero-based index put into the names. The entries grow
// with the slot's state: an inactive slot offers only its active switch, so it can be turned on.
void append_modulation(const Node_Volume_Modulation& m, int i, std::vector<std::string>* out) {
    if (!out) return;
    append_indexed(out, i, {"modulations.%d.active"});
    if (!m.active) return;
    append_indexed(out, i,
                   {"modulations.%d.source_combustion", "modulations.%d.target_combustion",
                    "modulations.%d.operator_combustion"});
    if (m.source_combustion == Modulation_Source_Elements_Combustion::Constant)
        append_indexed(out, i, {"modulations.%d.constant_amplitude"});
    // The source and the mask share one set of noise parameters, so the block appears once if
    // either uses noise, even when both do.
    if (m.source_combustion == Modulation_Source_Elements_Combustion::Noise ||
        m.mask_source == Masking_Source_Elements_Combustion::Noise)
        append_indexed(out, i,
                       {"modulations.%d.noise_seed", "modulations.%d.noise_size", "modulations.%d.noise_adv",
                        "modulations.%d.noise_position", "modulations.%d.noise_speed", "modulations.%d.noise_octaves",
                        "modulations.%d.noise_lacunarity", "modulations.%d.noise_gain", "#noise_preview_%d",
                        "modulations.%d.noise_interpolation", "#curve_noise_%d"});
    append_indexed(out, i,
                   {"modulations.%d.source_range", "modulations.%d.target_range", "modulations.%d.interpolation",
                    "#curve_remap_%d", "modulations.%d.mask_source"});
    // The mask source selector above is listed for every active slot; its ranges and curve follow
    // only once a source is chosen.
    if (m.mask_source != Masking_Source_Elements_Combustion::None)
        append_indexed(out, i,
                       {"modulations.%d.mask_source_range", "modulations.%d.mask_target_range",
                        "modulations.%d.mask_interpolation", "#curve_mask_%d"});
}

// [SECTION] Slots

void node_volume_init(Node* node) {
    Node_Volume* volume = node_cast<Node_Volume>(node);
    // Every curve starts as the straight line through (0, 0) and (1, 1).
    for (const F64_Array_Field& field : curve_arrays(volume)) {
        // Positions and values both get 0 then 1, which pairs up as the two end points. The values
        // are appended, so the arrays must be empty beforehand: a second call would leave 0, 1, 0,
        // 1 in each.
        field.array->push_back(0.0);
        field.array->push_back(1.0);
    }
}

// Releases the memory of the curve arrays but not the node itself. The arrays are left empty and
// valid, so a repeated call does nothing.
void node_volume_delete(Node* node) {
    Node_Volume* volume = node_cast<Node_Volume>(node);
    for (const F64_Array_Field& field : curve_arrays(volume)) free_f64_array(field.array);
}

void node_volume_get_tabs(Node* node, std::vector<std::string>* out) {
    Node_Volume* volume = node_cast<Node_Volume>(node);
    if (!out) return;
    append(out, {"Rendering mode", "Post Process"});
    // The next free slot is always offered, and a slot in use stays visible.
    for (int i = 0; i < modulation_count; i++) {
        // The i == 0 test comes first and keeps i - 1 from going below zero. With only slot 0
        // active, tabs 1 and 2 appear. With only slot 2 active, tabs 1, 3 and 4 appear, because
        // slot 1 is neither in use nor preceded by an active slot.
        const bool shown = i == 0 || volume->modulations[size_t(i - 1)].active || volume->modulations[size_t(i)].active;
        if (shown) append(out, indexed("Post Modulation %d", i + 1));
    }
    append(out, "Slicing Mask");
}

void node_volume_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Volume* volume = node_cast<Node_Volume>(node);
    if (!out) return;
    // Without a Simulation node upstream the Combustion lists apply.
    const Node_Simulation* sim = find_connected<Node_Simulation>(node, Node_Traversal_Direction::Upstream);
    // The lists depend on the mode of the connected simulation, so the same Volume node can show
    // different entries after being rewired.
    const Simulation_Mode mode = sim ? sim->simulation_mode : Simulation_Mode::Combustion;
    const bool colored_smoke = mode == Simulation_Mode::Colored_Smoke;
    const bool combustion = mode == Simulation_Mode::Combustion;

    if (tab == "Rendering mode") {
        append(out, "main_rendering_mode");
        // The entries below are for particle rendering, so volumetric mode stops at the selector.
        if (volume->main_rendering_mode == Main_Rendering_Mode::Volumetric) return;
        append(out, {"part_particle_pool_M", "part_blend_type"});
        if (volume->part_blend_type == Particle_Blend_Type::Opaque ||
            volume->part_blend_type == Particle_Blend_Type::Opaque_Spheres)
            append(out, {"part_opaque_upscale", "part_lighting_scale"});
        append(out, "part_display_scale");
    } else if (tab == "Post Process") {
        append(out, "volume_post_process");
        // Each case picks the channels that the simulation mode has: temperature, flames and fuel
        // for combustion, colored smoke for the other. In any further mode only the
        // volume_post_process selector is listed.
        switch (volume->volume_post_process) {
        case Volume_Post_Process_Type::Motion_Blur:
            if (combustion)
                append(out, {"motionblur_intensity", "smoke_mb_style", "temperature_mb_style", "fuel_mb_style",
                             "flames_mb_style"});
            else if (colored_smoke)
                append(out, {"motionblur_intensity", "smoke_mb_style", "colored_smoke_mb_style"});
            break;
        case Volume_Post_Process_Type::Sharpen:
            if (combustion)
                append(out, {"sharpen_smoke_intensity", "sharpen_temperature_intensity", "sharpen_flames_intensity",
                             "sharpen_fuel_intensity"});
            else if (colored_smoke)
                append(out, {"sharpen_smoke_intensity", "sharpen_colored_smoke_intensity"});
            break;
        case Volume_Post_Process_Type::Dilate:
            if (combustion)
                append(out, {"dilate_smoke", "dilate_temperature", "dilate_flames", "dilate_fuel", "dilate_softness"});
            else if (colored_smoke)
                append(out, {"dilate_smoke", "dilate_colored_smoke", "dilate_softness"});
            break;
        default: break;
        }
    } else if (tab == "Slicing Mask") {
        append(out, {"x_minus_border", "x_minus_width", "x_plus_border", "x_plus_width", "y_minus_border",
                     "y_minus_width", "y_plus_border", "y_plus_width", "z_minus_border", "z_minus_width",
                     "z_plus_border", "z_plus_width", "border_mask_ramp"});
    } else {
        // "Post Modulation 1" to "Post Modulation 4", shown or not.
        for (int i = 0; i < modulation_count; i++) {
            // The title is rebuilt with the same format as in node_volume_get_tabs, so the two
            // must change together. "Post Modulation 3" matches at i = 2 and lists modulations[2].
            // An unknown tab matches nothing and adds no entries.
            if (tab != indexed("Post Modulation %d", i + 1)) continue;
            append_modulation(volume->modulations[size_t(i)], i, out);
            break;
        }
    }
}

// Loads straight into the node's arrays through the field pointers. An array without an entry
// keeps its contents, such as the straight line set by node_volume_init. Positions and values load
// separately and may end up with different lengths.
void node_volume_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Volume* volume = node_cast<Node_Volume>(node);
    const std::vector<F64_Array_Field> fields = curve_arrays(volume);
    read_f64_arrays(handler, fields);
}

// The entries view the node's arrays instead of copying them, so the curves must not be changed or
// freed until the handler's entries have been used.
void node_volume_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Volume* volume = node_cast<Node_Volume>(node);
    const std::vector<F64_Array_Field> fields = curve_arrays(volume);
    write_f64_arrays(handler, fields);
}

} // namespace graph
