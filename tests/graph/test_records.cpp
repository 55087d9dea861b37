/*
 * Builds the small registry that the graph tests run on. make_test_registry pairs each node record
 * type with a descriptor and then completes the whole. test_sim_info gives the detailed Simulation
 * descriptor, while plain_info gives the other types one real parameter and the pins passed in.
 * Registration must come before init_registry, and its order becomes the order of the registry's
 * entries.
 */
#include "test_records.h"

namespace graph_test {

namespace {
// Takes the next number from the counter shared with sim_update, so a test can see which ran
// first: after init and one update, init_order is 1 and update_order is 2. Zero means not run.
void sim_init(Node* node) {
    Node_Test_Sim* sim = node_cast<Node_Test_Sim>(node);
    sim->init_order = ++sim->calls;
}
void sim_update(Node* node) {
    Node_Test_Sim* sim = node_cast<Node_Test_Sim>(node);
    sim->update_order = ++sim->calls;
}
} // namespace

Pin_Info pin(std::string label, std::vector<Node_Kind> compatible, bool singleton) {
    Pin_Info p;
    p.label = std::move(label);
    p.compatible_types = std::move(compatible);
    p.singleton = singleton;
    return p;
}

// The result is not completed yet, so a caller can still change it before registering it.
Node_Info test_sim_info() {
    Node_Info info;
    info.label = "Simulation";
    info.vtable.init = sim_init;
    info.vtable.update = sim_update;
    info.max_instances = 1;
    info.tabs = {"Simulation Size", "Time Control"};
    using M = Parameter_Bounds_Mode;
    // The order must match Sim_Param, whose enumerators index this list. Each name is a path to a
    // field of Node_Test_Sim, and the default must have exactly that field's type. Some rows leave
    // work for completion: glow has bounds 0..0 and masking_active an empty label.
    info.parameters = {
        parameter("speed", "Speed", 5.0, {0, 10}, M::Bounded, "m"),
        parameter("steps", "Steps", Integer{4}, {1, 8}),
        parameter("wind", "Wind", Vec3{0, 1, 0}, {-2, 2}, M::Unbounded, "", "", 2),
        parameter("tint", "Tint", Color_Rgb{1, 0.5, 0}),
        parameter("glow", "Glow", Color_Rgba_Gradient{1, 1, 1, 1}, {0, 0}),
        parameter("range", "Range", Min_Max_Float{0, 1}, {0, 1}),
        parameter("cells", "Cells", std::array<Integer, 3>{Integer{1}, Integer{2}, Integer{3}}, {0, 10}),
        parameter("size", "Size", Image_Dimensions{Integer{64}, Integer{32}}, {1, 4096}),
        parameter("notes", "Notes", "hello"),
        parameter("active", "Active", true),
        parameter("masking_active", "", false),
        parameter("mode", "Mode", Combine_Mode::Subtract),
        parameter("wave", "Wave", Waveform::Sine),
        parameter("captures", "Captures", Capture_Type_Set{0b101}, {}, M::Unbounded, "", "", 0, true),
        parameter("sub.depth", "Depth", 0.25, {0, 1}),
        parameter("subs.2.seed", "Seed", Integer{7}, {0, 100}),
    };
    info.inputs = {pin("Emitters", {Node_Kind::Emitter})};
    info.outputs = {pin("Simulation", {Node_Kind::Volume})};
    return info;
}

// The parameter name must stay the one under which Node_Plain reflects its field, or completion
// fails.
Node_Info plain_info(Node_Kind kind, std::vector<Pin_Info> inputs, std::vector<Pin_Info> outputs) {
    Node_Info info;
    info.label = std::string(kind_info(kind).label);
    info.max_instances = kind_info(kind).max_instances;
    info.toggleable = kind_info(kind).toggleable;
    info.parameters = {parameter("value", "Value", 0.0, {-1, 1})};
    info.inputs = std::move(inputs);
    info.outputs = std::move(outputs);
    return info;
}

Registry make_test_registry() {
    Registry r;
    // Node gets a record type but no descriptor, so find_node_info gives null for it.
    register_pointer_type<Node>(r);
    register_node_type<Node_Test_Sim>(r, test_sim_info());
    register_node_type<Node_Plain<Node_Kind::Emitter>>(
        r, plain_info(Node_Kind::Emitter, {}, {pin("Emitter", {Node_Kind::Simulation}, true)}));
    register_node_type<Node_Plain<Node_Kind::Volume>>(
        r, plain_info(Node_Kind::Volume, {pin("Simulation", {Node_Kind::Simulation}, true)},
                      {pin("Volume", {Node_Kind::Scene})}));
    register_node_type<Node_Plain<Node_Kind::Scene>>(
        r, plain_info(Node_Kind::Scene, {pin("Volume", {Node_Kind::Volume}, true), pin("Shading", {Node_Kind::Shading}, true)},
                      {pin("Scene", {Node_Kind::Capture})}));
    register_node_type<Node_Plain<Node_Kind::Capture>>(
        r, plain_info(Node_Kind::Capture, {pin("Scene", {Node_Kind::Scene}, true)}, {}));
    register_node_type<Node_Plain<Node_Kind::Shading>>(
        r, plain_info(Node_Kind::Shading, {pin("Lights", kinds(light_node_types)), pin("Anything")}, {pin("Shading", {Node_Kind::Scene})}));
    register_node_type<Node_Plain<Node_Kind::Light_Point>>(
        r, plain_info(Node_Kind::Light_Point, {}, {pin("Light")}));
    register_node_type<Node_Plain<Node_Kind::Constant>>(r, plain_info(Node_Kind::Constant, {}, {pin("Value")}));
    register_node_type<Node_Plain<Node_Kind::Oscillator>>(r, plain_info(Node_Kind::Oscillator, {}, {pin("Value")}));
    register_node_type<Node_Plain<Node_Kind::Combine>>(
        r, plain_info(Node_Kind::Combine, {pin("A", kinds(modulator_node_types)), pin("B", kinds(modulator_node_types))},
                      {pin("Value")}));
    // Ends the program if a check fails, so callers receive only a completed registry.
    init_registry(r);
    return r;
}

} // namespace graph_test
