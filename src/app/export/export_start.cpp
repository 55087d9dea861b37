// The start of an export: the refusals (file paths, connections, the
// simulation's time step and looping), the overwrite and looping questions
// with their answers, and the enrolment of the nodes in the run.
// export_init names the start's steps in their order.
//
// [SECTION] Output images and the restart
// [SECTION] Refusals
// [SECTION] The overwrite and looping questions
// [SECTION] Enrolment and the start

#include "app/export/export_simulation.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/core/app.h"
#include "app/core/app_state.h"
#include "app/core/dialog.h"
#include "app/core/project.h"
#include "graph/node_simulation.h"
#include "graph/node_support.h"
#include "platform/platform.h"
#include "qui2/qui.h"
#include "qui2/shortcuts.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"
#include "simulator/gpu_particles.h"
#include "simulator/shader.h"
#include "simulator/simulator_animation.h"

namespace app {

using graph::Node;
using graph::Node_Kind;

// [SECTION] Output images and the restart

namespace {

void destroy_output_image(Export_Environment& environment, Output_Image* image) {
    if (environment.ops.destroy_output_texture) environment.ops.destroy_output_texture(environment.ops.data, *image);
    delete image->chain;
    delete image;
}

void prepare_output_image(Export_Environment& environment, Output_Image& image, const graph::Node_Export_Image& node) {
    if (!image.chain) image.chain = new simulator::Texture_Swap_Chain{};
    for (size_t i = 0; i < std::min<size_t>(4, node.node.inputs.size()); ++i)
        image.connected[i] = node.node.inputs[i] && !node.node.inputs[i]->links.empty();
    for (size_t i = 0; i < 4; ++i) image.fill_color[i] = float(node.fill_color.v[i]);
    std::array<int32_t, 2> size = output_image_size(node);
    if (environment.ops.prepare_output_texture)
        environment.ops.prepare_output_texture(environment.ops.data, image, size[0], size[1]);
}

// What a start does to a node it enrols: no frame exported yet, waiting
// for its first frame, its output image cleared.
void reset_enrolled_node(Export_State& state, Export_Environment& environment, Node* node) {
    if (node->variant.tag == Node_Kind::Export_Image) {
        auto* image = graph::node_cast<graph::Node_Export_Image>(node);
        image->ready_for_export = false;
        image->num_exported_frames = 0;
        prepare_output_image(environment, get_output_image(state, node->id), *image);
    } else {
        auto* vdb = graph::node_cast<graph::Node_Export_VDB>(node);
        vdb->ready_for_export = false;
        vdb->num_exported_frames = 0;
    }
}

// The simulation from frame 0, playing: the sync state and a hard reset
// are left for the next set-up, the graph evaluated at time 0.
void restart_simulation(Export_Environment& environment) {
    Project& project = *environment.project;
    Export_Simulation_Frame& simulation = *environment.simulation;
    simulation.sync_state_reset_requested = true;
    project.time = 0;
    update_project(project);
    simulation.hard_reset_requested = true;
    project.playing = true;
}

} // namespace

// [SECTION] Refusals

namespace {

void error_popup(std::string_view detail) {
    show_dialog("Export Error", "Cannot Export", detail, "popup_error", {"Okay"});
}

// Shows the refusal's popup, if there is one; true when there was.
bool refused(std::string_view refusal) {
    if (refusal.empty()) return false;
    error_popup(refusal);
    return true;
}

Filename_Environment filename_environment(const Export_Environment& environment) {
    return project_filename_environment(environment.project, environment.config);
}

// The one Simulation node that is enabled, or null when there is none or
// more than one.
graph::Node_Simulation* single_simulation_node(const Project& project) {
    graph::Node_Simulation* found = nullptr;
    for (Node* node : project.graph->nodes) {
        if (!node || node->variant.tag != Node_Kind::Simulation || !graph::node_is_enabled(node)) continue;
        if (found) return nullptr;
        found = graph::node_cast<graph::Node_Simulation>(node);
    }
    return found;
}

} // namespace

bool export_filename_valid(std::string_view name) {
    // On this system only '/' separates and only NUL cannot be part of a
    // name: a folder "run 2026-12-17T14:20" is a valid place to export to.
    return !name.empty() && name.find('\0') == std::string_view::npos;
}

std::string_view export_filepath_refusal(std::span<Node* const> nodes, const Filename_Environment& names) {
    for (Node* node : nodes) {
        if (!is_export_node(node)) continue;
        if (!export_filename_valid(get_export_node_filename(node, names))) return EXPORT_ERROR_DETAIL_FILEPATH;
    }
    return {};
}

std::string_view export_connection_refusal(std::span<Node* const> nodes) {
    for (Node* node : nodes) {
        if (!is_export_node(node)) continue;
        if (node->variant.tag == Node_Kind::Export_VDB) {
            if (!graph::find_connected_node(node, Node_Kind::Volume, graph::Node_Traversal_Direction::Upstream))
                return EXPORT_ERROR_DETAIL_NO_VOLUME;
            continue;
        }
        Node* render = graph::find_connected_node(node, Node_Kind::Capture, graph::Node_Traversal_Direction::Upstream);
        if (!render) return EXPORT_ERROR_DETAIL_NO_RENDER;
        if (!graph::find_connected_node(render, Node_Kind::Camera, graph::Node_Traversal_Direction::Upstream))
            return EXPORT_ERROR_DETAIL_NO_CAMERA;
        const auto* image = graph::node_cast<graph::Node_Export_Image>(node);
        if (image->filepath.size() > 3 && std::string_view(image->filepath).ends_with(".tga") &&
            image->export_component_mode == graph::Export_Component_Mode::RG)
            return EXPORT_ERROR_DETAIL_TGA_RG;
        // No texture can be made for an empty image.
        std::array<int32_t, 2> size = output_image_size(*image);
        if (size[0] < 1 || size[1] < 1) return EXPORT_ERROR_DETAIL_EMPTY_IMAGE;
        // A cell needs a pixel of the sheet in each direction.
        if (image->export_mode == graph::Export_Image_Mode::Flipbook &&
            (graph::whole_number(image->sizes.flipbook_columns) > size[0] ||
             graph::whole_number(image->sizes.flipbook_rows) > size[1]))
            return EXPORT_ERROR_DETAIL_EMPTY_CELLS;
    }
    return {};
}

bool export_start_would_enrol(const Project& project, std::span<Node* const> nodes) {
    if (!single_simulation_node(project)) return false;
    for (Node* node : nodes)
        if (is_export_node(node) && export_frame_range(node).count > 0) return true;
    return false;
}

namespace {

// The frames the export nodes span together: from the earliest first frame
// to the latest last one (both 0 without an export node).
struct Export_Frame_Bounds {
    int64_t first = 0;
    int64_t last = 0;
};

// The image sizes and frame ranges of the export nodes, and the frames they
// span together (`bounds`); false, after the popup, when one is refused.
bool export_frame_bounds(std::span<Node* const> nodes, Export_Frame_Bounds& bounds) {
    int64_t min_first = INT64_MAX, max_last = INT64_MIN;
    for (Node* node : nodes) {
        if (!is_export_node(node)) continue;
        if (node->variant.tag != Node_Kind::Export_VDB) {
            // Every OpenGL 4.5 implementation makes 2D textures of this size;
            // a larger one may be refused, and its render targets would not fit.
            std::array<int32_t, 2> size = output_image_size(*graph::node_cast<graph::Node_Export_Image>(node));
            if (size[0] > EXPORT_MAX_IMAGE_SIZE || size[1] > EXPORT_MAX_IMAGE_SIZE) {
                error_popup(base::format("The export image size is %d x %d; images up to %d x %d can be exported.",
                                         size[0], size[1], EXPORT_MAX_IMAGE_SIZE, EXPORT_MAX_IMAGE_SIZE));
                return false;
            }
        }
        Export_Frame_Range range = export_frame_range(node);
        // A range past this would run for days of simulated frames (or
        // wait forever for its first one).
        if (range.last > EXPORT_MAX_LAST_FRAME) {
            error_popup(base::format("%s node: the export would end at frame %lld; exports end by frame %lld.",
                                     node->label.empty() ? node->info->label.c_str() : node->label.c_str(),
                                     (long long)range.last, (long long)EXPORT_MAX_LAST_FRAME));
            return false;
        }
        min_first = std::min(min_first, range.first);
        max_last = std::max(max_last, range.last);
    }
    if (min_first > max_last) min_first = max_last = 0;
    bounds = {min_first, max_last};
    return true;
}

// The Simulation node must be able to advance on a grid this machine can
// make; false, after the popup, when it cannot.
bool simulation_usable(const graph::Node_Simulation& sim) {
    if (!simulation_timestep_usable(sim.timestep)) {
        error_popup(simulation_timestep_refusal(sim));
        return false;
    }
    return !refused(sim_setup::global_setup_state().grid_refusal);
}

} // namespace

// [SECTION] The overwrite and looping questions

namespace {

// The start's arguments kept for the question's answer. The environment is
// a copy: callers pass one that lives only as long as their call.
struct Saved_Export_Start {
    Export_State* state = nullptr;
    Export_Environment environment;
    std::vector<Node*> nodes;
    bool apply_looping_fix = false;
};

Saved_Export_Start& saved_overwrite_arguments() {
    static Saved_Export_Start saved;
    return saved;
}

struct Looping_Fix_Request {
    Export_State* state = nullptr;
    Export_Environment environment;
    std::vector<Node*> nodes;
};

// Asks before files are overwritten (the first file of each node is
// checked); true when the question was asked, and the start waits for its
// answer.
bool asked_before_overwriting(Export_State& state, const Export_Environment& environment,
                              std::span<Node* const> nodes, const Filename_Environment& names,
                              bool apply_looping_fix) {
    for (Node* node : nodes) {
        if (!is_export_node(node)) continue;
        std::error_code error;
        if (!std::filesystem::exists(get_export_node_filename(node, names), error)) continue;
        Saved_Export_Start& saved = saved_overwrite_arguments();
        saved = {&state, environment, std::vector<Node*>(nodes.begin(), nodes.end()), apply_looping_fix};
        show_dialog("Files will be overwritten", "Export will result in files being overwritten.",
                    "Some or all of the exported files already exist, continuing to export will result in these "
                    "files being overwritten.",
                    "popup_warning", {"Overwrite", "Cancel", "Disable Warning"}, on_export_overwrite_choice);
        return true;
    }
    return false;
}

// The project's loop follows the Simulation node's looping mode. A loop
// needs every node on one range, and a Repeat or Loop mode that covers the
// export's frames: a mismatch is fixed when asked to, and otherwise the
// user is asked. False when the start stops here (refused, or waiting for
// the answer).
bool settle_looping(Export_State& state, const Export_Environment& environment, std::span<Node* const> nodes,
                    graph::Node_Simulation& sim, Export_Frame_Bounds bounds, bool apply_looping_fix) {
    Project& project = *environment.project;
    Export_Simulation_Frame& simulation = *environment.simulation;
    if (sim.looping_mode == graph::Simulation_Looping_Mode::No_Looping) {
        project.settings.loop = false;
        return true;
    }
    if (nodes.size() > 1) {
        Export_Frame_Range head = export_frame_range(nodes[0]);
        for (size_t i = 1; i < nodes.size(); ++i) {
            Export_Frame_Range other = export_frame_range(nodes[i]);
            if (other.first != head.first || other.last != head.last) {
                error_popup(EXPORT_ERROR_DETAIL_RANGES);
                return false;
            }
        }
    }
    bool conflict = false;
    std::string_view detail, fix;
    if (sim.looping_mode == graph::Simulation_Looping_Mode::Repeat_Simulation) {
        conflict = double(bounds.last) > sim.repeat_frames.value;
        detail = "Simulation node has a looping mode of \"Repeat Simulation\" frame count which is less than the "
                 "maximum frame of the export.";
        fix = "Set Repeat Frames";
    } else if (sim.looping_mode == graph::Simulation_Looping_Mode::Loop_Simulation) {
        conflict = bounds.first != simulation.loop_start_frame || bounds.last != simulation.loop_end_frame;
        detail = "Simulation node has a looping mode of \"Looping Simulation\" loop bounds do not match the export "
                 "node's range.";
        fix = "Set Bounds";
    }
    if (conflict && !apply_looping_fix) {
        auto* request = new Looping_Fix_Request{&state, environment, std::vector<Node*>(nodes.begin(), nodes.end())};
        show_dialog("Cannot Export", "Cannot Export With Current Settings", detail, "popup_warning", {fix, "Cancel"},
                    on_export_looping_fix_choice, request);
        return false;
    }
    if (conflict) {
        simulation.loop_start_frame = bounds.first;
        simulation.loop_end_frame = bounds.last;
        simulation.loop_fix_requested = true;
        sim.repeat_frames.value = double(bounds.last);
    }
    double steps_per_second = std::max(sim.timestep, 1.0);
    project.settings.loop = true;
    project.settings.loop_region[0] = double(bounds.first) / steps_per_second;
    project.settings.loop_region[1] = double(bounds.last) / steps_per_second;
    return true;
}

} // namespace

void on_export_overwrite_choice(int64_t button, base::Context&) {
    Saved_Export_Start saved = std::move(saved_overwrite_arguments());
    saved_overwrite_arguments() = {};
    if (button == 0 && saved.state && saved.environment.project)
        export_init(*saved.state, saved.environment, saved.nodes, saved.apply_looping_fix, false);
    else if (button == 2 && saved.environment.config)
        saved.environment.config->export_warn_on_overwrite = false;
}

void on_export_looping_fix_choice(int64_t button, base::Context&) {
    auto* request = static_cast<Looping_Fix_Request*>(pending_dialog().user_data);
    pending_dialog().user_data = nullptr;
    if (!request) return;
    Looping_Fix_Request taken = std::move(*request);
    delete request;
    if (button == 0 && taken.state && taken.environment.project)
        export_init(*taken.state, taken.environment, taken.nodes, true, true);
}

// [SECTION] Enrolment and the start

namespace {

// Output images of nodes gone from the graph.
void drop_output_images_of_removed_nodes(Export_State& state, Export_Environment& environment) {
    const Project& project = *environment.project;
    for (auto it = state.output_images.begin(); it != state.output_images.end();) {
        bool present = std::any_of(project.graph->nodes.begin(), project.graph->nodes.end(),
                                   [&](const Node* node) { return node && node->id == it->first; });
        if (present) {
            ++it;
            continue;
        }
        if (it->second) destroy_output_image(environment, it->second);
        it = state.output_images.erase(it);
    }
}

// The run's progress from nothing.
void reset_progress(Export_State& state, Export_Environment& environment) {
    state.setup_ran = false;
    state.frames_done = 0;
    state.total_frames = 0;
    state.elapsed_time = 0;
    state.last_frame_time = 0;
    state.cancelled = false;
    // What an earlier run still had on the writer thread lands first; its
    // outcome belonged to that run.
    bool earlier_vdb = false;
    if (environment.ops.writes_ok) environment.ops.writes_ok(environment.ops.data, true, &earlier_vdb);
    state.write_error.clear();
    state.write_seconds = 0;
    // Cuts before the run are not the run's: the simulator dispatches plain
    // grids since then.
    state.cut_dispatches_seen = environment.ops.cut_dispatches ? environment.ops.cut_dispatches(environment.ops.data) : 0;
    state.frame_cut = false;
    state.cut_restarts = 0;
}

// Every export node with a frame to export joins the run, and the run's
// frame total covers the last of them.
void enrol_nodes(Export_State& state, Export_Environment& environment, std::span<Node* const> nodes) {
    const Export_Simulation_Frame& simulation = *environment.simulation;
    for (Node* node : nodes) {
        if (!is_export_node(node)) continue;
        Export_Frame_Range range = export_frame_range(node);
        if (range.count == 0) continue;
        int64_t start = simulation.looping_mode == graph::Simulation_Looping_Mode::Loop_Simulation ? range.last + 1
                                                                                                  : range.first;
        state.total_frames = std::max(state.total_frames, start + range.count * range.stride);
        if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node)) {
            image->cached_sizes = image->sizes;
            state.image_nodes.push_back(node);
        } else {
            state.vdb_nodes.push_back(node);
        }
        reset_enrolled_node(state, environment, node);
    }
    state.image_node_total = int64_t(state.image_nodes.size());
    state.vdb_node_total = int64_t(state.vdb_nodes.size());
}

} // namespace

void export_init(Export_State& state, Export_Environment& environment, std::span<Node* const> nodes,
                 bool apply_looping_fix, bool check_overwrite) {
    Config& config = *environment.config;
    const Filename_Environment names = filename_environment(environment);
    if (refused(export_filepath_refusal(nodes, names))) return;
    if (check_overwrite && config.export_warn_on_overwrite &&
        asked_before_overwriting(state, environment, nodes, names, apply_looping_fix))
        return;
    // Whatever ran before ends here.
    state.image_nodes.clear();
    state.vdb_nodes.clear();
    if (nodes.empty()) return;
    if (refused(export_connection_refusal(nodes))) return;
    Export_Frame_Bounds bounds;
    if (!export_frame_bounds(nodes, bounds)) return;
    // Without exactly one enabled Simulation node the start leaves quietly.
    graph::Node_Simulation* sim = single_simulation_node(*environment.project);
    if (!sim || !simulation_usable(*sim)) return;
    if (!settle_looping(state, environment, nodes, *sim, bounds, apply_looping_fix)) return;
    drop_output_images_of_removed_nodes(state, environment);
    reset_progress(state, environment);
    enrol_nodes(state, environment, nodes);
    // From frame 0, playing.
    restart_simulation(environment);
    config.sync_timeline_to_sim = true;
}

void export_restart(Export_State& state, Export_Environment& environment) {
    for (std::vector<Node*>* list : {&state.image_nodes, &state.vdb_nodes})
        for (Node* node : *list) {
            reset_enrolled_node(state, environment, node);
            node->export_progress = 0;
        }
    state.setup_ran = false;
    state.frames_done = 0;
    state.elapsed_time = 0;
    state.last_frame_time = 0;
    restart_simulation(environment);
}

} // namespace app
