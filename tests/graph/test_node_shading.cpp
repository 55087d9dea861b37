// The Shading node: tabs and lists by mode, simulation and colour pins,
// the advanced block derived from the master values, and the colour pins
// that gradient colouring exposes.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "graph/evaluate.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "node_test_support.h"

namespace graph {
namespace {
using namespace graph_test;

// A Shading node feeding a Scene that a Simulation node feeds through a Volume node.
struct Shading_Graph {
    // Must stay the first member: members are initialised in declaration order, and the
    // initialisers below call set.add.
    Node_Set set;
    Node_Shading* shading = set.add<Node_Shading>();
    Node_Scene* scene = set.add<Node_Scene>();
    Node* volume = set.add(Node_Kind::Volume);
    Node_Simulation* sim = set.add<Node_Simulation>();
    Shading_Graph() {
        link(shading, "Shading", scene, "Shading");
        link(volume, "Rendering", &scene->node, "Rendering");
        link(&sim->node, "Simulation", volume, "Simulation");
        // Combustion is what gives the Flames, Smoke and Fuel lists their full length, so tests
        // start from the full lists and switch things off.
        sim->simulation_mode = Simulation_Mode::Combustion;
    }
    // Reads the list for the node's present fields without running an update, so a test can assign
    // a field and query at once.
    Names list(std::string_view tab) { return list_of(shading, tab); }
    void update() { shading->node.vtable->update(&shading->node); }
};

// Builds an entry in the form the lists use: name "flames_Ramp_color" and warning "Connect it"
// give "#attention flames_Ramp_color Connect it".
std::string attention(std::string_view name, std::string_view warning) {
    return "#attention " + std::string(name) + " " + std::string(warning);
}

// Checks the offered tabs and their entries in simple and in advanced mode, where the master
// values give way to the adv_parameters fields.
TEST(Node_Shading_Lists, tabs_and_lists_by_mode) {
    Shading_Graph g;
    EXPECT_EQ(tabs_of(g.shading),
              (Names{"Lighting", "Scattering", "Emissive masking", "Flames", "Smoke", "Fuel"}));
    EXPECT_EQ(g.list("Lighting"), (Names{"adv_mode", "master_shadowing_sharpness", "master_lighting_anisotropy",
                                         "master_ao", "master_extinction_color", "master_shadowing_intensity",
                                         "master_smoke_thickness"}));
    EXPECT_EQ(g.list("Scattering"),
              (Names{"direct_scattering_contribution", "flames_scattering_contribution_intensity",
                     "scattering_occlusion"}));
    EXPECT_EQ(g.list("AO (adv)").size(), 8u); // listed although the tab is not offered
    EXPECT_EQ(g.list("Emissive masking").size(), 8u);

    // Setting the field is enough for the lists. No update runs here, so the advanced block is not
    // seeded in this test.
    g.shading->adv_mode = true;
    EXPECT_EQ(tabs_of(g.shading),
              (Names{"Lighting", "Scattering", "AO (adv)", "Emissive masking", "Flames", "Smoke", "Fuel"}));
    EXPECT_EQ(g.list("Lighting"),
              (Names{"#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes",
                     "adv_parameters.shadowing_intensity", "adv_parameters.shapes_shadowing_intensity",
                     "adv_parameters.max_shadow_density", "adv_parameters.extinction_color"}));
    Names scattering = g.list("Scattering");
    // An assertion, not an expectation, because the lines below index into the list.
    ASSERT_EQ(scattering.size(), 18u);
    EXPECT_EQ(scattering[4], "adv_parameters.mopf_octaves");
    EXPECT_EQ(scattering[14], "scattering_occlusion");
    // Tab names are matched with their case, so the lowercase form is unknown and gives nothing.
    EXPECT_TRUE(g.list("lighting").empty());
    EXPECT_TRUE(g.list("").empty());

    // Every entry of every tab, in both modes, is a tag or a parameter of the type.
    for (bool adv : {false, true}) {
        g.shading->adv_mode = adv;
        for (const std::string& tab : tabs_of(g.shading))
            for (const std::string& entry : g.list(tab)) {
                // Entries that start with # are display tags such as #label or #attention and do
                // not name a parameter by themselves.
                if (entry.starts_with("#")) continue;
                EXPECT_TRUE(g.shading->node.info->parameter_name_map.contains(entry)) << tab << ": " << entry;
            }
    }
}

// The three lists depend on which simulation is reached from the Shading node through Scene and
// Volume, so the test changes both the mode and the nodes on that path.
TEST(Node_Shading_Lists, flames_smoke_fuel_follow_the_simulation) {
    Shading_Graph g;
    g.shading->element_smoke_level = true;
    g.shading->element_fuel_level = true;
    g.shading->element_flames_level = true;
    const Names smoke_density = {"smoke_density_min", "smoke_density_clamp", "smoke_density_scale"};

    // Combustion: the full lists.
    Names flames = g.list("Flames");
    EXPECT_EQ(flames.front(), "element_flames_level");
    // With flames on, the range follows the switch directly. The scattering switch appears between
    // them only while flames are off.
    EXPECT_EQ(flames[1], "flames_remap_range");
    EXPECT_EQ(flames.back(), "flames_alpha");
    EXPECT_EQ(g.list("Fuel"), (Names{"element_fuel_level", "color_fuel", "fuel_density_min", "fuel_density_scale"}));
    EXPECT_EQ(g.list("Smoke").size(), 5u + 1u + 3u); // Single_Color has one colouring entry

    // No combustion: colored smoke, no simulation, or a search cut by a disabled node.
    auto expect_no_combustion = [&](const char* why) {
        // Without combustion the Flames tab loses even its own switch, while Smoke and Fuel keep
        // theirs. The three element flags are still on here, so the short lists come from the
        // simulation alone.
        EXPECT_TRUE(g.list("Flames").empty()) << why;
        EXPECT_EQ(g.list("Smoke"), concat({{"element_smoke_level"}, smoke_density})) << why;
        EXPECT_EQ(g.list("Fuel"), Names{"element_fuel_level"}) << why;
    };
    g.sim->simulation_mode = Simulation_Mode::Colored_Smoke;
    expect_no_combustion("colored smoke");
    g.sim->simulation_mode = Simulation_Mode::Combustion;
    // Each node is cut in two ways, by disabled and by on. The flag is restored after each check,
    // so only one node is out of action at a time.
    for (Node* node : {&g.shading->node, &g.scene->node, &g.sim->node}) {
        node->disabled = true;
        expect_no_combustion(node->info->label.c_str());
        node->disabled = false;
        node->on = false;
        expect_no_combustion(node->info->label.c_str());
        node->on = true;
    }
    // The full list is back, which shows that the loop left the graph as it found it.
    EXPECT_EQ(g.list("Fuel").size(), 4u);

    // Smoke off ends its list; fuel off keeps only its switch.
    g.shading->element_smoke_level = false;
    EXPECT_EQ(g.list("Smoke"), Names{"element_smoke_level"});
    g.shading->element_fuel_level = false;
    EXPECT_EQ(g.list("Fuel"), Names{"element_fuel_level"});

    // Flames: the scattering switch while flames are off, translucency entries while it is on.
    g.shading->element_flames_level = false;
    // With flames and their scattering contribution both off, the remap and colouring entries are
    // gone, but translucency, density and alpha remain.
    g.shading->flames_scattering_contribution = false;
    EXPECT_EQ(g.list("Flames"), (Names{"element_flames_level", "flames_scattering_contribution",
                                       "flames_translucency_active", "flames_density_min", "flames_density_scale",
                                       "flames_alpha"}));
    g.shading->flames_translucency_active = true;
    // Flames are still off. Turning the scattering contribution on is enough to bring the remap,
    // masking and colouring entries back.
    g.shading->flames_scattering_contribution = true;
    g.shading->flames_coloring_source = Flames_Coloring_Type::Blackbody;
    // Active translucency adds its level and width right after its switch, and Blackbody
    // contributes blackbody_scale as its one colouring entry.
    EXPECT_EQ(g.list("Flames"),
              (Names{"element_flames_level", "flames_scattering_contribution", "flames_remap_range",
                     "flames_remap_ramp", "flames_remap_clamp", "flames_masking_by_flames",
                     "flames_masking_by_density", "flames_coloring_source", "blackbody_scale",
                     "flames_translucency_active", "flames_translucency_level", "flames_translucency_width",
                     "flames_density_min", "flames_density_scale", "flames_alpha"}));

    // Smoke remap by temperature swaps the range entry.
    g.shading->element_smoke_level = true;
    g.shading->smoke_remap_by_temp = true;
    Names smoke = g.list("Smoke");
    ASSERT_GE(smoke.size(), 3u);
    // Index 2 follows the smoke switch and smoke_remap_by_temp. It holds smoke_remap_range when
    // the remap is not by temperature.
    EXPECT_EQ(smoke[2], "smoke_remap_range_temp");
}

// The colouring entries for every pin state: no pin, unlinked, linked to
// another node, linked to a Color Gradient node.
TEST(Node_Shading_Lists, colouring_entries_for_every_pin_state) {
    // The first three states differ in exposure and linking. Gradient is separate from Other
    // because the node type at the far end decides which warning is shown.
    enum class Pin { None, Unlinked, Other, Gradient };
    const char* fire_blackbody = "#label Fire color is ignored when using blackbody coloring scheme";
    const char* smoke_ramp_note = "#label Fire color pin is ignored when using color ramp coloring scheme";
    const Names flame_ramp = {"flames_R_ramp", "flames_G_ramp", "flames_B_ramp", "#color_ramp_output_flames"};
    const Names smoke_ramp = {"color_thin_smoke", "color_dense_smoke", "smoke_R_ramp", "smoke_G_ramp",
                              "smoke_B_ramp", "#color_ramp_output_smoke"};
    // Blackbody adds a note for a link of either kind, while the colour ramp warns only about a
    // gradient. In gradient colouring the warning names the next step: expose the pin, then
    // connect it. The last row casts 7 to the enum and expects no colouring entries.
    const struct {
        Flames_Coloring_Type source;
        Pin pin;
        Names entries;
    } flame_cases[] = {
        {Flames_Coloring_Type::Blackbody, Pin::None, {"blackbody_scale"}},
        {Flames_Coloring_Type::Blackbody, Pin::Unlinked, {"blackbody_scale"}},
        {Flames_Coloring_Type::Blackbody, Pin::Other, {fire_blackbody, "blackbody_scale"}},
        {Flames_Coloring_Type::Blackbody, Pin::Gradient, {fire_blackbody, "blackbody_scale"}},
        {Flames_Coloring_Type::Color_Ramp, Pin::None, concat({{"flames_Ramp_color"}, flame_ramp})},
        {Flames_Coloring_Type::Color_Ramp, Pin::Other, concat({{"flames_Ramp_color"}, flame_ramp})},
        {Flames_Coloring_Type::Color_Ramp, Pin::Gradient,
         concat({{attention("flames_Ramp_color", "Gradients are ignored when using color ramp coloring scheme")},
                 flame_ramp})},
        {Flames_Coloring_Type::Exposed_Color_Gradient, Pin::None,
         {attention("flames_Ramp_color", "Expose the fire color to use a color gradient")}},
        {Flames_Coloring_Type::Exposed_Color_Gradient, Pin::Unlinked,
         {attention("flames_Ramp_color", "Connect the fire color pin to a gradient node")}},
        {Flames_Coloring_Type::Exposed_Color_Gradient, Pin::Other,
         {attention("flames_Ramp_color", "Connect the fire color pin to a gradient node")}},
        {Flames_Coloring_Type::Exposed_Color_Gradient, Pin::Gradient, {"flames_Ramp_color"}},
        {Flames_Coloring_Type(7), Pin::None, {}},
    };
    // Smoke differs from flames in the colour ramp rows: a link of either kind adds a note in
    // front, and the entries after it stay the same. The single colour is replaced by a warning
    // only when a gradient is linked.
    const struct {
        Smoke_Coloring_Type source;
        Pin pin;
        Names entries;
    } smoke_cases[] = {
        {Smoke_Coloring_Type::Single_Color, Pin::None, {"color_single_smoke"}},
        {Smoke_Coloring_Type::Single_Color, Pin::Other, {"color_single_smoke"}},
        {Smoke_Coloring_Type::Single_Color, Pin::Gradient,
         {attention("color_single_smoke", "Gradients are ignored when using single color coloring scheme")}},
        {Smoke_Coloring_Type::Color_Ramp, Pin::Unlinked, smoke_ramp},
        {Smoke_Coloring_Type::Color_Ramp, Pin::Other, concat({{smoke_ramp_note}, smoke_ramp})},
        {Smoke_Coloring_Type::Color_Ramp, Pin::Gradient, concat({{smoke_ramp_note}, smoke_ramp})},
        {Smoke_Coloring_Type::Exposed_Color_Gradient, Pin::None,
         {attention("color_single_smoke", "Expose the smoke color to use a color gradient")}},
        {Smoke_Coloring_Type::Exposed_Color_Gradient, Pin::Unlinked,
         {attention("color_single_smoke", "Connect the smoke color pin to a gradient node")}},
        {Smoke_Coloring_Type::Exposed_Color_Gradient, Pin::Other,
         {attention("color_single_smoke", "Connect the smoke color pin to a gradient node")}},
        {Smoke_Coloring_Type::Exposed_Color_Gradient, Pin::Gradient, {"color_single_smoke"}},
        {Smoke_Coloring_Type(7), Pin::None, {}},
    };

    // Makes the pin state of one colour parameter on a fresh graph.
    auto make_pin = [](Shading_Graph& g, const char* parameter, const char* label, Pin pin) {
        if (pin == Pin::None) return;
        // The Unlinked state ends here: the pin exists and neither of the two lines below adds a
        // link.
        expose_parameter_pin(&g.shading->node, parameter);
        // The pin is found by its label, such as "Fire color", while it was exposed by parameter
        // name, such as "flames_Ramp_color".
        if (pin == Pin::Other) link(g.set.add(Node_Kind::Color), "Color", &g.shading->node, label);
        if (pin == Pin::Gradient) link(g.set.add(Node_Kind::Color_Gradient), "Color", &g.shading->node, label);
    };

    for (const auto& c : flame_cases) {
        // A new graph for each row, because exposed pins and links would otherwise carry over into
        // the next one.
        Shading_Graph g;
        g.shading->element_flames_level = true;
        // No update may follow this assignment: with gradient colouring an update exposes the pin
        // by itself, and the Pin::None row could no longer be tested.
        g.shading->flames_coloring_source = c.source;
        make_pin(g, "flames_Ramp_color", "Fire color", c.pin);
        Names list = g.list("Flames");
        // Only the middle part varies with the row. Comparing the whole list also checks that the
        // colouring entries sit between the source selector and the translucency switch.
        const Names expected = concat({{"element_flames_level", "flames_remap_range", "flames_remap_ramp",
                                        "flames_remap_clamp", "flames_masking_by_flames",
                                        "flames_masking_by_density", "flames_coloring_source"},
                                       c.entries,
                                       {"flames_translucency_active", "flames_density_min", "flames_density_scale",
                                        "flames_alpha"}});
        EXPECT_EQ(list, expected) << int(c.source) << " pin " << int(c.pin);
    }
    for (const auto& c : smoke_cases) {
        Shading_Graph g;
        g.shading->element_smoke_level = true;
        g.shading->smoke_coloring_source = c.source;
        make_pin(g, "color_single_smoke", "Smoke color", c.pin);
        // The same layout for smoke: the colouring entries follow smoke_coloring_source and
        // precede the three density entries.
        const Names expected = concat({{"element_smoke_level", "smoke_remap_by_temp", "smoke_remap_range",
                                        "smoke_remap_ramp", "smoke_coloring_source"},
                                       c.entries,
                                       {"smoke_density_min", "smoke_density_clamp", "smoke_density_scale"}});
        EXPECT_EQ(g.list("Smoke"), expected) << int(c.source) << " pin " << int(c.pin);
    }
}

TEST(Node_Shading_Lists, append_with_optional_warning) {
    Names out;
    append_with_optional_warning(&out, "remap_color", "");
    append_with_optional_warning(&out, "remap_color", "Connect it");
    // A null list must be accepted and ignored, so the result below still has just the two entries
    // added before.
    append_with_optional_warning(nullptr, "remap_color", "Connect it");
    EXPECT_EQ(out, (Names{"remap_color", "#attention remap_color Connect it"}));
}

// Covers the simple mode, in which each update rebuilds remap_parameters from the master values.
// The set's add has already run an update, so the defaults can be checked at once.
TEST(Node_Shading_Remap, derived_block_from_the_master_values) {
    Node_Set set;
    auto* shading = set.add<Node_Shading>();
    // The descriptor's defaults: sharpness 75, thickness 50, anisotropy 50, ambient occlusion 25.
    const Node_Shading_adv_parameters& r = shading->remap_parameters;
    // Sharpness 75 leaves a remainder of 25 out of 100, which scales the three values: 2.5 x 0.25
    // = 0.625, 200 x 0.25 = 50 and 1 + 8 x 0.25 = 3.
    EXPECT_EQ(r.shadowing_scattering, 0.625);
    EXPECT_EQ(r.shadow_softness, 50);
    EXPECT_EQ(r.scattering_radius, 3);
    EXPECT_EQ(r.max_shadow_density, 0.26);
    EXPECT_EQ(r.mopf_phase_excentricity, 50);
    EXPECT_EQ(r.ao_intensity, 25);
    // The expected attenuations fit 35 + 60 x (ao / 100) squared: for 25 that is 35 + 60 x 0.0625
    // = 38.75.
    EXPECT_EQ(r.ao_max_attenuation_dl, 38.75);
    EXPECT_EQ(r.ao_max_attenuation_em, 38.75);
    EXPECT_TRUE(r.ao_active);
    EXPECT_EQ(r.shadowing_intensity, shading->master_shadowing_intensity);
    EXPECT_EQ(r.extinction_color, shading->master_extinction_color);
    // The one master extinction colour feeds several fields: the extinction, the scattering tint
    // and the ambient occlusion extinction.
    EXPECT_EQ(r.scattering_tinting[0], shading->master_extinction_color[0]);
    EXPECT_EQ(r.ao_extinction[2], shading->master_extinction_color[2]);
    EXPECT_EQ(r.mopf_octaves.value, 15);
    EXPECT_EQ(r.scattering_intensity, 150);
    EXPECT_EQ(r.ao_radius, 1);

    const f64 nan = std::numeric_limits<f64>::quiet_NaN();
    // Sharpness is limited to 100, so 250 gives the same results as 100. Ambient occlusion is not
    // limited: -10 is passed on as the intensity and squared to 35 + 0.6 = 35.6, but it does not
    // count as active.
    const struct {
        f64 sharpness, ao;
        f64 scattering, softness, radius;
        bool ao_active;
        f64 ao_intensity, attenuation;
    } cases[] = {
        {100, 0, 0, 0, 1, false, 0, 35},
        {250, -10, 0, 0, 1, false, -10, 35.6},
        {0, 100, 2.5, 200, 9, true, 100, 95},
    };
    for (const auto& c : cases) {
        shading->master_shadowing_sharpness = c.sharpness;
        shading->master_ao = c.ao;
        shading->node.vtable->update(&shading->node);
        // r refers to the block inside the node, so it shows the values the update has just
        // written.
        EXPECT_EQ(r.shadowing_scattering, c.scattering) << c.sharpness;
        EXPECT_EQ(r.shadow_softness, c.softness) << c.sharpness;
        EXPECT_EQ(r.scattering_radius, c.radius) << c.sharpness;
        EXPECT_EQ(r.ao_active, c.ao_active) << c.ao;
        EXPECT_EQ(r.ao_intensity, c.ao_intensity) << c.ao;
        // Compared with a tolerance because 35.6 has no exact binary form. The other expected
        // values in the table are exact.
        EXPECT_NEAR(r.ao_max_attenuation_dl, c.attenuation, 1e-12) << c.ao;
    }
    shading->master_ao = nan;
    shading->node.vtable->update(&shading->node);
    // Comparisons with NaN are false, so NaN must end up as inactive, as zero and negative values
    // do.
    EXPECT_FALSE(r.ao_active);
}

// Follows the advanced block through repeated switches. Going into advanced mode copies the
// derived block, staying there keeps the edits, and going back resumes the derivation.
TEST(Node_Shading_Remap, switching_advanced_mode_seeds_the_block) {
    Node_Set set;
    auto* shading = set.add<Node_Shading>();
    auto update = [&] { shading->node.vtable->update(&shading->node); };
    // Several rounds, because a later switch-on has to seed again over the edits of the round
    // before. The seeds are 1, 11 and 21.
    for (int round = 0; round < 3; round++) {
        shading->master_shadowing_intensity = 10.0 * round + 1;
        update(); // simple mode: derived from the masters
        shading->adv_mode = true;
        // adv_mode is on while previous_mode is still off. That difference marks the switch and
        // triggers the copy.
        update(); // switch-on: the last derived block
        EXPECT_EQ(shading->adv_parameters.shadowing_intensity, 10.0 * round + 1) << round;
        EXPECT_TRUE(shading->previous_mode);
        shading->adv_parameters.shadowing_intensity = -5; // the user's edit, kept while in advanced mode
        shading->master_shadowing_intensity = 99;
        // Both flags are on now, so this update neither copies the block again nor derives it from
        // the new master value of 99.
        update();
        EXPECT_EQ(shading->adv_parameters.shadowing_intensity, -5) << round;
        EXPECT_EQ(shading->remap_parameters.shadowing_intensity, 10.0 * round + 1); // not rebuilt
        shading->adv_mode = false;
        update();
        EXPECT_FALSE(shading->previous_mode);
        // Back in simple mode the derivation catches up with the 99 that was set during advanced
        // mode.
        EXPECT_EQ(shading->remap_parameters.shadowing_intensity, 99);
        EXPECT_EQ(shading->adv_parameters.shadowing_intensity, -5); // kept until the next switch-on
    }
    // A node loaded in advanced mode (previous_mode saved as true) is not re-seeded.
    shading->adv_mode = true;
    // The loop left previous_mode false. Without this line the next update would see a switch-on
    // and copy the derived block over the 3 set below.
    shading->previous_mode = true;
    shading->adv_parameters.mopf_contribution = 3;
    update();
    EXPECT_EQ(shading->adv_parameters.mopf_contribution, 3);
}

// Choosing gradient colouring makes update expose the matching colour pin. The test then checks
// that repeated updates, existing keys and the later clean-up treat that pin correctly.
TEST(Node_Shading_Pins, gradient_colouring_exposes_the_colour_pins) {
    Shading_Graph g;
    const i64 fire = g.shading->node.info->parameter_name_map.at("flames_Ramp_color");
    const i64 smoke = g.shading->node.info->parameter_name_map.at("color_single_smoke");
    g.update();
    // The default colouring sources do not need a pin, so the first update must not create one.
    EXPECT_EQ(get_parameter_override(&g.shading->node, fire), Parameter_Override::None);

    g.shading->flames_coloring_source = Flames_Coloring_Type::Exposed_Color_Gradient;
    g.update();
    ASSERT_EQ(get_parameter_override(&g.shading->node, fire), Parameter_Override::Pin);
    Input_Pin* fire_pin = find_input(&g.shading->node, "Fire color");
    ASSERT_NE(fire_pin, nullptr);
    g.update(); // already exposed: the same pin
    // The pointer is compared because a pin that was made anew would lose the links attached to
    // the old one.
    EXPECT_EQ(find_input(&g.shading->node, "Fire color"), fire_pin);

    // A keyed colour gives up its keys to the pin.
    add_parameter_automation(&g.shading->node, smoke);
    // The smoke colour has keys at this point. A parameter has one kind of override at a time, so
    // exposing the pin must also remove its automation entry.
    g.shading->smoke_coloring_source = Smoke_Coloring_Type::Exposed_Color_Gradient;
    g.update();
    EXPECT_EQ(get_parameter_override(&g.shading->node, smoke), Parameter_Override::Pin);
    EXPECT_FALSE(g.shading->node.parameter_automation.contains(smoke));

    // The exposed pin with a Color Gradient linked: the plain entry.
    g.shading->element_flames_level = true;
    link(g.set.add(Node_Kind::Color_Gradient), "Color", &g.shading->node, "Fire color");
    Names flames = g.list("Flames");
    // The bare name is searched for. A warning entry would contain it only as part of a longer
    // string and would not match.
    EXPECT_NE(std::find(flames.begin(), flames.end(), "flames_Ramp_color"), flames.end());

    // Leaving gradient colouring for blackbody: the graph model's clean-up drops the unlisted pin.
    g.shading->flames_coloring_source = Flames_Coloring_Type::Blackbody;
    // No update runs after the change of source. The clean-up alone must notice that the colour is
    // no longer listed, and it removes the pin even though a gradient is linked to it.
    remove_non_visible_parameter_pins(&g.shading->node);
    EXPECT_EQ(get_parameter_override(&g.shading->node, fire), Parameter_Override::None);
    // Smoke still uses gradient colouring, so its pin stays although nothing is linked to it.
    EXPECT_EQ(get_parameter_override(&g.shading->node, smoke), Parameter_Override::Pin);
}

} // namespace
} // namespace graph
