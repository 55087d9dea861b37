/*
 * Supplies the graph tests with a registry of five small node types, some of whose callbacks
 * record when or how often they run. `build` describes the types and `modulation_registry` keeps
 * the one result for the whole process. A test starts from `make_graph`, places nodes with `add`
 * and joins them with `link_to_parameter`. Target and signal nodes draw their update order from
 * one shared counter, so their orders can be compared with each other.
 */
#include "modulation_records.h"

#include "graph/modulators.h"

#include <gtest/gtest.h>

namespace modulation_test {


// Raised before it is stored, so counting from 0 the first update gets 1, and a node still at 0
// has not been updated. Nothing here resets it, so compare orders with each other, not with fixed
// numbers.
int update_counter = 0;

namespace {

Pin_Info pin(std::string label, std::vector<Node_Kind> compatible = {}) {
    Pin_Info p;
    p.label = std::move(label);
    p.compatible_types = std::move(compatible);
    return p;
}

Parameter_Info param(std::string name, Parameter_Value default_value, std::array<f64, 2> bounds = {}) {
    Parameter_Info p;
    p.name = std::move(name);
    p.default_value = std::move(default_value);
    p.bounds = bounds;
    return p;
}

void target_update(Node* node) {
    Node_Target* t = node_cast<Node_Target>(node);
    t->updates++;
    t->update_order = ++update_counter;
}

void target_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Target* t = node_cast<Node_Target>(node);
    for (const Parameter_Info& p : node->info->parameters)
        if (p.name != "offset" || t->show_offset) out->push_back(p.name);
    // This entry is not one of the registered parameters; it comes last whether or not "offset"
    // was left out.
    out->push_back("#preview");
}

void signal_update(Node* node) { node_cast<Node_Signal>(node)->update_order = ++update_counter; }

Vec3 signal_output(Node* node, f64) {
    Node_Signal* s = node_cast<Node_Signal>(node);
    s->outputs++;
    return s->signal;
}

// Adds the signals component by component, all taken at the same `time`: (1, 0, 2) and (0.5, 1, 0)
// give (1.5, 1, 2).
Vec3 adder_output(Node* node, f64 time) {
    node_cast<Node_Adder>(node)->outputs++;
    Vec3 sum{};
    for (const Input_Pin* input : node->inputs) {
        if (input->info->param_idx != 0) continue; // parameter pins carry no input signal
        Vec3 v = modulator_input_signal(input, time);
        for (int c = 0; c < 3; c++) sum[c] += v[c];
    }
    return sum;
}

Registry build() {
    Registry r;
    register_pointer_type<Node>(r);

    Node_Info target;
    target.label = "Shape: Primitive";
    target.toggleable = true;
    target.vtable.update = target_update;
    target.vtable.get_parameters = target_get_parameters;
    // The order must match `Target_Param` in the header, whose values are positions in this list.
    // A parameter inserted in the middle shifts the ones after it.
    target.parameters = {
        param("speed", 5.0, {0, 10}),
        param("offset", 0.0, {-2, 6}),
        param("active", false),
        param("mode", Combine_Mode::Add),
        param("range", Min_Max_Float{0, 1}, {0, 1}),
        param("color", Color_Rgba{0.5, 0.5, 0.5, 0.5}),
        param("glow", Color_Rgba_Gradient{0.5, 0.5, 0.5, 0.5}),
        param("tint", Color_Rgb{0.25, 0.25, 0.25}),
        param("count", Integer{10}, {0, 100}),
        param("show_offset", true),
        param("notes", std::string("")),
    };
    register_node_type<Node_Target>(r, std::move(target));

    Node_Info signal;
    signal.label = "Constant";
    signal.toggleable = true;
    signal.vtable.update = signal_update;
    signal.vtable.modulator_output = signal_output;
    signal.parameters = {param("value", 0.0, {-100, 100})};
    signal.outputs = {pin("Value")};
    register_node_type<Node_Signal>(r, std::move(signal));

    Node_Info adder;
    adder.label = "Combine";
    adder.toggleable = true;
    adder.vtable.modulator_output = adder_output;
    adder.parameters = {param("gain", 0.0, {-1, 1})};
    adder.inputs = {pin("Inputs", kinds(modulator_node_types))};
    adder.outputs = {pin("Value")};
    register_node_type<Node_Adder>(r, std::move(adder));

    Node_Info swatch;
    swatch.label = "Color";
    swatch.parameters = {param("color", Color_Rgb{1, 0, 0})};
    swatch.outputs = {pin("Color")};
    register_node_type<Node_Swatch>(r, std::move(swatch));

    Node_Info single;
    single.label = "Simulation";
    single.max_instances = 1;
    single.parameters = {param("rate", 60.0, {0, 300})};
    register_node_type<Node_Single>(r, std::move(single));

    // Runs after the last type is registered and returns an empty string on success. As the
    // registry is built once, a problem is reported only in the first test that uses it.
    std::string problem = complete_registry(r);
    EXPECT_EQ(problem, "");
    return r;
}

} // namespace

const Registry& modulation_registry() {
    static const Registry registry = build();
    return registry;
}

Graph make_graph() {
    modulation_registry();
    return Graph(new_context());
}

Node* add(Graph_Context* graph, Node_Kind kind) {
    return add_node_without_selecting(graph, kind, modulation_registry());
}

void link_to_parameter(Node* from, Node* to, i64 index) {
    // A pin that already exists is reused, so repeated calls can link several nodes to one
    // parameter if `can_link_pins` allows it.
    if (!to->parameter_pins.count(index)) add_parameter_pin(to, index);
    Input_Pin* input = to->parameter_pins.at(index);
    Link_Check check = can_link_pins(from->outputs[0], input, false);
    // A failed ASSERT leaves only this helper; the calling test goes on without the link.
    ASSERT_TRUE(check.allowed) << check.reason;
    link_pin(from->outputs[0], input);
}

} // namespace modulation_test
