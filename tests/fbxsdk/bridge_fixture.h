#pragma once
// Loading fixtures through the bridge in tests: the file is written to a
// temporary folder, loaded with the console report captured, and the result
// is freed when the helper goes.

#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "fbxsdk/animloader_lib.h"
#include "fixture_writer.h"

namespace fixture {

inline std::string temp_path(const std::string& name) {
    static int counter = 0;
    return "/tmp/mv_bridge_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + name;
}

struct Bridge_Load {
    asset_cache::FBXSceneData scene{};
    std::string console; // the report of this load
    std::string path;

    explicit Bridge_Load(const std::string& file_path) : path(file_path) {
        FILE* capture = std::tmpfile();
        fbxsdk::fbx_bridge_set_console(capture);
        fbxsdk::fbx_bridge_init();
        scene = fbxsdk::fbx_bridge_load(path.c_str());
        fbxsdk::fbx_bridge_set_console(nullptr);
        if (capture) {
            std::rewind(capture);
            char buf[4096];
            size_t n = 0;
            while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0) console.append(buf, n);
            std::fclose(capture);
        }
    }
    ~Bridge_Load() {
        fbxsdk::fbx_bridge_free(&scene);
        std::remove(path.c_str());
    }
    Bridge_Load(const Bridge_Load&) = delete;
    Bridge_Load& operator=(const Bridge_Load&) = delete;

    bool printed(const std::string& line) const { return console.find(line + "\n") != std::string::npos; }
};

// Scene files loaded the program's way for a whole suite: the asset cache
// hands them to the animation loader thread on the real bridge, whose
// console report is dropped.
struct Bridge_Loader_Thread {
    static inline FILE* report = nullptr;
    static inline bool started = false;
    static void start() {
        report = std::fopen("/dev/null", "w");
        fbxsdk::fbx_bridge_set_console(report);
        started = asset_cache::start_animation_thread(
            {fbxsdk::fbx_bridge_init, fbxsdk::fbx_bridge_load, fbxsdk::fbx_bridge_free, fbxsdk::fbx_bridge_last_error},
            base::Logger{});
        asset_cache::set_asset_loader(asset_cache::animation_loader());
    }
    static void stop() {
        asset_cache::set_asset_loader(asset_cache::default_asset_loader());
        asset_cache::stop_animation_thread();
        fbxsdk::fbx_bridge_set_console(nullptr);
        if (report) std::fclose(report);
        report = nullptr;
    }
};

// Writes `text` as a fixture file named `name` and loads it.
inline std::unique_ptr<Bridge_Load> load_text(const std::string& name, const std::string& text) {
    const std::string path = temp_path(name);
    EXPECT_TRUE(write_text_file(path, text)) << path;
    return std::make_unique<Bridge_Load>(path);
}

// A small scene with one of everything: the null "Group" at (1, 2, 3)
// holding the mesh "Box" (a quad and a triangle, coloured, skinned to the
// limb nodes "Hip" and "Knee", with the blend shape "Smile" lifting control
// point 4), two cameras both named "Cam", the light "Key", and two stacks:
// "Walk" (0 to 2 s: Hip's x goes 0, 5, 0 at 0, 1, 2 s; Smile goes 0, 100, 0 %)
// and "Run". Y-up, centimetres, 30 frames per second.
inline Fbx_Scene rich_scene() {
    Fbx_Scene s;
    s.models = {
        {"Group", Model_Kind::Null, -1, {1, 2, 3}},
        {"Box", Model_Kind::Mesh, 0},
        {"Cam", Model_Kind::Camera, -1, {0, 0, 10}},
        {"Cam", Model_Kind::Camera, -1, {5, 0, 10}},
        {"Key", Model_Kind::Light, -1, {0, 10, 0}},
        {"Hip", Model_Kind::Limb_Node, -1, {0, 1, 0}},
        {"Knee", Model_Kind::Limb_Node, 5, {0, -1, 0}},
    };
    Fbx_Mesh m;
    m.model = 1;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}};
    m.polygons = {{0, 1, 2, 3}, {3, 2, 4}};
    // Per polygon corner: 0 1 2 3 | 3 2 4.
    m.color_layers = {{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {150, 0.5, 0.2, 1}, {0.2, 0.2, 0.2, 1}}};
    s.meshes = {m};
    s.cameras = {{2, 40}, {3, 60}};
    s.lights = {4};
    s.skins = {{0, {{5, {0, 1, 2}, {1, 0.5, 0.25}}, {6, {1, 2, 3, 4}, {0.5, 0.75, 1, 1}}}}};
    s.blend_shapes = {{0, "Smile", {4}, {{0.5, 3, 0}}}};
    Fbx_Stack walk;
    walk.name = "Walk";
    walk.stop = 2;
    walk.translations = {{5, {{{{0, 0}, {1, 5}, {2, 0}}, {}, {}}}}};
    walk.channels = {{0, {{0, 0}, {1, 100}, {2, 0}}}};
    Fbx_Stack run;
    run.name = "Run";
    run.stop = 1;
    run.translations = {{0, {{{{0, 1}, {1, 9}}, {}, {}}}}};
    s.stacks = {walk, run};
    return s;
}

} // namespace fixture
