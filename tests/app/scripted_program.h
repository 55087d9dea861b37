#pragma once
// The whole program under a display, played by a test script
// (MIREVALE_TEST_SCRIPT): real SDL events through the event pump, dumps of
// the state and screenshots read back by the tests. Each launch checks
// several things, since a start compiles every shader program. The cases
// are grouped into suites of a few launches each, so every suite's time
// limit holds on a slow, loaded machine.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "app/core/app.h"
#include "app/core/project.h"
#include "app/test_script.h"
#include "graph/graph.h"
#include "graph/registry.h"
#include "platform/platform.h"

namespace scripted_program {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::array<uint8_t, 3> at(int x, int y) const {
        size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

struct Scripted_Program : testing::Test {
    std::string folder;

    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        char pattern[] = "/tmp/mv-script-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The real X display (xvfb-run) is what this test is about.
        unsetenv("SDL_VIDEODRIVER");
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder);
        else std::fprintf(stderr, "kept %s\n", folder.c_str());
    }

    std::string path(std::string_view name) const { return folder + "/" + std::string(name); }

    // A config.ini of a program that ran this version before: no first-start
    // windows over what the test looks at; `general` adds lines to its
    // [General] section.
    void not_a_first_start(std::string_view general = {}) {
        const std::string text = std::string("[General]\nversion = ") + app::VERSION_TEXT + "\n" + std::string(general);
        ASSERT_TRUE(platform::write_file_atomic(path("config.ini"),
                                                {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
    }

    // A small project that renders fast: one Constant node, saved, so it
    // opens clean.
    std::string small_project() {
        app::Project* project = app::new_project_with_graph(graph::new_context());
        graph::add_node_without_selecting(project->graph, graph::Node_Kind::Constant);
        std::string p = path("small.mrv");
        EXPECT_TRUE(app::dump_project(*project, p));
        app::delete_project(project);
        return p;
    }

    struct Run {
        int exit_code = -1;
        std::string stderr_text;
    };
    // Runs the program with `script` (the app folder is added) to its end.
    Run run(json script, std::vector<std::string> args);
    // The same in two steps, for a test that acts on the running program:
    // `start` launches it (-1 when it cannot be), `finish` waits for its end,
    // at most `limit_ms` (negative: no limit, CTest's timeout stands) after
    // which it is killed and the test fails.
    pid_t start(json script, std::vector<std::string> args);
    Run finish(pid_t pid, int64_t limit_ms = -1);
    // Waits until the file exists, at most `limit_ms`; false if it never did.
    bool wait_for_file(const std::string& file, int64_t limit_ms);
    // The lines of the run's log files (decoded).
    std::vector<std::string> log_lines();
    // The dump or screenshot (PNG) the run wrote under `name`; a missing one
    // fails the test and comes back empty.
    json dump(std::string_view name);
    Picture picture(std::string_view name);
};

// While in scope, programs started find an empty shader cache (Mesa's,
// MESA_SHADER_CACHE_DIR) in `folder`, as on a first launch after a driver
// update; the environment is put back after.
struct Empty_Shader_Cache {
    std::string previous;
    bool had_previous = false;
    explicit Empty_Shader_Cache(const std::string& folder) {
        EXPECT_TRUE(fs::create_directory(folder));
        const char* value = std::getenv("MESA_SHADER_CACHE_DIR");
        had_previous = value != nullptr;
        if (value) previous = value;
        setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
    }
    ~Empty_Shader_Cache() {
        if (had_previous) setenv("MESA_SHADER_CACHE_DIR", previous.c_str(), 1);
        else unsetenv("MESA_SHADER_CACHE_DIR");
    }
    Empty_Shader_Cache(const Empty_Shader_Cache&) = delete;
    Empty_Shader_Cache& operator=(const Empty_Shader_Cache&) = delete;
};

inline const json* find_text(const json& dump, std::string_view text) {
    for (const json& t : dump["texts"])
        if (t["text"] == text) return &t;
    return nullptr;
}

// Whether the dump's frame showed a window whose label contains `label`.
inline bool shows_window(const json& dump, std::string_view label) {
    for (const json& w : dump["windows"])
        if (w["label"].get<std::string>().find(label) != std::string::npos) return true;
    return false;
}

inline bool has_command(const json& dump, std::string_view command) {
    for (const json& c : dump["posted_commands"])
        if (c == command) return true;
    return false;
}

inline json action(std::string_view what, json fields = json::object()) {
    fields["do"] = what;
    return fields;
}

// How many times the command was posted since the start.
inline int64_t count_command(const json& dump, std::string_view command) {
    int64_t n = 0;
    for (const json& c : dump["posted_commands"]) n += c == command;
    return n;
}

} // namespace scripted_program

