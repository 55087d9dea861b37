#pragma once
// Exports of the open project: Export: Image and Export: VDB nodes write
// their frames while the simulation plays. The file names are made in
// export_filenames.cpp, a run is started in export_start.cpp, and the run
// state, the driver and the post-export command are in
// export_simulation.cpp.
//
// [SECTION] File names and variables
// [SECTION] Frame ranges
// [SECTION] Run state
// [SECTION] Export start
// [SECTION] Export driver
// [SECTION] Post-export command

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/config.h"
#include "graph/graph.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_simulation.h"
#include "simulator/texture.h"
#include "vdb/frame_export.h"

namespace qui2 {
struct Context;
}
namespace simulator {
struct Simulator_Context;
struct Loop_State;
}
namespace sim_setup {
struct Setup_State;
}

namespace app {

struct Project;

// [SECTION] File names and variables

// Insertion-ordered map of whole tokens ("$(name)") to values. Setting a key
// already present replaces its value in place.
struct Variable_Map {
    std::vector<std::pair<std::string, std::string>> entries;
};
void set_variable(Variable_Map& map, std::string_view key, std::string_view value);

// What the expansion takes from outside the node: the project's short name
// ("Untitled" for a project never saved), the user variables in
// configuration order, and the folder a relative name lies in (the project
// file's; empty for a project never saved: the working directory).
struct Filename_Environment {
    std::string project_short_name = "Untitled";
    std::span<const User_Variable> user_variables;
    std::string base_folder;
};
// The environment of a project (null: none) and a configuration (null: no
// user variables).
Filename_Environment project_filename_environment(const Project* project, const Config* config);

// The pattern with the frame number and variables put in. A frame >= 0 goes
// into the first run of '#' of the file-name component (zero-padded to the
// run's length, longer numbers in full), or, without a '#' there, as "_NNNN"
// before the file name's last '.' (at the end without one); a negative frame
// inserts nothing. Then the caller's variables, then "$(project)" and the
// user variables, each replacing every occurrence (case-sensitive); tokens
// nobody defines stay as written. A relative result is placed in the
// environment's base folder, so an export lands beside its project
// whatever the working directory.
std::string interpolate_filename(std::string_view pattern, int64_t frame, const Variable_Map& variables,
                                 const Filename_Environment& environment);

// The lower-cased word after the last space of the output pin label linked
// to input `index`; empty when the pin is missing or unlinked.
std::string get_image_export_suffix_string(const graph::Node_Export_Image& node, int64_t index);
// "$(capture_type)", "$(capture_type_short)", "$(component1..4)" and
// "$(components)" of an image node; empty when its first input is unlinked.
Variable_Map make_export_image_variable_map(const graph::Node_Export_Image& node);
// Where an export node's files go: the name of its file `frame` (negative:
// the unnumbered name of a flipbook sheet or a one-frame sequence), every
// variable expanded and a relative name placed in the environment's base
// folder. The writers, the overwrite check and "Open Folder" all take their
// paths from here. Any other node kind is a programming error ("Expected
// export node").
std::string export_node_file_path(const graph::Node* node, int64_t frame, const Filename_Environment& environment);
// The name the export start checks: frame 0 of a sequence or VDB series,
// the unnumbered sheet of a flipbook.
std::string get_export_node_filename(const graph::Node* node, const Filename_Environment& environment);
// The absolute folder the node's files go to (a name without a folder: the
// working directory); empty when the node has no file path.
std::string export_node_folder(const graph::Node* node, const Filename_Environment& environment);

// [SECTION] Frame ranges

// An Export: Image or Export: VDB node.
bool is_export_node(const graph::Node* node);

struct Export_Frame_Range {
    int64_t first = 0;
    int64_t stride = 1;
    int64_t count = 0;
    int64_t last = -1; // first + stride x count - 1
};
// The largest export image side (GL 4.5's least GL_MAX_TEXTURE_SIZE); the
// start refuses larger images.
inline constexpr int32_t EXPORT_MAX_IMAGE_SIZE = 16384;
// The last frame an export may reach; the start refuses longer ranges.
inline constexpr int64_t EXPORT_MAX_LAST_FRAME = 1'000'000;
// The frames an export node writes (parameters rounded half away from zero;
// a flipbook has at most columns x rows frames); another kind: all zero.
Export_Frame_Range export_frame_range(const graph::Node* node);
// The simulation frame of a node's first write: last + 1 while the
// simulation loops (it waits one whole pass), otherwise first.
int64_t export_start_frame(const Export_Frame_Range& range, graph::Simulation_Looping_Mode looping);
// Whether the node writes in `simulation_frame`: it is ready and the frame
// is a whole number of strides from its start frame.
bool export_frame_due(const Export_Frame_Range& range, int64_t start_frame, bool ready, int64_t simulation_frame);

// [SECTION] Run state

// The GPU image an image node's frames are packed into.
struct Output_Image {
    simulator::Texture_Swap_Chain* chain = nullptr; // owned
    std::array<bool, 4> connected{};                // input pins R, G, B, A have a link
    std::array<float, 4> fill_color{};
};

// What the simulation tells the export in the frame just simulated, and the
// requests the export start leaves for the next simulation set-up.
struct Export_Simulation_Frame {
    int64_t simulation_frame = 0; // steps since the last reset
    graph::Simulation_Looping_Mode looping_mode = graph::Simulation_Looping_Mode::No_Looping;
    int64_t loop_start_frame = 0;
    int64_t loop_end_frame = 0;
    // The step flags of the frame; the driver acts only when one is set.
    bool was_reset = false;
    bool jumped_to_loop_start = false;
    bool stepped = false;
    bool frozen = false;
    bool pending_particle_update = false;
    // Requests of an export start.
    bool sync_state_reset_requested = false;
    bool hard_reset_requested = false;
    bool loop_fix_requested = false; // loop_start_frame / loop_end_frame were fixed
    // What a VDB frame file records of the simulation (voxel size, zero
    // point, time, imported animation), filled by the simulation set-up.
    vdb::Frame_Export_Settings vdb_settings;
};

// The one process-wide record the simulation set-up fills every frame.
Export_Simulation_Frame& export_simulation_frame();

// Hands an export start's requests to the next simulation set-up and
// clears them: the hard reset becomes the pending transport command, the
// sync-state reset a request the set-up turns into the frame's
// `reset_sync_state` (with Loop_Simulation), fixed loop bounds go to the
// loop state. Render callback, before the set-up.
void hand_over_export_requests(Export_Simulation_Frame& frame, sim_setup::Setup_State& setup,
                               simulator::Loop_State& loop);

// The writers and GPU work the run calls; tests replace them.
struct Export_Ops {
    bool (*dump_vdb)(void* data, graph::Node_Export_VDB& node) = nullptr;
    bool (*dump_images)(void* data) = nullptr;
    void (*update_animations)(void* data, double project_time) = nullptr;
    void (*particles_shading)(void* data) = nullptr;
    // Makes or reuses the output texture at the size and clears it (alpha 0
    // when the A pin is linked, else 1); null: no GPU work.
    void (*prepare_output_texture)(void* data, Output_Image& image, int32_t width, int32_t height) = nullptr;
    void (*destroy_output_texture)(void* data, Output_Image& image) = nullptr;
    // Collects the failure of a file handed to the writer thread: false
    // when one failed (its file and reason then in the run's `write_error`,
    // `*vdb` telling a VDB file from an image). With `wait`, only once
    // every file handed over is written. Null: the dumps write their files
    // before they return.
    bool (*writes_ok)(void* data, bool wait, bool* vdb) = nullptr;
    // Frees the read-back buffers the run's VDB frames kept from frame to
    // frame; called once at the run's end, when every file is written or
    // dropped. Null: nothing kept.
    void (*release_readbacks)(void* data) = nullptr;
    // The simulator's balanced work groups that the driver's loop limit cut
    // since start-up, once the GPU has finished the dispatches so far (the
    // simulator then dispatches plain grids); null: none are ever cut.
    int64_t (*cut_dispatches)(void* data) = nullptr;
    // Posts an application command (the toolkit's shortcut map); null: none.
    void (*post_command)(void* data, std::string_view command) = nullptr;
    void* data = nullptr;
};

// One run of exports at a time. A run is in progress exactly while one of
// the node lists is non-empty.
struct Export_State {
    std::vector<graph::Node*> image_nodes;
    std::vector<graph::Node*> vdb_nodes;
    simulator::Texture_Swap_Chain capture_chain{};
    std::map<uint64_t, Output_Image*> output_images; // by node id; owned
    bool setup_ran = false;
    int64_t image_node_total = 0;
    int64_t vdb_node_total = 0;
    int64_t frames_done = 0;
    int64_t total_frames = 0;
    double elapsed_time = 0;
    double last_frame_time = 0;
    double average_frame_time = 0;
    // Set by the Cancel of the progress window, cleared by the next start.
    bool cancelled = false;
    // Seconds of the main thread spent on the files: reading them back and
    // handing them to the writer thread (waiting for room included).
    double write_seconds = 0;
    // The file and the reason of the last failed write ("\"<path>\": <error>").
    std::string write_error;
    // The cut work groups the run has seen (Export_Ops::cut_dispatches),
    // whether this frame's were cut (its files are then not handed over),
    // and how often the run started again for it.
    int64_t cut_dispatches_seen = 0;
    bool frame_cut = false;
    int64_t cut_restarts = 0;
};

// The one process-wide run.
Export_State& export_state();
bool export_running(const Export_State& state);

// The node's output image, made empty when it has none yet.
Output_Image& get_output_image(Export_State& state, uint64_t node_id);
// The output image size of an image node (sprite or sheet, rounded).
std::array<int32_t, 2> output_image_size(const graph::Node_Export_Image& node);

// The output texture on the GPU: one External RGBA16F 2D texture, linear,
// border addressing, made again only when the size changes; cleared to
// black with alpha 1, or alpha 0 when the A pin is linked. Main thread, GL
// context current.
void init_output_texture(simulator::Simulator_Context& ctx, Output_Image& image, int32_t width, int32_t height);
void destroy_output_texture(Output_Image& image);

// [SECTION] Export start

// What a start and the driver work on besides the run state.
// The simulator steps in single precision: above this rate one step's
// length (its reciprocal) is no longer a normal float, and beyond about
// 3.4e38 the rate itself is infinite, so the simulation stands still.
inline constexpr double SIMULATION_TIMESTEP_MAX_HZ = 1e37;
// Whether a Simulation node's time step lets the simulation advance: above
// 0 and at most SIMULATION_TIMESTEP_MAX_HZ.
bool simulation_timestep_usable(double timestep);
// The refusal of an export whose Simulation node has a time step that is no
// usable number, naming the node and the value.
std::string simulation_timestep_refusal(const graph::Node_Simulation& sim);

struct Export_Environment {
    Project* project = nullptr;
    Config* config = nullptr;
    Export_Simulation_Frame* simulation = nullptr;
    Export_Ops ops;
};

inline constexpr std::string_view EXPORT_ERROR_DETAIL_FILEPATH = "Export node's filepath is invalid.";
inline constexpr std::string_view EXPORT_ERROR_DETAIL_NO_VOLUME =
    "One of the VDB Export nodes is not connected to a Volume node.";
inline constexpr std::string_view EXPORT_ERROR_DETAIL_NO_RENDER =
    "One of the image Export nodes is not connected to a Render node.";
inline constexpr std::string_view EXPORT_ERROR_DETAIL_NO_CAMERA = "No Camera node is connected to the Render node.";
inline constexpr std::string_view EXPORT_ERROR_DETAIL_TGA_RG =
    "TGA files do not support 2 components; use R, RGB or RGBA instead";
inline constexpr std::string_view EXPORT_ERROR_DETAIL_RANGES =
    "Multiple nodes with different frame ranges cannot be exported at once if Simulation Looping is enabled.";
inline constexpr std::string_view EXPORT_ERROR_DETAIL_EMPTY_IMAGE =
    "The export image size is 0; set an image size of at least 1 x 1.";
inline constexpr std::string_view EXPORT_ERROR_DETAIL_EMPTY_CELLS =
    "The flipbook size is smaller than its number of cells; set at least one pixel per cell.";

// Whether the expanded name may be written: not empty and free of NUL (the
// one byte besides the separator '/' a name here cannot hold).
bool export_filename_valid(std::string_view name);

// The checks of the export start that need no GPU, in the start's order:
// the refusal's detail text, empty when the nodes pass. The file paths of
// the nodes (expanded with `names`), then their connections and formats.
std::string_view export_filepath_refusal(std::span<graph::Node* const> nodes, const Filename_Environment& names);
std::string_view export_connection_refusal(std::span<graph::Node* const> nodes);
// Whether a start would enrol any node: the project has exactly one
// enabled Simulation node and a node has a frame to export.
bool export_start_would_enrol(const Project& project, std::span<graph::Node* const> nodes);

// Checks the nodes one concern at a time and stops at the first failure
// with a popup; asks before overwriting and before changing the looping;
// otherwise starts the run: loop settings, enrolment, output images, a hard
// reset from frame 0 and playback.
void export_init(Export_State& state, Export_Environment& environment, std::span<graph::Node* const> nodes,
                 bool apply_looping_fix, bool check_overwrite);

// Starts the run in progress again from simulation frame 0, as its start
// did: every node of the lists from its first frame, the output images
// cleared, the progress reset, a hard reset and playback. Files already
// written stay, and are written again.
void export_restart(Export_State& state, Export_Environment& environment);

// Callbacks of the overwrite and looping questions.
void on_export_overwrite_choice(int64_t button, base::Context& context);
void on_export_looping_fix_choice(int64_t button, base::Context& context);

// [SECTION] Export driver

// One frame of the run, after the simulation of the frame: readiness,
// progress, finished nodes, the end of the run, then the due VDB and image
// frames. A failed write ends the whole run with an error popup. A frame
// whose balanced dispatches the driver cut (Export_Ops::cut_dispatches,
// looked at before any of its files is handed over) is not written: the
// run starts again from frame 0 with plain dispatches, which give the same
// frames bit for bit; a second cut ends the run with a popup naming the
// frame. `current_time` is the UI clock in seconds.
void export_update(Export_State& state, Export_Environment& environment, double project_time, double current_time);

// Whether dispatches were cut since the run last looked, given the cut
// work groups so far: then the frame is marked cut (`frame_cut`), and its
// files must not be handed over.
bool export_frame_cut(Export_State& state, int64_t cut_dispatches);

// Whether an image node writes in the frame (range, readiness, stride).
bool should_export_frame(const Export_Simulation_Frame& simulation, const graph::Node_Export_Image& node);

struct App_State;
// The environment of the running application: the current project and
// configuration, the simulation's frame record, the VDB frame writer and
// the toolkit's command map.
Export_Environment application_export_environment(App_State& app);
// The render callback's stage: one frame of the run, then the count of
// running exports the shell reads.
void export_update_stage(App_State& app, base::Context& thread_context);

// [SECTION] Post-export command

// The words of a command line: blanks separate, double quotes group (the
// quotes themselves are dropped).
std::vector<std::string> split_command_line(std::string_view text);
// Empty: nothing. "$name": posts the command "name". Otherwise starts the
// program with the split arguments (no shell, standard streams on
// /dev/null, a session of its own) and does not wait; a failed start is
// logged. True when a command was posted or a process started.
bool run_post_export_command(std::string_view text, const Export_Ops& ops);

} // namespace app
