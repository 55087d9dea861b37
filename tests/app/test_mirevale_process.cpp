// The mirevale program as a user starts it: headless on SDL's offscreen
// driver until SIGTERM, the batch conversion to read-only and the
// command-line export. Each run uses a link to the executable in a folder
// of its own, so config.ini, the log, the recovery file and the export
// sentinel land there.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "app/core/project.h"
#include "app/export/commandline_export.h"
#include "graph/graph.h"
#include "graph/node_camera.h"
#include "graph/node_export_image.h"
#include "graph/node_volume.h"
#include "graph/registry.h"
#include "hostile_project.h"
#include "program_folder.h"
#include "logging/logging.h"
#include "platform/platform.h"
#include "splashscreen/splashscreen.h"
#include "tiny_export_project.h"
#include "x_windows.h"

// The test decodes the exported images itself.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

struct Mirevale_Process : testing::Test {
    std::string folder;
    std::string exe;

    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        const test_support::Program_Folder made = test_support::make_program_folder("/tmp/mv-process-XXXXXX");
        folder = made.folder;
        exe = made.exe;
        ASSERT_TRUE(made.error.empty()) << made.error;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(folder + "/log", error)) {
            std::string bytes;
            if (!platform::read_entire_file(e.path().string(), bytes)) continue;
            std::vector<std::string> file_lines;
            logging::decode_log_file({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, file_lines);
            lines.insert(lines.end(), file_lines.begin(), file_lines.end());
        }
        return lines;
    }
    bool logged(std::string_view text) {
        for (const std::string& line : log_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    platform::Process start(std::vector<std::string> args) {
        args.insert(args.begin(), exe);
        platform::Process process;
        platform::Spawn_Options options;
        options.search_path = false;
        EXPECT_TRUE(platform::process_spawn(args, options, process));
        return process;
    }
    struct Run {
        int exit_code = -1;
        bool exited = false;
        std::string stderr_text;
        std::string stdout_text;
    };
    struct Run_Options {
        rlim_t file_size_limit = RLIM_INFINITY; // RLIMIT_FSIZE of the child, SIGXFSZ at its default (as in a shell)
        bool stdout_reader_gone = false;        // stdout a pipe whose reading end is closed
        int signal_after_first_frame = 0;       // sent once stderr shows the first frame's line
        rlim_t address_space_limit = RLIM_INFINITY; // RLIMIT_AS of the child
    };
    // Runs the program to its end (at most `limit_ms`) through fork and
    // exec, so the child gets its own limits.
    Run run_with(std::vector<std::string> args, int64_t limit_ms, const Run_Options& options) {
        args.insert(args.begin(), exe);
        const std::string err_path = folder + "/stderr.txt", out_path = folder + "/stdout.txt";
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipe_fds[2] = {-1, -1};
        if (options.stdout_reader_gone) {
            EXPECT_EQ(::pipe(pipe_fds), 0);
        }
        // Under a file-size limit stderr cannot be a file (the limit would
        // cut it too): it is a pipe read here, and stdout goes nowhere.
        const bool limited = options.file_size_limit != RLIM_INFINITY;
        int err_pipe[2] = {-1, -1};
        if (limited) {
            EXPECT_EQ(::pipe(err_pipe), 0);
        }
        Run result;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            int in = ::open("/dev/null", O_RDONLY);
            int out = options.stdout_reader_gone ? pipe_fds[1]
                      : limited                  ? ::open("/dev/null", O_WRONLY)
                                                 : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = limited ? err_pipe[1] : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (options.stdout_reader_gone) ::close(pipe_fds[0]);
            if (limited) ::close(err_pipe[0]);
            if (options.file_size_limit != RLIM_INFINITY) {
                // As a user's shell starts it: a write past the limit would
                // end a program that does not deal with the signal itself.
                ::signal(SIGXFSZ, SIG_DFL);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = options.file_size_limit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (options.address_space_limit != RLIM_INFINITY) {
                rlimit limit{};
                ::getrlimit(RLIMIT_AS, &limit);
                limit.rlim_cur = options.address_space_limit;
                ::setrlimit(RLIMIT_AS, &limit);
            }
            ::execve(exe.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        if (options.stdout_reader_gone) {
            ::close(pipe_fds[0]); // nobody reads: writes to stdout fail with EPIPE
            ::close(pipe_fds[1]);
        }
        std::string piped;
        if (limited) {
            ::close(err_pipe[1]);
            ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
        }
        auto drain = [&] {
            if (!limited) return;
            char buffer[4096];
            for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, size_t(n));
        };
        auto collect = [&] {
            if (limited) {
                drain();
                ::close(err_pipe[0]);
                result.stderr_text = piped;
                return;
            }
            platform::read_entire_file(err_path, result.stderr_text);
            platform::read_entire_file(out_path, result.stdout_text);
        };
        if (pid <= 0) return result;
        int status = 0;
        bool signalled = options.signal_after_first_frame == 0;
        for (int64_t waited = 0; waited <= limit_ms; waited += 50) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                result.exited = WIFEXITED(status);
                result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                EXPECT_TRUE(result.exited) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                collect();
                return result;
            }
            drain();
            if (!signalled) {
                std::string text;
                platform::read_entire_file(err_path, text);
                if (text.find("mirevale: frame 1 of ") != std::string::npos) {
                    ::kill(pid, options.signal_after_first_frame);
                    signalled = true;
                }
            }
            platform::sleep_ms(50);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        collect();
        ADD_FAILURE() << "still running after " << limit_ms << " ms";
        return result;
    }
    // The files under `dir` and their bytes.
    std::map<std::string, std::string> files_under(const std::string& dir) {
        std::map<std::string, std::string> files;
        std::error_code error;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir, error)) {
            if (!e.is_regular_file()) continue;
            std::string bytes;
            platform::read_entire_file(e.path().string(), bytes);
            files[e.path().string()] = bytes;
        }
        return files;
    }
    // Runs the program to its end (at most `limit_ms`), its stderr kept.
    Run run(std::vector<std::string> args, int64_t limit_ms) {
        args.insert(args.begin(), exe);
        std::string err_path = folder + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        Run result;
        int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return result;
        int status = 0;
        for (int64_t waited = 0; waited <= limit_ms; waited += 50) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                result.exited = WIFEXITED(status);
                result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                platform::read_entire_file(err_path, result.stderr_text);
                return result;
            }
            platform::sleep_ms(50);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        platform::read_entire_file(err_path, result.stderr_text);
        ADD_FAILURE() << "still running after " << limit_ms << " ms";
        return result;
    }
    std::string tiny_project() {
        std::string path = folder + "/tiny.mrv";
        EXPECT_TRUE(test_support::write_tiny_export_project(path));
        return path;
    }
};

TEST_F(Mirevale_Process, RunsHeadlessUntilSigtermThenShutsDownInOrder) {
    // An empty project: the built-in default project simulates and renders,
    // and a frame of it under a loaded software renderer can outlast the
    // wait below; the shutdown order is the same either way.
    app::Project* empty = app::new_project_with_graph(graph::new_context());
    const std::string empty_path = folder + "/empty.mrv";
    ASSERT_TRUE(app::dump_project(*empty, empty_path));
    app::delete_project(empty);
    platform::Process process = start({"--nosplash", empty_path});
    // Start-up compiles every shader program; the main loop follows. On a
    // loaded machine (the rest of the suite runs beside it) that can take
    // minutes under a software renderer: wait up to the test's own limit.
    for (int i = 0; i < 4800 && !logged("Overlay framebuffer"); i++) platform::sleep_ms(100);
    ASSERT_TRUE(logged("Overlay framebuffer")) << "start-up did not finish";
    platform::sleep_ms(500);
    int exit_code = -1;
    EXPECT_EQ(platform::process_wait(process, 0, &exit_code), platform::Wait_Result::Timed_Out)
        << "the program ended on its own";
    ASSERT_EQ(::kill(process.pid, SIGTERM), 0);
    ASSERT_EQ(platform::process_wait(process, 60'000, &exit_code), platform::Wait_Result::Exited);
    EXPECT_EQ(exit_code, 0);

    std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    auto has = [&](std::string_view text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Version: 0.7.5.11"));
    EXPECT_TRUE(has("Trying to load config file: " + folder + "/config.ini"));
    EXPECT_TRUE(has("Saving to config file: " + folder + "/config.ini"));
    EXPECT_NE(lines.back().find("Exiting..."), std::string::npos) << lines.back();
    EXPECT_TRUE(platform::file_exists(folder + "/config.ini"));
}

// On an X display without a window manager the bare desktop is black: from
// the moment the splash is up one of the two windows is always on screen,
// and the splash goes once the main window is there.
TEST_F(Mirevale_Process, TheSplashStaysUntilTheMainWindowIsShown) {
    unsetenv("SDL_VIDEODRIVER");
    test_x::Display_Watch watch;
    if (!watch.open()) GTEST_SKIP() << "no X display";
    platform::Process process = start({});
    bool splash_seen = false, main_seen = false, gap = false, handed_over = false;
    int exit_code = -1;
    const int64_t deadline = platform::monotonic_ns() + 120'000'000'000;
    while (!handed_over && platform::monotonic_ns() < deadline &&
           platform::process_wait(process, 0, &exit_code) == platform::Wait_Result::Timed_Out) {
        bool splash = false, main = false;
        for (const test_x::Shown_Window& w : watch.viewable_windows_of(process.pid)) {
            if (w.width == splashscreen::ARTWORK_WIDTH && w.height == splashscreen::ARTWORK_HEIGHT) splash = true;
            else main = true;
        }
        gap |= splash_seen && !main_seen && !splash && !main;
        splash_seen |= splash;
        main_seen |= main;
        handed_over = main_seen && !splash;
        ::usleep(500);
    }
    ASSERT_EQ(::kill(process.pid, SIGTERM), 0);
    EXPECT_EQ(platform::process_wait(process, 60'000, &exit_code), platform::Wait_Result::Exited);
    EXPECT_TRUE(splash_seen);
    EXPECT_TRUE(main_seen);
    EXPECT_TRUE(handed_over) << "the splash went once the main window was shown";
    EXPECT_FALSE(gap) << "neither window was on screen for a while";
}

// SIGTERM (a logout, a `kill`) leaves nobody to answer the unsaved-changes
// question: the program still ends, and the unsaved work waits in the
// recovery file for the next start.
TEST_F(Mirevale_Process, SigtermWithUnsavedChangesEndsAndKeepsThemForRecovery) {
    const std::string script_path = folder + "/script.json", dump_path = folder + "/edited.json";
    const std::string script = R"({"app_folder": ")" + folder + R"(", "simulate": false, "max_frames": 100000000,
        "actions": [{"do": "edit_project"}, {"do": "frames", "count": 10}, {"do": "dump", "path": ")" + dump_path +
                               R"("}, {"do": "frames", "count": 100000000}]})";
    ASSERT_TRUE(platform::write_file_atomic(script_path, {reinterpret_cast<const uint8_t*>(script.data()), script.size()}));
    setenv("MIREVALE_TEST_SCRIPT", script_path.c_str(), 1);
    platform::Process process = start({"--nosplash"});
    unsetenv("MIREVALE_TEST_SCRIPT");
    std::string dumped;
    for (int i = 0; i < 4800 && dumped.find("\"dirty\": true") == std::string::npos; i++) {
        platform::sleep_ms(100);
        dumped.clear();
        platform::read_entire_file(dump_path, dumped);
    }
    ASSERT_NE(dumped.find("\"dirty\": true"), std::string::npos) << "the edit did not leave unsaved changes: " << dumped;
    ASSERT_EQ(::kill(process.pid, SIGTERM), 0);
    int exit_code = -1;
    if (platform::process_wait(process, 60'000, &exit_code) != platform::Wait_Result::Exited) {
        ::kill(process.pid, SIGKILL);
        platform::process_wait(process, 10'000, &exit_code);
        FAIL() << "the program waited for an answer";
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(logged("Unsaved changes kept in " + folder + "/recovery.mrv-recover"));
    app::Project_Load load = app::load_project_from_file(folder + "/recovery.mrv-recover", {});
    ASSERT_NE(load.project, nullptr) << "no loadable recovery file was left";
    app::delete_project(load.project);
}

TEST_F(Mirevale_Process, AWindowThatCannotBeMadeEndsStartUpWithTheReason) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    // With the splash, which opens first, too: it is left out and the main
    // window's start-up gives the reason.
    for (const char* argument : {"--nosplash", "--not-an-option"}) {
        SCOPED_TRACE(argument);
        std::error_code error;
        fs::remove_all(folder + "/log", error); // each run's own lines
        platform::Process process = start({argument});
        int exit_code = -1;
        ASSERT_EQ(platform::process_wait(process, 60'000, &exit_code), platform::Wait_Result::Exited);
        EXPECT_EQ(exit_code, 1);
        EXPECT_TRUE(logged("Could not initialise SDL"));
        EXPECT_FALSE(logged("Exiting...")) << "no shutdown without a start";
        EXPECT_FALSE(logged("Splash screen: SDL_Init failed")) << "no fatal error";
        EXPECT_EQ(logged("Splash screen: no video"), std::string_view(argument) != "--nosplash");
        EXPECT_FALSE(platform::file_exists(folder + "/config.ini"));
    }
}

TEST_F(Mirevale_Process, ConvertsProjectsToReadOnlyWithoutAWindowOrConfig) {
    unsetenv("SDL_VIDEODRIVER");
    // Needs no display at all; the suites after this one in the binary do.
    const char* display = std::getenv("DISPLAY");
    const std::string saved_display = display ? display : "";
    unsetenv("DISPLAY");
    struct Restore {
        const std::string& value;
        ~Restore() {
            if (!value.empty()) setenv("DISPLAY", value.c_str(), 1);
        }
    } restore{saved_display};
    app::Project* project = app::new_project_with_graph(graph::new_context());
    std::string a = folder + "/a.mrv";
    ASSERT_TRUE(app::dump_project(*project, a));
    app::delete_project(project);
    std::string missing = folder + "/missing.mrv";

    platform::Process process = start({"--convert-to-read-only", a, missing});
    int exit_code = -1;
    ASSERT_EQ(platform::process_wait(process, 60'000, &exit_code), platform::Wait_Result::Exited);
    EXPECT_EQ(exit_code, 1) << "the file it could not convert fails the run; the other is converted all the same";

    app::Project_Load back = app::load_project_from_file(a);
    ASSERT_NE(back.project, nullptr);
    EXPECT_TRUE(back.project->settings.read_only);
    app::delete_project(back.project);
    EXPECT_TRUE(logged("Sucessfully converted project (" + a + ")"));
    EXPECT_TRUE(logged("Failed to load project (" + missing + "): Invalid_Path"));
    EXPECT_TRUE(logged("Done. Exiting..."));
    EXPECT_FALSE(platform::file_exists(folder + "/config.ini"));
}

TEST_F(Mirevale_Process, ExportsATinyProjectFromTheCommandLineAndRemovesTheSentinel) {
    std::string project = tiny_project();
    ASSERT_FALSE(project.empty());
    std::string out = folder + "/out";
    std::string sentinel = folder + "/" + app::EXPORT_SENTINEL_FILE_NAME;
    ASSERT_TRUE(platform::write_file_atomic(sentinel, {}));

    // Two frames of an earlier, longer run stay beside the new ones.
    fs::create_directories(out + "/ExportImage_0");
    for (const char* old : {"/ExportImage_0/output_00003.png", "/ExportImage_0/output_00004.png"})
        ASSERT_TRUE(platform::write_file_atomic(out + old, std::vector<uint8_t>(100, 1)));

    // A second project on the command line is not exported, and is said so.
    const std::string other = folder + "/other.mrv";
    Run r = run_with({"--nosplash", project, other, "--export-all", out}, 1'200'000, {});
    ASSERT_TRUE(r.exited) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("mirevale: warning: exporting \"" + project + "\"; the argument \"" + other +
                                 "\" is not used\n"),
              std::string::npos)
        << r.stderr_text;
    // One progress line per frame on stderr; no debug lines on stdout.
    EXPECT_NE(r.stderr_text.find("mirevale: frame 1 of "), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("mirevale: note: 2 files of an earlier export lie beyond the 3 exported in " + out +
                                 "/ExportImage_0"),
              std::string::npos)
        << r.stderr_text;
    // The terminal gets the progress line, warnings and errors; the rest of
    // the log only the file. The summary counts the frames written, once.
    EXPECT_EQ(r.stdout_text.find("[DEBUG]"), std::string::npos);
    EXPECT_EQ(r.stdout_text.find("[INFO ]"), std::string::npos) << r.stdout_text.substr(0, 2000);
    const size_t summary = r.stdout_text.find("Command-line export finished: 3 frames; ");
    EXPECT_NE(summary, std::string::npos) << r.stdout_text;
    EXPECT_EQ(r.stdout_text.find("Command-line export finished", summary + 1), std::string::npos) << "printed twice";
    EXPECT_TRUE(logged("Command-line export finished: 3 frames; "));
    // Nobody sees an offscreen window: it shows no UI frame at all (and
    // makes no glyph or icon textures), while every frame still runs.
    long long shown = -1, run = -1;
    for (const std::string& line : log_lines())
        if (size_t at = line.find("the window showed "); at != std::string::npos)
            std::sscanf(line.c_str() + at, "the window showed %lld of the %lld", &shown, &run);
    EXPECT_EQ(shown, 0);
    EXPECT_GE(run, 3);
    // No MIDI client is opened (whose system library has its own lines).
    EXPECT_EQ(r.stderr_text.find("ALSA"), std::string::npos) << r.stderr_text;
    EXPECT_FALSE(logged("Initializing midi.")) << "no MIDI client is made";
    EXPECT_EQ(files_under(out + "/ExportImage_0").count(out + "/ExportImage_0/output_00004.png"), 1u)
        << "older files are never deleted unasked";
    for (const char* name : {"output_00000", "output_00001", "output_00002"}) {
        EXPECT_TRUE(platform::file_exists(out + "/ExportVdb_1/" + name + ".vdb")) << name;
        // The image decodes at the node's size; by the last frame the fire
        // shows (the Render node draws the volume over a clear background).
        const std::string png = out + "/ExportImage_0/" + name + ".png";
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr) << png;
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 36);
        EXPECT_EQ(channels, 4);
        std::set<uint32_t> colours;
        for (int i = 0; i < w * h; ++i) {
            uint32_t c;
            std::memcpy(&c, pixels + 4 * i, 4);
            colours.insert(c);
        }
        stbi_image_free(pixels);
        if (std::string_view(name) == "output_00002") {
            EXPECT_GT(colours.size(), 16u) << png;
        }
    }
    EXPECT_FALSE(platform::file_exists(out + "/ExportVdb_1/output_00003.vdb"));
    for (const char* dir : {"/ExportImage_0/", "/ExportVdb_1/"})
        EXPECT_FALSE(platform::file_exists(out + dir + app::EXPORT_LOCK_FILE_NAME)) << "the run's locks went with it";
    EXPECT_FALSE(platform::file_exists(sentinel));
    EXPECT_FALSE(platform::file_exists(folder + "/config.ini")) << "the run ends without the shutdown";

    // The files open in OpenVDB's own Python bindings with the node's two
    // grids on the 32^3 domain; after three steps the sphere's fire shows in
    // the flames grid (its smoke is still too thin for the density's
    // threshold).
    const char* script = R"PY(
import sys
import pyopenvdb as vdb
grids, meta = vdb.readAll(sys.argv[1])
for g in sorted(grids, key=lambda g: g.name):
    (lo, hi) = g.evalActiveVoxelBoundingBox()
    inside = all(0 <= a and b < 32 for a, b in zip(lo, hi))
    print(g.name, g.name != 'flames' or g.activeVoxelCount() > 0, inside, round(g.transform.voxelSize()[0], 3))
# Voxel centres where the simulator sampled: half a voxel in from the
# domain's box on every side (32 voxels of 0.4 on each axis).
g = grids[0]
n = g.metadata['original_texture_resolution']
print('first', ' '.join('%.2f' % v for v in g.transform.indexToWorld((0, 0, 0))))
print('last', ' '.join('%.2f' % v for v in g.transform.indexToWorld(tuple(c - 1 for c in n))))
)PY";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, out + "/ExportVdb_1/output_00002.vdb"};
    int code = -1;
    std::string printed;
    ASSERT_EQ(platform::run_process(argv, 60'000, &code, &printed), platform::Wait_Result::Exited);
    ASSERT_EQ(code, 0) << printed << "(scripts/install-deps.sh installs python3-openvdb)";
    // The 31 voxels of 0.4 on each axis start at the domain's corner
    // (-6.4, -6.4, 0): voxel i holds the sample at corner + (i + 0.5) x 0.4.
    EXPECT_EQ(printed, "density True True 0.4\nflames True True 0.4\nfirst -6.20 -6.20 0.20\nlast 5.80 5.80 12.20\n");
}

// The program looks for its VDB module beside itself and where an install
// puts it (<prefix>/lib/mirevale beside <prefix>/bin), never in the build
// folder it came from: a copy without the module ends a VDB export with
// the write failure's code and the reason.
TEST_F(Mirevale_Process, TheVdbModuleIsFoundWhereTheProgramIsOrNotAtAll) {
    const std::string project = tiny_project();
    ASSERT_FALSE(project.empty());
    struct Case {
        const char* what;
        const char* exe; // under the test's folder
        test_support::Module_Place place;
        app::Commandline_Export_Exit code;
    };
    const Case cases[] = {
        {"installed", "/installed/bin/mirevale", test_support::Module_Place::Installed,
         app::Commandline_Export_Exit::Done},
        {"copied without it", "/bare/mirevale", test_support::Module_Place::None,
         app::Commandline_Export_Exit::Write_Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exe = folder + c.exe;
        ASSERT_EQ(test_support::place_program(MV_MIREVALE_EXE, exe, c.place), "");
        const std::string out = fs::path(exe).parent_path().string() + "/out";
        Run r = run_with({"--nosplash", project, "--export-vdb", out}, 1'200'000, {});
        ASSERT_TRUE(r.exited) << r.stderr_text;
        EXPECT_EQ(r.exit_code, int(c.code)) << r.stderr_text;
        const bool written = platform::file_exists(out + "/ExportVdb_0/output_00000.vdb");
        EXPECT_EQ(written, c.code == app::Commandline_Export_Exit::Done);
        if (c.code != app::Commandline_Export_Exit::Done) {
            EXPECT_NE(r.stderr_text.find("Can not access a needed shared library"), std::string::npos) << r.stderr_text;
        }
    }
}

TEST_F(Mirevale_Process, ACommandLineExportMakesItsRenderTexturesAtTheImageSize) {
    // The tiny project's 64 x 36 images of a volumetric scene: no render
    // texture of the start window's size, no opaque layer (nothing opaque is
    // drawn) and no particle pool. The texture code logs each resize at the
    // debug level, which the console shows when asked.
    std::string project = tiny_project();
    ASSERT_FALSE(project.empty());
    setenv("MIREVALE_CONSOLE_DEBUG", "1", 1);
    Run r = run_with({"--nosplash", project, "--export-image", folder + "/out"}, 1'200'000, {});
    unsetenv("MIREVALE_CONSOLE_DEBUG");
    ASSERT_TRUE(r.exited) << r.stderr_text;
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;

    std::map<std::string, std::pair<int, int>> largest;
    size_t at = 0;
    while ((at = r.stdout_text.find("Changing Render", at)) != std::string::npos) {
        char name[64] = {};
        int from[3] = {}, to[3] = {};
        const int read = std::sscanf(r.stdout_text.c_str() + at, "Changing %63s from %d %d %d to %d %d %d", name,
                                     &from[0], &from[1], &from[2], &to[0], &to[1], &to[2]);
        at++;
        ASSERT_EQ(read, 7) << r.stdout_text.substr(at, 120);
        auto& [w, h] = largest[name];
        w = std::max(w, to[0]);
        h = std::max(h, to[1]);
    }
    EXPECT_TRUE(largest.count("Render_Extra")) << "the image's own textures are resized, and logged";
    for (const auto& [name, size] : largest) {
        EXPECT_LE(size.first, 64) << name;
        EXPECT_LE(size.second, 36) << name;
    }
    EXPECT_EQ(largest.count("Render_Opaque"), 0u) << "no opaque layer without opaque content";
    EXPECT_EQ(r.stdout_text.find("New particles pool size"), std::string::npos);
}

TEST_F(Mirevale_Process, AParticleProjectMakesItsParticlePoolsAtItsOwnSize) {
    // The tiny project in the particle mode with a pool of one million: the
    // pool is made at that size on the first frame, the emission pool at one
    // step of the 32^3 grid's voxels per emitter record, and the export runs.
    app::Project_Load load = app::load_default_project();
    ASSERT_NE(load.project, nullptr);
    test_support::make_export_tiny(*load.project);
    bool volume_found = false;
    for (graph::Node* node : load.project->graph->nodes)
        if (auto* volume = graph::node_try_cast<graph::Node_Volume>(node)) {
            volume->main_rendering_mode = graph::Main_Rendering_Mode::Particles_Experimental;
            volume->part_particle_pool_M.value = 1;
            volume_found = true;
        }
    ASSERT_TRUE(volume_found);
    const std::string project = folder + "/particles.mrv";
    ASSERT_TRUE(app::dump_project(*load.project, project));
    app::delete_project(load.project);

    setenv("MIREVALE_CONSOLE_DEBUG", "1", 1);
    Run r = run_with({"--nosplash", project, "--export-image", folder + "/out"}, 1'200'000, {});
    unsetenv("MIREVALE_CONSOLE_DEBUG");
    ASSERT_TRUE(r.exited) << r.stderr_text;
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_NE(r.stdout_text.find("New particles pool size 1048576"), std::string::npos);
    const size_t at = r.stdout_text.find("New emission pool capacity ");
    ASSERT_NE(at, std::string::npos);
    const long long capacity = std::atoll(r.stdout_text.c_str() + at + std::strlen("New emission pool capacity "));
    EXPECT_GT(capacity, 0);
    EXPECT_LE(capacity, 8 * 32 * 32 * 32) << "at most one grid of positions for each of 8 emitters";
    EXPECT_NE(r.stdout_text.find("Command-line export finished: "), std::string::npos);
}

TEST_F(Mirevale_Process, CommandLineExportMistakesEndAtOnceWithTheirMessage) {
    std::string project = tiny_project();
    ASSERT_FALSE(project.empty());
    // The same project without links into its export nodes.
    app::Project_Load load = app::load_project_from_file(project);
    ASSERT_NE(load.project, nullptr);
    for (graph::Node* node : load.project->graph->nodes)
        if (node->variant.tag == graph::Node_Kind::Export_Image || node->variant.tag == graph::Node_Kind::Export_VDB)
            for (graph::Input_Pin* pin : node->inputs) graph::unlink_all(graph::Any_Pin_Ptr(pin));
    std::string unlinked = folder + "/unlinked.mrv";
    ASSERT_TRUE(app::dump_project(*load.project, unlinked));
    app::delete_project(load.project);
    // The same project with its Volume node switched off.
    load = app::load_project_from_file(project);
    ASSERT_NE(load.project, nullptr);
    for (graph::Node* node : load.project->graph->nodes)
        if (node->variant.tag == graph::Node_Kind::Volume) node->on = false;
    std::string refused = folder + "/refused.MRV";
    ASSERT_TRUE(app::dump_project(*load.project, refused));
    app::delete_project(load.project);
    std::string garbage = folder + "/garbage.mrv";
    ASSERT_TRUE(platform::write_file_atomic(garbage, std::vector<uint8_t>(200, 7)));
    std::string a_file = folder + "/a-file";
    ASSERT_TRUE(platform::write_file_atomic(a_file, {}));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        app::Commandline_Export_Exit code;
        std::string message;
    };
    const Case cases[] = {
        {"no folder", {project, "--export"}, app::Commandline_Export_Exit::Usage,
         "expected output directory argument after `--export...`"},
        {"unknown mode", {project, "--export-images", folder + "/o"}, app::Commandline_Export_Exit::Usage,
         "bad export mode: '--export-images'"},
        {"nothing linked", {unlinked, "--export-all", folder + "/o"}, app::Commandline_Export_Exit::No_Connected_Nodes,
         "No connected export nodes"},
        {"output is a file", {project, "--export-all", a_file + "/o"}, app::Commandline_Export_Exit::Write_Failed,
         "Export Error: Cannot write to the output folder \"" + a_file + "/o\""},
        {"missing project", {folder + "/missing.mrv", "--export-all", folder + "/o"},
         app::Commandline_Export_Exit::Project_Not_Loaded,
         "Project Load Error: Unable to load the project\nThe project \"" + folder +
             "/missing.mrv\" was unable to load.\n\nThe file does not exist or cannot be read."},
        {"garbage project", {garbage, "--export-all", folder + "/o"}, app::Commandline_Export_Exit::Project_Not_Loaded,
         "Project Load Error: Unable to load the project"},
        // A project named without ".mrv" is taken, so a wrong name is
        // refused instead of the built-in project being exported.
        {"missing project without extension", {folder + "/TINY", "--export-all", folder + "/o"},
         app::Commandline_Export_Exit::Project_Not_Loaded,
         "Project Load Error: Unable to load the project\nThe project \"" + folder + "/TINY\" was unable to load."},
        {"refused before the GPU starts", {refused, "--export-all", folder + "/o"},
         app::Commandline_Export_Exit::Start_Refused,
         "Export Error: Cannot Export\nOne of the VDB Export nodes is not connected to a Volume node."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--nosplash"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Run r = run(args, 60'000);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, int(c.code));
        EXPECT_NE(r.stderr_text.find("mirevale: " + c.message), std::string::npos) << r.stderr_text;
        EXPECT_FALSE(platform::file_exists(folder + "/config.ini"));
        EXPECT_FALSE(platform::file_exists(folder + "/o")) << "no output folder is made for a refused run";
    }
}

TEST_F(Mirevale_Process, AFullDiskFailsTheRunAndKeepsTheEarlierExport) {
    std::string project = tiny_project();
    ASSERT_FALSE(project.empty());
    const std::string out = folder + "/out";
    // An earlier complete export in the folder (its bytes are all that
    // matters here).
    for (const char* name : {"/ExportImage_0/output_00000.png", "/ExportImage_0/output_00001.png",
                             "/ExportVdb_1/output_00000.vdb", "/ExportVdb_1/output_00001.vdb"}) {
        fs::create_directories(fs::path(out + name).parent_path());
        std::vector<uint8_t> bytes(3000);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + name[14]);
        ASSERT_TRUE(platform::write_file_atomic(out + name, bytes));
    }
    const std::map<std::string, std::string> before = files_under(out);
    const std::string sentinel = folder + "/" + app::EXPORT_SENTINEL_FILE_NAME;
    ASSERT_TRUE(platform::write_file_atomic(sentinel, {}));

    // No file of the run may grow beyond 256 bytes: the first VDB fails.
    Run_Options options;
    options.file_size_limit = 256;
    Run r = run_with({"--nosplash", project, "--export-all", out}, 1'200'000, options);
    ASSERT_TRUE(r.exited) << r.stderr_text;
    EXPECT_EQ(r.exit_code, int(app::Commandline_Export_Exit::Write_Failed)) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("mirevale: Export Error: Failed to export VDB"), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("Could not write \"" + out + "/ExportVdb_1/output_00000.vdb\": File too large"),
              std::string::npos)
        << "the file and the system's reason: " << r.stderr_text;
    EXPECT_EQ(r.stdout_text.find("finished"), std::string::npos);
    EXPECT_EQ(files_under(out), before) << "the earlier files are as they were, and no temporary is left";
    EXPECT_FALSE(platform::file_exists(sentinel));
}

// Two exports into one folder at once: the second ends at once with the
// write failure's code, naming the folder and the process that holds it
// (here this test, as another export would), and writes nothing; once
// that process is gone, the lock file it left is taken over.
TEST_F(Mirevale_Process, AnExportIntoAFolderAnotherExportWritesEndsAtOnce) {
    std::string project = tiny_project();
    ASSERT_FALSE(project.empty());
    const std::string out = folder + "/out";
    const std::string held = out + "/ExportImage_0";
    platform::Folder_Lock lock;
    ASSERT_EQ(platform::folder_lock_take(held, app::EXPORT_LOCK_FILE_NAME, lock), platform::Folder_Lock_Result::Taken);
    Run r = run_with({"--nosplash", project, "--export-image", out}, 1'200'000, {});
    ASSERT_TRUE(r.exited) << r.stderr_text;
    EXPECT_EQ(r.exit_code, int(app::Commandline_Export_Exit::Write_Failed)) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("mirevale: Export Error: The folder \"" + held +
                                 "\" is being written by another export (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << r.stderr_text;
    EXPECT_EQ(files_under(out).size(), 1u) << "nothing but the other's lock";
    EXPECT_TRUE(platform::file_exists(held + "/" + app::EXPORT_LOCK_FILE_NAME));

    // The holder ended without letting go of its file (a crash).
    ::close(lock.fd);
    r = run_with({"--nosplash", project, "--export-image", out}, 1'200'000, {});
    ASSERT_TRUE(r.exited) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_TRUE(platform::file_exists(held + "/output_00002.png"));
    EXPECT_FALSE(platform::file_exists(held + "/" + app::EXPORT_LOCK_FILE_NAME));
}

// A file of the second frame that cannot be written fails on the writer
// thread after the first frame's files are on disk: the run still ends with
// the write failure's code and the file's name, the first frame whole and
// nothing after the failure written.
TEST_F(Mirevale_Process, AWriteFailingOnTheWriterThreadEndsTheRunNamingTheFile) {
    std::string project = tiny_project();
    ASSERT_FALSE(project.empty());
    struct Case {
        const char* mode;
        const char* folder;
        const char* extension;
        const char* popup;
    };
    for (const Case& c : {Case{"--export-vdb", "/ExportVdb_0/", ".vdb", "Failed to export VDB"},
                          Case{"--export-image", "/ExportImage_0/", ".png", "Failed to export image"}}) {
        SCOPED_TRACE(c.mode);
        const std::string out = folder + "/out" + c.extension;
        const std::string blocked = out + c.folder + "output_00001" + c.extension;
        fs::create_directories(blocked); // a folder where the second frame's file goes
        Run r = run_with({"--nosplash", project, c.mode, out}, 1'200'000, {});
        ASSERT_TRUE(r.exited) << r.stderr_text;
        EXPECT_EQ(r.exit_code, int(app::Commandline_Export_Exit::Write_Failed)) << r.stderr_text;
        EXPECT_NE(r.stderr_text.find(std::string("mirevale: Export Error: ") + c.popup), std::string::npos)
            << r.stderr_text;
        EXPECT_NE(r.stderr_text.find("Could not write \"" + blocked + "\": "), std::string::npos) << r.stderr_text;
        EXPECT_EQ(r.stdout_text.find("finished"), std::string::npos);
        const std::map<std::string, std::string> files = files_under(out);
        ASSERT_EQ(files.size(), 1u) << "the first frame alone, no temporary";
        EXPECT_EQ(files.begin()->first, out + c.folder + "output_00000" + c.extension);
        if (std::string_view(c.extension) == ".png") {
            int w = 0, h = 0, channels = 0;
            const std::string& bytes = files.begin()->second;
            unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                          int(bytes.size()), &w, &h, &channels, 4);
            EXPECT_NE(pixels, nullptr) << "whole";
            stbi_image_free(pixels);
        } else {
            EXPECT_GT(files.begin()->second.size(), 1000u) << "whole";
        }
    }
}

TEST_F(Mirevale_Process, SigtermEndsTheRunWithItsCodeAndCompleteFiles) {
    // The tiny project with a long image sequence, so the signal comes
    // while the run is going.
    app::Project_Load load = app::load_project_from_file(tiny_project());
    ASSERT_NE(load.project, nullptr);
    for (graph::Node* node : load.project->graph->nodes)
        if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node)) image->unbounded_num_frames.value = 400;
    const std::string project = folder + "/long.mrv";
    ASSERT_TRUE(app::dump_project(*load.project, project));
    app::delete_project(load.project);
    const std::string out = folder + "/out";
    const std::string sentinel = folder + "/" + app::EXPORT_SENTINEL_FILE_NAME;
    ASSERT_TRUE(platform::write_file_atomic(sentinel, {}));
    // Nobody reads stdout either (`| head` gone): that must not end the run.
    Run_Options options;
    options.stdout_reader_gone = true;
    options.signal_after_first_frame = SIGTERM;
    Run r = run_with({"--nosplash", project, "--export-image", out}, 1'200'000, options);
    ASSERT_TRUE(r.exited) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("mirevale: export interrupted by SIGTERM after "), std::string::npos) << r.stderr_text;
    EXPECT_FALSE(platform::file_exists(sentinel));
    EXPECT_FALSE(platform::file_exists(folder + "/config.ini")) << "a command-line export leaves config.ini alone";
    // Whatever was written is complete.
    for (const auto& [path, bytes] : files_under(out)) {
        EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                      int(bytes.size()), &w, &h, &channels, 4);
        EXPECT_NE(pixels, nullptr) << path;
        EXPECT_EQ(w, 64) << path;
        stbi_image_free(pixels);
    }
}

// The shipped project (its 64 x 64 x 128 fire and its light) exported as
// four 256 x 144 frames, three times: twice as it runs, giving the same
// bytes, and once with the driver's GL_ARB_shader_ballot hidden, so every
// pass runs as a plain grid, giving the same pictures (within 2/255 on at
// most 0.1 % of a frame's pixels). The step, the light pass and the
// raymarch of this size all take their work from the shared counter.
TEST_F(Mirevale_Process, ACommandLineExportGivesTheSameImagesEveryRunAndWithPlainDispatches) {
    app::Project_Load load = app::load_default_project();
    ASSERT_NE(load.project, nullptr);
    for (graph::Node* node : load.project->graph->nodes) {
        if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node)) {
            image->sizes.sprite_size.v[0].value = 256;
            image->sizes.sprite_size.v[1].value = 144;
            image->unbounded_num_frames.value = 4;
        } else if (auto* camera = graph::node_try_cast<graph::Node_Camera>(node)) {
            camera->display_resolution.v[0].value = 256;
            camera->display_resolution.v[1].value = 144;
        }
    }
    const std::string project = folder + "/fire.mrv";
    ASSERT_TRUE(app::dump_project(*load.project, project));
    app::delete_project(load.project);
    auto frames = [&](const std::string& out) {
        Run r = run_with({"--nosplash", project, "--export-image", out}, 1'200'000, {});
        EXPECT_TRUE(r.exited && r.exit_code == 0) << r.stderr_text;
        return files_under(out + "/ExportImage_0");
    };
    const auto first = frames(folder + "/first");
    const auto second = frames(folder + "/second");
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_ballot", 1);
    const auto plain = frames(folder + "/plain");
    unsetenv("MESA_EXTENSION_OVERRIDE");
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    ASSERT_EQ(plain.size(), 4u);
    auto decode = [](const std::string& bytes) {
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                      int(bytes.size()), &w, &h, &channels, 4);
        std::vector<uint8_t> rgba;
        if (pixels) rgba.assign(pixels, pixels + size_t(w) * h * 4);
        stbi_image_free(pixels);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 144);
        return rgba;
    };
    auto it = first.begin(), jt = second.begin(), kt = plain.begin();
    for (; it != first.end(); ++it, ++jt, ++kt) {
        const std::string name = fs::path(it->first).filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::path(jt->first).filename().string(), name);
        EXPECT_TRUE(it->second == jt->second) << "two runs of one export gave different bytes";
        const std::vector<uint8_t> a = decode(it->second), b = decode(kt->second);
        ASSERT_EQ(a.size(), b.size());
        int64_t differing = 0, largest = 0;
        for (size_t p = 0; p < a.size(); p += 4) {
            int64_t d = 0;
            for (size_t c = 0; c < 4; c++) d = std::max<int64_t>(d, std::abs(int(a[p + c]) - int(b[p + c])));
            differing += d > 0 ? 1 : 0;
            largest = std::max(largest, d);
        }
        EXPECT_LE(largest, 2) << "the plain dispatches' picture differs by " << largest << "/255";
        EXPECT_LE(differing * 1000, int64_t(a.size() / 4)) << differing << " pixels differ from the plain picture";
    }
}

// Copies of the tiny project with every number of every node parameter one
// hostile value (the domain, image sizes and frame counts set back to tiny
// ones, so the rest reach the set-up, the simulator and the writers), and two
// with the hostile domain left as it is: each run ends by itself within
// 30 s and an 8 GB address space (without the limit and with more time
// under the address sanitizer), with 0 or its own code and a message, never
// by a signal.
TEST_F(Mirevale_Process, HostileProjectsEndWithTheirCodeWithinSeconds) {
    const std::string tiny = tiny_project();
    ASSERT_FALSE(tiny.empty());
    struct Variant {
        test_support::Hostile_Value value;
        bool tiny;
    };
    std::vector<Variant> variants;
    for (const test_support::Hostile_Value& h : test_support::hostile_values) variants.push_back({h, true});
    for (const test_support::Hostile_Value& h : test_support::hostile_values)
        if (std::string_view(h.name) == "hundred_thousand" || std::string_view(h.name) == "huge")
            variants.push_back({h, false});
    Run_Options options;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory alone reserves terabytes of address
    // space, and its checks slow the program several times.
    const int64_t limit_ms = 120'000;
#else
    options.address_space_limit = rlim_t(8) << 30;
    const int64_t limit_ms = 30'000;
#endif
    for (const Variant& v : variants) {
        const std::string name = std::string(v.value.name) + (v.tiny ? "_tiny" : "");
        SCOPED_TRACE(name);
        app::Project_Load load = app::load_project_from_file(tiny);
        ASSERT_NE(load.project, nullptr);
        test_support::set_every_number(*load.project, v.value.value);
        if (v.tiny) {
            // A run's length is the user's to ask for (the frame range has
            // no upper bound): the frames are set back to the first three.
            test_support::make_export_tiny(*load.project);
            for (graph::Node* node : load.project->graph->nodes)
                if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) {
                    vdb->first_frame.value = 0;
                    vdb->stride_frames.value = 1;
                }
        }
        const std::string project = folder + "/" + name + ".mrv";
        ASSERT_TRUE(app::dump_project(*load.project, project));
        app::delete_project(load.project);

        const std::string out = folder + "/out_" + name;
        Run r = run_with({"--nosplash", project, "--export-vdb", out}, limit_ms, options);
        ASSERT_TRUE(r.exited) << r.stderr_text;
        // The last line the program wrote itself.
        std::string said;
        for (size_t at = r.stderr_text.find("mirevale: "); at != std::string::npos;
             at = r.stderr_text.find("mirevale: ", at + 1))
            said = r.stderr_text.substr(at, r.stderr_text.find('\n', at) - at);
        std::printf("%-22s exit %d: %s\n", name.c_str(), r.exit_code, said.c_str());
        // A clamped run exports its frames; anything else is refused at the
        // start with the reason (a run that starts and then stalls or fails
        // is the fault this looks for).
        if (r.exit_code == 0) {
            size_t vdb_files = 0;
            for (const auto& [path, bytes] : files_under(out)) vdb_files += path.ends_with(".vdb") && !bytes.empty();
            EXPECT_EQ(vdb_files, 3u);
        } else {
            EXPECT_EQ(r.exit_code, int(app::Commandline_Export_Exit::Start_Refused)) << r.stderr_text;
            EXPECT_NE(r.stderr_text.find("mirevale: Export Error: Cannot Export\n"), std::string::npos)
                << r.stderr_text;
        }
        EXPECT_EQ(r.stderr_text.find("AddressSanitizer"), std::string::npos) << r.stderr_text;
    }
}

} // namespace
