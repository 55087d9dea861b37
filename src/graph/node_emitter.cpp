// The Emitter node: its parameter lists, which follow the simulation mode
// of the Simulation node it feeds and the links of its two colour pins.
//
// [SECTION] Component emission
// [SECTION] Colour notes
// [SECTION] Slots

#include "graph/node_emitter.h"

#include "graph/node_simulation.h"
#include "graph/node_support.h"

namespace graph {

// [SECTION] Component emission

namespace {

// The entries of one emitted component after its type entry.
void append_component(std::vector<std::string>* out, Component_Emission_Type type, std::string_view rate,
                      std::string_view cap, std::string_view target) {
    // A type outside the enumeration adds nothing, just like No_Emission. For fuel set to
    // Add_Clamped the caller's list grows by "simple_fuel_rate" and "fuel_max"; set to Replace, it
    // grows by "simple_fuel" alone.
    switch (type) {
    case Component_Emission_Type::No_Emission: break;
    case Component_Emission_Type::Add: append(out, rate); break;
    case Component_Emission_Type::Add_Clamped: append(out, {rate, cap}); break;
    case Component_Emission_Type::Replace: append(out, target); break;
    default: break;
    }
}

// [SECTION] Colour notes

struct Color_Notes {
    // Used to look the pin up by its text, so it has to stay equal to the label of the colour
    // parameter in the node's descriptor table.
    std::string_view pin_label;
    std::string_view expose;     // not uniform, the parameter has no pin
    std::string_view connect;    // not uniform, the pin is not fed by a gradient
    std::string_view not_single; // uniform, the pin is fed by a gradient
};

constexpr Color_Notes initial_color_notes{
    "Initial color",
    "#label Expose the initial color to use non uniform color",
    "#label Connect initial color to a gradient to use non uniform color",
    "#label Connect initial color to a single color node type (not a gradient)",
};

constexpr Color_Notes modulation_color_notes{
    "Modulation color",
    "#label Expose the modulation color to use non uniform color",
    "#label Connect modulation color to a gradient to use non uniform color",
    "#label Connect modulation color to a single color node type (not a gradient)",
};

// At most one note: whether a colour that is not uniform has a gradient to
// take its colours from, and whether a uniform one is wrongly fed by one.
void append_color_note(Node* node, bool uniform, const Color_Notes& notes, std::vector<std::string>* out) {
    // Null when the node has no pin of that label, which is the state the `expose` note reports.
    // The null is also handed to is_gradient_linked on the next line, so that function has to
    // accept it.
    const Input_Pin* pin = find_input_pin(node, notes.pin_label);
    const bool from_gradient = is_gradient_linked(pin);
    // The missing pin is tested first because it also counts as having no gradient; with the tests
    // swapped, the user would be told to connect a pin that is not there. A non-uniform colour
    // with a gradient and a uniform one without a gradient both match no branch and add no note.
    if (!uniform && !pin)
        append(out, notes.expose);
    else if (!uniform && !from_gradient)
        append(out, notes.connect);
    else if (uniform && from_gradient)
        append(out, notes.not_single);
}

} // namespace

// [SECTION] Slots

void node_emitter_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Emitter* emitter = node_cast<Node_Emitter>(node);
    // No simulation reached counts as both modes: every component is listed.
    const Node_Simulation* sim = find_connected<Node_Simulation>(node, Node_Traversal_Direction::Downstream);
    if (!out) return;
    // The flags are not opposites: both are true without a simulation, and exactly one is true for
    // either defined mode. Test each on its own rather than deriving one from the other.
    const bool combustion = !sim || sim->simulation_mode == Simulation_Mode::Combustion;
    const bool colored_smoke = !sim || sim->simulation_mode == Simulation_Mode::Colored_Smoke;

    // The tab texts are matched exactly, and a tab not named in this chain adds nothing.
    if (tab == "Activity") {
        append(out, {"active", "burst_duration", "burst_interval"});
    } else if (tab == "Transform") {
        append(out, {"position", "rotation"});
    } else if (tab == "Emission") {
        // Combustion is tested twice in this tab so that the smoke entries, which both modes list,
        // stay between fuel and temperature. In Colored_Smoke mode the list starts at
        // "smoke_emission_type", includes the smoke colour and has neither fuel nor temperature.
        if (combustion) {
            append(out, "fuel_emission_type");
            append_component(out, emitter->fuel_emission_type, "simple_fuel_rate", "fuel_max", "simple_fuel");
        }
        append(out, "smoke_emission_type");
        append_component(out, emitter->smoke_emission_type, "simple_smoke_rate", "smoke_max", "simple_smoke");
        if (colored_smoke) append(out, "smoke_primary_color");
        if (combustion) {
            append(out, "temperature_emission_type");
            append_component(out, emitter->temperature_emission_type, "simple_temperature_rate", "temperature_max",
                             "simple_temperature");
        }
        append(out, "emission_smoothness");
    } else if (tab == "Pressure") {
        append(out, {"divergence_rate", "divergence_rnd_intensity", "divergence_rnd_scale", "divergence_rnd_seed",
                     "divergence_rnd_speed"});
    } else if (tab == "Forces") {
        append(out, "velocity_transfer");
    } else if (tab == "Visuals") {
        append(out, "show_emitter");
        // A shown emitter always casts its shadow.
        if (!emitter->show_emitter) append(out, "shadow_caster");
        append(out, {"emitter_albedo", "emitter_emit_light", "emitter_emissive", "emitter_emissive_intensity"});
    } else if (tab == "Particles Parameters") {
        append(out, {"part_emitter_active", "part_emission_rate", "part_emitter_burst", "part_emission_burst_size",
                     "part_shading_type", "part_emission_type"});
        // Density is listed for Entangled and Clustered, cluster size for Clustered alone, so
        // Clustered gets both, in this order.
        if (emitter->part_emission_type != Particle_Emission_Type::Regular) append(out, "part_emission_density");
        if (emitter->part_emission_type == Particle_Emission_Type::Clustered) append(out, "part_emission_cluster_size");
        append(out, {"particles_lifetime_limits", "particles_size_limits", "particles_size_att", "particles_tightness",
                     "particles_tightness_att", "particles_sharpness", "particles_time_rnd", "particles_render_type"});
        // The fixed-size velocity-aligned type is a separate enumerator and does not bring in
        // these three entries.
        if (emitter->particles_render_type == Particle_Render_Type::Velocity_Aligned)
            append(out, {"particles_blur_type", "particles_velocity_scale", "particles_velocity_limit"});
    } else if (tab == "Particles Shading") {
        // The entries of the two shading types do not overlap, so switching the type replaces the
        // whole content of this tab.
        if (emitter->part_shading_type == Particle_Shading_Type::Volumetric) {
            append(out, {"particles_fading_rate", "particles_fading_probability"});
        } else if (emitter->part_shading_type == Particle_Shading_Type::Per_Particle) {
            append(out, {"particles_initial_color_type", "particles_initial_color"});
            // Called straight after the colour entry is appended, so that the note follows the
            // parameter it is about.
            append_color_note(node, emitter->particles_initial_color_type == Particle_Initial_Color_Type::Uniform_Color,
                              initial_color_notes, out);
            // Position_Based adds the noise pair and the two time-driven types share one duration;
            // the remaining types have no settings of their own here.
            switch (emitter->particles_initial_color_type) {
            case Particle_Initial_Color_Type::Position_Based:
                append(out, {"particles_noise_frequency", "particles_noise_speed"});
                break;
            case Particle_Initial_Color_Type::Cycle_With_Time:
            case Particle_Initial_Color_Type::Ping_Pong_With_Time: append(out, "particles_cycle_duration"); break;
            default: break;
            }
            append(out, {"particles_color_filter_type", "particles_modulation_color"});
            // The same check as for the initial colour, but here "uniform" comes from the filter
            // type, so the two colours can carry different notes at the same time.
            append_color_note(node,
                              emitter->particles_color_filter_type == Particle_Color_Filter_Type::Uniform_Color_Modulation,
                              modulation_color_notes, out);
            // Starts true and is cleared only by the default case, so a new filter type gets no
            // flip entry until it has a case of its own above. Modulation_Over_Life, for example,
            // lists "particles_filter_life_limits" and then the flip; Uniform_Color_Modulation
            // lists neither.
            bool filtered = true;
            switch (emitter->particles_color_filter_type) {
            case Particle_Color_Filter_Type::Modulation_Over_Life: append(out, "particles_filter_life_limits"); break;
            case Particle_Color_Filter_Type::Modulation_Over_Size: append(out, "particles_filter_size_limits"); break;
            case Particle_Color_Filter_Type::Modulation_Over_Speed: append(out, "particles_filter_speed_limits"); break;
            default: filtered = false; break;
            }
            if (filtered) append(out, "particles_color_filter_flip");
            // Outside the filter test: these four are listed for per-particle shading whatever the
            // filter type is.
            append(out, {"particles_color_boost", "particles_alpha", "particles_alpha_att", "particles_shadow_intensity"});
        }
    }
}

} // namespace graph
