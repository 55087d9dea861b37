// The node types through a project image: parameters, links (also those
// of pins the node types make at run time) and node metadata come back
// identically.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "support/log_capture.h"

namespace {

using namespace graph;

// Builds the registry on the first call and hands the same one to every later caller. It is never
// deleted, so references and pointers into it stay good until the process ends, whatever order
// static objects are destroyed in.
const Registry& real_registry() {
    static const Registry* registry = [] {
        auto* r = new Registry;
        build_node_types(*r);
        // The lambda returns a pointer, and ASSERT macros work only in functions that return void,
        // so this is an EXPECT. It runs once per process: a problem is reported in whichever test
        // asks for the registry first, and later tests go on with the same registry.
        EXPECT_EQ(complete_registry(*r), "");
        return r;
    }();
    return *registry;
}

// Links two pins found by their visible labels, so the pins have to exist already: where a node
// type makes them in its update, run the update first. Neither loop stops at a match, so of two
// pins with the same label the later one is linked.
void link_labels(Node* from, std::string_view output, Node* to, std::string_view input) {
    Output_Pin* out = nullptr;
    Input_Pin* in = nullptr;
    for (Output_Pin* p : from->outputs)
        if (p->info->label == output) out = p;
    for (Input_Pin* p : to->inputs)
        if (p->info->label == input) in = p;
    // A failed ASSERT returns from this helper only. The calling test runs on without the link,
    // and its later checks on links or pins then fail as well.
    ASSERT_TRUE(out && in);
    link_pin(out, in);
}

// The label of the output at the other end of the input's first link, and its node's kind.
struct Link_End {
    // An empty label together with Node_Kind::None stands for "nothing linked", so Link_End{} is
    // the value to compare with for a free input.
    std::string label;
    Node_Kind kind = Node_Kind::None;
    bool operator==(const Link_End&) const = default;
};
// Reads the first link only, which is enough for inputs that take a single source. A missing input
// and an unlinked one both give the default Link_End, so tests that care about the difference
// check the number of inputs too.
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
    // Belongs to the caller, who must pass it to delete_context. It is a context separate from the
    // one that was saved.
    Graph_Context* graph = nullptr;
};
// Writes the graph, reads the bytes back and writes the result again. Equal images show that
// nothing the writer stores was changed by the reader, including fields no test names. They can't
// show a field that the writer leaves out both times, which is why the tests also compare single
// values with the source graph.
Saved_And_Loaded save_and_load(const Graph_Context* g) {
    Saved_And_Loaded out;
    // The arguments after the nodes and groups are the same in the second write below. If they
    // differed, the two images could differ for reasons that have nothing to do with reading.
    out.first = serialize::write_graph_image(g->nodes, g->groups, {0, 0}, true, real_registry());
    EXPECT_FALSE(out.first.empty());
    serialize::Reader r;
    EXPECT_EQ(serialize::reader_init_from_bytes(r, out.first), serialize::Reader_Error::None);
    serialize::Graph_Read back = serialize::reader_to_graph_context(r, {0, 0}, real_registry());
    // Only an EXPECT, as the function returns a value. Callers therefore assert that the graph is
    // not null before they touch its nodes.
    EXPECT_EQ(back.error, serialize::Reader_Error::None);
    out.graph = back.graph;
    // After a failed read the second image stays empty, so comparing it with the first one fails
    // too.
    if (out.graph)
        out.second = serialize::write_graph_image(out.graph->nodes, out.graph->groups, {0, 0}, true, real_registry());
    return out;
}

// Comparing doubles with == takes -0.0 and 0.0 as equal, so a lost sign would go unseen. Comparing
// the 64-bit patterns demands the very same value.
std::vector<uint64_t> bits_of(const std::vector<f64>& values) {
    std::vector<uint64_t> bits;
    for (f64 v : values) bits.push_back(std::bit_cast<uint64_t>(v));
    return bits;
}

// Each value shows a different loss: -0.0 its sign, 0.1 its last bits if it went through a shorter
// format, denorm_min a flush to zero, and -1e308 an overflow if narrowed to float. The list is
// also out of order, so sorting it would show.
const std::vector<f64> awkward = {-0.0, 0.1, std::numeric_limits<f64>::denorm_min(), -1e308, 1.0};

// Builds one connected graph of ten node types, puts values that are easily damaged into several
// of them, and checks bytes, values and links after a load. The nodes are found again by position,
// so the order of the add calls below fixes the indices used further down: 0 is the simulation, 1
// the emitter, 7 the burst, 8 the particles and 9 the volume.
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
    // The links make a tree that ends in the volume: primitive and noise go through blend and
    // modifier into the emitter, the burst goes into the collider, and emitter and collider go
    // into the simulation. The particles reach the volume directly as a mask.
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
    // Set after the update, so that the copy into the advanced block can't replace it.
    s->adv_parameters.fuel_OIF = -0.0;
    node_cast<Node_Emitter>(emitter)->smoke_emission_type = Component_Emission_Type::Add_Clamped;
    auto* b = node_cast<Node_Shape_Burst>(burst);
    // Five positions against one value: the two arrays are stored separately, and each must keep
    // its own length.
    b->sphere_scale_key_positions = awkward;
    b->sphere_scale_key_values = {0.5};
    auto* p = node_cast<Node_Shape_Particles>(particles);
    p->drag_scale_life_key_positions = awkward;
    p->drag_scale_life_key_values = {2, 3};
    p->simulation_particles.resize(10); // run-time: not stored
    auto* v = node_cast<Node_Volume>(volume);
    v->modulations[2].active = true;
    v->modulations[2].key_values_mask = awkward;
    // Emptied on purpose, while modulation 1 is left alone. That gives one curve whose stored
    // state is empty and one that still has its default keys, and the checks below tell them
    // apart.
    v->modulations[0].noise_key_values.clear();

    Saved_And_Loaded back = save_and_load(g);
    ASSERT_NE(back.graph, nullptr);
    EXPECT_EQ(back.first, back.second);

    // An ASSERT, because the fixed indices below would read past the end of a shorter list.
    ASSERT_EQ(back.graph->nodes.size(), 10u);
    auto* s2 = node_cast<Node_Simulation>(back.graph->nodes[0]);
    EXPECT_TRUE(s2->adv_mode);
    // This is the mode recorded by the update before the save, so it has to come back along with
    // adv_mode itself.
    EXPECT_TRUE(s2->previous_mode);
    EXPECT_EQ(std::bit_cast<uint64_t>(s2->adv_parameters.fuel_OIF), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(s2->adv_parameters.combustion_temperature_gain, s->adv_parameters.combustion_temperature_gain);
    auto* b2 = node_cast<Node_Shape_Burst>(back.graph->nodes[7]);
    EXPECT_EQ(bits_of(b2->sphere_scale_key_positions), bits_of(awkward));
    EXPECT_EQ(b2->sphere_scale_key_values, (std::vector<f64>{0.5}));
    auto* p2 = node_cast<Node_Shape_Particles>(back.graph->nodes[8]);
    EXPECT_EQ(bits_of(p2->drag_scale_life_key_positions), bits_of(awkward));
    EXPECT_EQ(p2->drag_scale_life_key_values, (std::vector<f64>{2, 3}));
    // Ten particles were in the source node when it was saved. An empty list here shows that they
    // did not travel with the image.
    EXPECT_TRUE(p2->simulation_particles.empty());
    auto* v2 = node_cast<Node_Volume>(back.graph->nodes[9]);
    EXPECT_TRUE(v2->modulations[2].active);
    EXPECT_EQ(bits_of(v2->modulations[2].key_values_mask), bits_of(awkward));
    EXPECT_TRUE(v2->modulations[0].noise_key_values.empty()); // the stored empty curve, not the straight line
    EXPECT_EQ(v2->modulations[1].key_positions, (std::vector<f64>{0.0, 1.0}));
    // The links are back: the volume finds its simulation upstream, the emitter its simulation downstream.
    EXPECT_EQ(find_connected_node(&v2->node, Node_Kind::Simulation, Node_Traversal_Direction::Upstream), &s2->node);
    // Both searches are compared with the simulation of the loaded graph, so they also prove that
    // the links join the new nodes and don't lead back into the source graph.
    EXPECT_EQ(find_connected_node(back.graph->nodes[1], Node_Kind::Simulation, Node_Traversal_Direction::Downstream),
              &s2->node);

    // The source graph has to live until here, since the checks above still read expected values
    // from its nodes.
    delete_context(back.graph);
    delete_context(g);
}

// Covers pins that exist only because of a node's settings. In the source graph each such node is
// set up first, then updated so that its pins appear, and only then linked. The load has to do the
// same in one go: settings, pins, then the links that refer to them.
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
    // Differs from what a loaded node has, so the check for Render_All further down proves that
    // the value was left out of the image and not merely equal by chance.
    capture->capture_type = Capture_Type::Depth; // the render view's choice is not stored
    // Makes the output pins for the chosen capture types. Without it the three labels linked from
    // this node below would not be found.
    render->vtable->update(render);
    node_cast<Node_Export_Image>(image_b)->export_component_mode = Export_Component_Mode::RG;
    // Brings the inputs in line with the RG mode, which leaves two of them, R and G. The other
    // export node keeps its default mode and more inputs.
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
    // Exposes the "Fire color" input, which the next line needs.
    shading->vtable->update(shading);
    link_labels(gradient, "Color", shading, "Fire color");

    // The Import node's thirteen selection maps, its pin records and a camera pin.
    auto* a = node_cast<Node_Animation>(import);
    // Two maps in each of four masks make eight, and the five maps set after the loop bring the
    // total to thirteen. The values alternate, for example mask 1 holds "skin 1" as false and
    // "mesh.1" as true, so a reader that mixed up maps or masks, or dropped false entries, would
    // be caught.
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
    // Sets one field of the record and leaves the rest at their defaults, so that a partly filled
    // record is saved next to the full one of CamA.
    node_animation_get_selected_pin(import, "Sun")->node_type = Animation_Node_Type::Light;
    // Started before the update, because making a camera pin prints a line. The capture stays on
    // through the load so that its output is seen as well.
    testing::internal::CaptureStdout();
    import->vtable->update(import);
    link_labels(import, "CamA", camera, "Control");

    Saved_And_Loaded back = save_and_load(g);
    // Ends the capture before the ASSERT that may leave the test. GoogleTest allows one stdout
    // capture at a time, so one left open would break the next test that starts its own.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(back.graph, nullptr);
    // One line comes from the update above and one from the load making the pin again. CamB is not
    // selected and prints nothing, and the selected light gets no line either.
    EXPECT_EQ(printed, "Node_Animation: Adding pin CamA\nNode_Animation: Adding pin CamA\n");
    EXPECT_EQ(back.first, back.second);

    ASSERT_EQ(back.graph->nodes.size(), g->nodes.size());
    Node* render2 = back.graph->nodes[0];
    EXPECT_EQ(node_cast<Node_Capture>(render2)->capture_type, Capture_Type::Render_All);
    // The test runs no update on the loaded node, so these pins were made during the load. Their
    // number and the label at index 3 show that they match the capture types in the saved
    // selection.
    ASSERT_EQ(render2->outputs.size(), 12u);
    EXPECT_EQ(render2->outputs[3]->info->label, "Motion Vector X");
    const Link_End from_render_r{"Render R", Node_Kind::Capture};
    EXPECT_EQ(source_of(back.graph->nodes[1], "R"), from_render_r);
    EXPECT_EQ(source_of(back.graph->nodes[1], "G"), (Link_End{"Motion Vector X", Node_Kind::Capture}));
    EXPECT_EQ(source_of(back.graph->nodes[1], "B"), (Link_End{"Six Point Front", Node_Kind::Capture}));
    // The A input was left free, and must not pick up a neighbour's link.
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
    // Just the two records the test asked for by name. CamB is in a selection map but has no
    // record.
    ASSERT_EQ(b->selected_pins.size(), 2u);
    const Node_Animation_Selected_Pin& cam = b->selected_pins.at("CamA");
    // The id has its top bit set and uses all 64 bits, so passing it through a signed integer or a
    // double would change it.
    EXPECT_EQ(cam.node_id, 0xFEDCBA9876543210ull);
    EXPECT_EQ(cam.input_pin_name, "Control");
    EXPECT_EQ(cam.node_type, Animation_Node_Type::Camera);
    EXPECT_TRUE(cam.is_selected);
    EXPECT_EQ(b->selected_pins.at("Sun").node_type, Animation_Node_Type::Light);
    EXPECT_FALSE(b->selected_pins.at("Sun").is_selected);

    delete_context(back.graph);
    delete_context(g);
}

// A camera may be named like one of the node's fixed outputs. Its pin then gets " (camera)" added,
// so that links, which are found by label here, reach the right pin. The third camera is itself
// called "Mask 1 (camera)", the label the first one ends up with, and gets the suffix once more;
// "Cam" clashes with nothing and stays as it is.
TEST(Node_Types_Image, camera_pins_named_like_fixed_outputs_keep_their_links) {
    Graph_Context* g = new_context();
    Node* import = add_node_without_selecting(g, Node_Kind::Animation, real_registry());
    auto* a = node_cast<Node_Animation>(import);
    const struct {
        const char* camera;
        const char* label;
    } cameras[] = {{"Mask 1", "Mask 1 (camera)"}, {"Animated Geometry", "Animated Geometry (camera)"},
                   {"Mask 1 (camera)", "Mask 1 (camera) (camera)"}, {"Cam", "Cam"}};
    std::vector<Node*> targets;
    // All cameras are selected before the single update, so their labels are worked out together.
    for (auto c : cameras) a->selected_camera_nodes[c.camera] = true;
    testing::internal::CaptureStdout();
    import->vtable->update(import);
    // The camera nodes are added after the import node and in table order, so the target of
    // cameras[i] is node i + 1 in the loaded graph.
    for (auto c : cameras) {
        Node* camera = add_node_without_selecting(g, Node_Kind::Camera, real_registry());
        link_labels(import, c.label, camera, "Control");
        targets.push_back(camera);
    }
    Saved_And_Loaded back = save_and_load(g);
    // The printed text is not checked here. The call is still needed to end the capture.
    testing::internal::GetCapturedStdout();
    ASSERT_NE(back.graph, nullptr);
    EXPECT_EQ(back.first, back.second);
    Node* import2 = back.graph->nodes[0];
    // The fixed outputs keep their labels and stay free; every camera pin has its link back.
    EXPECT_EQ(import2->outputs[0]->info->label, "Animated Geometry");
    EXPECT_EQ(import2->outputs[1]->info->label, "Mask 1");
    EXPECT_TRUE(import2->outputs[0]->links.empty());
    EXPECT_TRUE(import2->outputs[1]->links.empty());
    for (size_t i = 0; i < std::size(cameras); i++)
        EXPECT_EQ(source_of(back.graph->nodes[i + 1], "Control"), (Link_End{cameras[i].label, Node_Kind::Animation}))
            << cameras[i].camera;
    delete_context(back.graph);
    delete_context(g);
}

// The Parameter record of the first node whose stored name is `name`; its
// override set to a pin, and the checksum cleared.
bool ask_for_a_pin(std::vector<uint8_t>& image, std::string_view name) {
    // The image is a plain byte buffer with no promise of alignment for these structs, so header
    // and records are copied out with memcpy, changed and copied back.
    serialize::Project_File_Header h;
    std::memcpy(&h, image.data(), sizeof(h));
    // Starts at record 1, so record 0 is neither compared nor changed.
    for (uint32_t i = 1; i < h.parameters.count; i++) {
        serialize::Parameter p;
        // Widened to size_t before the multiplication, so the position can't wrap at 32 bits.
        const size_t at = size_t(h.parameters.offset) + size_t(i) * sizeof(p);
        std::memcpy(&p, image.data() + at, sizeof(p));
        // The name's offset counts from the start of the image, not from the start of some string
        // section.
        if (std::string_view(reinterpret_cast<const char*>(image.data()) + p.name.offset, p.name.length) != name) continue;
        p.override_kind = serialize::Parameter_Override::Pin;
        std::memcpy(image.data() + at, &p, sizeof(p));
        const uint32_t zero = 0;
        // The stored checksum no longer fits the changed bytes. The reader accepts an image whose
        // checksum is zero, as the tests that use such images show.
        std::memcpy(image.data() + serialize::HEADER_CHECKSUM_OFFSET, &zero, sizeof(zero));
        return true;
    }
    return false;
}

// Edits a valid image so that it asks for something the node type does not offer. The read must
// still succeed, keep the values and the ordinary links, and drop just the two pins while
// reporting them.
TEST(Node_Types_Image, pins_on_parameters_that_take_none_are_refused) {
    // A file (or paste buffer) that asks for a pin on an Export: Image
    // parameter, which is static and on a node that manages its own inputs.
    Graph_Context* g = new_context();
    // Added first, so it is node 0 when loaded. That holds for the paste as well, which goes into
    // an empty context.
    Node* image_node = add_node_without_selecting(g, Node_Kind::Export_Image, real_registry());
    Node* capture = add_node_without_selecting(g, Node_Kind::Capture, real_registry());
    auto* channels = node_cast<Node_Capture>(capture);
    channels->capture_type_set = capture_type_set_with(channels->capture_type_set, Capture_Type::Render_Combined, true);
    capture->vtable->update(capture);
    link_labels(capture, "Render R", image_node, "R");
    node_cast<Node_Export_Image>(image_node)->display_scale_multiplier = 250;
    std::vector<uint8_t> image = serialize::write_graph_image(g->nodes, g->groups, {0, 0}, true, real_registry());
    ASSERT_TRUE(ask_for_a_pin(image, "display_scale_multiplier"));
    ASSERT_TRUE(ask_for_a_pin(image, "export_component_mode"));

    // Loading a project and pasting are separate entry points of the reader, and both have to
    // refuse the pins in the same way.
    for (bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "paste" : "load");
        // A new capture for each round, so the message searched for below must come from this read
        // and not from the one before.
        test_support::Log_Capture log;
        serialize::Reader r;
        ASSERT_EQ(serialize::reader_init_from_bytes(r, image), serialize::Reader_Error::None);
        Graph_Context* back = nullptr;
        serialize::Read_Report left_out;
        if (paste) {
            back = new_context();
            serialize::Graph_Append added = serialize::reader_append_nodes_to_graph_context(back, r, {5, 5}, real_registry());
            ASSERT_EQ(added.error, serialize::Reader_Error::None);
            left_out = added.left_out;
        } else {
            serialize::Graph_Read read = serialize::reader_to_graph_context(r, {0, 0}, real_registry());
            ASSERT_EQ(read.error, serialize::Reader_Error::None);
            back = read.graph;
            left_out = read.left_out;
        }
        Node* loaded = back->nodes.at(0);
        EXPECT_TRUE(loaded->parameter_pins.empty());
        // The four ordinary inputs and no more: a pin accepted for a parameter would show up as an
        // extra input.
        ASSERT_EQ(loaded->inputs.size(), 4u);
        EXPECT_EQ(node_cast<Node_Export_Image>(loaded)->display_scale_multiplier, 250); // the value is kept
        EXPECT_EQ(source_of(loaded, "R"), (Link_End{"Render R", Node_Kind::Capture}));
        EXPECT_TRUE(log.contains("serialization: parameter display_scale_multiplier of Export: Image takes no pin"));
        // One for each of the two parameters changed above.
        EXPECT_EQ(left_out.counts[size_t(serialize::Left_Out::Refused_Pin)], 2u);
        // The graph runs its updates as every frame does, and is deleted cleanly.
        for (Node* n : back->nodes) n->vtable->update(n);
        delete_context(back);
    }
    delete_context(g);
}

// Seeds for the reader's fuzz target: an image of every node type alone and
// one of all of them together, with zero checksums so that mutations reach
// the records. Each must read back.
TEST(Node_Types_Image, fuzz_seeds_of_every_node_type) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(MV_FUZZ_CORPUS_DIR);
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing. A directory that already
    // exists is not an error.
    fs::create_directories(dir, ec);
    ASSERT_FALSE(ec) << dir;
    Graph_Context* all = new_context();
    size_t written = 0;
    // Reads the seed back before writing it, so a broken image never becomes a file. An ASSERT in
    // here leaves the lambda only and the test goes on, but `written` is then not raised.
    auto write_seed = [&](const Graph_Context* g, const std::string& name) {
        std::vector<uint8_t> image = serialize::write_graph_image(g->nodes, g->groups, {0, 0}, true, real_registry());
        ASSERT_GT(image.size(), serialize::HEADER_SIZE);
        const uint32_t zero = 0;
        std::memcpy(image.data() + serialize::HEADER_CHECKSUM_OFFSET, &zero, sizeof(zero));
        serialize::Reader r;
        ASSERT_EQ(serialize::reader_init_from_bytes(r, image), serialize::Reader_Error::None) << name;
        serialize::Graph_Read back = serialize::reader_to_graph_context(r, {0, 0}, real_registry());
        ASSERT_EQ(back.error, serialize::Reader_Error::None) << name;
        // Reading without an error is not enough: the reader can also succeed while leaving things
        // out, and a seed must lose nothing.
        EXPECT_EQ(back.left_out.total(), 0u) << name;
        delete_context(back.graph);
        // The temporary stream is closed at the end of the statement. An earlier seed of the same
        // name is overwritten.
        std::ofstream(dir / (name + ".mrv"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        written++;
    };
    for (size_t k = 2; k < node_kind_count; k++) {
        // Kinds without a registered node type have nothing to save and are skipped.
        if (!find_node_info(real_registry(), Node_Kind(k))) continue;
        Graph_Context* one = new_context();
        Node* node = add_node_without_selecting(one, Node_Kind(k), real_registry());
        add_node_without_selecting(all, Node_Kind(k), real_registry());
        // A keyed parameter and a parameter pin where the type allows them.
        for (size_t i = 0, keyed = 0, pinned = 0; i < node->info->parameters.size(); i++) {
            const Parameter_Info& p = node->info->parameters[i];
            // Static parameters and those whose value type has no normalized form get neither keys
            // nor a pin.
            if (p.is_static || !has_normalized_form(get_parameter_value_type(p))) continue;
            // Both counters rise as they are tested, so the first suitable parameter gets a key,
            // the second gets a pin and the rest stay plain. A type with one suitable parameter
            // ends up with a key only.
            if (!keyed++) {
                add_parameter_automation(node, i64(i));
                // Handed to the lane as a raw pointer. The test does not delete it itself.
                Key* key = new Key();
                key->time = 0.5;
                key->value = 0.25;
                node->parameter_automation.at(i64(i)).lanes[0].keys.push_back(key);
            } else if (!pinned++) {
                add_parameter_pin(node, i64(i));
            }
        }
        write_seed(one, std::string(kind_table[k].record_name));
        delete_context(one);
    }
    // Puts a group into the combined seed, which the single-node seeds don't have.
    add_group(all);
    write_seed(all, "all_node_types");
    // Counts the combined seed too, so at least forty node types must have been written on their
    // own.
    EXPECT_GE(written, 41u);
    delete_context(all);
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
    // Run between the switch to Positions and setting the target, so that whatever the update does
    // on the switch happens before the target gets its value.
    node->vtable->update(node);
    // These decimals have no exact binary form. A target worked out again from a direction would
    // be likely to differ in the last bits, which the comparison of bit patterns below would show.
    const Vec3 target{0.1, -7.3, 2.9};
    spot->light_target_position = target;
    node->vtable->update(node);
    // A second light whose target is its own position: no direction at all.
    Node* on_itself = add_node_without_selecting(g, Node_Kind::Light_Spot, real_registry());
    auto* same = node_cast<Node_Light_Spot>(on_itself);
    same->light_position = {1, 2, 8};
    same->light_dir_definition = Spot_Light_Definition_Type::Positions;
    on_itself->vtable->update(on_itself);
    same->light_target_position = same->light_position;
    on_itself->vtable->update(on_itself);

    Graph_Context* current = g;
    // Each round saves the graph that the round before loaded, so a tiny drift per load would add
    // up instead of being hidden by a fresh start.
    for (int round = 0; round < 3; round++) {
        Saved_And_Loaded back = save_and_load(current);
        ASSERT_NE(back.graph, nullptr);
        EXPECT_EQ(back.first, back.second) << round;
        const auto* loaded = node_cast<Node_Light_Spot>(back.graph->nodes[0]);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(std::bit_cast<uint64_t>(loaded->light_target_position[size_t(i)]),
                      std::bit_cast<uint64_t>(target[size_t(i)]))
                << round << " " << i;
        const auto* loaded_same = node_cast<Node_Light_Spot>(back.graph->nodes[1]);
        // The target equals the position, so there is no direction from which it could be rebuilt.
        // It must come back as the stored point.
        EXPECT_EQ(loaded_same->light_target_position, (Vec3{1, 2, 8})) << round;
        // The loaded graph becomes the source of the next round, and the old one is released here.
        // That leaves one graph to delete after the loop.
        delete_context(current);
        current = back.graph;
    }
    delete_context(current);
}

} // namespace
