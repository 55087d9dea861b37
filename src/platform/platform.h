#pragma once
// The operating-system layer: everything the program needs of the system
// goes through here (POSIX and SDL2 underneath).
//
// [SECTION] Process and system
// [SECTION] Processes
// [SECTION] Files and directories
// [SECTION] Message box
// [SECTION] File dialogs
// [SECTION] Screen capture
// [SECTION] Aggregate memory block
// [SECTION] Headless OpenGL
// [SECTION] CPU driver threads
// [SECTION] Parallel ranges
// [SECTION] Background threads

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// [SECTION] Process and system

// The folder of the executable (from /proc/self/exe), without a trailing
// separator; or the folder `set_app_directory` gave.
const std::string& get_app_directory();
// Puts config.ini, the logs and the recovery file of this process in
// `folder` (trailing separators dropped; empty: the executable's folder
// again). Scripted test runs give each run a folder of its own; call it
// before anything asks for the folder.
void set_app_directory(std::string_view folder);

// Where the program keeps its own files.
struct App_Folders {
    std::string config; // config.ini
    std::string state;  // log/, the recovery file, the export sentinel
};
// A writable executable folder (a build, a portable copy) holds both.
// Otherwise (an installed program: /usr/bin, /opt/...) config goes to
// `xdg_config_home`/mirevale and state to `xdg_state_home`/mirevale, by
// default `home`/.config and `home`/.local/state; an XDG value that is not
// an absolute path is ignored, as the XDG rules ask. Without any of them the
// executable folder stays. No trailing separators.
App_Folders choose_app_folders(std::string_view exe_folder, bool exe_folder_writable, std::string_view xdg_config_home,
                               std::string_view xdg_state_home, std::string_view home);
// This process's folders, chosen once from the environment, created when
// missing.
const App_Folders& get_app_folders();

// The command line as UTF-8 byte strings, the executable's path first.
// `set_args` is called once by `main`; empty arguments are kept.
void set_args(int argc, char** argv);
const std::vector<std::string>& get_args();

// The program's console streams as file descriptors (the console logger
// writes to them). Taken once at start-up, before any file is opened: a
// standard descriptor (0, 1 or 2) found closed is opened on /dev/null, so no
// file the program opens later takes its number and receives console output.
// Started programs never inherit them: `process_spawn` gives every child
// /dev/null for its standard streams (or the capture pipe for stdout).
struct Standard_Handles {
    int stdout_fd = -1;
    int stderr_fd = -1;
};
Standard_Handles take_standard_handles();

// Monotonic clock for intervals; wall clock since the Unix epoch.
int64_t monotonic_ns();
// Seconds since the kernel started the process (10 ms steps; since the
// static initialisation where that cannot be read), for start-up timing
// lines.
double seconds_since_start();
int64_t unix_time_ns();
double unix_time_seconds();
void sleep_ms(int64_t ms);

// A random 64-bit value from the system's entropy source; never 0.
uint64_t random_u64();

// The memory this process can still take, in bytes: the smaller of the
// system's available memory (MemAvailable) and the address-space limit
// (RLIMIT_AS); INT64_MAX when neither is known.
int64_t memory_limit_bytes();

// SIGTERM, SIGINT and SIGHUP ask the program to quit instead of ending it:
// the handlers only note the request, and the main loop takes it as a close
// of the window, so the normal shutdown runs. SIGPIPE and SIGXFSZ are
// ignored: a write to a closed pipe or past a file-size limit fails (EPIPE,
// EFBIG) and is reported by its writer instead of ending the program.
void install_quit_signal_handlers();
// True once per request.
bool take_quit_signal();
// The number of the first quit signal the process received (0 for none);
// unlike `take_quit_signal` it is never consumed.
int quit_signal_received();

// [SECTION] Processes

struct Process {
    int pid = -1;
    int stdout_fd = -1; // read end of the child's stdout when captured
};

struct Spawn_Options {
    bool capture_stdout = false; // otherwise stdin, stdout and stderr are /dev/null
    bool search_path = true;     // look argv[0] up in PATH when it has no '/'
    bool new_session = false;    // the child leads a session of its own (no terminal, no job control)
};

enum class Wait_Result { Exited, Signaled, Timed_Out, Failed };

// Starts argv[0] with exactly these arguments: no shell is involved, so
// spaces, quotes and other characters reach the program unchanged.
bool process_spawn(std::span<const std::string> argv, const Spawn_Options& options, Process& out);
// Waits at most `timeout_ms` (negative: no limit) for the process to end,
// blocked in the system until output arrives or the process ends. While
// waiting, captured output is appended to `captured` when given; after the
// end it is read until the pipe closes, within the same limit: output a
// background grandchild still writes after the time is up is given up, and
// the result is the process's own exit.
Wait_Result process_wait(Process& process, int64_t timeout_ms, int* exit_code, std::string* captured = nullptr);
// Ends the process (SIGKILL) and reaps it.
void process_kill(Process& process);
// Ends a process started with `new_session` and every process of its
// group: SIGTERM, then SIGKILL once `grace_ms` have passed without its end;
// reaps it.
void process_end_group(Process& process, int64_t grace_ms);
// Leaves a started process to run on its own; it is reaped when it ends.
void process_detach(Process& process);

// Spawn, wait with a time limit, kill on time-out. Returns the wait result.
Wait_Result run_process(std::span<const std::string> argv, int64_t timeout_ms, int* exit_code,
                        std::string* captured_stdout = nullptr);

// The full path of `name` found through PATH, or empty.
std::string find_program(std::string_view name);

// [SECTION] Files and directories

// Creates every missing directory of `path`, parents first; '\' counts as
// '/'. Errors (existing directories, impossible prefixes) are ignored.
void make_directory_recursive(std::string_view path);
// The prefixes `make_directory_recursive` tries, in order.
std::vector<std::string> directory_prefixes(std::string_view path);

// Makes sure the file exists (created empty when missing; an existing file
// is left untouched) and returns a path the libraries can open: on this
// system the path itself. Empty when the file could not be made.
std::string create_file_get_short_path(std::string_view path);

bool file_exists(std::string_view path);
// True when a file is at `path` (through links) that the user may not
// write: no write permission for this user, or no write bit at all (a file
// made read-only stays so even for an administrator). The atomic write
// needs only the folder's permission, so callers replacing a user's file
// ask this first. False when nothing is there.
bool file_write_protected(std::string_view path);
// The last-write time of a file or folder in nanoseconds since the Unix
// epoch; false when the path cannot be queried (absent, no permission).
bool get_file_write_time(std::string_view path, int64_t* out);
// The one way the program opens a file it reads: `path` is opened for
// reading only when it is a regular file (links followed). The open never
// waits (a named pipe without a writer would hold it for good), and
// anything else (a folder, a pipe, a device such as /dev/zero) is closed
// again. -1 with `why` (when given) saying what was wrong: "the file does
// not exist", "it is a folder, not a file", "it is a named pipe, not a
// file", "it is not a regular file", "the file cannot be opened: <reason>".
int open_regular_file(std::string_view path, std::string* why = nullptr);
// The whole file, through `open_regular_file`; false (with `why`) when it
// cannot be opened or read, and `out` is then untouched.
bool read_entire_file(std::string_view path, std::string& out, std::string* why = nullptr);
// At most the first `max_bytes` bytes of the file (fewer when it is
// shorter); a caller that must refuse a longer file asks for one byte more
// than it takes.
bool read_file_prefix(std::string_view path, size_t max_bytes, std::string& out, std::string* why = nullptr);
// Writes through a temporary file in the same folder ("<name>.tmp-<pid>-<hex>")
// and renames it over `path`, so a failed write leaves the previous file as it
// was; then flushes the folder. A replaced file keeps its permission bits; a
// new one gets 0666 less the umask. When `path` is a symbolic link, the file
// it names is written and the link stays. Temporaries of the same file left by
// writers that no longer run (a save killed midway) are removed first.
// On failure no temporary stays and errno holds the reason.
// What a symbolic link under the final name means: a project or a setting
// replaces the file the link names (the user's own link to their file); an
// export, one of many numbered files in a folder others may write to, is
// refused (errno ELOOP, as an open that follows no link), so it never writes
// outside its folder.
enum class Link_Rule { Follow, Refuse };
bool write_file_atomic(std::string_view path, std::span<const uint8_t> data, Link_Rule links = Link_Rule::Follow);
// The same for a library that writes the file itself: begin names the
// temporary beside `path` (links followed, stale temporaries removed, the
// old file's permissions noted); the library writes `temp`; commit gives it
// the old file's permissions, flushes it and renames it over `target`;
// abort (also what a failed commit does) removes the temporary. On failure
// errno holds the first failing call's reason. A name that holds anything
// but a regular file (a device, a folder) is refused, not replaced.
struct Atomic_Write {
    std::string target;
    std::string temp;
    bool replacing = false;
    uint32_t mode = 0, uid = 0, gid = 0;
};
bool begin_atomic_write(std::string_view path, Atomic_Write& out, Link_Rule links = Link_Rule::Follow);
bool commit_atomic_write(Atomic_Write& write);
void abort_atomic_write(Atomic_Write& write);

// A lock on a folder shared by processes that write into it: the file
// `name` in the folder (both made when missing) held with flock, whose
// kernel lock ends with its holder, however that ends, and naming the
// holder's process id for the message of the one refused. A lock file left
// by a holder that has ended is taken over.
struct Folder_Lock {
    int fd = -1;
    std::string path;
    int64_t taken_over_from = 0; // the ended holder whose file was taken over, 0 for none
};
enum class Folder_Lock_Result { Taken, Held, Failed };
// Held: another open lock holds it (`holder` its process id, 0 when it has
// written none yet). Failed: the file cannot be made or locked (`reason`:
// the system's error text).
Folder_Lock_Result folder_lock_take(std::string_view folder, std::string_view name, Folder_Lock& out,
                                    int64_t* holder = nullptr, std::string* reason = nullptr);
// Removes the lock file and lets the lock go; nothing for a lock not taken.
void folder_lock_release(Folder_Lock& lock);

// [SECTION] Message box

enum class Message_Box_Type { Yes_No = 0, Ok = 1 };
enum class Message_Box_Result { None = 0, Ok = 1, Yes = 2, No = 3, Cancel = 4 };

// Interactive: a real modal box. Non_Interactive: the text goes to stderr and
// the answer is fixed (Ok for Ok, Yes for Yes_No), so batch runs never block.
// Auto (the default) is non-interactive when an argument begins with
// "--export" or when there is no display.
enum class Message_Box_Mode { Auto, Interactive, Non_Interactive };
void set_message_box_mode(Message_Box_Mode mode);
bool message_box_is_interactive();

// Logs "[MESSAGE BOX] <title> - <message>" at Info, then asks.
// A type outside the enumeration returns None without asking.
Message_Box_Result message_box(std::string_view title, std::string_view message, Message_Box_Type type);

// [SECTION] File dialogs

enum class File_Dialog_Mode { Open = 0, Save = 1 };

struct File_Dialog_Request {
    std::string title;
    std::string initial_directory;
    std::string initial_file_name;
    std::string default_extension; // ".mrv" or "mrv"
    std::vector<std::string> filters; // pairs: description, pattern ("*.png;*.jpg")
    File_Dialog_Mode mode = File_Dialog_Mode::Open;
};

struct File_Dialog_Result {
    std::string path;
    bool ok = false;
    int selected_filter = -1; // 0-based; -1 when no filters were given
};

using File_Dialog_Proc = File_Dialog_Result (*)(const File_Dialog_Request& request, void* data);
// Asks whether the existing file at `path` may be replaced; true for yes.
using Overwrite_Question_Proc = bool (*)(std::string_view title, const std::string& path, void* data);

struct File_Dialog_Backend {
    File_Dialog_Proc procedure = nullptr; // null: no dialog, every call cancels
    // Asked when the default extension turned the chosen name into the name
    // of an existing file (the dialog itself asked about the name as typed).
    // Null: such a choice is cancelled rather than overwritten unasked.
    Overwrite_Question_Proc confirm_overwrite = nullptr;
    void* data = nullptr;
};

// The desktop's dialog through zenity when it is on PATH, else none.
File_Dialog_Backend default_file_dialog_backend();
File_Dialog_Backend zenity_file_dialog_backend();
void set_file_dialog_backend(File_Dialog_Backend backend);

// While the system's dialog (zenity) is open, the main thread waits for its
// process: `tick` (when set) runs about every DIALOG_WAIT_TICK_MS meanwhile
// (the program's recovery autosave), and a quit signal (SIGTERM, SIGINT,
// SIGHUP) ends the dialog's process, which counts as a cancel, so the
// program can end as the signal asks.
inline constexpr int64_t DIALOG_WAIT_TICK_MS = 100;
void set_dialog_wait_tick(void (*tick)(void* data), void* data);

// A backend that answers from a queue and records what it was asked (for
// tests and scripted runs).
struct Scripted_File_Dialog {
    std::vector<File_Dialog_Result> answers; // taken front first; empty: cancel
    std::vector<File_Dialog_Request> requests;
    std::vector<bool> overwrite_answers;        // taken front first; empty: no
    std::vector<std::string> overwrite_questions; // the paths asked about
};
File_Dialog_Backend scripted_file_dialog_backend(Scripted_File_Dialog& script);

// Shows the dialog. A cancelled or failed dialog, or a second dialog while
// one is open, gives ok = false and an empty path. `selected_filter`, when
// given, receives the chosen filter's index even on cancel. Saving: a name
// without extension gets `default_extension`; when that final name is an
// existing file, the user is asked before it is replaced, and a "no" shows
// the dialog again at that name.
File_Dialog_Result file_dialog(std::string_view title, std::string_view initial_directory,
                               std::string_view initial_file_name, std::string_view default_extension,
                               std::span<const std::string> filters, int* selected_filter, File_Dialog_Mode mode);

// "Project Files (*.mrv)" + "*.mrv" -> zenity's "Project Files (*.mrv) | *.mrv".
std::string zenity_filter_argument(std::string_view description, std::string_view pattern);

// [SECTION] Screen capture

// The desktop's pixels in the screen rectangle (x, y, width, height) as RGBA
// bytes, rows top first, alpha 255; parts outside the screen are black. False
// when there is no X11 display to read (Wayland without X, no display):
// callers then draw on a plain background.
bool capture_screen_rgba(int x, int y, int width, int height, std::vector<uint8_t>& out);

// Xlib's default error handler ends the process on any protocol error, also
// on one about another client's window that closed meanwhile (the source of
// a file drag). Installs, process-wide, a handler that logs and ignores
// BadWindow and BadDrawable errors about resources of other clients and
// hands every other error to the handler it replaces. Once per process;
// later calls do nothing.
void install_x_error_handler();

// The SDL hints that hold for the whole process and must be in place before
// the first SDL_Init, whoever makes it (the splash screen opens before the
// main window): window surfaces in plain memory, never behind a GL context
// of SDL's own, and no SDL signal handlers. Idempotent.
void set_sdl_process_hints();

// [SECTION] Aggregate memory block
// Several arrays placed in one committed block. Inserted parts are aligned to
// max(4, element alignment): 4 keeps the layout of 4-byte elements exact,
// and wider elements (f64, u64) are never misaligned.

struct Aggregate_Part {
    uint64_t size = 0;
    uint64_t alignment = 4;
    uint64_t offset = 0;
};

struct Aggregate {
    std::vector<Aggregate_Part> parts;
    void* block = nullptr;
    uint64_t block_size = 0;
};

void aggregate_init(Aggregate& aggregate);
// Appends a part of element_size * count bytes; returns its index, or -1
// (nothing added) when the size does not fit in 64 bits.
int64_t aggregate_insert(Aggregate& aggregate, uint64_t element_size, uint64_t count, uint64_t alignment = 4);
// Lays the parts out and commits one zeroed block. False (and no block) when
// the system refuses the memory.
bool aggregate_commit(Aggregate& aggregate);
// Part `index` of the committed block; null for -1, an unknown index or an
// uncommitted aggregate.
void* aggregate_part(const Aggregate& aggregate, int64_t index);
void aggregate_fini(Aggregate& aggregate);

// [SECTION] Headless OpenGL
// An OpenGL 4.5 core context without a display (EGL, surfaceless platform),
// for tests and tools. GL entry points come from libepoxy.

struct Headless_Gl {
    void* display = nullptr;
    void* context = nullptr;
};

bool headless_gl_create(Headless_Gl& gl, bool debug, std::string* error);
void headless_gl_destroy(Headless_Gl& gl);

// Contexts for worker threads (the program warm-up): `count` OpenGL 4.5 core
// contexts on the surfaceless EGL display, sharing nothing and current
// nowhere; each thread makes its own current with worker_gl_make_current.
// They start no driver-thread capture. Destroying them leaves the display
// initialised: it is the same display a headless context of the process
// may be using.
struct Worker_Gl {
    void* display = nullptr;
    std::vector<void*> contexts;
};

bool worker_gl_create(Worker_Gl& gl, int32_t count, bool debug, std::string* error);
// Makes context `index` current on the calling thread (-1: none); false on failure.
bool worker_gl_make_current(const Worker_Gl& gl, int32_t index);
// Every context must be current nowhere (their threads ended or released them).
void worker_gl_destroy(Worker_Gl& gl);

// [SECTION] CPU driver threads
// llvmpipe runs a compute dispatch as equal shares of its work groups on a
// pool of threads, one per CPU, and returns when the last share is done.
// Left to the scheduler, the woken pool often has two threads share one CPU
// for a while, and that share then takes twice as long: on an otherwise idle
// 8-CPU machine a simulation step took 1.25x as long as with each thread
// bound to a CPU of its own. Bound threads cannot make way for other
// programs, though (with two other CPUs busy, the bound step took 1.35x as
// long as the free one), so the binding follows the other programs' load on
// the CPUs this process may run on (its affinity mask: a job pinned to some
// CPUs of a busy machine binds its pool while those are otherwise idle).
//
// Call driver_threads_begin_capture before creating the window or context
// whose driver starts the pool, and driver_threads_end_capture with the
// GL_RENDERER text once it is current (on failure too). The threads started
// in between that give themselves no name, as many as the driver's named
// rasteriser threads ("llvmpipe-N") and no more than the CPUs the process
// may run on, are taken as the pool; only an "llvmpipe" renderer is looked
// at. A later context's pool takes the place of an earlier one.
void driver_threads_begin_capture();
void driver_threads_end_capture(std::string_view renderer);
// At most every quarter second: binds the pool's threads one per CPU while
// other programs have taken less than half a CPU's time of the process's
// CPUs since the last look, and frees them again once they take more than
// one CPU's. The process's CPUs are those it could run on when the pool was
// taken; what runs on other CPUs does not count.
void driver_threads_update();

struct Driver_Threads_State {
    int64_t pool_threads = 0; // 0: no pool was found
    bool bound = false;
};
Driver_Threads_State driver_threads_state();

// [SECTION] Parallel ranges

// The CPUs this process may run on (its affinity mask, so a job pinned to
// some cores counts those), at least 1.
int64_t usable_cpus();

// Runs body(begin, end) over [0, count) cut into contiguous ranges of
// whole multiples of `grain` items (the last may be shorter), one range per
// usable CPU (at most parallel_ranges_max), on this thread and threads
// started for the call, and returns once all are done. The threads take the
// caller's priority. Where a thread cannot be started, this thread runs its
// range. A body may throw: the ranges not begun by then are left out, every
// thread is joined, and the first exception is thrown again to the caller.
inline constexpr int64_t parallel_ranges_max = 16;
void parallel_ranges(int64_t count, int64_t grain, const std::function<void(int64_t begin, int64_t end)>& body);

// [SECTION] Background threads

// Threads that work beside the pool (the export's file writer) and give way
// to it. A bound pool thread cannot move off a CPU that such a thread shares
// with it, and the scheduler lets the thread that has the CPU finish its
// slice first: that share of the dispatch then runs at half speed, and the
// whole dispatch waits for it. So while the pool is bound, the background
// threads run at the scheduler's idle priority and take mostly CPUs the
// pool leaves idle. They get their ordinary priority back as soon as the
// pool is freed (other programs want the CPUs) and while somebody waits for
// their work, so they never starve. Threads they start (a thread pool of
// the writer's) are their helpers: a thread starts with its creator's name,
// so the threads that carry a background thread's name follow it too, also
// those started before the pool was bound or during a wait; a helper left
// at the ordinary priority would share a bound thread's CPU. Lifting them
// lifts only the threads this set lowered and those they started meanwhile
// (which took their priority and name): a thread of the process that went
// to idle priority on its own stays there. Only where
// this process may lift a thread from idle priority again (CAP_SYS_NICE, or
// an RLIMIT_NICE of 20 or more): an ordinary user's process could not undo
// it, so its threads keep their priority throughout.
struct Background_Threads {
    std::mutex mutex;
    std::vector<int32_t> threads;   // kernel thread ids, as added
    std::vector<std::string> names; // the names they took
    bool pool_bound = false;
    int64_t waiting = 0;  // callers waiting for the threads' work
    bool idle = false;    // the threads were put at idle priority
    std::vector<int32_t> lowered; // kernel ids this set put at idle priority since it last lifted them
    int8_t liftable = -1; // -1: not probed yet
};
// The process's background threads, which follow its pool's binding.
Background_Threads& background_threads();
// The calling thread's kernel id.
int32_t current_thread_id();
// Adds the calling thread, which takes `name` (at most 15 bytes are kept;
// null or empty: it keeps its own, and has no helpers), or removes it.
void background_threads_add(Background_Threads& b, const char* name);
void background_threads_remove(Background_Threads& b);
void background_threads_set_pool_bound(Background_Threads& b, bool bound);
// Around a wait for the threads' work: begin before waiting, end after.
void background_threads_begin_wait(Background_Threads& b);
void background_threads_end_wait(Background_Threads& b);

} // namespace platform
