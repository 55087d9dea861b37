#include "app/export/export_simulation.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/core/dialog.h"
#include "app/export/export_image_frame.h"
#include "app/export/export_writer.h"
#include "app/core/app.h"
#include "app/core/project.h"
#include "app/shell.h"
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

namespace {

using graph::Node;
using graph::Node_Kind;

bool is_export_kind(const Node* node) {
    return node && (node->variant.tag == Node_Kind::Export_Image || node->variant.tag == Node_Kind::Export_VDB);
}

void replace_all(std::string& text, std::string_view key, std::string_view value) {
    if (key.empty()) return;
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t found = text.find(key, at);
        if (found == std::string::npos) break;
        out.append(text, at, found - at);
        out.append(value);
        at = found + key.size();
    }
    if (at == 0) return;
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

void apply_variables(std::string& text, const Variable_Map& map) {
    for (const auto& [key, value] : map.entries) replace_all(text, key, value);
}

std::string padded_number(int64_t number, int64_t digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", int(std::min<int64_t>(digits, 24)), (long long)number);
    std::string out = buffer;
    // Runs longer than the buffer's padding still get their zeros.
    if (int64_t(out.size()) < digits) out.insert(0, size_t(digits - int64_t(out.size())), '0');
    return out;
}

std::string_view label_of_link(const graph::Input_Pin* pin) {
    if (!pin || pin->links.empty() || !pin->links[0] || !pin->links[0]->info) return {};
    return pin->links[0]->info->label;
}

bool is_channel_word(std::string_view word) {
    static constexpr std::string_view words[] = {"X",     "Y",    "Z",      "R",    "G",     "B",    "Min",
                                                 "Max",   "Right", "Left",  "Top",  "Bottom", "Back", "Front"};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

} // namespace

// [SECTION] File names and variables

void set_variable(Variable_Map& map, std::string_view key, std::string_view value) {
    for (auto& entry : map.entries)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    map.entries.emplace_back(std::string(key), std::string(value));
}

std::string interpolate_filename(std::string_view pattern, int64_t frame, const Variable_Map& variables,
                                 const Filename_Environment& environment) {
    std::string text(pattern);
    if (frame >= 0) {
        // Only the file-name component takes the number: a folder such as
        // "renders.old" or "take_##" keeps its name.
        size_t separator = text.find_last_of("/\\");
        size_t name_start = separator == std::string::npos ? 0 : separator + 1;
        size_t run = text.find('#', name_start);
        if (run != std::string::npos) {
            size_t run_end = text.find_first_not_of('#', run);
            if (run_end == std::string::npos) run_end = text.size();
            text = text.substr(0, run) + padded_number(frame, int64_t(run_end - run)) + text.substr(run_end);
        } else {
            size_t dot = text.rfind('.');
            std::string suffix = "_" + padded_number(frame, 4);
            if (dot != std::string::npos && dot >= name_start)
                text.insert(dot, suffix);
            else
                text += suffix;
        }
    }
    apply_variables(text, variables);
    Variable_Map builtin;
    set_variable(builtin, "$(project)", environment.project_short_name);
    for (const User_Variable& variable : environment.user_variables)
        set_variable(builtin, "$(" + variable.name + ")", variable.value);
    apply_variables(text, builtin);
    if (!environment.base_folder.empty() && !text.empty() && text.front() != '/')
        text = environment.base_folder + "/" + text;
    return text;
}

Filename_Environment project_filename_environment(const Project* project, const Config* config) {
    Filename_Environment names;
    if (project) {
        names.project_short_name = get_project_short_name(*project);
        if (!project->path.empty()) names.base_folder = std::filesystem::path(project->path).parent_path().string();
    }
    if (config) names.user_variables = config->user_variables;
    return names;
}

std::string get_image_export_suffix_string(const graph::Node_Export_Image& node, int64_t index) {
    if (index < 0 || index >= int64_t(node.node.inputs.size())) return {};
    std::string_view label = label_of_link(node.node.inputs[size_t(index)]);
    if (label.empty()) return {};
    size_t space = label.rfind(' ');
    std::string suffix(space == std::string_view::npos ? label : label.substr(space + 1));
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return suffix;
}

Variable_Map make_export_image_variable_map(const graph::Node_Export_Image& node) {
    Variable_Map map;
    if (node.node.inputs.empty()) return map;
    std::string_view label = label_of_link(node.node.inputs[0]);
    if (label.empty()) return map;
    size_t space = label.rfind(' ');
    std::string_view type_name = label;
    if (space != std::string_view::npos && is_channel_word(label.substr(space + 1))) type_name = label.substr(0, space);

    std::string long_name(type_name);
    for (char& c : long_name) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == ' ') c = '_';
    }
    std::string short_name;
    if (!long_name.empty()) short_name += long_name[0];
    for (size_t i = 1; i < long_name.size(); ++i)
        if (long_name[i - 1] == '_') short_name += long_name[i];
    replace_all(long_name, "&", "and");

    set_variable(map, "$(capture_type)", long_name);
    set_variable(map, "$(capture_type_short)", short_name);
    std::string components;
    for (int64_t i = 0; i < 4; ++i) {
        std::string component = get_image_export_suffix_string(node, i);
        components += component;
        set_variable(map, "$(component" + std::to_string(i + 1) + ")", component);
    }
    set_variable(map, "$(components)", components);
    return map;
}

std::string get_export_node_filename(const Node* node, const Filename_Environment& environment) {
    MV_ASSERT(is_export_kind(node), "Expected export node");
    if (node->variant.tag == Node_Kind::Export_VDB) {
        const auto* vdb = graph::node_cast<graph::Node_Export_VDB>(node);
        return interpolate_filename(vdb->filepath, 0, {}, environment);
    }
    const auto* image = graph::node_cast<graph::Node_Export_Image>(node);
    // The writer's own rule: a sequence of one frame is one file without a number.
    int64_t frame = image->export_mode == graph::Export_Image_Mode::Sequence &&
                            graph::whole_number(image->unbounded_num_frames) > 1
                        ? 0
                        : -1;
    return interpolate_filename(image->filepath, frame, make_export_image_variable_map(*image), environment);
}

// [SECTION] Frame ranges

Export_Frame_Range export_frame_range(const Node* node) {
    Export_Frame_Range range;
    if (!is_export_kind(node)) {
        range.stride = 0;
        range.last = 0;
        return range;
    }
    graph::Integer first, stride;
    double count = 0;
    if (node->variant.tag == Node_Kind::Export_VDB) {
        const auto* vdb = graph::node_cast<graph::Node_Export_VDB>(node);
        first = vdb->first_frame;
        stride = vdb->stride_frames;
        count = double(graph::whole_number(vdb->num_frames));
    } else {
        const auto* image = graph::node_cast<graph::Node_Export_Image>(node);
        first = image->first_frame;
        stride = image->stride_frames;
        count = double(graph::node_export_image_frame_count(image));
    }
    range.first = graph::whole_number(first);
    // A stride below 1 can only bypass the parameter's bound; it is never a divisor.
    range.stride = std::max<int64_t>(1, graph::whole_number(stride));
    range.count = std::max<int64_t>(0, int64_t(count));
    range.last = graph::whole_number({double(range.first) + double(range.stride) * double(range.count) - 1});
    return range;
}

int64_t export_start_frame(const Export_Frame_Range& range, graph::Simulation_Looping_Mode looping) {
    return looping == graph::Simulation_Looping_Mode::Loop_Simulation ? range.last + 1 : range.first;
}

bool export_frame_due(const Export_Frame_Range& range, int64_t start_frame, bool ready, int64_t simulation_frame) {
    return ready && (simulation_frame - start_frame) % std::max<int64_t>(1, range.stride) == 0;
}

// [SECTION] Run state

Export_State& export_state() {
    static Export_State state;
    return state;
}

bool export_running(const Export_State& state) { return !state.image_nodes.empty() || !state.vdb_nodes.empty(); }

Output_Image& get_output_image(Export_State& state, uint64_t node_id) {
    Output_Image*& image = state.output_images[node_id];
    if (!image) image = new Output_Image{};
    return *image;
}

std::array<int32_t, 2> output_image_size(const graph::Node_Export_Image& node) {
    const graph::Image_Dimensions& size =
        node.export_mode == graph::Export_Image_Mode::Sequence ? node.sizes.sprite_size : node.sizes.flipbook_size;
    auto rounded = [](double v) {
        if (!(v > 0)) return int32_t(0);
        return int32_t(std::min(std::round(v), 65536.0));
    };
    return {rounded(size.v[0].value), rounded(size.v[1].value)};
}

void init_output_texture(simulator::Simulator_Context& ctx, Output_Image& image, int32_t width, int32_t height) {
    using namespace simulator;
    if (!image.chain) image.chain = new Texture_Swap_Chain{};
    Texture_Swap_Chain& chain = *image.chain;
    const std::array<uint32_t, 3> size{uint32_t(width), uint32_t(height), 0};
    if (chain.current_handle == 0 || chain.size != size) {
        if (chain.current_handle != 0) delete_texture_chain(chain);
        chain = make_texture_chain(Texture_Name::External, Internal_Texture_Format::RGBA16F, width, height, 0,
                                   Swap_Chain_Size::Single, true, Texture_Addressing_Mode::Border, false);
    }
    Profile_Zone zone(ctx.profiler, "Sim: Init 2D Texture External", MV_HERE);
    set_uniform_vec4(ctx, Program_Type::Init2D, "init_value", {0, 0, 0, image.connected[3] ? 0.0f : 1.0f});
    set_uniform_ivec2_init2d(ctx, "offset", {0, 0});
    set_uniform_ivec2_init2d(ctx, "size", {width, height});
    glBindImageTexture(0, GLuint(chain.current_handle), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16F);
    dispatch_compute(ctx, Program_Type::Init2D, {width, height, 1}, Gpu_Writes::Images);
}

void destroy_output_texture(Output_Image& image) {
    if (image.chain && image.chain->current_handle != 0) simulator::delete_texture_chain(*image.chain);
}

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

void error_popup(std::string_view detail) {
    show_dialog("Export Error", "Cannot Export", detail, "popup_error", {"Okay"});
}

Filename_Environment filename_environment(const Export_Environment& environment) {
    return project_filename_environment(environment.project, environment.config);
}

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

bool simulation_timestep_usable(double timestep) { return timestep > 0 && timestep <= SIMULATION_TIMESTEP_MAX_HZ; }

std::string simulation_timestep_refusal(const graph::Node_Simulation& sim) {
    const std::string name = sim.node.label.empty() ? sim.node.info->label : sim.node.label;
    if (sim.timestep > SIMULATION_TIMESTEP_MAX_HZ)
        return base::format("%s node: the time step is %.17g Hz; the simulation cannot advance. Set a time step "
                            "up to %g Hz.",
                            name.c_str(), sim.timestep, SIMULATION_TIMESTEP_MAX_HZ);
    return base::format("%s node: the time step is %.17g Hz; the simulation cannot advance. Set a time step above 0.",
                        name.c_str(), sim.timestep);
}

// [SECTION] Export start

bool export_filename_valid(std::string_view name) {
    // On this system only '/' separates and only NUL cannot be part of a
    // name: a folder "run 2026-12-17T14:20" is a valid place to export to.
    return !name.empty() && name.find('\0') == std::string_view::npos;
}

std::string_view export_filepath_refusal(std::span<Node* const> nodes, const Filename_Environment& names) {
    for (Node* node : nodes) {
        if (!is_export_kind(node)) continue;
        if (!export_filename_valid(get_export_node_filename(node, names))) return EXPORT_ERROR_DETAIL_FILEPATH;
    }
    return {};
}

std::string_view export_connection_refusal(std::span<Node* const> nodes) {
    for (Node* node : nodes) {
        if (!is_export_kind(node)) continue;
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
        if (is_export_kind(node) && export_frame_range(node).count > 0) return true;
    return false;
}

void export_init(Export_State& state, Export_Environment& environment, std::span<Node* const> nodes,
                 bool apply_looping_fix, bool check_overwrite) {
    Project& project = *environment.project;
    Config& config = *environment.config;
    Export_Simulation_Frame& simulation = *environment.simulation;
    const Filename_Environment names = filename_environment(environment);

    // 1. File paths.
    if (std::string_view refusal = export_filepath_refusal(nodes, names); !refusal.empty()) {
        error_popup(refusal);
        return;
    }
    // 2. Files that would be overwritten: the first file of each node.
    if (check_overwrite && config.export_warn_on_overwrite) {
        for (Node* node : nodes) {
            if (!is_export_kind(node)) continue;
            std::error_code error;
            if (!std::filesystem::exists(get_export_node_filename(node, names), error)) continue;
            Saved_Export_Start& saved = saved_overwrite_arguments();
            saved = {&state, environment, std::vector<Node*>(nodes.begin(), nodes.end()), apply_looping_fix};
            show_dialog("Files will be overwritten", "Export will result in files being overwritten.",
                        "Some or all of the exported files already exist, continuing to export will result in these "
                        "files being overwritten.",
                        "popup_warning", {"Overwrite", "Cancel", "Disable Warning"}, on_export_overwrite_choice);
            return;
        }
    }
    // 3. Whatever ran before ends here.
    state.image_nodes.clear();
    state.vdb_nodes.clear();
    if (nodes.empty()) return;

    // 4. Connections, formats and frame ranges.
    if (std::string_view refusal = export_connection_refusal(nodes); !refusal.empty()) {
        error_popup(refusal);
        return;
    }
    int64_t min_first = INT64_MAX, max_last = INT64_MIN;
    for (Node* node : nodes) {
        if (!is_export_kind(node)) continue;
        if (node->variant.tag != Node_Kind::Export_VDB) {
            // Every OpenGL 4.5 implementation makes 2D textures of this size;
            // a larger one may be refused, and its render targets would not fit.
            std::array<int32_t, 2> size = output_image_size(*graph::node_cast<graph::Node_Export_Image>(node));
            if (size[0] > EXPORT_MAX_IMAGE_SIZE || size[1] > EXPORT_MAX_IMAGE_SIZE) {
                error_popup(base::format("The export image size is %d x %d; images up to %d x %d can be exported.",
                                         size[0], size[1], EXPORT_MAX_IMAGE_SIZE, EXPORT_MAX_IMAGE_SIZE));
                return;
            }
        }
        Export_Frame_Range range = export_frame_range(node);
        // A range past this would run for days of simulated frames (or
        // wait forever for its first one).
        if (range.last > EXPORT_MAX_LAST_FRAME) {
            error_popup(base::format("%s node: the export would end at frame %lld; exports end by frame %lld.",
                                     node->label.empty() ? node->info->label.c_str() : node->label.c_str(),
                                     (long long)range.last, (long long)EXPORT_MAX_LAST_FRAME));
            return;
        }
        min_first = std::min(min_first, range.first);
        max_last = std::max(max_last, range.last);
    }
    if (min_first > max_last) min_first = max_last = 0;

    // 5. The one enabled Simulation node, which must be able to advance on
    // a grid this machine can make.
    graph::Node_Simulation* sim = single_simulation_node(project);
    if (!sim) return;
    if (!simulation_timestep_usable(sim->timestep)) {
        error_popup(simulation_timestep_refusal(*sim));
        return;
    }
    if (const std::string& refusal = sim_setup::global_setup_state().grid_refusal; !refusal.empty()) {
        error_popup(refusal);
        return;
    }

    // 6. Looping.
    if (sim->looping_mode == graph::Simulation_Looping_Mode::No_Looping) {
        project.settings.loop = false;
    } else {
        if (nodes.size() > 1) {
            Export_Frame_Range head = export_frame_range(nodes[0]);
            for (size_t i = 1; i < nodes.size(); ++i) {
                Export_Frame_Range other = export_frame_range(nodes[i]);
                if (other.first != head.first || other.last != head.last) {
                    error_popup(EXPORT_ERROR_DETAIL_RANGES);
                    return;
                }
            }
        }
        bool conflict = false;
        std::string_view detail, fix;
        if (sim->looping_mode == graph::Simulation_Looping_Mode::Repeat_Simulation) {
            conflict = double(max_last) > sim->repeat_frames.value;
            detail = "Simulation node has a looping mode of \"Repeat Simulation\" frame count which is less than the "
                     "maximum frame of the export.";
            fix = "Set Repeat Frames";
        } else if (sim->looping_mode == graph::Simulation_Looping_Mode::Loop_Simulation) {
            conflict = min_first != simulation.loop_start_frame || max_last != simulation.loop_end_frame;
            detail = "Simulation node has a looping mode of \"Looping Simulation\" loop bounds do not match the export "
                     "node's range.";
            fix = "Set Bounds";
        }
        if (conflict && !apply_looping_fix) {
            auto* request = new Looping_Fix_Request{&state, environment, std::vector<Node*>(nodes.begin(), nodes.end())};
            show_dialog("Cannot Export", "Cannot Export With Current Settings", detail, "popup_warning", {fix, "Cancel"},
                        on_export_looping_fix_choice, request);
            return;
        }
        if (conflict) {
            simulation.loop_start_frame = min_first;
            simulation.loop_end_frame = max_last;
            simulation.loop_fix_requested = true;
            sim->repeat_frames.value = double(max_last);
        }
        double steps_per_second = std::max(sim->timestep, 1.0);
        project.settings.loop = true;
        project.settings.loop_region[0] = double(min_first) / steps_per_second;
        project.settings.loop_region[1] = double(max_last) / steps_per_second;
    }

    // 7. Output images of nodes gone from the graph.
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
    // 8. Progress.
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
    // 9. Enrolment.
    for (Node* node : nodes) {
        if (!is_export_kind(node)) continue;
        Export_Frame_Range range = export_frame_range(node);
        if (range.count == 0) continue;
        int64_t start = simulation.looping_mode == graph::Simulation_Looping_Mode::Loop_Simulation ? range.last + 1
                                                                                                  : range.first;
        state.total_frames = std::max(state.total_frames, start + range.count * range.stride);
        if (node->variant.tag == Node_Kind::Export_Image) {
            auto* image = graph::node_cast<graph::Node_Export_Image>(node);
            image->cached_sizes = image->sizes;
            image->ready_for_export = false;
            image->num_exported_frames = 0;
            state.image_nodes.push_back(node);
            prepare_output_image(environment, get_output_image(state, node->id), *image);
        } else {
            auto* vdb = graph::node_cast<graph::Node_Export_VDB>(node);
            vdb->ready_for_export = false;
            vdb->num_exported_frames = 0;
            state.vdb_nodes.push_back(node);
        }
    }
    // 10. Totals.
    state.image_node_total = int64_t(state.image_nodes.size());
    state.vdb_node_total = int64_t(state.vdb_nodes.size());
    // 11. Restart from frame 0 and play.
    simulation.sync_state_reset_requested = true;
    project.time = 0;
    update_project(project);
    simulation.hard_reset_requested = true;
    project.playing = true;
    config.sync_timeline_to_sim = true;
}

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

// [SECTION] Export driver

bool should_export_frame(const Export_Simulation_Frame& simulation, const graph::Node_Export_Image& node) {
    Export_Frame_Range range = export_frame_range(&node.node);
    return export_frame_due(range, export_start_frame(range, simulation.looping_mode), node.ready_for_export,
                            simulation.simulation_frame);
}

namespace {

bool& node_ready(Node* node) {
    if (node->variant.tag == Node_Kind::Export_VDB) return graph::node_cast<graph::Node_Export_VDB>(node)->ready_for_export;
    return graph::node_cast<graph::Node_Export_Image>(node)->ready_for_export;
}

int64_t node_exported(const Node* node) {
    if (node->variant.tag == Node_Kind::Export_VDB)
        return graph::node_cast<graph::Node_Export_VDB>(node)->num_exported_frames;
    return graph::node_cast<graph::Node_Export_Image>(node)->num_exported_frames;
}

// Readiness and progress of each node; finished nodes leave the list.
void bookkeep(std::vector<Node*>& list, const Export_Simulation_Frame& simulation) {
    for (size_t i = 0; i < list.size();) {
        Node* node = list[i];
        Export_Frame_Range range = export_frame_range(node);
        int64_t start = export_start_frame(range, simulation.looping_mode);
        bool& ready = node_ready(node);
        ready = ready || simulation.simulation_frame >= start;
        int64_t exported = node_exported(node);
        node->export_progress = std::min(1.0, double(exported) / double(std::max<int64_t>(1, range.count)));
        if (exported >= range.count)
            list.erase(list.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

void fail_run(Export_State& state, bool vdb) {
    for (Node* node : state.image_nodes) node->export_progress = 0;
    for (Node* node : state.vdb_nodes) node->export_progress = 0;
    state.image_nodes.clear();
    state.vdb_nodes.clear();
    // The file and the system's reason, when the writer knew them.
    const std::string cause = state.write_error.empty() ? std::string() : "\n\nCould not write " + state.write_error;
    if (vdb)
        show_dialog("Export Error", "Failed to export VDB",
                    "An error occured when trying to export the VDB; make sure the export filepath is valid and that "
                    "the file is not open in another application." + cause,
                    "popup_error", {"Okay"});
    else
        show_dialog("Export Error", "Failed to export image",
                    "An error occured when trying to export the image sequence; make sure the export filepath is "
                    "valid." + cause,
                    "popup_error", {"Okay"});
}

} // namespace

void export_update(Export_State& state, Export_Environment& environment, double project_time, double current_time) {
    const Export_Simulation_Frame& simulation = *environment.simulation;
    const Export_Ops& ops = environment.ops;
    if (!(simulation.was_reset || simulation.jumped_to_loop_start || simulation.stepped || simulation.frozen)) return;
    if (state.image_nodes.size() + state.vdb_nodes.size() == 0) return;
    if (!state.setup_ran) return;
    // A file of an earlier frame that failed on the writer thread ends the
    // run as a failed write of this frame would.
    auto writes_failed = [&](bool wait) {
        bool vdb = false;
        if (!ops.writes_ok || ops.writes_ok(ops.data, wait, &vdb)) return false;
        fail_run(state, vdb);
        return true;
    };
    if (writes_failed(false)) return;

    bookkeep(state.image_nodes, simulation);
    bookkeep(state.vdb_nodes, simulation);
    if (state.image_nodes.empty() && state.vdb_nodes.empty()) {
        // The run ends once its last files are on disk.
        if (writes_failed(true)) return;
        if (state.image_node_total > 0 && ops.post_command) ops.post_command(ops.data, "switch-tab-to-export");
        if (environment.project) environment.project->playing = false;
        if (environment.config) run_post_export_command(environment.config->post_export_command, ops);
    }

    for (Node* node : state.vdb_nodes) {
        auto* vdb = graph::node_cast<graph::Node_Export_VDB>(node);
        Export_Frame_Range range = export_frame_range(node);
        if (!export_frame_due(range, export_start_frame(range, simulation.looping_mode), vdb->ready_for_export,
                              simulation.simulation_frame))
            continue;
        const double write_start = platform::unix_time_seconds();
        const bool written = ops.dump_vdb && ops.dump_vdb(ops.data, *vdb);
        state.write_seconds += platform::unix_time_seconds() - write_start;
        if (!written) {
            fail_run(state, true);
            return;
        }
    }

    int64_t due = 0;
    bool sequence_due = false;
    for (Node* node : state.image_nodes) {
        auto* image = graph::node_cast<graph::Node_Export_Image>(node);
        if (!should_export_frame(simulation, *image)) continue;
        ++due;
        sequence_due = sequence_due || image->export_mode == graph::Export_Image_Mode::Sequence;
    }
    if (sequence_due && ops.update_animations) ops.update_animations(ops.data, project_time);
    if (ops.dump_images && !ops.dump_images(ops.data)) {
        fail_run(state, false);
        return;
    }
    if (due == 0 && simulation.pending_particle_update && ops.particles_shading) ops.particles_shading(ops.data);

    state.frames_done += 1;
    double dt = state.last_frame_time != 0 ? current_time - state.last_frame_time : 0;
    state.average_frame_time = 0.58 * state.average_frame_time + 0.42 * dt;
    state.elapsed_time += dt;
    state.last_frame_time = current_time;
}

Export_Simulation_Frame& export_simulation_frame() {
    static Export_Simulation_Frame frame;
    return frame;
}

void hand_over_export_requests(Export_Simulation_Frame& frame, sim_setup::Setup_State& setup,
                               simulator::Loop_State& loop) {
    if (frame.hard_reset_requested) setup.pending_simulation_command = sim_setup::command_hard_reset;
    if (frame.sync_state_reset_requested) setup.sync_state_reset_pending = true;
    if (frame.loop_fix_requested) {
        loop.loop_start = frame.loop_start_frame;
        loop.loop_end = frame.loop_end_frame;
    }
    frame.hard_reset_requested = false;
    frame.sync_state_reset_requested = false;
    frame.loop_fix_requested = false;
}

namespace {

Filename_Environment application_filename_environment(const App_State& app) {
    return project_filename_environment(app.project, app.config);
}

} // namespace

Export_Environment application_export_environment(App_State& app) {
    Export_Environment environment;
    environment.project = app.project;
    environment.config = app.config;
    environment.simulation = &export_simulation_frame();
    environment.ops.data = &app;
    environment.ops.post_command = [](void* data, std::string_view command) {
        auto* state = static_cast<App_State*>(data);
        if (state->platform && state->platform->ctx) qui2::perform_shortcut(*state->platform->ctx, command);
    };
    environment.ops.prepare_output_texture = [](void* data, Output_Image& image, int32_t width, int32_t height) {
        auto* state = static_cast<App_State*>(data);
        if (state->simulator) init_output_texture(*state->simulator, image, width, height);
    };
    environment.ops.destroy_output_texture = [](void*, Output_Image& image) { destroy_output_texture(image); };
    environment.ops.dump_vdb = [](void* data, graph::Node_Export_VDB& node) {
        auto* state = static_cast<App_State*>(data);
        if (!state->simulator) return false;
        vdb::Frame_Export_Settings settings = export_simulation_frame().vdb_settings;
        settings.simulation_frame = export_simulation_frame().simulation_frame;
        settings.version = {VERSION[0], VERSION[1], VERSION[2], VERSION[3]};
        std::string path =
            interpolate_filename(node.filepath, node.num_exported_frames, {}, application_filename_environment(*state));
        // Read back now; the file is written on the writer thread, which
        // reports a failure in a later frame.
        Export_Write_Job job;
        job.kind = Export_Write_Kind::Vdb;
        job.path = path;
        errno = 0;
        if (!vdb::read_vdb_frame(*state->simulator, settings, node, job.vdb)) {
            export_state().write_error =
                "\"" + path + "\": " + (errno != 0 ? std::strerror(errno) : "the VDB file could not be made");
            return false;
        }
        node.num_exported_frames++;
        submit_export_write(export_writer(), std::move(job));
        return true;
    };
    environment.ops.writes_ok = [](void*, bool wait, bool* vdb) {
        Export_Writer& writer = export_writer();
        Export_Write_Failure failure = wait ? finish_export_writes(writer) : peek_export_write_failure(writer);
        if (!failure.failed) return true;
        // Collected: the files after it are dropped, and the next run starts clean.
        if (!wait) finish_export_writes(writer);
        export_state().write_error = failure.error;
        *vdb = failure.kind == Export_Write_Kind::Vdb;
        return false;
    };
    environment.ops.dump_images = [](void* data) {
        auto* state = static_cast<App_State*>(data);
        if (!state->simulator) return false;
        Image_Frame_Inputs inputs;
        inputs.simulation = &export_simulation_frame();
        inputs.names = application_filename_environment(*state);
        inputs.project_time = state->project ? state->project->time : 0;
        inputs.writer = &export_writer();
        return dump_images(export_state(), *state->simulator, inputs);
    };
    // The imported animations at the frame's project time, so the image
    // and VDB exports of the frame see the meshes where they are then.
    environment.ops.update_animations = [](void* data, double project_time) {
        auto* state = static_cast<App_State*>(data);
        if (state->simulator)
            simulator::do_update_animations(state->simulator->settings, project_time, state->simulator->profiler);
    };
    environment.ops.particles_shading = [](void* data) {
        auto* state = static_cast<App_State*>(data);
        if (!state->simulator) return;
        simulator::do_GPU_particles_physics_shading(*state->simulator, false);
        state->simulator->particles.particles_stepped = false;
    };
    return environment;
}

void export_update_stage(App_State& app, base::Context&) {
    Export_State& state = export_state();
    if (app.simulator) {
        // This frame's step as the set-up decided it.
        const simulator::Simulation_Settings_Block& settings = app.simulator->settings;
        Export_Simulation_Frame& frame = export_simulation_frame();
        frame.simulation_frame = settings.loop.frame;
        frame.looping_mode = graph::Simulation_Looping_Mode(uint8_t(settings.looping_mode));
        frame.loop_start_frame = settings.loop.loop_start;
        frame.loop_end_frame = settings.loop.loop_end;
        frame.was_reset = settings.requests.hard_reset || settings.requests.soft_reset;
        frame.jumped_to_loop_start = settings.requests.looping_step;
        frame.stepped = settings.requests.step;
        frame.frozen = settings.requests.freeze_simulation;
        frame.pending_particle_update = app.simulator->particles.particles_stepped;
        frame.vdb_settings.time_in_seconds = settings.loop.time_in_seconds;
        frame.vdb_settings.voxel_size = settings.domain.voxel_size;
        for (size_t i = 0; i < 3; ++i) frame.vdb_settings.zero_position_in_units[i] = settings.domain.zero_position_in_units[i];
        frame.vdb_settings.animation = settings.has_animation ? settings.animation : nullptr;
    }
    if (app.project && app.config) {
        Export_Environment environment = application_export_environment(app);
        double now = app.platform && app.platform->ctx ? app.platform->ctx->current_time : platform::unix_time_seconds();
        const simulator::Profiler_Interface none{};
        simulator::Profile_Zone zone(app.simulator ? app.simulator->profiler : none, "Export: Do Simulation Exports",
                                     MV_HERE);
        export_update(state, environment, app.project->time, now);
    }
    app.running_exports = int64_t(state.image_nodes.size() + state.vdb_nodes.size());
}

// [SECTION] Post-export command

std::vector<std::string> split_command_line(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

bool run_post_export_command(std::string_view text, const Export_Ops& ops) {
    if (text.empty()) return false;
    if (text[0] == '$') {
        if (!ops.post_command) return false;
        ops.post_command(ops.data, text.substr(1));
        return true;
    }
    std::vector<std::string> argv = split_command_line(text);
    if (argv.empty()) return false;
    platform::Spawn_Options options;
    options.new_session = true;
    platform::Process process;
    if (!platform::process_spawn(argv, options, process)) {
        LOG_WARN("Could not start the post-export command %s", argv[0].c_str());
        return false;
    }
    platform::process_detach(process);
    return true;
}

} // namespace app
