// The node types through a project image: parameters, links (also those
// of pins the node types make at run time) and node metadata come back
// identically.

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "graph/node_animation.h"
#include "graph/node_capture.h"
#include "graph/node_emitter.h"
#include "graph/node_export_image.h"
#include "graph/node_light_spot.h"
#include "graph/node_shading.h"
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

// The label of the output at the other end of the input's first link, and its node's kind.
struct Link_End {
    std::string label;
    Node_Kind kind = Node_Kind::None;
    bool operator==(const Link_End&) const = default;
};
Link_End source_of(const Node* node, std::string_view input) {
    for (const Input_Pin* p : node->inputs)
        if (p->info->label == input && !p->links.empty())
            return {p->links[0]->info->label, p->links[0]->parent->variant.tag};
    return {};
}

// The graph's image, the graph read back from it (null when reading failed)
// and the image of the graph read back.
struct Saved_And_Loaded {
    std::vector<uint8_t> first, second;
    Graph_Context* graph = nullptr;
};
Saved_And_Loaded save_and_load(const Graph_Context* g) {
    Saved_And_Loaded out;
    out.first = serialize::write_graph_image(g->nodes, g->groups, {0, 0}, true, real_registry());
    EXPECT_FALSE(out.first.empty());
    serialize::Reader r;
    EXPECT_EQ(serialize::reader_init_from_bytes(r, out.first), serialize::Reader_Error::None);
    serialize::Graph_Read back = serialize::reader_to_graph_context(r, {0, 0}, real_registry());
    EXPECT_EQ(back.error, serialize::Reader_Error::None);
    out.graph = back.graph;
    if (out.graph)
        out.second = serialize::write_graph_image(out.graph->nodes, out.graph->groups, {0, 0}, true, real_registry());
    return out;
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

    Saved_And_Loaded back = save_and_load(g);
    ASSERT_NE(back.graph, nullptr);
    EXPECT_EQ(back.first, back.second);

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

TEST(Node_Types_Image, run_time_pins_and_import_selections_save_and_load) {
    Graph_Context* g = new_context();
    auto add = [&](Node_Kind kind) { return add_node_without_selecting(g, kind, real_registry()); };
    Node* render = add(Node_Kind::Capture);
    Node* image_a = add(Node_Kind::Export_Image);
    Node* image_b = add(Node_Kind::Export_Image);
    Node* shading = add(Node_Kind::Shading);
    Node* gradient = add(Node_Kind::Color_Gradient);
    Node* scene = add(Node_Kind::Scene);
    Node* import = add(Node_Kind::Animation);
    Node* camera = add(Node_Kind::Camera);

    // The Render node's channel pins, in a sparse selection.
    auto* capture = node_cast<Node_Capture>(render);
    for (Capture_Type t : {Capture_Type::Render_Combined, Capture_Type::Motion_Vector, Capture_Type::SixPoint})
        capture->capture_type_set = capture_type_set_with(capture->capture_type_set, t, true);
    capture->capture_type = Capture_Type::Depth; // the render view's choice is not stored
    render->vtable->update(render);
    node_cast<Node_Export_Image>(image_b)->export_component_mode = Export_Component_Mode::RG;
    image_b->vtable->update(image_b);
    link_labels(render, "Render R", image_a, "R");
    link_labels(render, "Motion Vector X", image_a, "G");
    link_labels(render, "Six Point Front", image_a, "B");
    link_labels(render, "Render R", image_b, "R");
    link_labels(render, "Render B", image_b, "G");
    link_labels(shading, "Shading", scene, "Shading");
    link_labels(scene, "Scene", render, "Scene");
    link_labels(camera, "Camera", render, "Camera");

    // The fire colour pin that gradient colouring exposes, fed by a gradient.
    node_cast<Node_Shading>(shading)->flames_coloring_source = Flames_Coloring_Type::Exposed_Color_Gradient;
    shading->vtable->update(shading);
    link_labels(gradient, "Color", shading, "Fire color");

    // The Import node's thirteen selection maps, its pin records and a camera pin.
    auto* a = node_cast<Node_Animation>(import);
    for (size_t m = 0; m < 4; ++m) {
        a->masks[m].skinned_selected_nodes["skin " + std::to_string(m)] = m % 2 == 0;
        a->masks[m].transformed_selected_nodes["mesh." + std::to_string(m)] = m % 2 == 1;
    }
    a->selected_camera_nodes["CamA"] = true;
    a->selected_camera_nodes["CamB"] = false;
    a->selected_light_nodes["Sun"] = true;
    a->selected_skeleton_mesh_transform_nodes["Hips"] = false;
    a->selected_mesh_transform_nodes["Body"] = true;
    a->selected_other_transform_nodes["Null 1"] = true;
    *node_animation_get_selected_pin(import, "CamA") = {0xFEDCBA9876543210ull, "Control", Animation_Node_Type::Camera,
                                                        true};
    node_animation_get_selected_pin(import, "Sun")->node_type = Animation_Node_Type::Light;
    testing::internal::CaptureStdout();
    import->vtable->update(import);
    link_labels(import, "CamA", camera, "Control");

    Saved_And_Loaded back = save_and_load(g);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(back.graph, nullptr);
    EXPECT_EQ(printed, "Node_Animation: Adding pin CamA\nNode_Animation: Adding pin CamA\n");
    EXPECT_EQ(back.first, back.second);

    ASSERT_EQ(back.graph->nodes.size(), g->nodes.size());
    Node* render2 = back.graph->nodes[0];
    EXPECT_EQ(node_cast<Node_Capture>(render2)->capture_type, Capture_Type::Render_All);
    ASSERT_EQ(render2->outputs.size(), 12u);
    EXPECT_EQ(render2->outputs[3]->info->label, "Motion Vector X");
    const Link_End from_render_r{"Render R", Node_Kind::Capture};
    EXPECT_EQ(source_of(back.graph->nodes[1], "R"), from_render_r);
    EXPECT_EQ(source_of(back.graph->nodes[1], "G"), (Link_End{"Motion Vector X", Node_Kind::Capture}));
    EXPECT_EQ(source_of(back.graph->nodes[1], "B"), (Link_End{"Six Point Front", Node_Kind::Capture}));
    EXPECT_EQ(source_of(back.graph->nodes[1], "A"), Link_End{});
    ASSERT_EQ(back.graph->nodes[2]->inputs.size(), 2u);
    EXPECT_EQ(source_of(back.graph->nodes[2], "R"), from_render_r);
    EXPECT_EQ(source_of(back.graph->nodes[2], "G"), (Link_End{"Render B", Node_Kind::Capture}));
    EXPECT_EQ(render2->outputs[0]->links.size(), 2u); // one channel feeds both exports
    EXPECT_EQ(source_of(back.graph->nodes[3], "Fire color"), (Link_End{"Color", Node_Kind::Color_Gradient}));
    EXPECT_EQ(source_of(render2, "Scene"), (Link_End{"Scene", Node_Kind::Scene}));
    EXPECT_EQ(source_of(back.graph->nodes[7], "Control"), (Link_End{"CamA", Node_Kind::Animation}));

    const auto* b = node_cast<Node_Animation>(back.graph->nodes[6]);
    for (size_t m = 0; m < 4; ++m) {
        EXPECT_EQ(b->masks[m].skinned_selected_nodes, a->masks[m].skinned_selected_nodes) << m;
        EXPECT_EQ(b->masks[m].transformed_selected_nodes, a->masks[m].transformed_selected_nodes) << m;
    }
    EXPECT_EQ(b->selected_camera_nodes, a->selected_camera_nodes);
    EXPECT_EQ(b->selected_light_nodes, a->selected_light_nodes);
    EXPECT_EQ(b->selected_skeleton_mesh_transform_nodes, a->selected_skeleton_mesh_transform_nodes);
    EXPECT_EQ(b->selected_mesh_transform_nodes, a->selected_mesh_transform_nodes);
    EXPECT_EQ(b->selected_other_transform_nodes, a->selected_other_transform_nodes);
    ASSERT_EQ(b->selected_pins.size(), 2u);
    const Node_Animation_Selected_Pin& cam = b->selected_pins.at("CamA");
    EXPECT_EQ(cam.node_id, 0xFEDCBA9876543210ull);
    EXPECT_EQ(cam.input_pin_name, "Control");
    EXPECT_EQ(cam.node_type, Animation_Node_Type::Camera);
    EXPECT_TRUE(cam.is_selected);
    EXPECT_EQ(b->selected_pins.at("Sun").node_type, Animation_Node_Type::Light);
    EXPECT_FALSE(b->selected_pins.at("Sun").is_selected);

    delete_context(back.graph);
    delete_context(g);
}

// A project reload and an undo snapshot both rebuild the graph from an
// image: the spot light's target, which defines its direction, comes back
// bit for bit however often that happens.
TEST(Node_Types_Image, spot_light_target_survives_repeated_loads) {
    Graph_Context* g = new_context();
    Node* node = add_node_without_selecting(g, Node_Kind::Light_Spot, real_registry());
    auto* spot = node_cast<Node_Light_Spot>(node);
    spot->light_position = {1, 2, 8};
    spot->light_dir_definition = Spot_Light_Definition_Type::Positions;
    node->vtable->update(node);
    const Vec3 target{0.1, -7.3, 2.9};
    spot->light_target_position = target;
    node->vtable->update(node);

    Graph_Context* current = g;
    for (int round = 0; round < 3; round++) {
        Saved_And_Loaded back = save_and_load(current);
        ASSERT_NE(back.graph, nullptr);
        EXPECT_EQ(back.first, back.second) << round;
        const auto* loaded = node_cast<Node_Light_Spot>(back.graph->nodes[0]);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(std::bit_cast<uint64_t>(loaded->light_target_position[size_t(i)]),
                      std::bit_cast<uint64_t>(target[size_t(i)]))
                << round << " " << i;
        delete_context(current);
        current = back.graph;
    }
    delete_context(current);
}

} // namespace
