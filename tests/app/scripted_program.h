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

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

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
    // windows over what the test looks at.
    void not_a_first_start() {
        const std::string text = std::string("[General]\nversion = ") + app::VERSION_TEXT + "\n";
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
    Run run(json script, std::vector<std::string> args) {
        script["app_folder"] = folder;
        // The viewport's simulation is not what these runs look at, and its
        // frames are slow under a software renderer.
        if (!script.contains("simulate")) script["simulate"] = false;
        std::string script_path = path("script.json");
        std::string text = script.dump(1);
        EXPECT_TRUE(platform::write_file_atomic(script_path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
        std::string exe = MV_MIREVALE_EXE;
        args.insert(args.begin(), exe);
        std::vector<std::string> env_text;
        for (char** e = environ; *e; e++)
            if (!std::string_view(*e).starts_with(app::TEST_SCRIPT_VARIABLE)) env_text.emplace_back(*e);
        env_text.push_back(std::string(app::TEST_SCRIPT_VARIABLE) + "=" + script_path);
        std::vector<char*> envp, argv;
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string err_path = path("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        Run result;
        int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return result;
        // No time limit here: a run that hangs is ended by CTest's timeout.
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        platform::read_entire_file(err_path, result.stderr_text);
        return result;
    }

    json dump(std::string_view name) {
        std::string text;
        if (!platform::read_entire_file(path(name), text)) {
            ADD_FAILURE() << "no dump " << name;
            return json::object();
        }
        return json::parse(text, nullptr, false);
    }
    Picture picture(std::string_view name) {
        Picture p;
        int channels = 0;
        unsigned char* pixels = stbi_load(path(name).c_str(), &p.w, &p.h, &channels, 4);
        if (!pixels) {
            ADD_FAILURE() << "no screenshot " << name;
            return p;
        }
        p.rgba.assign(pixels, pixels + size_t(p.w) * size_t(p.h) * 4);
        stbi_image_free(pixels);
        return p;
    }
};

inline const json* find_text(const json& dump, std::string_view text) {
    for (const json& t : dump["texts"])
        if (t["text"] == text) return &t;
    return nullptr;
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

