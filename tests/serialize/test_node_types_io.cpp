// The Simulation, Emitter, Collider, shape and Volume nodes through a
// project image: parameters, links and the curve arrays of node metadata
// come back identically.

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "graph/node_emitter.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_particles.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "serialize/graph_io.h"

namespace {

using namespace graph;

const Registry& real_registry() {
    static const Registry* registry = [] {
        auto* r = new Registry;
        build_node_types(*r);
        EXPECT_EQ(complete_registry(*r), "");
        return r;
    }();
    return *registry;
}

void link_labels(Node* from, std::string_view output, Node* to, std::string_view input) {
    Output_Pin* out = nullptr;
    Input_Pin* in = nullptr;
    for (Output_Pin* p : from->outputs)
        if (p->info->label == output) out = p;
    for (Input_Pin* p : to->inputs)
        if (p->info->label == input) in = p;
    ASSERT_TRUE(out && in);
    link_pin(out, in);
}

std::vector<uint64_t> bits_of(const std::vector<f64>& values) {
    std::vector<uint64_t> bits;
    for (f64 v : values) bits.push_back(std::bit_cast<uint64_t>(v));
    return bits;
}

const std::vector<f64> awkward = {-0.0, 0.1, std::numeric_limits<f64>::denorm_min(), -1e308, 1.0};

TEST(Node_Types_Image, every_node_of_these_types_saves_and_loads_identically) {
    Graph_Context* g = new_context();
    auto add = [&](Node_Kind kind) { return add_node_without_selecting(g, kind, real_registry()); };
    Node* sim = add(Node_Kind::Simulation);
    Node* emitter = add(Node_Kind::Emitter);
    Node* collider = add(Node_Kind::Collider);
    Node* primitive = add(Node_Kind::Shape_Primitive);
    Node* noise = add(Node_Kind::Shape_Noise);
    Node* blend = add(Node_Kind::Shape_Blend);
    Node* modifier = add(Node_Kind::Shape_Modifier);
    Node* burst = add(Node_Kind::Shape_Burst);
    Node* particles = add(Node_Kind::Shape_Particles);
    Node* volume = add(Node_Kind::Volume);
    link_labels(emitter, "Emitter", sim, "Emitters");
    link_labels(collider, "Collider", sim, "Colliders");
    link_labels(primitive, "Shape", blend, "Shape A");
    link_labels(noise, "Shape", blend, "Shape B");
    link_labels(blend, "Shape", modifier, "Shape");
    link_labels(modifier, "Shape", emitter, "Shapes");
    link_labels(burst, "Shape", collider, "Shapes");
    link_labels(particles, "Shape", volume, "Mask Shapes");
    link_labels(sim, "Simulation", volume, "Simulation");

    auto* s = node_cast<Node_Simulation>(sim);
    s->adv_mode = true;
    s->master_flame = 73;
    s->node.vtable->update(sim); // copies the remap into the advanced block and records the mode
    s->adv_parameters.fuel_OIF = -0.0;
    node_cast<Node_Emitter>(emitter)->smoke_emission_type = Component_Emission_Type::Add_Clamped;
    auto* b = node_cast<Node_Shape_Burst>(burst);
    b->sphere_scale_key_positions = awkward;
    b->sphere_scale_key_values = {0.5};
    auto* p = node_cast<Node_Shape_Particles>(particles);
    p->drag_scale_life_key_positions = awkward;
    p->drag_scale_life_key_values = {2, 3};
    p->simulation_particles.resize(10); // run-time: not stored
    auto* v = node_cast<Node_Volume>(volume);
    v->modulations[2].active = true;
    v->modulations[2].key_values_mask = awkward;
    v->modulations[0].noise_key_values.clear();

    std::vector<uint8_t> first = serialize::write_graph_image(g->nodes, g->groups, {0, 0}, true, real_registry());
    ASSERT_FALSE(first.empty());
    serialize::Reader r;
    ASSERT_EQ(serialize::reader_init_from_bytes(r, first), serialize::Reader_Error::None);
    serialize::Graph_Read back = serialize::reader_to_graph_context(r, {0, 0}, real_registry());
    ASSERT_EQ(back.error, serialize::Reader_Error::None);
    ASSERT_NE(back.graph, nullptr);
    std::vector<uint8_t> second =
        serialize::write_graph_image(back.graph->nodes, back.graph->groups, {0, 0}, true, real_registry());
    EXPECT_EQ(first, second);

    ASSERT_EQ(back.graph->nodes.size(), 10u);
    auto* s2 = node_cast<Node_Simulation>(back.graph->nodes[0]);
    EXPECT_TRUE(s2->adv_mode);
    EXPECT_TRUE(s2->previous_mode);
    EXPECT_EQ(std::bit_cast<uint64_t>(s2->adv_parameters.fuel_OIF), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(s2->adv_parameters.combustion_temperature_gain, s->adv_parameters.combustion_temperature_gain);
    auto* b2 = node_cast<Node_Shape_Burst>(back.graph->nodes[7]);
    EXPECT_EQ(bits_of(b2->sphere_scale_key_positions), bits_of(awkward));
    EXPECT_EQ(b2->sphere_scale_key_values, (std::vector<f64>{0.5}));
    auto* p2 = node_cast<Node_Shape_Particles>(back.graph->nodes[8]);
    EXPECT_EQ(bits_of(p2->drag_scale_life_key_positions), bits_of(awkward));
    EXPECT_EQ(p2->drag_scale_life_key_values, (std::vector<f64>{2, 3}));
    EXPECT_TRUE(p2->simulation_particles.empty());
    auto* v2 = node_cast<Node_Volume>(back.graph->nodes[9]);
    EXPECT_TRUE(v2->modulations[2].active);
    EXPECT_EQ(bits_of(v2->modulations[2].key_values_mask), bits_of(awkward));
    EXPECT_TRUE(v2->modulations[0].noise_key_values.empty()); // the stored empty curve, not the straight line
    EXPECT_EQ(v2->modulations[1].key_positions, (std::vector<f64>{0.0, 1.0}));
    // The links are back: the volume finds its simulation upstream, the emitter its simulation downstream.
    EXPECT_EQ(find_connected_node(&v2->node, Node_Kind::Simulation, Node_Traversal_Direction::Upstream), &s2->node);
    EXPECT_EQ(find_connected_node(back.graph->nodes[1], Node_Kind::Simulation, Node_Traversal_Direction::Downstream),
              &s2->node);

    delete_context(back.graph);
    delete_context(g);
}

} // namespace
