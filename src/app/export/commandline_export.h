#pragma once
// The command-line export: started with "--export", "--export-all",
// "--export-image" or "--export-vdb" and an output folder, the program
// exports every connected export node of the opened project into
// <folder>/ExportImage_<k>/output_#####.png and
// <folder>/ExportVdb_<k>/output_#####.vdb, deletes ".export_sentinel" in its
// own folder and ends with exit code 0. A run that fails, is cancelled or
// is ended by SIGTERM or SIGINT also deletes the sentinel, says so on
// stderr and ends with its own non-zero code; config.ini is never written.
//
// Nobody watches such a run: its questions get fixed answers (the overwrite
// warning proceeds, the looping fix is applied), and every refusal or
// failure is written to stderr with its popup's text and ends the process
// with its own non-zero exit code. It never waits for a dialog.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/dialog.h"
#include "app/export/export_simulation.h"
#include "graph/graph.h"
#include "platform/platform.h"

namespace app {

struct App_State;
struct Project_Options;

inline constexpr const char* EXPORT_SENTINEL_FILE_NAME = ".export_sentinel";
// The lock a run holds in each output folder it writes (ExportImage_<k>,
// ExportVdb_<k>), naming its process id; removed as the run ends.
inline constexpr const char* EXPORT_LOCK_FILE_NAME = ".export_lock";

// How a command-line export ends.
enum class Commandline_Export_Exit : int {
    Done = 0,
    Usage = 2,              // no output folder after the mode, or an unknown mode
    No_Connected_Nodes = 3, // nothing to export
    Start_Refused = 4,      // the export start refused the nodes
    Write_Failed = 5,       // a file could not be written, or the run stopped advancing
    Project_Not_Loaded = 6, // the project to export did not load
    Cancelled = 7,          // Cancel in the progress window
};
// A quit signal (SIGTERM, SIGINT, SIGHUP) ends the run with 128 + its
// number, the shell's convention: 143 for SIGTERM, 130 for SIGINT.
inline constexpr int COMMANDLINE_EXPORT_SIGNAL_EXIT_BASE = 128;

inline constexpr std::string_view COMMANDLINE_EXPORT_MISSING_DIRECTORY =
    "expected output directory argument after `--export...`";
inline constexpr std::string_view COMMANDLINE_EXPORT_NO_NODES = "No connected export nodes";
// "bad export mode: '%s'" with the mode.
std::string commandline_export_bad_mode_text(std::string_view mode);

// What the command line asks for: the first argument after the program
// path that begins with "--export", and the argument right after it.
struct Commandline_Export_Arguments {
    bool present = false;
    std::string mode;
    bool has_output_directory = false;
    std::string output_directory;
};
Commandline_Export_Arguments find_commandline_export_arguments(std::span<const std::string> args);

// The arguments an export leaves unused: every one after the program path
// that is not an option (beginning with "-"), the output folder or the
// project that is exported (`find_project_argument`), and every
// "--export..." after the first with the argument after it.
std::vector<std::string> unused_commandline_export_arguments(std::span<const std::string> args);

// The nodes of a run and their file patterns, or why there is no run.
struct Commandline_Export_Plan {
    Commandline_Export_Exit failure = Commandline_Export_Exit::Done;
    std::string error;
    std::vector<graph::Node*> nodes; // connected export nodes in graph order
    std::vector<std::string> patterns; // each node's new file path
};

// The user variable through which the output folder enters the file names:
// it is expanded after every other variable, so the folder's text is taken
// literally ('#' and "$(" in it never change a name).
inline constexpr const char* COMMANDLINE_EXPORT_FOLDER_VARIABLE = "commandline export folder";

// The pattern of the node at position `k` of the run: Export: Image nodes
// "<folder>/ExportImage_<k>/output_#####.png", Export: VDB nodes
// "<folder>/ExportVdb_<k>/output_#####.vdb", with `folder` as given.
std::string commandline_export_pattern(std::string_view folder, graph::Node_Kind kind, size_t k);

// Collects the export nodes the mode selects (an unknown mode is refused
// at the first node, so an empty graph never looks at it), keeps those with
// a linked input and names them by their position. Changes no node.
Commandline_Export_Plan plan_commandline_export(const Commandline_Export_Arguments& arguments,
                                                const graph::Graph_Context* graph);

// The driver, stepped first thing in every step callback.
struct Commandline_Export {
    // 1 to start, 2 started (waiting for the export lists to fill),
    // 3 running (waiting for them to empty), 4 finished, 0 off.
    int64_t state = 1;
    std::vector<std::string> args;
    Commandline_Export_Exit failure = Commandline_Export_Exit::Done;
    std::string failure_text;
    // The start's environment: the export start keeps a pointer to it for
    // the answers to its questions.
    Export_Environment environment;
    // Progress watch of a running export: frames stepped with no growth.
    int64_t last_frames_done = 0;
    int64_t frames_without_progress = 0;
    // The progress last logged ("Exporting... 33%"), in place of the
    // progress window nobody watches.
    int64_t logged_percent = -1;
    // The progress line on stderr: one line per frame, or one line
    // rewritten in place when stderr is a terminal.
    int64_t shown_frames = 0;
    double start_seconds = 0;
    bool progress_on_terminal = false;
    bool progress_line_open = false;
    // The run's nodes and their output patterns with the folder as given,
    // for the note on older files left beyond the new range.
    std::vector<graph::Node*> nodes;
    std::vector<std::string> output_patterns;
    // Ends the process (no shutdown runs); tests replace it.
    void (*end_process)(int code) = nullptr;
    // When the start began waiting for the Import nodes' scene files (0: not yet).
    int64_t import_wait_start_ns = 0;
    // The locks of the run's output folders, held until it ends.
    std::vector<platform::Folder_Lock> output_locks;
};

// The start waits this long for scene files still loading, then exports
// without them (with a warning).
inline constexpr int64_t COMMANDLINE_EXPORT_IMPORT_WAIT_SECONDS = 600;

// A run stepping this many frames without one more exported frame, or
// exporting twice its planned frames plus this many, has stopped advancing.
inline constexpr int64_t COMMANDLINE_EXPORT_STALL_FRAMES = 600;

// The process-wide driver.
Commandline_Export& commandline_export_driver();

// Whether this process runs a command-line export (started or still to
// start), which nobody watches in the viewport.
bool commandline_export_armed(const Commandline_Export& cli);

// Where the driver deletes the sentinel: the state folder (beside the
// executable when that folder is writable).
std::string commandline_export_sentinel_path(const Config& config);

// Ends an armed run at once when a quit signal has arrived: the progress
// line closed, the files handed to the writer finished (a failure among
// them reported with its file and reason), "mirevale: export interrupted by
// <signal> after k of n frames" on stderr (k the frames whose files are
// all whole), the sentinel deleted, exit code 128 + the signal. Files
// already written are complete (each is renamed into place only once
// written). Called every frame and between the simulator's passes.
void commandline_export_check_signal(Commandline_Export& cli, App_State& app);
// That end for the signal `signal_number`.
void commandline_export_interrupt(Commandline_Export& cli, App_State& app, int signal_number);
// The simulator's yield of a command-line run: the usual yield, then the
// signal check, so a long frame is interrupted between its passes.
void commandline_export_yield(base::Context& thread_context);
// The signal check alone, polled between the cycles of a long GPU loop.
void commandline_export_signal_poll(base::Context& thread_context);

// How many files of an output pattern ("<folder>/ExportImage_0/
// output_#####.png") lie in its folder with a frame number at or beyond
// `first_beyond`: an older, longer run's frames the new run left as they
// were.
int64_t count_files_beyond(std::string_view pattern, int64_t first_beyond);

// The line of frame k of n with the seconds elapsed: "frame 3 of 24, 12 s
// elapsed, about 84 s left".
std::string commandline_export_progress_text(int64_t frame, int64_t total, double elapsed_seconds);

// The output folder test of the preflight: empty when the folder exists
// and can be written, or can be made inside the nearest folder that does
// (nothing is made here); else the reason.
std::string output_folder_problem(const std::string& folder);

// Takes the lock (EXPORT_LOCK_FILE_NAME) of every folder the plan writes
// in `output_directory`, each made when missing; a lock whose process has
// ended is taken over. False when one is held by another process or
// cannot be taken: the failure (Write_Failed) is reported, naming the
// folder and the other process, and the locks taken so far are let go.
bool lock_commandline_export_folders(Commandline_Export& cli, const Commandline_Export_Plan& plan,
                                     std::string_view output_directory);
// Removes the run's lock files and lets the locks go.
void release_commandline_export_locks(Commandline_Export& cli);

// Reports a failure the way a command-line run does: "mirevale: <text>" on
// stderr and an error line in the log; the first failure decides the exit
// code.
void commandline_export_fail(Commandline_Export& cli, Commandline_Export_Exit code, std::string_view text);

// The dialog responder of a command-line run: the overwrite warning is
// answered "Overwrite", the looping question with its fix, the update
// offer and the template warning are let go; anything else is a refusal or
// a failure, reported on stderr and ending the run.
int64_t commandline_dialog_responder(const Dialog& dialog, void* data);

// One step of the driver. `app` supplies the project, the configuration
// and the export run.
void commandline_export_step(Commandline_Export& cli, App_State& app);
// The step callback's first stage.
void commandline_export_stage(App_State& app, base::Context& thread_context);

// Start-up, before the window exists: arms the driver for `args` (nothing
// when no argument begins with "--export") and checks what can be checked
// without the GPU: the output folder argument, the project argument (it
// must load), the nodes to export in it, the export start's checks that
// need no GPU, and that the output folder can be made and written (it is
// made only by the first file written). Failures end the process at once
// with their exit code.
void commandline_export_preflight(Commandline_Export& cli, std::span<const std::string> args,
                                  const Project_Options& options);

// The folder variable is no setting of the user's: taken out before
// config.ini is written.
void remove_commandline_export_variable(std::vector<User_Variable>& variables);

} // namespace app
