// The Volume node: tabs by active modulations, lists by rendering mode,
// post process, simulation mode and modulation sources, and its curves.
#include <gtest/gtest.h>

#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "node_test_support.h"

namespace graph_test {
namespace {

// One combination of the four modulations' active flags and the modulation tabs it should show.
// Only the variable middle of the tab row is kept here; the test adds the fixed tabs around it.
struct Tabs_Case {
    std::array<bool, 4> active;
    Names modulation_tabs;
};

// Tab 1 is shown in each row, and tab n above 1 is shown when modulation n or the one before it is
// active. With only the third active, tabs 3 and 4 join tab 1 and tab 2 stays out; with only the
// fourth active, tab 4 joins and there is no fifth to open.
const Tabs_Case tabs_cases[] = {
    {{false, false, false, false}, {"Post Modulation 1"}},
    {{true, false, false, false}, {"Post Modulation 1", "Post Modulation 2"}},
    {{false, false, true, false}, {"Post Modulation 1", "Post Modulation 3", "Post Modulation 4"}},
    {{true, true, false, false}, {"Post Modulation 1", "Post Modulation 2", "Post Modulation 3"}},
    {{false, false, false, true}, {"Post Modulation 1", "Post Modulation 4"}},
    {{true, true, true, true}, {"Post Modulation 1", "Post Modulation 2", "Post Modulation 3", "Post Modulation 4"}},
};

// Each row gets a fresh node, so flags set for one combination cannot leak into the next.
TEST(Node_Volume, tabs_follow_the_active_modulations) {
    for (const Tabs_Case& c : tabs_cases) {
        Node_Set set;
        auto* volume = set.add<Node_Volume>();
        for (size_t i = 0; i < 4; i++) volume->modulations[i].active = c.active[i];
        // Order matters in this comparison: the two fixed tabs come first, then the modulation
        // tabs in ascending order, and the slicing mask closes the row.
        EXPECT_EQ(tabs_of(volume), concat({{"Rendering mode", "Post Process"}, c.modulation_tabs, {"Slicing Mask"}}))
            << c.active[0] << c.active[1] << c.active[2] << c.active[3];
    }
}

// A rendering mode and blend type, with the whole list expected in the rendering tab, in display
// order.
struct Rendering_Case {
    Main_Rendering_Mode mode;
    Particle_Blend_Type blend;
    Names expected;
};

// The mode decides first: the volumetric row lists only the mode itself, even with an opaque blend
// type. Both experimental modes add the pool, blend type and display scale, and the two opaque
// blends also insert the upscale and lighting scale before the display scale. Additive and sorted
// translucent blends leave those two out.
const Rendering_Case rendering_cases[] = {
    {Main_Rendering_Mode::Volumetric, Particle_Blend_Type::Opaque, {"main_rendering_mode"}},
    {Main_Rendering_Mode::Particles_Experimental, Particle_Blend_Type::Additive,
     {"main_rendering_mode", "part_particle_pool_M", "part_blend_type", "part_display_scale"}},
    {Main_Rendering_Mode::Hybrid_Experimental, Particle_Blend_Type::Opaque_Spheres,
     {"main_rendering_mode", "part_particle_pool_M", "part_blend_type", "part_opaque_upscale", "part_lighting_scale",
      "part_display_scale"}},
    {Main_Rendering_Mode::Particles_Experimental, Particle_Blend_Type::Opaque,
     {"main_rendering_mode", "part_particle_pool_M", "part_blend_type", "part_opaque_upscale", "part_lighting_scale",
      "part_display_scale"}},
    {Main_Rendering_Mode::Hybrid_Experimental, Particle_Blend_Type::Translucent_Sorted_Radix,
     {"main_rendering_mode", "part_particle_pool_M", "part_blend_type", "part_display_scale"}},
};

TEST(Node_Volume, rendering_mode_list) {
    for (const Rendering_Case& c : rendering_cases) {
        Node_Set set;
        auto* volume = set.add<Node_Volume>();
        volume->main_rendering_mode = c.mode;
        volume->part_blend_type = c.blend;
        EXPECT_EQ(list_of(volume, "Rendering mode"), c.expected) << int(c.mode) << " " << int(c.blend);
    }
}

// What is linked to the volume's simulation input. The last value is a simulation that is linked
// but disabled, which is a different state from having no link at all.
enum class Upstream { None, Combustion, Colored_Smoke, Disabled_Colored_Smoke };

// A post process, its upstream simulation, and the entries that should follow the process
// selector. The selector heads the list in each case, so the test adds it instead of repeating it
// in the rows.
struct Post_Case {
    Volume_Post_Process_Type process;
    Upstream upstream;
    Names after;
};

// Three rows of post_cases share this list. They copy it while the table is initialised, and
// globals in one source file are initialised in order of definition, so it has to stay above the
// table.
const Names motion_blur_combustion = {"motionblur_intensity", "smoke_mb_style", "temperature_mb_style", "fuel_mb_style",
                                      "flames_mb_style"};

// Colored smoke swaps the temperature, flames and fuel entries for a single colored smoke entry.
// An unlinked or disabled simulation gives the combustion list, so combustion is the fallback and
// a disabled node's mode must not count. With no process chosen, even a colored smoke simulation
// adds nothing.
const Post_Case post_cases[] = {
    {Volume_Post_Process_Type::None, Upstream::Colored_Smoke, {}},
    {Volume_Post_Process_Type::Motion_Blur, Upstream::None, motion_blur_combustion},
    {Volume_Post_Process_Type::Motion_Blur, Upstream::Combustion, motion_blur_combustion},
    {Volume_Post_Process_Type::Motion_Blur, Upstream::Disabled_Colored_Smoke, motion_blur_combustion},
    {Volume_Post_Process_Type::Motion_Blur, Upstream::Colored_Smoke,
     {"motionblur_intensity", "smoke_mb_style", "colored_smoke_mb_style"}},
    {Volume_Post_Process_Type::Sharpen, Upstream::Combustion,
     {"sharpen_smoke_intensity", "sharpen_temperature_intensity", "sharpen_flames_intensity", "sharpen_fuel_intensity"}},
    {Volume_Post_Process_Type::Sharpen, Upstream::Colored_Smoke,
     {"sharpen_smoke_intensity", "sharpen_colored_smoke_intensity"}},
    {Volume_Post_Process_Type::Dilate, Upstream::None,
     {"dilate_smoke", "dilate_temperature", "dilate_flames", "dilate_fuel", "dilate_softness"}},
    {Volume_Post_Process_Type::Dilate, Upstream::Colored_Smoke, {"dilate_smoke", "dilate_colored_smoke", "dilate_softness"}},
};

TEST(Node_Volume, post_process_list_by_process_and_upstream_simulation) {
    for (const Post_Case& c : post_cases) {
        Node_Set set;
        auto* volume = set.add<Node_Volume>();
        volume->volume_post_process = c.process;
        // With no upstream the simulation is never created, so the volume's input stays unlinked
        // and the fallback list is what gets tested.
        if (c.upstream != Upstream::None) {
            auto* sim = set.add<Node_Simulation>();
            link(sim, "Simulation", volume, "Simulation");
            // Both colored variants take the second branch, so the disabled simulation really is
            // in colored smoke mode. If it were in combustion mode, its row would pass even when
            // the disabled flag was ignored.
            sim->simulation_mode = c.upstream == Upstream::Combustion ? Simulation_Mode::Combustion
                                                                      : Simulation_Mode::Colored_Smoke;
            sim->node.disabled = c.upstream == Upstream::Disabled_Colored_Smoke;
        }
        EXPECT_EQ(list_of(volume, "Post Process"), concat({{"volume_post_process"}, c.after}))
            << int(c.process) << " " << int(c.upstream);
    }
}

// Tab names must match exactly: numbers outside 1 to 4, a missing number, other letter case, the
// empty name and the node's own name all give an empty list, not an error.
TEST(Node_Volume, slicing_mask_and_unknown_tabs) {
    Node_Set set;
    auto* volume = set.add<Node_Volume>();
    EXPECT_EQ(list_of(volume, "Slicing Mask"),
              (Names{"x_minus_border", "x_minus_width", "x_plus_border", "x_plus_width", "y_minus_border",
                     "y_minus_width", "y_plus_border", "y_plus_width", "z_minus_border", "z_minus_width",
                     "z_plus_border", "z_plus_width", "border_mask_ramp"}));
    for (const char* tab : {"Post Modulation 0", "Post Modulation 5", "Post Modulation", "post modulation 1", "", "Volume"})
        EXPECT_EQ(list_of(volume, tab), Names{}) << tab;
    // This walks only the tabs a new node shows, in their default state, and checks that none of
    // them offers this entry.
    for (const std::string& tab : tabs_of(volume))
        for (const std::string& entry : list_of(volume, tab)) EXPECT_NE(entry, "toggle_sharpening_technique");
}

// One setup of a single modulation and the full list its tab should give.
struct Modulation_Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; a
    // capturing lambda would not convert to it.
    void (*set)(Node_Volume_Modulation&);
    // Tabs count from one while the parameter paths count from zero, so tab 3 goes with names
    // starting "modulations.2." and tags ending in "_2".
    int tab; // 1 to 4
    Names expected;
};

// An inactive modulation lists only its switch. An active one lists source, target and operator,
// then the constant amplitude for a constant source, then one noise block if either the source or
// the mask is noise, then the remap entries and the mask source. The mask's ranges and curve
// follow only when a mask is chosen.
const Modulation_Case modulation_cases[] = {
    {"inactive, tab hidden", [](Node_Volume_Modulation&) {}, 2, {"modulations.1.active"}},
    {"constant source with a noise mask",
     [](Node_Volume_Modulation& m) {
         m.active = true;
         m.source_combustion = Modulation_Source_Elements_Combustion::Constant;
         // The source is a constant here, so the mask alone has to bring in the noise block. The
         // block still sits before the remap entries, not beside the mask's own.
         m.mask_source = Masking_Source_Elements_Combustion::Noise;
     },
     1,
     {"modulations.0.active", "modulations.0.source_combustion", "modulations.0.target_combustion",
      "modulations.0.operator_combustion", "modulations.0.constant_amplitude", "modulations.0.noise_seed",
      "modulations.0.noise_size", "modulations.0.noise_adv", "modulations.0.noise_position", "modulations.0.noise_speed",
      "modulations.0.noise_octaves", "modulations.0.noise_lacunarity", "modulations.0.noise_gain", "#noise_preview_0",
      "modulations.0.noise_interpolation", "#curve_noise_0", "modulations.0.source_range", "modulations.0.target_range",
      "modulations.0.interpolation", "#curve_remap_0", "modulations.0.mask_source", "modulations.0.mask_source_range",
      "modulations.0.mask_target_range", "modulations.0.mask_interpolation", "#curve_mask_0"}},
    {"smoke source, no mask",
     [](Node_Volume_Modulation& m) {
         m.active = true;
         m.source_combustion = Modulation_Source_Elements_Combustion::Smoke;
         // Without a mask the list ends at the mask selector, and a smoke source adds neither an
         // amplitude nor noise entries.
         m.mask_source = Masking_Source_Elements_Combustion::None;
     },
     4,
     {"modulations.3.active", "modulations.3.source_combustion", "modulations.3.target_combustion",
      "modulations.3.operator_combustion", "modulations.3.source_range", "modulations.3.target_range",
      "modulations.3.interpolation", "#curve_remap_3", "modulations.3.mask_source"}},
    // Noise is 16 as a source and 17 as a mask source: the mask value 16 is the SDF.
    {"noise source, SDF mask",
     [](Node_Volume_Modulation& m) {
         m.active = true;
         m.source_combustion = Modulation_Source_Elements_Combustion::Noise;
         m.mask_source = Masking_Source_Elements_Combustion::Masking_shapes_SDF;
     },
     3,
     {"modulations.2.active", "modulations.2.source_combustion", "modulations.2.target_combustion",
      "modulations.2.operator_combustion", "modulations.2.noise_seed", "modulations.2.noise_size",
      "modulations.2.noise_adv", "modulations.2.noise_position", "modulations.2.noise_speed",
      "modulations.2.noise_octaves", "modulations.2.noise_lacunarity", "modulations.2.noise_gain", "#noise_preview_2",
      "modulations.2.noise_interpolation", "#curve_noise_2", "modulations.2.source_range", "modulations.2.target_range",
      "modulations.2.interpolation", "#curve_remap_2", "modulations.2.mask_source", "modulations.2.mask_source_range",
      "modulations.2.mask_target_range", "modulations.2.mask_interpolation", "#curve_mask_2"}},
    {"mask value 16 is not the noise",
     [](Node_Volume_Modulation& m) {
         m.active = true;
         m.source_combustion = Modulation_Source_Elements_Combustion::Masking_shapes_SDF;
         // Neither side is noise, so the noise block must be absent. The row above cannot show
         // this, because its noise source brings the block in anyway; here a mask compared with
         // the source enum's noise value would wrongly add it.
         m.mask_source = Masking_Source_Elements_Combustion::Masking_shapes_SDF;
     },
     2,
     {"modulations.1.active", "modulations.1.source_combustion", "modulations.1.target_combustion",
      "modulations.1.operator_combustion", "modulations.1.source_range", "modulations.1.target_range",
      "modulations.1.interpolation", "#curve_remap_1", "modulations.1.mask_source", "modulations.1.mask_source_range",
      "modulations.1.mask_target_range", "modulations.1.mask_interpolation", "#curve_mask_1"}},
};

// Only the modulation behind the requested tab is changed. The inactive row asks for tab 2 while
// the first modulation is also inactive, so a list can be read even for a tab that the node does
// not show.
TEST(Node_Volume, modulation_lists_by_sources) {
    for (const Modulation_Case& c : modulation_cases) {
        Node_Set set;
        auto* volume = set.add<Node_Volume>();
        c.set(volume->modulations[size_t(c.tab - 1)]);
        EXPECT_EQ(list_of(volume, "Post Modulation " + std::to_string(c.tab)), c.expected) << c.what;
    }
}

// Positions and values both hold 0 and 1, giving the points (0, 0) and (1, 1) for the remap, mask
// and noise curves. The sampled tables start at zero, so they do not yet match those lines on a
// new node.
TEST(Node_Volume, a_new_node_has_straight_line_curves_and_zero_tables) {
    Node_Set set;
    auto* volume = set.add<Node_Volume>();
    for (const Node_Volume_Modulation& m : volume->modulations) {
        // The loop goes over pointers because an initializer list copies its elements; the same
        // form below avoids copying three 256-entry tables per modulation.
        for (const std::vector<f64>* points : {&m.key_positions, &m.key_values, &m.key_positions_mask,
                                               &m.key_values_mask, &m.noise_key_positions, &m.noise_key_values})
            EXPECT_EQ(*points, (std::vector<f64>{0.0, 1.0}));
        for (const std::array<f32, 256>* table : {&m.values, &m.mask_values, &m.noise_values})
            for (f32 sample : *table) EXPECT_EQ(sample, 0.0f);
    }
    EXPECT_EQ(volume->motionblur_min_intensity, 0);
}

} // namespace
} // namespace graph_test

namespace graph_test {
namespace {

// Every entry these node types list is a tag or a parameter of their
// descriptor, and every tag that names a parameter names a real one.
TEST(Node_Lists, every_listed_name_is_a_parameter) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    sim->adv_mode = true;
    sim->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    sim->adv_parameters.smoke_diffusion_by_temp = true;
    auto* volume = set.add<Node_Volume>();
    link(sim, "Simulation", volume, "Simulation");
    // This pair gives the longest rendering list in rendering_cases, so the upscale and lighting
    // names are checked as well.
    volume->main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    volume->part_blend_type = Particle_Blend_Type::Opaque;
    // With all four active, all four modulation tabs appear. A constant source with a noise mask
    // gives the longest list in modulation_cases: amplitude, noise block and mask entries
    // together.
    for (Node_Volume_Modulation& m : volume->modulations) {
        m.active = true;
        m.source_combustion = Modulation_Source_Elements_Combustion::Constant;
        m.mask_source = Masking_Source_Elements_Combustion::Noise;
    }
    // These nodes stay at their defaults, so both passes check only the entries their default
    // state lists.
    for (Node_Kind kind : {Node_Kind::Emitter, Node_Kind::Collider, Node_Kind::Shape_Primitive, Node_Kind::Shape_Noise,
                           Node_Kind::Shape_Blend, Node_Kind::Shape_Modifier, Node_Kind::Shape_Burst,
                           Node_Kind::Shape_Particles})
        set.add(kind);
    // The mode changes at the end of the first pass take effect in the second, where the linked
    // colored smoke simulation also changes the volume's dilate list.
    for (int pass = 0; pass < 2; pass++) {
        for (Node* node : set.nodes) {
            size_t listed = 0;
            for (const std::string& tab : get_node_tabs(node)) {
                for (const std::string& entry : get_node_parameters(node, tab)) {
                    const std::string_view name = strip_parameter_name_tags(entry);
                    // A name that still begins with the marker once its tags are stripped, such as
                    // "#curve_remap_0", stands for no parameter. It is skipped before counting, so
                    // it cannot help a node past the minimum below.
                    if (name.starts_with("#")) continue;
                    listed++;
                    EXPECT_TRUE(node->info->parameter_name_map.contains(name))
                        << node->info->label << " / " << tab << ": " << entry;
                }
            }
            // Without this check a node that returned no tabs or empty lists would pass, since the
            // inner loops would have nothing to test.
            EXPECT_GT(listed, 1u) << node->info->label;
        }
        // The other mode of every switch.
        sim->simulation_mode = Simulation_Mode::Colored_Smoke;
        volume->volume_post_process = Volume_Post_Process_Type::Dilate;
    }
}

} // namespace
} // namespace graph_test
