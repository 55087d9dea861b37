// The Emitter and Collider nodes: their lists by settings, by the mode of
// the Simulation node an emitter feeds, and by the links of the emitter's
// colour pins.
#include <gtest/gtest.h>

#include "graph/node_collider.h"
#include "graph/node_emitter.h"
#include "graph/node_simulation.h"
#include "node_test_support.h"

namespace graph_test {
namespace {

// [SECTION] Emission by the simulation reached

enum class Reached { None, Combustion, Colored_Smoke, Disabled_Simulation, Switched_Off_Simulation, Disabled_Emitter };

struct Emission_Case {
    // Says what the emitter's output leads to; the test builds the nodes and sets their flags from
    // this value.
    Reached reached;
    Names expected;
};

// The 8 entries of a new emitter with no usable simulation behind it. simple_fuel_rate and
// simple_smoke_rate belong to the type Add, simple_temperature to Replace, so changing a default
// emission type changes this list. It has to be defined ahead of emission_cases, which reads it
// while the globals of the file are initialised in order.
const Names all_components = {"fuel_emission_type", "simple_fuel_rate",  "smoke_emission_type",
                              "simple_smoke_rate",  "smoke_primary_color", "temperature_emission_type",
                              "simple_temperature", "emission_smoothness"};

// Combustion drops smoke_primary_color and leaves 7 entries; Colored_Smoke drops the fuel and
// temperature pairs and leaves 4. With no simulation to decide, the list is complete and not
// empty.
const Emission_Case emission_cases[] = {
    {Reached::Combustion,
     {"fuel_emission_type", "simple_fuel_rate", "smoke_emission_type", "simple_smoke_rate", "temperature_emission_type",
      "simple_temperature", "emission_smoothness"}},
    {Reached::Colored_Smoke, {"smoke_emission_type", "simple_smoke_rate", "smoke_primary_color", "emission_smoothness"}},
    {Reached::None, all_components},
    {Reached::Disabled_Simulation, all_components},
    {Reached::Switched_Off_Simulation, all_components},
    {Reached::Disabled_Emitter, all_components},
};

TEST(Node_Emitter, emission_follows_the_simulation_it_feeds) {
    for (const Emission_Case& c : emission_cases) {
        // A new set for each case, so that no link or flag is carried over to the next.
        Node_Set set;
        auto* emitter = set.add<Node_Emitter>();
        // For None the emitter's output stays unlinked and no simulation exists.
        if (c.reached != Reached::None) {
            auto* sim = set.add<Node_Simulation>();
            link(emitter, "Emitter", sim, "Emitters");
            // The disabled cases get Combustion, whose list has 7 entries. If their flags were
            // ignored, that list would come out instead of the full 8, so the cases can tell the
            // difference.
            sim->simulation_mode = c.reached == Reached::Colored_Smoke ? Simulation_Mode::Colored_Smoke
                                                                        : Simulation_Mode::Combustion;
            // disabled and on are separate flags, and either one is enough to take the simulation
            // out of account.
            sim->node.disabled = c.reached == Reached::Disabled_Simulation;
            sim->node.on = c.reached != Reached::Switched_Off_Simulation;
            // Here the simulation is usable and the emitter itself is disabled, which also leads
            // to the full list.
            emitter->node.disabled = c.reached == Reached::Disabled_Emitter;
        }
        // A scoped enum does not convert to a number by itself, so it is cast for the failure
        // text.
        EXPECT_EQ(list_of(emitter, "Emission"), c.expected) << "case " << int(c.reached);
    }
}

TEST(Node_Emitter, the_first_enabled_simulation_downstream_decides) {
    // Two Simulation nodes on the emitter's output: the disabled first one
    // ends its branch, the second one is found.
    Node_Set set;
    auto* emitter = set.add<Node_Emitter>();
    auto* first = set.add<Node_Simulation>();
    auto* second = set.add<Node_Simulation>();
    link(emitter, "Emitter", first, "Emitters");
    link(emitter, "Emitter", second, "Emitters");
    first->simulation_mode = Simulation_Mode::Combustion;
    second->simulation_mode = Simulation_Mode::Colored_Smoke;
    // 7 entries are the Combustion list; the Colored_Smoke list of the second node would have 4.
    // While both are enabled, the one linked first decides.
    EXPECT_EQ(list_of(emitter, "Emission").size(), 7u);
    // The search must go on to the second node instead of falling back to the full list of 8.
    first->node.disabled = true;
    EXPECT_EQ(list_of(emitter, "Emission"),
              (Names{"smoke_emission_type", "simple_smoke_rate", "smoke_primary_color", "emission_smoothness"}));
}

struct Component_Case {
    Component_Emission_Type type;
    // The three lists are kept apart because smoke_primary_color stands between the smoke and the
    // temperature entries in the finished list.
    Names fuel_entries;
    Names smoke_entries;
    Names temperature_entries;
};

// Add lists a rate, Add_Clamped the rate and a maximum, and Replace the value whose name lacks
// _rate. The type entry is present in each row, so the choice can still be changed under
// No_Emission.
const Component_Case component_cases[] = {
    {Component_Emission_Type::No_Emission, {"fuel_emission_type"}, {"smoke_emission_type"}, {"temperature_emission_type"}},
    {Component_Emission_Type::Add,
     {"fuel_emission_type", "simple_fuel_rate"},
     {"smoke_emission_type", "simple_smoke_rate"},
     {"temperature_emission_type", "simple_temperature_rate"}},
    {Component_Emission_Type::Add_Clamped,
     {"fuel_emission_type", "simple_fuel_rate", "fuel_max"},
     {"smoke_emission_type", "simple_smoke_rate", "smoke_max"},
     {"temperature_emission_type", "simple_temperature_rate", "temperature_max"}},
    {Component_Emission_Type::Replace,
     {"fuel_emission_type", "simple_fuel"},
     {"smoke_emission_type", "simple_smoke"},
     {"temperature_emission_type", "simple_temperature"}},
    // A value from a damaged file lists the type entry alone.
    {Component_Emission_Type(9), {"fuel_emission_type"}, {"smoke_emission_type"}, {"temperature_emission_type"}},
};

TEST(Node_Emitter, component_entries_by_emission_type) {
    for (const Component_Case& c : component_cases) {
        // No simulation is linked, so all three components appear and only the emission type
        // varies between cases.
        Node_Set set;
        auto* emitter = set.add<Node_Emitter>();
        emitter->fuel_emission_type = c.type;
        emitter->smoke_emission_type = c.type;
        emitter->temperature_emission_type = c.type;
        // smoke_primary_color and emission_smoothness are expected whatever the type. Add_Clamped
        // therefore gives 3 + 3 + 1 + 3 + 1 = 11 entries and No_Emission gives 5.
        EXPECT_EQ(list_of(emitter, "Emission"),
                  concat({c.fuel_entries, c.smoke_entries, {"smoke_primary_color"}, c.temperature_entries,
                          {"emission_smoothness"}}))
            << int(c.type);
    }
}

// [SECTION] Lists by settings

struct Emitter_List_Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work on
    // the emitter passed to them.
    void (*set)(Node_Emitter&);
    const char* tab;
    Names expected;
};

// Entries that start with #label are lines of text between the parameter names, and their place in
// the order is checked too. Hiding the emitter adds shadow_caster to the Visuals list, 6 entries
// against 5. The last row asks for a tab that does not exist and expects an empty list.
const Emitter_List_Case emitter_list_cases[] = {
    {"activity", [](Node_Emitter&) {}, "Activity", {"active", "burst_duration", "burst_interval"}},
    {"transform", [](Node_Emitter&) {}, "Transform", {"position", "rotation"}},
    {"pressure", [](Node_Emitter&) {}, "Pressure",
     {"divergence_rate", "divergence_rnd_intensity", "divergence_rnd_scale", "divergence_rnd_seed", "divergence_rnd_speed"}},
    {"forces", [](Node_Emitter&) {}, "Forces", {"velocity_transfer"}},
    {"visuals, shown", [](Node_Emitter& e) { e.show_emitter = true; }, "Visuals",
     {"show_emitter", "emitter_albedo", "emitter_emit_light", "emitter_emissive", "emitter_emissive_intensity"}},
    {"visuals, hidden", [](Node_Emitter& e) { e.show_emitter = false; }, "Visuals",
     {"show_emitter", "shadow_caster", "emitter_albedo", "emitter_emit_light", "emitter_emissive",
      "emitter_emissive_intensity"}},
    {"particles, regular, camera aligned",
     [](Node_Emitter& e) {
         // Regular emission lists neither part_emission_density nor part_emission_cluster_size,
         // and camera alignment adds nothing after particles_render_type.
         e.part_emission_type = Particle_Emission_Type::Regular;
         e.particles_render_type = Particle_Render_Type::Camera_Aligned;
     },
     "Particles Parameters",
     {"part_emitter_active", "part_emission_rate", "part_emitter_burst", "part_emission_burst_size", "part_shading_type",
      "part_emission_type", "particles_lifetime_limits", "particles_size_limits", "particles_size_att",
      "particles_tightness", "particles_tightness_att", "particles_sharpness", "particles_time_rnd",
      "particles_render_type"}},
    {"particles, clustered, velocity aligned",
     [](Node_Emitter& e) {
         // Clustered emission lists both density and cluster size, and Velocity_Aligned adds blur
         // type, velocity scale and velocity limit at the end.
         e.part_emission_type = Particle_Emission_Type::Clustered;
         e.particles_render_type = Particle_Render_Type::Velocity_Aligned;
     },
     "Particles Parameters",
     {"part_emitter_active", "part_emission_rate", "part_emitter_burst", "part_emission_burst_size", "part_shading_type",
      "part_emission_type", "part_emission_density", "part_emission_cluster_size", "particles_lifetime_limits",
      "particles_size_limits", "particles_size_att", "particles_tightness", "particles_tightness_att",
      "particles_sharpness", "particles_time_rnd", "particles_render_type", "particles_blur_type",
      "particles_velocity_scale", "particles_velocity_limit"}},
    {"particles, entangled, velocity aligned fixed size",
     [](Node_Emitter& e) {
         // Entangled emission lists the density without the cluster size. The fixed-size render
         // type gets none of the three velocity entries that Velocity_Aligned adds.
         e.part_emission_type = Particle_Emission_Type::Entangled;
         e.particles_render_type = Particle_Render_Type::Velocity_Aligned_Fixed_Size;
     },
     "Particles Parameters",
     {"part_emitter_active", "part_emission_rate", "part_emitter_burst", "part_emission_burst_size", "part_shading_type",
      "part_emission_type", "part_emission_density", "particles_lifetime_limits", "particles_size_limits",
      "particles_size_att", "particles_tightness", "particles_tightness_att", "particles_sharpness",
      "particles_time_rnd", "particles_render_type"}},
    {"volumetric shading ignores the colour settings",
     [](Node_Emitter& e) {
         // The colour type set next would add noise entries under Per_Particle, as a later row
         // shows; here just the two fading entries are expected.
         e.part_shading_type = Particle_Shading_Type::Volumetric;
         e.particles_initial_color_type = Particle_Initial_Color_Type::Position_Based;
     },
     "Particles Shading", {"particles_fading_rate", "particles_fading_probability"}},
    {"per particle, cycling colour without a pin",
     [](Node_Emitter& e) {
         // Cycle_With_Time adds particles_cycle_duration, and the hint to expose the initial
         // colour follows that colour because it has no pin. Uniform modulation works without a
         // gradient, so it brings no second hint and no limits or flip entry.
         e.part_shading_type = Particle_Shading_Type::Per_Particle;
         e.particles_initial_color_type = Particle_Initial_Color_Type::Cycle_With_Time;
         e.particles_color_filter_type = Particle_Color_Filter_Type::Uniform_Color_Modulation;
     },
     "Particles Shading",
     {"particles_initial_color_type", "particles_initial_color",
      "#label Expose the initial color to use non uniform color", "particles_cycle_duration",
      "particles_color_filter_type", "particles_modulation_color", "particles_color_boost", "particles_alpha",
      "particles_alpha_att", "particles_shadow_intensity"}},
    {"per particle, position based, over speed without a pin",
     [](Node_Emitter& e) {
         // Neither colour has a pin and both settings call for one, so there are two hints, each
         // right behind its colour. Position_Based adds the noise entries, the filter over speed
         // its limits and the flip.
         e.part_shading_type = Particle_Shading_Type::Per_Particle;
         e.particles_initial_color_type = Particle_Initial_Color_Type::Position_Based;
         e.particles_color_filter_type = Particle_Color_Filter_Type::Modulation_Over_Speed;
     },
     "Particles Shading",
     {"particles_initial_color_type", "particles_initial_color",
      "#label Expose the initial color to use non uniform color", "particles_noise_frequency", "particles_noise_speed",
      "particles_color_filter_type", "particles_modulation_color",
      "#label Expose the modulation color to use non uniform color", "particles_filter_speed_limits",
      "particles_color_filter_flip", "particles_color_boost", "particles_alpha", "particles_alpha_att",
      "particles_shadow_intensity"}},
    {"per particle, uniform, over life",
     [](Node_Emitter& e) {
         // With a uniform initial colour the first hint is gone and no entries stand between that
         // colour and the filter type. The filter over life still has its hint, with life limits
         // in place of speed limits.
         e.part_shading_type = Particle_Shading_Type::Per_Particle;
         e.particles_initial_color_type = Particle_Initial_Color_Type::Uniform_Color;
         e.particles_color_filter_type = Particle_Color_Filter_Type::Modulation_Over_Life;
     },
     "Particles Shading",
     {"particles_initial_color_type", "particles_initial_color", "particles_color_filter_type",
      "particles_modulation_color", "#label Expose the modulation color to use non uniform color",
      "particles_filter_life_limits", "particles_color_filter_flip", "particles_color_boost", "particles_alpha",
      "particles_alpha_att", "particles_shadow_intensity"}},
    {"unknown tab", [](Node_Emitter&) {}, "Emitter", {}},
};

TEST(Node_Emitter, lists_by_tab_and_settings) {
    for (const Emitter_List_Case& c : emitter_list_cases) {
        Node_Set set;
        auto* emitter = set.add<Node_Emitter>();
        // The settings must be in place before the list is asked for, since the entries depend on
        // them.
        c.set(*emitter);
        EXPECT_EQ(list_of(emitter, c.tab), c.expected) << c.what;
    }
}

TEST(Node_Emitter, tabs_are_the_descriptors_and_tightness_is_never_listed) {
    Node_Set set;
    auto* emitter = set.add<Node_Emitter>();
    EXPECT_EQ(tabs_of(emitter), (Names{"Activity", "Transform", "Emission", "Pressure", "Forces", "Visuals",
                                       "Particles Parameters", "Particles Shading"}));
    // Goes through the lists of all tabs with the settings of a new emitter and no links, and
    // compares each entry with the three names by content.
    for (const std::string& tab : tabs_of(emitter))
        for (const std::string& entry : list_of(emitter, tab))
            for (const char* hidden : {"temperature_tightness", "smoke_tightness", "fuel_tightness"})
                EXPECT_NE(entry, hidden) << tab;
}

// [SECTION] Colour-pin notes

enum class Feed { No_Pin, Unlinked, Color, Gradient };

struct Note_Case {
    bool uniform;
    Feed feed;
    // Compared with the entry after the modulation colour, or with an empty text when that entry
    // is not a note.
    const char* note; // "" for none
};

// All 8 combinations of setting and feed. A note appears where the two disagree: modulation over
// size wants a gradient, so a missing pin, a missing link and a single colour each bring advice,
// while uniform modulation objects to a gradient alone.
const Note_Case modulation_note_cases[] = {
    {false, Feed::No_Pin, "#label Expose the modulation color to use non uniform color"},
    {false, Feed::Unlinked, "#label Connect modulation color to a gradient to use non uniform color"},
    {false, Feed::Color, "#label Connect modulation color to a gradient to use non uniform color"},
    {false, Feed::Gradient, ""},
    {true, Feed::No_Pin, ""},
    {true, Feed::Unlinked, ""},
    {true, Feed::Color, ""},
    {true, Feed::Gradient, "#label Connect modulation color to a single color node type (not a gradient)"},
};

TEST(Node_Emitter, modulation_colour_notes_by_pin_and_link) {
    for (const Note_Case& c : modulation_note_cases) {
        Node_Set set;
        auto* emitter = set.add<Node_Emitter>();
        emitter->part_shading_type = Particle_Shading_Type::Per_Particle;
        // A uniform initial colour without a pin adds no entries of its own, which keeps the
        // modulation colour at index 3.
        emitter->particles_initial_color_type = Particle_Initial_Color_Type::Uniform_Color;
        emitter->particles_color_filter_type = c.uniform ? Particle_Color_Filter_Type::Uniform_Color_Modulation
                                                         : Particle_Color_Filter_Type::Modulation_Over_Size;
        // The pin has to exist before the links below can name it, so exposing comes first. In the
        // Unlinked case nothing more is done.
        if (c.feed != Feed::No_Pin) expose_parameter_pin(&emitter->node, "particles_modulation_color");
        if (c.feed == Feed::Color) link(set.add(Node_Kind::Color), "Color", &emitter->node, "Modulation color");
        if (c.feed == Feed::Gradient)
            link(set.add(Node_Kind::Color_Gradient), "Color", &emitter->node, "Modulation color");
        Names list = list_of(emitter, "Particles Shading");
        // Stops the test before entries 3 and 4 are read from a list that is too short.
        ASSERT_GE(list.size(), 5u);
        EXPECT_EQ(list[3], "particles_modulation_color");
        // A prefix test: with start position 0, rfind can match at the front only.
        const bool has_note = list[4].rfind("#label", 0) == 0;
        EXPECT_EQ(has_note ? list[4] : "", c.note) << c.uniform << " " << int(c.feed);
        // A note moves the next parameter from index 4 to 5. Checking that parameter shows that a
        // single line was put in and the list goes on as usual after it.
        EXPECT_EQ(list[has_note ? 5 : 4], c.uniform ? "particles_color_boost" : "particles_filter_size_limits");
    }
}

TEST(Node_Emitter, initial_colour_note_of_a_gradient_fed_uniform_colour) {
    Node_Set set;
    auto* emitter = set.add<Node_Emitter>();
    emitter->part_shading_type = Particle_Shading_Type::Per_Particle;
    emitter->particles_initial_color_type = Particle_Initial_Color_Type::Uniform_Color;
    expose_parameter_pin(&emitter->node, "particles_initial_color");
    link(set.add(Node_Kind::Color_Gradient), "Color", &emitter->node, "Initial color");
    Names list = list_of(emitter, "Particles Shading");
    // The note follows the colour type at index 0 and the colour at index 1.
    EXPECT_EQ(list[2], "#label Connect initial color to a single color node type (not a gradient)");
    // Set to a colour type that takes a gradient: the note goes.
    emitter->particles_initial_color_type = Particle_Initial_Color_Type::Random_Per_Particle;
    // The list fetched earlier does not follow the change of the setting, so it has to be asked
    // for again.
    list = list_of(emitter, "Particles Shading");
    // Random_Per_Particle adds no entries of its own here, so the filter type moves up to index 2
    // although the gradient is still linked.
    EXPECT_EQ(list[2], "particles_color_filter_type");
}

// [SECTION] Collider

struct Collider_Case {
    bool show;
    const char* tab;
    Names expected;
};

// As with the emitter, shadow_caster is listed when the collider is hidden. The last row spells
// the tab in lower case and expects nothing, so tab names are matched with their case.
const Collider_Case collider_cases[] = {
    {false, "General", {"collider_active", "position", "rotation"}},
    {false, "Physics", {"do_collisions", "distance_repulse", "collider_friction", "collider_repulsion", "velocity_transfer"}},
    {true, "Visuals",
     {"show_collider", "collider_albedo", "collider_emit_light", "collider_emissive", "collider_emissive_intensity"}},
    {false, "Visuals",
     {"show_collider", "shadow_caster", "collider_albedo", "collider_emit_light", "collider_emissive",
      "collider_emissive_intensity"}},
    {false, "visuals", {}},
};

TEST(Node_Collider, lists_by_tab_and_settings) {
    for (const Collider_Case& c : collider_cases) {
        Node_Set set;
        auto* collider = set.add<Node_Collider>();
        collider->show_collider = c.show;
        EXPECT_EQ(list_of(collider, c.tab), c.expected) << c.tab << " " << c.show;
    }
    Node_Set set;
    auto* collider = set.add<Node_Collider>();
    EXPECT_EQ(tabs_of(collider), (Names{"General", "Physics", "Visuals"}));
    // Two entries are put in beforehand to show that get_parameters appends to the vector and
    // leaves clearing it to the caller.
    std::vector<std::string> out = {"a", "b"};
    // Called through the vtable, because list_of returns a list of its own and takes no vector
    // that already has contents.
    collider->node.vtable->get_parameters(&collider->node, "General", &out);
    EXPECT_EQ(out, (Names{"a", "b", "collider_active", "position", "rotation"}));
    // The output pointer may be null. There is nothing to compare, so the check is that the call
    // returns.
    collider->node.vtable->get_parameters(&collider->node, "General", nullptr);
}

} // namespace
} // namespace graph_test
