/*
 * Checks how node descriptors are registered, checked and completed, and that the field positions
 * found fit the real records. complete_registry returns an error text, empty on success, while
 * init_registry ends the program with it, so the broken descriptors go through the first and a
 * death test covers the second. Each broken case makes a small change to the valid Simulation
 * descriptor before it is registered. Later tests look at the completed data, the process-wide
 * registry and the fixed tables of kinds and export pins.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graph/registry.h"
#include "test_records.h"

namespace graph_test {
namespace {

// A registry holding the Simulation test type with `change` applied to its descriptor.
Registry one_type_registry(void (*change)(Node_Info&)) {
    // The registry is returned uncompleted, so that the caller can look at what complete_registry
    // answers. The change has to come before registration, which moves the descriptor away.
    Registry r;
    Node_Info info = test_sim_info();
    change(info);
    register_node_type<Node_Test_Sim>(r, std::move(info));
    return r;
}

// The lambdas capture nothing, so a plain function pointer can hold them. message must equal the
// returned text exactly; what only labels a failure.
struct Broken_Case {
    const char* what;
    void (*change)(Node_Info&);
    const char* message;
};

// Parameters are picked by number, following test_sim_info: 0 speed, 1 steps, 2 wind, 3 tint, 11
// mode, 14 sub.depth. Reordering that list would make these cases change the wrong parameter.
const Broken_Case broken_cases[] = {
    {"field not found", [](Node_Info& i) { i.parameters[0].name = "sped"; }, "Couldn't find field 'sped' on 'Node_Test_Sim'"},
    {"nested field not found", [](Node_Info& i) { i.parameters[0].name = "sub.width"; }, "Couldn't find field 'width' on 'Sub'"},
    {"index into a non-array", [](Node_Info& i) { i.parameters[0].name = "speed.0"; },
     "Tried to access index 0 of non-array 'f64'"},
    {"index into a record", [](Node_Info& i) { i.parameters[0].name = "sub.1"; }, "Tried to access index 1 of non-array 'Sub'"},
    {"index equal to the length", [](Node_Info& i) { i.parameters[0].name = "subs.3.seed"; },
     "Array index (3) is greater than length (3) on '[3]Sub'"},
    {"negative index", [](Node_Info& i) { i.parameters[0].name = "subs.-1.seed"; },
     "Array index (-1) is greater than length (3) on '[3]Sub'"},
    {"Integer field with a real default", [](Node_Info& i) { i.parameters[1].default_value = 4.0; },
     "Type for field 'steps' of 'Node_Test_Sim' is incorrect, got 'f64'"},
    {"colour field with a plain [3]f64 default", [](Node_Info& i) { i.parameters[3].default_value = Vec3{1, 0, 0}; },
     "Type for field 'tint' of 'Node_Test_Sim' is incorrect, got '[3]f64'"},
    {"[3]f64 field with a colour default", [](Node_Info& i) { i.parameters[2].default_value = Color_Rgb{0, 0, 0}; },
     "Type for field 'wind' of 'Node_Test_Sim' is incorrect, got 'Color_Rgb'"},
    {"enumeration of another kind", [](Node_Info& i) { i.parameters[11].default_value = Waveform::Saw; },
     "Type for field 'mode' of 'Node_Test_Sim' is incorrect, got 'Waveform'"},
    {"real default above its bounds", [](Node_Info& i) { i.parameters[0].default_value = 10.5; },
     "Value 10.5 is outside of bounds [0, 10] for parameter \"speed\" on node \"Simulation\""},
    {"real default below its bounds, whatever the mode",
     [](Node_Info& i) {
         // Speed is Bounded in test_sim_info, so the mode is changed as well to show that a
         // default is held to 0..10 either way.
         i.parameters[0].default_value = -1.0;
         i.parameters[0].bounds_mode = Parameter_Bounds_Mode::Unbounded;
     },
     "Value -1 is outside of bounds [0, 10] for parameter \"speed\" on node \"Simulation\""},
    {"NaN default", [](Node_Info& i) { i.parameters[14].default_value = NAN; },
     "Value nan is outside of bounds [0, 1] for parameter \"sub.depth\" on node \"Simulation\""},
    {"component of a [3]f64 default outside", [](Node_Info& i) { i.parameters[2].default_value = Vec3{0, 2.5, 0}; },
     "Value 2.5 is outside of bounds [-2, 2] for parameter \"wind\" on node \"Simulation\""},
    {"unique input pin", [](Node_Info& i) { i.inputs[0].unique = true; },
     "`unique` field set on pin info for Simulation node; use `singleton` instead"},
    {"unique output pin", [](Node_Info& i) { i.outputs[0].unique = true; },
     "`unique` field set on pin info for Simulation node; use `singleton` instead"},
};

TEST(Registry, BrokenDescriptorsStopWithTheirMessage) {
    for (const Broken_Case& c : broken_cases) {
        Registry r = one_type_registry(c.change);
        EXPECT_EQ(complete_registry(r), c.message) << c.what;
        // After a failed check completed must stay false, or the registry would count as ready
        // with a bad descriptor in it.
        EXPECT_FALSE(r.completed) << c.what;
    }
}

TEST(Registry, DefaultsNotHeldToBoundsPass) {
    // Integer, range and colour defaults are not checked against their bounds.
    Registry r = one_type_registry([](Node_Info& i) {
        // 99 lies outside 1..8, -5 and 5 outside 0..1, and 3 outside the colour range 0..1, yet
        // completion accepts them. Real and [3]f64 defaults are refused for the same thing in the
        // broken cases.
        i.parameters[1].default_value = Integer{99};
        i.parameters[5].default_value = Min_Max_Float{-5, 5};
        i.parameters[3].default_value = Color_Rgb{3, 3, 3};
    });
    EXPECT_EQ(complete_registry(r), "");
}

TEST(Registry, DescriptorWithoutRecordType) {
    Registry r;
    // Registers the descriptor alone, without the record type that register_node_type would add.
    // Completion then has no record in which to find the fields.
    register_descriptor(r, Node_Kind::Volume, plain_info(Node_Kind::Volume, {}, {}));
    EXPECT_EQ(complete_registry(r), "No pointer-type mapping for type Node_Volume");
}

TEST(Registry, CompletionFillsTheDescriptors) {
    Registry r = make_test_registry();
    const Node_Info* sim = find_node_info(r, Node_Kind::Simulation);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->type, Node_Kind::Simulation);
    const auto& p = sim->parameters;
    // Empty labels come from the name; given labels stay.
    EXPECT_EQ(p[P_Masking_Active].label, "Masking Active");
    EXPECT_EQ(p[P_Speed].label, "Speed");
    // Power 0 counts as 1; other powers stay.
    EXPECT_EQ(p[P_Speed].power, 1.0);
    EXPECT_EQ(p[P_Wind].power, 2.0);
    // Colour bounds become 0..1 whatever is stored (0..0 for glow, unset for tint).
    EXPECT_EQ(p[P_Tint].bounds, (std::array<f64, 2>{0, 1}));
    EXPECT_EQ(p[P_Glow].bounds, (std::array<f64, 2>{0, 1}));
    EXPECT_EQ(p[P_Size].bounds, (std::array<f64, 2>{1, 4096}));
    // Strings become static; others keep their flag.
    EXPECT_TRUE(p[P_Notes].is_static);
    // Captures asks for the static flag in its descriptor row. Notes does not, and becomes static
    // through its string type.
    EXPECT_TRUE(p[P_Captures].is_static);
    EXPECT_FALSE(p[P_Speed].is_static);
    // The name map and the positions.
    ASSERT_EQ(sim->parameter_name_map.size(), size_t(P_Count));
    EXPECT_EQ(sim->parameter_name_map.at("subs.2.seed"), P_Subs_Seed);
    EXPECT_EQ(p[P_Subs_Seed].field_type, &type_of<Integer>());
    EXPECT_EQ(p[P_Sub_Depth].field_type, &type_of<f64>());
    // Empty slots take the defaults; given ones stay; the last three stay empty.
    EXPECT_NE(sim->vtable.init, &default_init);
    // test_sim_info sets only init and update, so these slots show the defaults. The three that
    // stay null have to be tested before they are called.
    EXPECT_EQ(sim->vtable.delete_, &default_delete);
    EXPECT_EQ(sim->vtable.get_parameters, &default_get_parameters);
    EXPECT_EQ(sim->vtable.get_tabs, &default_get_tabs);
    EXPECT_EQ(sim->vtable.read_metadata, nullptr);
    EXPECT_EQ(sim->vtable.write_metadata, nullptr);
    EXPECT_EQ(sim->vtable.modulator_output, nullptr);
    const Node_Info* constant = find_node_info(r, Node_Kind::Constant);
    EXPECT_EQ(constant->vtable.update, &default_update);
    // Type names both ways.
    EXPECT_EQ(r.node_types_by_name.at("Node_Test_Sim"), Node_Kind::Simulation);
    EXPECT_EQ(r.node_types_by_name.at("Node_Constant"), Node_Kind::Constant);
    EXPECT_EQ(r.node_type_names.at(Node_Kind::Volume), "Node_Volume");
    // Equal sizes show that no two types share a name: a repeated name would leave the map smaller
    // than the registry.
    EXPECT_EQ(r.node_types_by_name.size(), r.node_registry.size());
    // `Node` has a record type but no descriptor.
    EXPECT_NE(find_pointer_type(r, Node_Kind::Node), nullptr);
    EXPECT_EQ(find_node_info(r, Node_Kind::Node), nullptr);
    // Registry order is registration order.
    ASSERT_EQ(r.node_registry.size(), 10u);
    EXPECT_EQ(r.node_registry[0].type, Node_Kind::Simulation);
    EXPECT_EQ(r.node_registry[9].type, Node_Kind::Combine);
}

TEST(Registry, FieldPositionsReachTheRecordFields) {
    Registry r = make_test_registry();
    Node* node = new_node(Node_Kind::Simulation, r);
    Node_Test_Sim* sim = node_cast<Node_Test_Sim>(node);
    // new_node writes the defaults through the positions found at completion, so each value below
    // also shows that its field was located correctly.
    EXPECT_EQ(sim->speed, 5.0);
    EXPECT_EQ(sim->steps, Integer{4});
    EXPECT_EQ(sim->wind, (Vec3{0, 1, 0}));
    EXPECT_EQ(sim->tint, (Color_Rgb{1, 0.5, 0}));
    EXPECT_EQ(sim->size, (Image_Dimensions{Integer{64}, Integer{32}}));
    EXPECT_EQ(sim->notes, "hello");
    EXPECT_TRUE(sim->active);
    EXPECT_EQ(sim->mode, Combine_Mode::Subtract);
    EXPECT_EQ(sim->wave, Waveform::Sine);
    EXPECT_EQ(sim->captures.bits, 0b101u);
    EXPECT_EQ(sim->sub.depth, 0.25);
    EXPECT_EQ(sim->subs[2].seed, Integer{7});
    // The path subs.2.seed may touch the third element only, so its neighbour keeps the zero it
    // was created with.
    EXPECT_EQ(sim->subs[1].seed, Integer{0});
    parameter_field<Integer>(node, P_Subs_Seed).value = 9;
    EXPECT_EQ(sim->subs[2].seed.value, 9);
    delete_node(node);
}

TEST(RegistryDeathTest, InitRegistryEndsTheProgramOnAFailedCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The registry is built inside the statement, so both the broken registration and the exit
    // happen in the child process alone.
    EXPECT_DEATH(
        {
            Registry r = one_type_registry([](Node_Info& i) { i.parameters[0].name = "sped"; });
            init_registry(r);
        },
        "Runtime assertion: Couldn't find field 'sped' on 'Node_Test_Sim'");
}

TEST(Registry, ProcessRegistryInitialises) {
    // The call without arguments works on the process-wide registry, not on a local one as in the
    // other tests here. fini_registry empties it again, so its record types do not stay behind for
    // later tests in the same process.
    init_globals();
    init_registry();
    EXPECT_TRUE(global_registry().completed);
    EXPECT_NE(find_pointer_type(global_registry(), Node_Kind::Node), nullptr);
    fini_registry();
    EXPECT_TRUE(global_registry().node_pointer_types.empty());
}

TEST(Registry, KindTable) {
    // The table is indexed by the kind's number, so a row out of place would give one kind the
    // data of another.
    for (size_t k = 0; k < node_kind_count; k++) EXPECT_EQ(size_t(kind_table[k].kind), k);
    EXPECT_EQ(kind_info(Node_Kind::Capture).label, "Render");
    EXPECT_EQ(kind_info(Node_Kind::Animation).record_name, "Node_Animation");
    EXPECT_EQ(kind_info(Node_Kind::Emitter).max_instances, 8);
    EXPECT_EQ(kind_from_record_name("Node_Camera_Utility_Look_At"), Node_Kind::Camera_Utility_Look_At);
    // An unknown name gives None, not an error, so the caller has to test for it.
    EXPECT_EQ(kind_from_record_name("Node_Nothing"), Node_Kind::None);
}

TEST(Registry, ExportChannelPins) {
    const auto& pins = export_channel_pins();
    const char* labels[] = {"R", "G", "B", "A"};
    const char* descriptions[] = {"Red Component", "Green Component", "Blue Component", "Alpha Component"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(pins[i].label, labels[i]);
        EXPECT_EQ(pins[i].description, descriptions[i]);
        EXPECT_TRUE(pins[i].singleton);
        // unique must stay false: completion refuses a node descriptor whose pins set it and asks
        // for singleton instead.
        EXPECT_FALSE(pins[i].unique);
        EXPECT_EQ(pins[i].compatible_types, std::vector<Node_Kind>{Node_Kind::Capture});
    }
}

} // namespace
} // namespace graph_test
