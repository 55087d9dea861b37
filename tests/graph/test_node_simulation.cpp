// The Simulation node: tabs by mode, advanced mode and the Volume node it
// feeds; the lists of every tab; the remap from the simple-mode controls and
// the switching in and out of advanced mode.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "node_test_support.h"

namespace graph_test {
namespace {

// None means that no Volume node is created; in the other states one is created and linked to the
// simulation.
enum class Volume_State { None, Disabled, Switched_Off, Volumetric, Particles, Hybrid };

struct Volume_Case {
    Volume_State state;
    // Whether "Particles Physics" is expected as the second tab, right after "Simulation Size".
    bool particles_tab;
};

const Volume_Case volume_cases[] = {
    {Volume_State::None, false},       {Volume_State::Disabled, false},  {Volume_State::Switched_Off, false},
    {Volume_State::Volumetric, false}, {Volume_State::Particles, true}, {Volume_State::Hybrid, true},
};

struct Mode_Case {
    // Chooses between the "Combustion" and the "Smoke behavior" tab.
    Simulation_Mode mode;
    bool adv_mode;
    // The tabs that stand between "Time Control" and "Vorticity"; the tabs around them do not
    // depend on the mode.
    Names mode_tabs;
};

// Advanced mode appends its tabs after the mode's own one. Combustion gains three, coloured smoke
// two: it has no "Flow (adv)", as its flow entries sit in "Smoke behavior".
const Mode_Case mode_cases[] = {
    {Simulation_Mode::Combustion, false, {"Combustion"}},
    {Simulation_Mode::Combustion, true, {"Combustion", "Flow (adv)", "Dissipation (adv)", "Diffusion (adv)"}},
    {Simulation_Mode::Colored_Smoke, false, {"Smoke behavior"}},
    {Simulation_Mode::Colored_Smoke, true, {"Smoke behavior", "Dissipation (adv)", "Diffusion (adv)"}},
};

// Crosses the six volume states with the four mode rows, 24 combinations, each on new nodes, so
// that the particles tab and the mode tabs are shown not to influence each other.
TEST(Node_Simulation, tabs_for_every_mode_advanced_and_volume_state) {
    for (const Volume_Case& v : volume_cases) {
        for (const Mode_Case& m : mode_cases) {
            Node_Set set;
            auto* sim = set.add<Node_Simulation>();
            sim->simulation_mode = m.mode;
            sim->adv_mode = m.adv_mode;
            if (v.state != Volume_State::None) {
                auto* volume = set.add<Node_Volume>();
                // The simulation finds the Volume node through this link, so the rendering mode
                // set below can reach its tabs.
                link(sim, "Simulation", volume, "Simulation");
                volume->node.disabled = v.state == Volume_State::Disabled;
                volume->node.on = v.state != Volume_State::Switched_Off;
                volume->main_rendering_mode = v.state == Volume_State::Particles ? Main_Rendering_Mode::Particles_Experimental
                                              : v.state == Volume_State::Hybrid  ? Main_Rendering_Mode::Hybrid_Experimental
                                                                                 : Main_Rendering_Mode::Volumetric;
            }
            // Built in display order; an empty part adds nothing. A simple combustion node without
            // a Volume node expects 1 + 0 + 2 + 1 + 6 = 10 tabs, and advanced coloured smoke with
            // a hybrid volume 1 + 1 + 2 + 3 + 6 = 13.
            Names expected = concat({{"Simulation Size"},
                                     v.particles_tab ? Names{"Particles Physics"} : Names{},
                                     {"Simulation", "Time Control"},
                                     m.mode_tabs,
                                     {"Vorticity", "Force", "Wind", "Shredding", "Turbulence", "Mask"}});
            EXPECT_EQ(tabs_of(sim), expected) << "volume state " << int(v.state) << ", mode " << int(m.mode)
                                              << ", advanced " << m.adv_mode;
            // The list itself never depends on the Volume node.
            EXPECT_EQ(list_of(sim, "Particles Physics").size(), 7u);
        }
    }
}

TEST(Node_Simulation, a_disabled_simulation_finds_no_volume) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    auto* volume = set.add<Node_Volume>();
    link(sim, "Simulation", volume, "Simulation");
    // Needed for the first check: a particle rendering mode brings up the extra tab, so its
    // absence later can be put down to the disabled simulation.
    volume->main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    EXPECT_EQ(tabs_of(sim)[1], "Particles Physics");
    // The link and the Volume node stay as they are; disabling the simulation alone removes the
    // tab, and "Simulation" moves up to index 1.
    sim->node.disabled = true;
    EXPECT_EQ(tabs_of(sim)[1], "Simulation");
}

struct List_Case {
    const char* what;
    // Captureless, since it is a plain function pointer. It runs on a new node, and rows with an
    // empty body show the list for the defaults: combustion in simple mode.
    void (*set)(Node_Simulation&);
    // Need not be a tab the node offers at the time: some rows ask for a tab that belongs to
    // another mode.
    const char* tab;
    Names expected;
};

// The list follows the tab asked for, even one hidden in the current mode: "Flow (adv)" answers in
// simple mode, and "Combustion" in coloured smoke. A name that matches no tab gives an empty list,
// and so does one that differs in case. In the loop and advanced combustion rows an attention text
// takes the place of "looping_mode" or "adv_mode"; the text carries the parameter's name itself.
// Names with the prefix "adv_parameters." are fields of the nested advanced block.
const List_Case list_cases[] = {
    {"size", [](Node_Simulation&) {}, "Simulation Size",
     {"#current_size", "requested_num_voxels", "requested_voxel_size", "requested_upscaling", "#apply_new_resolution",
      "fast_upscaler", "zero_position_x", "zero_position_y", "zero_position_z"}},
    {"particles physics", [](Node_Simulation&) {}, "Particles Physics",
     {"part_advection_chaos", "part_substepping", "part_tricubic_advection", "part_bound_type", "part_ground_type",
      "part_gravity_intensity", "part_velocity_damping"}},
    {"simulation", [](Node_Simulation&) {}, "Simulation",
     {"simulation_mode", "advection_mode", "advection_accuracy", "advect_BFECC_velocity", "advection_offset",
      "disable_sticky_colliders"}},
    {"time, no looping", [](Node_Simulation& s) { s.looping_mode = Simulation_Looping_Mode::No_Looping; }, "Time Control",
     {"looping_mode", "freeze_simulation", "timestep", "pause_after_exporting"}},
    {"time, loop", [](Node_Simulation& s) { s.looping_mode = Simulation_Looping_Mode::Loop_Simulation; }, "Time Control",
     {std::string(simulation_loop_attention), "#loop_bounds", "blending_mode", "blending_curve", "freeze_simulation",
      "timestep", "pause_after_exporting"}},
    {"time, repeat", [](Node_Simulation& s) { s.looping_mode = Simulation_Looping_Mode::Repeat_Simulation; },
     "Time Control", {"looping_mode", "repeat_frames", "freeze_simulation", "timestep", "pause_after_exporting"}},
    {"combustion, simple", [](Node_Simulation&) {}, "Combustion",
     {"adv_mode", "master_smoke", "master_smoke_dissipation", "master_flame", "master_expansion"}},
    {"combustion asked in coloured smoke", [](Node_Simulation& s) { s.simulation_mode = Simulation_Mode::Colored_Smoke; },
     "Combustion", {"adv_mode", "master_smoke", "master_smoke_dissipation", "master_flame", "master_expansion"}},
    {"combustion, advanced", [](Node_Simulation& s) { s.adv_mode = true; }, "Combustion",
     {std::string(simulation_advanced_attention), "adv_parameters.advect_fuel", "adv_parameters.fuel_OIF",
      "adv_parameters.flames_oxygen_weight", "adv_parameters.combustion_ignition_temperature",
      "adv_parameters.combustion_temperature_gain", "adv_parameters.combustion_flames_gain",
      "adv_parameters.combustion_fuel_loss", "adv_parameters.combustion_gas_release",
      "adv_parameters.extinction_flames_loss", "adv_parameters.extinction_smoke_temperature",
      "adv_parameters.extinction_smoke_gain", "adv_parameters.combustion_prog_combustion",
      "adv_parameters.combustion_prog_extinction"}},
    {"smoke behavior, simple", [](Node_Simulation& s) { s.simulation_mode = Simulation_Mode::Colored_Smoke; },
     "Smoke behavior", {"adv_mode"}},
    {"smoke behavior, advanced",
     [](Node_Simulation& s) {
         // Both fields matter: in simple mode this tab holds "adv_mode" alone, and advanced mode
         // adds the smoke and colour flows. Here "adv_mode" stays a plain name, whereas advanced
         // combustion shows the attention text.
         s.simulation_mode = Simulation_Mode::Colored_Smoke;
         s.adv_mode = true;
     },
     "Smoke behavior", {"adv_mode", "adv_parameters.smoke_advection_flow", "adv_parameters.color_advection_flow"}},
    {"smoke behavior in the wrong case", [](Node_Simulation& s) { s.simulation_mode = Simulation_Mode::Colored_Smoke; },
     "Smoke Behavior", {}},
    {"flow asked in simple mode", [](Node_Simulation&) {}, "Flow (adv)",
     {"adv_parameters.smoke_advection_flow", "adv_parameters.temperature_advection_flow",
      "adv_parameters.flames_advection_flow", "adv_parameters.fuel_advection_flow"}},
    {"dissipation, combustion", [](Node_Simulation&) {}, "Dissipation (adv)",
     {"adv_parameters.temperature_cooling", "adv_parameters.force_dissipation_rate",
      "adv_parameters.smoke_dissipation_rate", "adv_parameters.flames_dissipation_rate",
      "adv_parameters.fuel_dissipation_rate", "adv_parameters.smoke_dissipation", "adv_parameters.flames_dissipation",
      "adv_parameters.fuel_dissipation"}},
    {"dissipation, coloured smoke", [](Node_Simulation& s) { s.simulation_mode = Simulation_Mode::Colored_Smoke; },
     "Dissipation (adv)",
     {"adv_parameters.force_dissipation_rate", "adv_parameters.smoke_dissipation_rate",
      "adv_parameters.smoke_dissipation"}},
    {"diffusion, combustion", [](Node_Simulation&) {}, "Diffusion (adv)",
     {"adv_parameters.temperature_diffusion", "adv_parameters.fuel_diffusion", "adv_parameters.flames_diffusion",
      "adv_parameters.smoke_diffusion", "adv_parameters.smoke_diffusion_by_temp", "adv_parameters.force_diffusion"}},
    {"diffusion, coloured smoke by temperature",
     [](Node_Simulation& s) {
         // Coloured smoke lists "color_diffusion" in place of the temperature, fuel and flames
         // diffusion of combustion.
         s.simulation_mode = Simulation_Mode::Colored_Smoke;
         // With this switch on, its minimum and maximum follow it directly, before
         // "adv_parameters.force_diffusion"; the combustion row, with the switch off, goes
         // straight on to that entry.
         s.adv_parameters.smoke_diffusion_by_temp = true;
     },
     "Diffusion (adv)",
     {"adv_parameters.color_diffusion", "adv_parameters.smoke_diffusion", "adv_parameters.smoke_diffusion_by_temp",
      "adv_parameters.smoke_diffusion_by_temp_min", "adv_parameters.smoke_diffusion_by_temp_max",
      "adv_parameters.force_diffusion"}},
    {"vorticity", [](Node_Simulation&) {}, "Vorticity",
     {"vorticity_pre_advection", "vorticity", "large_vorticity", "vorticity_velocity", "vorticity_temperature",
      "vorticity_smoke", "vorticity_constant", "vorticity_ramp"}},
    {"force, combustion", [](Node_Simulation&) {}, "Force",
     {"force_tightness_pc", "buoyancy", "smoke_weight", "fuel_weight", "overall_gravity", "blocking_x_plus",
      "blocking_x_minus", "blocking_y_plus", "blocking_y_minus", "blocking_z_plus", "blocking_z_minus"}},
    {"force, coloured smoke", [](Node_Simulation& s) { s.simulation_mode = Simulation_Mode::Colored_Smoke; }, "Force",
     {"force_tightness_pc", "buoyancy", "smoke_weight", "overall_gravity", "blocking_x_plus", "blocking_x_minus",
      "blocking_y_plus", "blocking_y_minus", "blocking_z_plus", "blocking_z_minus"}},
    {"wind", [](Node_Simulation&) {}, "Wind", {"wind_direction", "wind_randomization", "wind_speed", "wind_chaos"}},
    {"shredding", [](Node_Simulation&) {}, "Shredding",
     {"shredding_intensity", "shredding_temp_threshold", "shredding_threshold_width"}},
    {"turbulence, combustion", [](Node_Simulation&) {}, "Turbulence",
     {"turbulence_advection", "turbulence_smoke", "turbulence_temperature", "turbulence_size", "turbulence_speed"}},
    {"turbulence, coloured smoke", [](Node_Simulation& s) { s.simulation_mode = Simulation_Mode::Colored_Smoke; },
     "Turbulence", {"turbulence_advection", "turbulence_smoke", "turbulence_size", "turbulence_speed"}},
    {"mask", [](Node_Simulation&) {}, "Mask", {"mask_shape", "mask_intensity", "mask_distance"}},
    {"unknown tab", [](Node_Simulation&) {}, "Masks", {}},
    {"empty tab name", [](Node_Simulation&) {}, "", {}},
};

TEST(Node_Simulation, lists_by_tab_and_settings) {
    for (const List_Case& c : list_cases) {
        // Settings such as the loop mode must not carry over, so each row gets a node of its own.
        Node_Set set;
        auto* sim = set.add<Node_Simulation>();
        c.set(*sim);
        EXPECT_EQ(list_of(sim, c.tab), c.expected) << c.what;
    }
}

TEST(Node_Simulation, attention_texts_are_exact) {
    // An attention entry is one string made of the tag word, the parameter's name and the note.
    // The parts are divided by spaces, so the first two must keep their place.
    EXPECT_EQ(simulation_loop_attention,
              "#attention looping_mode Note: The following functionality does not work with the Loop Simulation mode: "
              "upscaling, GPU-particles, shape particles, turbulence.\nThis mode is slower to compute and uses more "
              "memory; using sharp gradients can cause flickering. Consume at your own risk");
    EXPECT_EQ(simulation_advanced_attention,
              "#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes");
    // The lengths of the tag entries as the parameter editor receives them.
    EXPECT_EQ(simulation_loop_attention.size(), 279u);
    // The text is 11 characters of "#attention " plus 9 of "adv_mode " plus 56 of note; an escaped
    // quote counts as one character. Any change of wording means changing this number as well as
    // the text above.
    EXPECT_EQ(simulation_advanced_attention.size(), 76u);
    // The loop note is shown on two lines, so its one line break is part of the text.
    EXPECT_EQ(std::count(simulation_loop_attention.begin(), simulation_loop_attention.end(), '\n'), 1);
}

TEST(Node_Simulation, lists_append_after_existing_entries_and_skip_a_null_list) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    // Starts with an entry already in place, since both functions add to the caller's list and
    // must not clear it.
    std::vector<std::string> out = {"kept"};
    // Called through the node's function table, because the test needs to pass its own list and,
    // further down, a null one.
    sim->node.vtable->get_parameters(&sim->node, "Mask", &out);
    sim->node.vtable->get_tabs(&sim->node, &out);
    EXPECT_EQ(out[0], "kept");
    EXPECT_EQ(out[1], "mask_shape");
    // Index 0 holds the old entry and 1 to 3 the three "Mask" names, so the first tab lands at 4.
    EXPECT_EQ(out[4], "Simulation Size");
    // There is nothing to compare after the two null calls: returning without writing through the
    // pointer is the whole check.
    sim->node.vtable->get_parameters(&sim->node, "Mask", nullptr);
    sim->node.vtable->get_tabs(&sim->node, nullptr);
}

// Compares the stored form and not the value, so a result that is off in the last bit or has the
// other sign of zero fails. bit_cast requires f64 to be exactly 64 bits wide.
uint64_t bits(f64 x) { return std::bit_cast<uint64_t>(x); }

struct Remap_Row {
    // The inputs: the four simple-mode controls, in the order of the master fields set in the
    // test.
    f64 smoke, dissipation, flame, expansion;
    // The values expected in the remap block; the names are shortened forms of its fields.
    f64 fuel_OIF, temperature_gain, fuel_loss, gas_release, smoke_gain, cooling, smoke_dissipation_rate;
};

// The rows fit simple linear rules. With flame 40: fuel_OIF is 40, the temperature gain 40 * 120 =
// 4800, the fuel loss 60 - 0.4 * 40 = 44 and the cooling 50 - 0.45 * 40 = 32. Gas release is three
// times the expansion, and smoke gain equals smoke. The first three rows vary the flame alone, to
// show which results depend on it.
const Remap_Row remap_rows[] = {
    // The descriptor defaults; (30 * 0.0095) * 100 is not 28.5 in 64-bit arithmetic.
    {15, 30, 40, 20, 40, 4800, 44, 60, 15, 32, 28.499999999999996},
    {15, 30, 0, 20, 0, 0, 60, 60, 15, 50, 28.499999999999996},
    {15, 30, 100, 20, 100, 12000, 20, 60, 15, 5, 28.499999999999996},
    // Out-of-range controls are passed on unclamped.
    {200, 0, -100, 100, -100, -12000, 100, 300, 200, 95, 0},
};

TEST(Node_Simulation, remap_from_the_simple_mode_controls) {
    for (const Remap_Row& row : remap_rows) {
        Node_Set set;
        auto* sim = set.add<Node_Simulation>();
        sim->master_smoke = row.smoke;
        sim->master_smoke_dissipation = row.dissipation;
        sim->master_flame = row.flame;
        sim->master_expansion = row.expansion;
        // The node is in simple mode, so this update computes the remap from the four controls
        // just set.
        sim->node.vtable->update(&sim->node);
        const Node_Simulation_adv_parameters& r = sim->remap_parameters;
        // The flame value differs in every row, so it is enough to tell which row failed.
        SCOPED_TRACE(row.flame);
        // The seven computed fields are compared bit for bit, so reordering the arithmetic in the
        // remap can fail here even when the formula is equal on paper.
        EXPECT_EQ(bits(r.fuel_OIF), bits(row.fuel_OIF));
        EXPECT_EQ(bits(r.combustion_temperature_gain), bits(row.temperature_gain));
        EXPECT_EQ(bits(r.combustion_fuel_loss), bits(row.fuel_loss));
        EXPECT_EQ(bits(r.combustion_gas_release), bits(row.gas_release));
        EXPECT_EQ(bits(r.extinction_smoke_gain), bits(row.smoke_gain));
        EXPECT_EQ(bits(r.temperature_cooling), bits(row.cooling));
        EXPECT_EQ(bits(r.smoke_dissipation_rate), bits(row.smoke_dissipation_rate));
        // The constant part of the block.
        EXPECT_TRUE(r.advect_fuel);
        EXPECT_FALSE(r.smoke_diffusion_by_temp);
        // Fields that must come out the same whatever the controls are, which is why they are
        // checked again for each row. These 26, the two flags above and the seven computed fields
        // make up the 35 fields of the block.
        const f64 constants[][2] = {
            {r.color_advection_flow, 100}, {r.smoke_advection_flow, 100},      {r.temperature_advection_flow, 100},
            {r.fuel_advection_flow, 100},  {r.flames_advection_flow, 100},     {r.combustion_ignition_temperature, 2600},
            {r.combustion_flames_gain, 100}, {r.extinction_smoke_temperature, 2160}, {r.extinction_flames_loss, 100},
            {r.combustion_prog_combustion, 50}, {r.combustion_prog_extinction, 50}, {r.flames_oxygen_weight, 100},
            {r.force_dissipation_rate, 0}, {r.flames_dissipation_rate, 0},     {r.fuel_dissipation_rate, 0},
            {r.smoke_dissipation, 0},      {r.flames_dissipation, 0},          {r.fuel_dissipation, 0},
            {r.force_diffusion, 0},        {r.smoke_diffusion, 0},             {r.color_diffusion, 0},
            {r.temperature_diffusion, 80}, {r.flames_diffusion, 0},            {r.fuel_diffusion, 0},
            {r.smoke_diffusion_by_temp_min, 0}, {r.smoke_diffusion_by_temp_max, 0},
        };
        // The index printed on failure counts the pairs from 0 in reading order; 5, for example,
        // is combustion_ignition_temperature.
        for (size_t i = 0; i < std::size(constants); i++) EXPECT_EQ(constants[i][0], constants[i][1]) << "constant " << i;
    }
}

// Field for field, bit for bit (the padding between fields is not compared).
bool same_block(const Node_Simulation_adv_parameters& a, const Node_Simulation_adv_parameters& b) {
    // Walks the type's own field table, so a new field joins the comparison without a change to
    // the loop.
    const Type_Info& type = type_of<Node_Simulation_adv_parameters>();
    // Fails when a field is added or removed, a reminder that the remap test above has to cover
    // the new set of fields.
    EXPECT_EQ(type.fields.size(), 35u);
    for (const Field_Info& field : type.fields) {
        // Offsets are in bytes, hence the cast to a byte pointer before the addition.
        const auto* pa = reinterpret_cast<const uint8_t*>(&a) + field.offset;
        const auto* pb = reinterpret_cast<const uint8_t*>(&b) + field.offset;
        // Stops at the first difference. As a byte comparison it also tells 0 from -0, which ==
        // would not.
        if (std::memcmp(pa, pb, field.type->size) != 0) return false;
    }
    return true;
}

// One node goes through simple, advanced, simple and advanced mode again. The update notices a
// switch by comparing adv_mode with previous_mode, so the checks depend on their order and on one
// update per step.
TEST(Node_Simulation, advanced_mode_switching) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    Node* node = &sim->node;
    // A new node has run one update: the remap holds the defaults' values.
    EXPECT_EQ(bits(sim->remap_parameters.smoke_dissipation_rate), bits(28.499999999999996));
    EXPECT_FALSE(sim->previous_mode);
    // Simple-mode edits of the advanced block stay in the record, unread.
    sim->adv_parameters.fuel_OIF = 7;
    node->vtable->update(node);
    EXPECT_EQ(sim->adv_parameters.fuel_OIF, 7);

    // Switching on: the advanced block starts from the remap, field for field.
    sim->adv_mode = true;
    // adv_mode is set while previous_mode is still clear, so this update copies the remap into the
    // advanced block and records the mode.
    node->vtable->update(node);
    EXPECT_TRUE(sim->previous_mode);
    EXPECT_TRUE(same_block(sim->adv_parameters, sim->remap_parameters));
    // Checks against fixed values as well, since two equal blocks could both be wrong. The 40
    // comes from the default flame control and replaces the 7 written earlier.
    EXPECT_TRUE(sim->adv_parameters.advect_fuel);
    EXPECT_EQ(sim->adv_parameters.temperature_diffusion, 80);
    EXPECT_EQ(sim->adv_parameters.fuel_OIF, 40);

    // Advanced: both blocks are frozen against the simple-mode controls.
    const Node_Simulation_adv_parameters remap_before = sim->remap_parameters;
    sim->adv_parameters.fuel_OIF = 12.5;
    // Changed while advanced mode is on, so it has no effect yet; it shows up once the node is
    // back in simple mode.
    sim->master_flame = 90;
    node->vtable->update(node);
    EXPECT_TRUE(same_block(sim->remap_parameters, remap_before));
    EXPECT_EQ(sim->adv_parameters.fuel_OIF, 12.5);

    // Switching off recomputes the remap and clears the recorded mode.
    sim->adv_mode = false;
    node->vtable->update(node);
    EXPECT_FALSE(sim->previous_mode);
    // The flame of 90 set during advanced mode now reaches the remap, as fuel_OIF equals the flame
    // control.
    EXPECT_EQ(sim->remap_parameters.fuel_OIF, 90);
    // Leaving advanced mode does not touch the advanced block, so the edit survives until the next
    // switch on.
    EXPECT_EQ(sim->adv_parameters.fuel_OIF, 12.5);

    // Switching on again overwrites the edit, as the note announces.
    sim->adv_mode = true;
    node->vtable->update(node);
    // The 12.5 is gone: switching on copies the remap again, whose value is now 90.
    EXPECT_EQ(sim->adv_parameters.fuel_OIF, 90);
    EXPECT_TRUE(same_block(sim->adv_parameters, sim->remap_parameters));
}

TEST(Node_Simulation, loaded_in_advanced_mode_keeps_its_advanced_values) {
    // A project saved in advanced mode stores previous_mode set: the first
    // update after loading copies nothing.
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    sim->adv_mode = true;
    // Set by hand to match adv_mode, as in a stored project. Left false, the update would take
    // this for a switch and overwrite the 3 below with the remap's 40.
    sim->previous_mode = true;
    sim->adv_parameters.fuel_OIF = 3;
    sim->node.vtable->update(&sim->node);
    EXPECT_EQ(sim->adv_parameters.fuel_OIF, 3);
}

} // namespace
} // namespace graph_test
