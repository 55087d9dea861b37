/*
 * Supplies the default project in two ways: read from bytes linked into the program, or assembled
 * node by node. The reading path starts a reader on the embedded bytes and passes it to the
 * ordinary project loader. The building path fills a new graph, links pins by label and hands the
 * graph to new_project_with_graph. There the capture and image export nodes are configured and
 * updated before their channel pins are linked by position, so those steps must keep their order.
 */
#include "app/core/default_project.h"

#include <string_view>

#include "graph/graph.h"
#include "graph/node_capture.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_simulation.h"
#include "serialize/reader.h"

namespace app {

// The length needs a symbol of its own, because sizeof does not work on an array declared without
// a bound.
extern const unsigned char default_project_mrv[];
extern const size_t default_project_mrv_size;

namespace {

using graph::Node;
using graph::Node_Kind;

Node* add(graph::Graph_Context* graph, Node_Kind kind, double x, double y) {
    Node* node = graph::add_node_without_selecting(graph, kind);
    node->pos = {x, y};
    return node;
}

// Returns the first output whose label matches exactly, or null. Pins without an info record have
// no label to compare and are passed over.
graph::Output_Pin* output_named(Node* node, std::string_view label) {
    for (graph::Output_Pin* pin : node->outputs)
        if (pin->info && pin->info->label == label) return pin;
    return nullptr;
}

graph::Input_Pin* input_named(Node* node, std::string_view label) {
    for (graph::Input_Pin* pin : node->inputs)
        if (pin->info && pin->info->label == label) return pin;
    return nullptr;
}

// Links the named pins; the names are this file's own, so a miss is a
// programming error.
void link(Node* from, std::string_view output, Node* to, std::string_view input) {
    graph::Output_Pin* out = output_named(from, output);
    graph::Input_Pin* in = input_named(to, input);
    // Both pins are checked before can_link_pins receives them. The labels are printed with an
    // explicit length because a string_view need not end in a zero byte.
    MV_ASSERT(out && in, "default project: no pins %.*s -> %.*s", int(output.size()), output.data(), int(input.size()),
              input.data());
    MV_ASSERT(graph::can_link_pins(out, in, false).allowed, "default project: pins %.*s -> %.*s do not link",
              int(output.size()), output.data(), int(input.size()), input.data());
    graph::link_pin(out, in);
}

} // namespace

// The span views storage that lasts for the whole run, so it never expires and nobody frees it.
std::span<const uint8_t> default_project_image() {
    return {reinterpret_cast<const uint8_t*>(default_project_mrv), default_project_mrv_size};
}

Project_Load load_default_project(const Project_Options& options) {
    serialize::Reader reader;
    serialize::Reader_Error error = serialize::reader_init_from_bytes(reader, default_project_image());
    // If the reader does not start, the caller gets a null project with the error, and the loader
    // is not run.
    if (error != serialize::Reader_Error::None) return {nullptr, error, {}};
    return load_project_internal(reader, options);
}

Project* build_default_project(const Project_Options& options) {
    graph::Graph_Context* graph = graph::new_context();

    // The simulation chain left to right in the middle row, what feeds the
    // scene and the render above and below it: compact, so that the graph
    // view shows all of it in a small panel.
    Node* sphere = add(graph, Node_Kind::Shape_Primitive, 0, 0); // a sphere by default
    Node* emitter = add(graph, Node_Kind::Emitter, 200, 0);
    Node* sim_node = add(graph, Node_Kind::Simulation, 400, 0);
    Node* volume = add(graph, Node_Kind::Volume, 600, 0);
    Node* light = add(graph, Node_Kind::Light_Point, 400, -170);
    Node* shading = add(graph, Node_Kind::Shading, 600, -170);
    Node* ground = add(graph, Node_Kind::Ground, 400, 160);
    Node* sky = add(graph, Node_Kind::Skybox, 600, 160);
    Node* scene = add(graph, Node_Kind::Scene, 800, 0);
    Node* camera = add(graph, Node_Kind::Camera, 800, -170);
    Node* render = add(graph, Node_Kind::Capture, 1000, 0);
    Node* image = add(graph, Node_Kind::Export_Image, 1200, 0);
    Node* vdb = add(graph, Node_Kind::Export_VDB, 800, 180);

    // A domain of 12.8 x 12.8 x 25.6 m in 64 x 64 x 128 voxels.
    auto* sim = graph::node_cast<graph::Node_Simulation>(sim_node);
    // Each count goes into both num_voxels and requested_num_voxels, as the voxel size does below,
    // so the pairs agree from the start. 64 voxels of 0.2 m give 12.8 m, and 128 give 25.6 m.
    const double voxels[3] = {64, 64, 128};
    for (int i = 0; i < 3; ++i) {
        sim->num_voxels[i].value = voxels[i];
        sim->requested_num_voxels[i].value = voxels[i];
    }
    sim->voxel_size = sim->requested_voxel_size = 0.2;

    // Labels are matched literally, so renaming a pin in a node trips the assertion in link
    // instead of leaving the node unconnected. The volume feeds two nodes: the scene through
    // "Rendering" and the VDB export through "VDB".
    link(sphere, "Shape", emitter, "Shapes");
    link(emitter, "Emitter", sim_node, "Emitters");
    link(sim_node, "Simulation", volume, "Simulation");
    link(light, "Light", shading, "Lights");
    link(shading, "Shading", scene, "Shading");
    link(sky, "Skybox", scene, "Skybox");
    link(ground, "Ground", scene, "Ground");
    link(volume, "Rendering", scene, "Rendering");
    link(camera, "Camera", render, "Camera");
    link(scene, "Scene", render, "Scene");
    link(volume, "VDB", vdb, "VDB");

    // The render's colour and alpha into the image's R, G, B and A.
    auto* capture = graph::node_cast<graph::Node_Capture>(render);
    // Bit n stands for the capture type with value n. The shift starts from a 64-bit one, so
    // values of 32 and above fit too, and the assignment replaces whatever the set held before.
    capture->capture_type_set.bits =
        (1ull << unsigned(graph::Capture_Type::Render_Combined)) | (1ull << unsigned(graph::Capture_Type::Render_Alpha));
    // Called once the set is final and before the loop below takes the outputs by position.
    graph::node_capture_update(render);
    auto* image_node = graph::node_cast<graph::Node_Export_Image>(image);
    image_node->export_mode = graph::Export_Image_Mode::Sequence;
    image_node->export_component_mode = graph::Export_Component_Mode::RGBA;
    image_node->sizes.sprite_size.v[0].value = 256;
    image_node->sizes.sprite_size.v[1].value = 256;
    image_node->unbounded_num_frames.value = 24;
    image_node->filepath = "exports/$(project)_####.png";
    graph::node_export_image_update(image);
    // Channels are paired by index, not by label: output 0 to input 0, up to output 3 to input 3.
    // The loop indexes both lists directly, so their sizes are asserted first.
    MV_ASSERT(render->outputs.size() >= 4 && image->inputs.size() >= 4, "default project: no channel pins");
    for (size_t c = 0; c < 4; ++c) {
        MV_ASSERT(graph::can_link_pins(render->outputs[c], image->inputs[c], false).allowed,
                  "default project: render channel %zu does not link", c);
        graph::link_pin(render->outputs[c], image->inputs[c]);
    }

    auto* vdb_node = graph::node_cast<graph::Node_Export_VDB>(vdb);
    vdb_node->num_frames.value = 24;
    vdb_node->filepath = "exports/$(project)_####.vdb";

    return new_project_with_graph(graph, options);
}

} // namespace app
