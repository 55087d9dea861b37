/*
 * Drives a running export one simulation frame at a time: it works out which nodes have a file
 * due, has the frame written, and ends, fails or restarts the run. export_update_stage copies the
 * simulator's current step into a shared Export_Simulation_Frame, builds an Export_Environment of
 * callbacks over the application, and passes both to export_update. The run lives in the
 * process-wide Export_State; its two node lists say whether an export is running, so emptying them
 * ends it. Readiness has to be brought up to date before a frame is tested for being due, which is
 * why export_update does its bookkeeping ahead of the writes.
 */
#include "app/export/export_simulation.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "app/core/app.h"
#include "app/core/app_state.h"
#include "app/core/dialog.h"
#include "app/core/project.h"
#include "app/export/export_image_frame.h"
#include "app/export/export_writer.h"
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

// Null counts as not an export node. The range, readiness and file-count helpers below take
// anything that is not VDB as an image node, so a third kind accepted here needs a branch in each
// of them.
bool is_export_node(const Node* node) {
    return node && (node->variant.tag == Node_Kind::Export_Image || node->variant.tag == Node_Kind::Export_VDB);
}

// [SECTION] Frame ranges

Export_Frame_Range export_frame_range(const Node* node) {
    Export_Frame_Range range;
    // A stride of 0 marks a node without frames to export. export_frame_due raises the stride to 1
    // again before dividing, so the 0 cannot become a divisor there.
    if (!is_export_node(node)) {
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
    // A negative count becomes 0, and bookkeep takes a node with 0 frames off its list at once as
    // finished.
    range.count = std::max<int64_t>(0, int64_t(count));
    // This is the end of the last stride, not the last written frame: first 10, stride 5 and count
    // 4 write frames 10, 15, 20 and 25, and last is 29. The sum is formed in double so that large
    // parameters do not overflow the integer type.
    range.last = graph::whole_number({double(range.first) + double(range.stride) * double(range.count) - 1});
    return range;
}

// A looping simulation runs through the whole range once before its files start. With first 10,
// stride 5 and count 4, last is 29, so the start is 30 and frames 30, 35, 40 and 45 are due;
// without looping the start is 10.
int64_t export_start_frame(const Export_Frame_Range& range, graph::Simulation_Looping_Mode looping) {
    return looping == graph::Simulation_Looping_Mode::Loop_Simulation ? range.last + 1 : range.first;
}

// The remainder is also 0 for frames before the start: frame 25 with start 30 and stride 5 gives
// -5 % 5, which is 0. The ready flag is what holds those back. There is no upper bound here
// either; a node stops being due because bookkeep removes it once its count is reached.
bool export_frame_due(const Export_Frame_Range& range, int64_t start_frame, bool ready, int64_t simulation_frame) {
    return ready && (simulation_frame - start_frame) % std::max<int64_t>(1, range.stride) == 0;
}

// [SECTION] Run state

Export_State& export_state() {
    // Built on the first call and shared by the export stage, the progress window and the
    // callbacks of application_export_environment, so a change made by one is seen by the others.
    static Export_State state;
    return state;
}

bool export_running(const Export_State& state) { return !state.image_nodes.empty() || !state.vdb_nodes.empty(); }

Output_Image& get_output_image(Export_State& state, uint64_t node_id) {
    // The lookup inserts a null slot for a new id, which is then filled. The map stores pointers,
    // so the returned reference stays valid when later ids are added.
    Output_Image*& image = state.output_images[node_id];
    if (!image) image = new Output_Image{};
    return *image;
}

std::array<int32_t, 2> output_image_size(const graph::Node_Export_Image& node) {
    // Sequence mode takes the size of one sprite, any other mode that of the whole flipbook.
    const graph::Image_Dimensions& size =
        node.export_mode == graph::Export_Image_Mode::Sequence ? node.sizes.sprite_size : node.sizes.flipbook_size;
    auto rounded = [](double v) {
        // Written as a negation so that NaN gives 0 as well as zero and negative sizes. A size of
        // 0.4 also rounds to 0, which callers treat as an empty image. The cap below is applied
        // before the conversion, since converting a double too large for int32_t is undefined.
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
    // The texture is kept while its size stays the same and is rebuilt otherwise. The old one has
    // to be deleted before the chain is assigned, because the assignment overwrites the handle it
    // would be deleted by.
    if (chain.current_handle == 0 || chain.size != size) {
        if (chain.current_handle != 0) delete_texture_chain(chain);
        chain = make_texture_chain(Texture_Name::External, Internal_Texture_Format::RGBA16F, width, height, 0,
                                   Swap_Chain_Size::Single, true, Texture_Addressing_Mode::Border, false);
    }
    Profile_Zone zone(ctx.profiler, "Sim: Init 2D Texture External", MV_HERE);
    // Each call clears the image to black, also when the texture is reused. Alpha starts at 1 when
    // the fourth channel has no connection, so an image without an alpha input comes out opaque
    // rather than fully transparent.
    set_uniform_vec4(ctx, Program_Type::Init2D, "init_value", {0, 0, 0, image.connected[3] ? 0.0f : 1.0f});
    set_uniform_ivec2_init2d(ctx, "offset", {0, 0});
    set_uniform_ivec2_init2d(ctx, "size", {width, height});
    // The bind has to come before the dispatch that writes through unit 0, and its format is the
    // one the chain was made with.
    glBindImageTexture(0, GLuint(chain.current_handle), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16F);
    dispatch_compute(ctx, Program_Type::Init2D, {width, height, 1}, Gpu_Writes::Images);
}

// Deletes just the texture. The chain object and the Output_Image stay allocated, so the pointers
// in output_images remain valid; an image that never got a texture is left alone.
void destroy_output_texture(Output_Image& image) {
    if (image.chain && image.chain->current_handle != 0) simulator::delete_texture_chain(*image.chain);
}

// The maximum itself is accepted. NaN fails both comparisons and is refused.
bool simulation_timestep_usable(double timestep) { return timestep > 0 && timestep <= SIMULATION_TIMESTEP_MAX_HZ; }

// Meant for a time step that simulation_timestep_usable refused. Zero, negative and NaN values all
// reach the second message. The 17 digits let a value just above the limit print differently from
// the limit itself. A node with an empty label must have its info set.
std::string simulation_timestep_refusal(const graph::Node_Simulation& sim) {
    const std::string name = sim.node.label.empty() ? sim.node.info->label : sim.node.label;
    if (sim.timestep > SIMULATION_TIMESTEP_MAX_HZ)
        return base::format("%s node: the time step is %.17g Hz; the simulation cannot advance. Set a time step "
                            "up to %g Hz.",
                            name.c_str(), sim.timestep, SIMULATION_TIMESTEP_MAX_HZ);
    return base::format("%s node: the time step is %.17g Hz; the simulation cannot advance. Set a time step above 0.",
                        name.c_str(), sim.timestep);
}

// [SECTION] Export driver

bool should_export_frame(const Export_Simulation_Frame& simulation, const graph::Node_Export_Image& node) {
    // The answer depends on ready_for_export, which bookkeep sets earlier in the same
    // export_update, so asking before that uses the readiness of the previous frame.
    Export_Frame_Range range = export_frame_range(&node.node);
    return export_frame_due(range, export_start_frame(range, simulation.looping_mode), node.ready_for_export,
                            simulation.simulation_frame);
}

namespace {

// Returns a reference so that bookkeep sets the flag in the node itself, whichever kind it is.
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
    // The index moves on only when the node stays; after an erase the next node already sits at i.
    for (size_t i = 0; i < list.size();) {
        Node* node = list[i];
        Export_Frame_Range range = export_frame_range(node);
        int64_t start = export_start_frame(range, simulation.looping_mode);
        bool& ready = node_ready(node);
        // Once set, readiness is kept, so a node goes on exporting when a loop takes the frame
        // number back below its start.
        ready = ready || simulation.simulation_frame >= start;
        int64_t exported = node_exported(node);
        // With 30 of 120 files handed over this is 0.25. The divisor is at least 1, so a node with
        // a count of 0 gets progress 0 here and leaves the list just below.
        node->export_progress = std::min(1.0, double(exported) / double(std::max<int64_t>(1, range.count)));
        if (exported >= range.count)
            list.erase(list.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

// `finished`: nodes that wrote their last frame and left the lists, whose
// files the failure may be among.
void fail_run(Export_State& state, bool vdb, std::span<Node* const> finished = {}) {
    // Progress is reset while the lists still hold the nodes; after the clears below they could
    // not be reached from here.
    for (Node* node : state.image_nodes) node->export_progress = 0;
    for (Node* node : state.vdb_nodes) node->export_progress = 0;
    for (Node* node : finished) node->export_progress = 0;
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

// A frame cut by the driver: the run starts again with plain dispatches,
// once; a cut after that ends it.
void restart_cut_run(Export_State& state, Export_Environment& environment, int64_t simulation_frame) {
    if (state.cut_restarts > 0) {
        for (Node* node : state.image_nodes) node->export_progress = 0;
        for (Node* node : state.vdb_nodes) node->export_progress = 0;
        state.image_nodes.clear();
        state.vdb_nodes.clear();
        show_dialog("Export Error", "Failed to export",
                    base::format("Simulation frame %lld: work groups of the simulation ran out of the GPU driver's loop "
                                 "iterations again, so part of their work was skipped; the frame was not written.",
                                 (long long)simulation_frame),
                    "popup_error", {"Okay"});
        return;
    }
    LOG_WARN("Simulation frame %lld: work groups of the simulation ran out of the GPU driver's loop iterations, so "
             "part of their work was skipped; the frame is not written, and the export starts again from frame 0 "
             "with plain dispatches",
             (long long)simulation_frame);
    // Counted before the call, so export_restart already sees a run that was cut once.
    state.cut_restarts += 1;
    export_restart(state, environment);
}

} // namespace

// The argument is a running total, not the count of this frame, so just its growth means a new
// cut. With 3 seen, a total of 3 gives false; a total of 5 gives true and is remembered, so the
// same cuts are not reported twice.
bool export_frame_cut(Export_State& state, int64_t cut_dispatches) {
    if (cut_dispatches <= state.cut_dispatches_seen) return false;
    state.cut_dispatches_seen = cut_dispatches;
    state.frame_cut = true;
    return true;
}

void export_update(Export_State& state, Export_Environment& environment, double project_time, double current_time) {
    const Export_Simulation_Frame& simulation = *environment.simulation;
    const Export_Ops& ops = environment.ops;
    // A frame in which the simulation neither moved nor is held frozen is left out. Otherwise a
    // paused simulation standing on a due frame would write that frame again at every call.
    if (!(simulation.was_reset || simulation.jumped_to_loop_start || simulation.stepped || simulation.frozen)) return;
    if (state.image_nodes.size() + state.vdb_nodes.size() == 0) return;
    if (!state.setup_ran) return;
    // A file of an earlier frame that failed on the writer thread ends the
    // run as a failed write of this frame would.
    auto writes_failed = [&](bool wait, std::span<Node* const> finished = {}) {
        // True means that fail_run has already emptied the lists and shown the dialog, so the
        // caller has to stop at once. Without a writes_ok callback no failure is reported.
        bool vdb = false;
        if (!ops.writes_ok || ops.writes_ok(ops.data, wait, &vdb)) return false;
        fail_run(state, vdb, finished);
        return true;
    };
    if (writes_failed(false)) return;

    // Takes the nodes that wrote their last frame off the lists; the run
    // ends once the lists are empty and its last files are on disk. False
    // when that end found a failed write.
    auto end_finished_nodes = [&] {
        // Copied before bookkeep erases finished nodes, so that a failed last write can still
        // reset the progress of nodes no longer on the lists.
        std::vector<Node*> run_nodes = state.image_nodes;
        run_nodes.insert(run_nodes.end(), state.vdb_nodes.begin(), state.vdb_nodes.end());
        bookkeep(state.image_nodes, simulation);
        bookkeep(state.vdb_nodes, simulation);
        if (!state.image_nodes.empty() || !state.vdb_nodes.empty()) return true;
        // The run is over, so this waits for the outstanding files. The readback memory is
        // released after the wait, on success and failure alike, and the post-export command comes
        // last so that it finds the files complete.
        const bool failed = writes_failed(true, run_nodes);
        if (ops.release_readbacks) ops.release_readbacks(ops.data);
        if (failed) return false;
        if (state.image_node_total > 0 && ops.post_command) ops.post_command(ops.data, "switch-tab-to-export");
        if (environment.project) environment.project->playing = false;
        if (environment.config) run_post_export_command(environment.config->post_export_command, ops);
        return true;
    };
    // This first pass sets the readiness that the loops below test, and drops nodes that have
    // nothing left to write.
    if (!end_finished_nodes()) return;
    // False when the call above has just ended the run. The rest of the frame still goes through,
    // but without this flag the last line would end the run a second time and start the
    // post-export command twice.
    const bool had_nodes = !state.image_nodes.empty() || !state.vdb_nodes.empty();
    state.frame_cut = false;
    // Whether the step's dispatches were cut, asked once before the frame's
    // first VDB file is handed over; the image frame asks after its renders.
    bool step_checked = false;
    auto cut = [&] {
        if (step_checked || !ops.cut_dispatches) return false;
        step_checked = true;
        return export_frame_cut(state, ops.cut_dispatches(ops.data));
    };

    for (Node* node : state.vdb_nodes) {
        auto* vdb = graph::node_cast<graph::Node_Export_VDB>(node);
        Export_Frame_Range range = export_frame_range(node);
        if (!export_frame_due(range, export_start_frame(range, simulation.looping_mode), vdb->ready_for_export,
                              simulation.simulation_frame))
            continue;
        if (cut()) {
            restart_cut_run(state, environment, simulation.simulation_frame);
            return;
        }
        // Measures the callback alone. The application's callback reads the frame back and queues
        // it, so the time the writer thread spends on the file is not included.
        const double write_start = platform::unix_time_seconds();
        // A missing dump_vdb callback counts as a failed write and ends the run.
        const bool written = ops.dump_vdb && ops.dump_vdb(ops.data, *vdb);
        state.write_seconds += platform::unix_time_seconds() - write_start;
        if (!written) {
            // fail_run clears the list this loop is walking, so the return must follow directly.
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
    // Has to run before dump_images so that the images show the meshes at this frame's project
    // time.
    if (sequence_due && ops.update_animations) ops.update_animations(ops.data, project_time);
    // Called whether or not an image node is due. False is a failure that ends the run; a cut is
    // reported separately through frame_cut, because it may start the run again instead.
    if (ops.dump_images && !ops.dump_images(ops.data)) {
        fail_run(state, false);
        return;
    }
    if (state.frame_cut) {
        restart_cut_run(state, environment, simulation.simulation_frame);
        return;
    }
    // On a frame without a due image the particles left over from the step are shaded here, so
    // that pending work does not stay behind.
    if (due == 0 && simulation.pending_particle_update && ops.particles_shading) ops.particles_shading(ops.data);

    // Counts simulated frames of the run, including those that wrote no file because of a stride
    // or a later start. A frame that failed or was cut has returned before this.
    state.frames_done += 1;
    // A last time of 0 means that no frame was timed yet, so the first one adds 0 instead of the
    // whole clock value.
    double dt = state.last_frame_time != 0 ? current_time - state.last_frame_time : 0;
    // A moving average that favours recent frames without jumping to them: an average of 0.10 s
    // followed by a frame of 0.20 s gives 0.058 + 0.084 = 0.142 s. The progress window multiplies
    // it by the frames left.
    state.average_frame_time = 0.58 * state.average_frame_time + 0.42 * dt;
    state.elapsed_time += dt;
    state.last_frame_time = current_time;
    // A run whose last frame this was ends now, not after one more step of
    // the simulation nobody exports (a command-line export quits at the
    // next frame's start).
    if (had_nodes) end_finished_nodes();
}

// Shared by export_update_stage, which fills it, and the callbacks, which read it while they write
// files. It also holds the reset and loop requests until hand_over_export_requests passes them on.
Export_Simulation_Frame& export_simulation_frame() {
    static Export_Simulation_Frame frame;
    return frame;
}

void hand_over_export_requests(Export_Simulation_Frame& frame, sim_setup::Setup_State& setup,
                               simulator::Loop_State& loop) {
    if (frame.hard_reset_requested) setup.pending_simulation_command = sim_setup::command_hard_reset;
    if (frame.sync_state_reset_requested) setup.sync_state_reset_pending = true;
    // The requested range sits in the same fields that export_update_stage overwrites with the
    // simulator's current loop, so it has to be handed over before that stage runs again.
    if (frame.loop_fix_requested) {
        loop.loop_start = frame.loop_start_frame;
        loop.loop_end = frame.loop_end_frame;
    }
    // Cleared once passed on, so one request causes one reset and not a reset at every call.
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
    // The callbacks capture nothing and get the application back through this pointer, so app has
    // to outlive the returned environment.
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
        // The number of files already handed over serves as the index of this one, so the first
        // file gets 0. The path must be made before the count is raised below.
        std::string path = export_node_file_path(&node.node, node.num_exported_frames, application_filename_environment(*state));
        // Read back now; the file is written on the writer thread, which
        // reports a failure in a later frame.
        Export_Write_Job job;
        job.kind = Export_Write_Kind::Vdb;
        job.path = path;
        job.frame = export_state().frames_done;
        // Successful calls do not reset errno, so it is cleared first; otherwise an old, unrelated
        // error could be named as the cause.
        errno = 0;
        if (!vdb::read_vdb_frame(*state->simulator, settings, node, job.vdb)) {
            export_state().write_error =
                "\"" + path + "\": " + (errno != 0 ? std::strerror(errno) : "the VDB file could not be made");
            return false;
        }
        // Counted when the file is queued, not when it is on disk. Bookkeeping can therefore
        // finish a node whose last file is still being written, and the end of the run waits for
        // it.
        node.num_exported_frames++;
        submit_export_write(export_writer(), std::move(job));
        return true;
    };
    environment.ops.writes_ok = [](void*, bool wait, bool* vdb) {
        Export_Writer& writer = export_writer();
        // Waiting also catches a failure of the last files; peeking reports what is known so far
        // without holding up the frame.
        Export_Write_Failure failure = wait ? finish_export_writes(writer) : peek_export_write_failure(writer);
        if (!failure.failed) return true;
        // Collected: the files after it are dropped, and the next run starts clean.
        if (!wait) finish_export_writes(writer);
        // Stored before returning false, because fail_run puts this text into its dialog.
        export_state().write_error = failure.error;
        *vdb = failure.kind == Export_Write_Kind::Vdb;
        return false;
    };
    environment.ops.release_readbacks = [](void*) { vdb::release_vdb_readback_memory(); };
    environment.ops.cut_dispatches = [](void* data) -> int64_t {
        auto* state = static_cast<App_State*>(data);
        return state->simulator ? simulator::settle_balanced_dispatches(*state->simulator) : 0;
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
        // Cleared so that the next copy of the step does not report the same particle work as
        // pending again.
        state->simulator->particles.particles_stepped = false;
    };
    return environment;
}

void export_update_stage(App_State& app, base::Context&) {
    Export_State& state = export_state();
    if (app.simulator) {
        // This frame's step as the set-up decided it.
        const simulator::Simulation_Settings_Block& settings = app.simulator->settings;
        // The copy has to be complete before export_update runs below, since the callbacks read
        // this same object rather than the simulator's settings.
        Export_Simulation_Frame& frame = export_simulation_frame();
        frame.simulation_frame = settings.loop.frame;
        // A conversion by number: the two looping enums have to keep the same values in the same
        // order.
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
        // export_update uses the differences between these times, so either clock serves, but one
        // run has to stay on the same clock for its averages to mean anything.
        double now = app.platform && app.platform->ctx ? app.platform->ctx->current_time : platform::unix_time_seconds();
        const simulator::Profiler_Interface none{};
        simulator::Profile_Zone zone(app.simulator ? app.simulator->profiler : none, "Export: Do Simulation Exports",
                                     MV_HERE);
        export_update(state, environment, app.project->time, now);
    }
    // Taken after the update, so a run that ended in this frame already counts as 0. It is
    // refreshed even when there is no simulator or project.
    app.running_exports = int64_t(state.image_nodes.size() + state.vdb_nodes.size());
}

// [SECTION] Post-export command

std::vector<std::string> split_command_line(std::string_view text) {
    // Splits at blanks outside double quotes; the quotes themselves are dropped and backslashes
    // are ordinary characters. For example, a"b c"d becomes the single word ab cd.
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // Set at the quote itself, so that an empty pair of quotes still gives an empty word.
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // Adds the word that runs up to the end of the text, which includes one whose closing quote is
    // absent.
    if (in_word) words.push_back(std::move(word));
    return words;
}

bool run_post_export_command(std::string_view text, const Export_Ops& ops) {
    if (text.empty()) return false;
    // A leading $ posts the rest as a command inside the application: $force-play posts
    // force-play. Anything else is started as a process.
    if (text[0] == '$') {
        if (!ops.post_command) return false;
        ops.post_command(ops.data, text.substr(1));
        return true;
    }
    std::vector<std::string> argv = split_command_line(text);
    // Text made of blanks alone gives no words, and argv[0] below needs at least one.
    if (argv.empty()) return false;
    platform::Spawn_Options options;
    options.new_session = true;
    platform::Process process;
    if (!platform::process_spawn(argv, options, process)) {
        LOG_WARN("Could not start the post-export command %s", argv[0].c_str());
        return false;
    }
    // The process is let go and not waited for, so true means that it started, not that it
    // succeeded.
    platform::process_detach(process);
    return true;
}

} // namespace app
