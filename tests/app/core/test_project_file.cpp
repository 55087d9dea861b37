// Projects through project files: what a project file holds, saving and
// loading with every setting and the default camera, refused files, the
// atomic save, undo on a real graph, the camera choice and the frame step.

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <limits>
#include <cmath>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/core/project.h"
#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "serialize/graph_io.h"
#include "serialize/test_nodes.h"
#include "support/log_capture.h"

namespace {

using namespace app;
using graph::Node_Kind;

Project_Options options() {
    Project_Options o;
    o.registry = &test_nodes::registry();
    return o;
}

// A fresh folder, removed with everything in it when the binary ends.
std::string temp_folder() {
    struct Made {
        std::vector<std::string> folders;
        ~Made() {
            for (const std::string& f : folders) {
                std::error_code error;
                std::filesystem::remove_all(f, error);
            }
        }
    };
    static Made made;
    char pattern[] = "/tmp/mirevale-project-XXXXXX";
    const char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    if (!dir) return "/tmp";
    made.folders.push_back(dir);
    return dir;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::string s;
    EXPECT_TRUE(platform::read_entire_file(path, s));
    return {s.begin(), s.end()};
}

graph::Node* add(Project* p, Node_Kind kind) {
    return graph::add_node_without_selecting(p->graph, kind, test_nodes::registry());
}

// A project as loading would leave it: one snapshot, nothing unsaved.
Project* fresh_project() {
    Project* p = new_project_with_graph(graph::new_context(), options());
    undo_commit(p->undo, project_undo_document(*p));
    project_mark_saved(*p);
    return p;
}

std::vector<serialize::Raw_Entry> metadata_of(const std::vector<uint8_t>& image) {
    serialize::Reader r;
    EXPECT_EQ(serialize::reader_init_from_bytes(r, image), serialize::Reader_Error::None);
    std::vector<serialize::Raw_Entry> entries;
    EXPECT_TRUE(serialize::decode_project_metadata(r, entries));
    return entries;
}

TEST(Project_File, EmptyProjectCarriesTheProjectMetadata) {
    Project* p = fresh_project();
    ASSERT_NE(p->default_camera, nullptr);
    std::string path = temp_folder() + "/empty.mrv";
    ASSERT_TRUE(dump_project(*p, path));
    std::vector<uint8_t> bytes = file_bytes(path);
    EXPECT_GT(bytes.size(), 496u);
    std::vector<serialize::Raw_Entry> entries = metadata_of(bytes);
    ASSERT_EQ(entries.size(), 56u);
    EXPECT_EQ(entries.front().key, "mirevale_version");
    EXPECT_EQ(entries.back().key, "default-camera.current_camera_id");
    // Undo snapshots of the same graph carry none of it.
    std::vector<uint8_t> snapshot = write_graph_snapshot(*p);
    EXPECT_EQ(snapshot.size(), 496u);
    EXPECT_TRUE(metadata_of(snapshot).empty());
    EXPECT_EQ(p->version, "0.7.5.11");
    delete_project(p);
}

TEST(Project_File, SaveAndLoadRestoreSettingsCameraAndGraph) {
    Project* p = fresh_project();
    p->settings.loop = true;
    p->settings.loop_region[1] = 4.5;
    p->settings.view_axis = View_Axis::X;
    p->settings.view_palette = View_Palette::Rainbow;
    p->settings.export_quality.SDF_aa = SDF_Aa_Mode::None;
    p->settings.export_quality.SOIT_quality = SOIT_Quality::Low;
    p->settings.notes_text = "notes";
    auto* cam = graph::node_cast<test_nodes::Node_Camera>(p->default_camera);
    cam->exposed.position = {1, 2, 3};
    cam->exposed.yaw = 15;
    cam->exposed.pitch = -5;
    cam->exposed.roll = 1;
    cam->exposed.field_of_view = 70;
    cam->exposed.orthographic_width = 25;
    cam->distance = 12;
    p->default_camera->id = 0x1234;
    graph::Node* scene_camera = add(p, Node_Kind::Camera);
    p->current_camera_id = scene_camera->id;
    graph::Node* combine = add(p, Node_Kind::Combine);
    graph::node_cast<test_nodes::Node_Combine>(combine)->value = 0.625;

    std::string dir = temp_folder();
    ASSERT_TRUE(dump_project(*p, dir + "/a.mrv"));
    Project_Load loaded = load_project_from_file(dir + "/a.mrv", options());
    ASSERT_EQ(loaded.error, serialize::Reader_Error::None);
    Project* q = loaded.project;
    EXPECT_TRUE(q->settings == p->settings);
    EXPECT_EQ(q->version, "0.7.5.11");
    auto* qcam = graph::node_cast<test_nodes::Node_Camera>(q->default_camera);
    EXPECT_EQ(qcam->exposed.position, (graph::Vec3{1, 2, 3}));
    EXPECT_EQ(qcam->exposed.orthographic_width, 25);
    EXPECT_EQ(qcam->distance, 12);
    EXPECT_EQ(qcam->derived_yaw, 15); // the camera's update ran on the loaded values
    EXPECT_EQ(q->default_camera->id, 0x1234u);
    EXPECT_EQ(q->current_camera_id, scene_camera->id);
    EXPECT_EQ(get_viewport_camera_node(*q)->id, scene_camera->id);
    ASSERT_EQ(q->graph->nodes.size(), 2u);
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(q->graph->nodes[1])->value, 0.625);
    // A loaded project has one snapshot and no unsaved changes.
    EXPECT_EQ(q->undo.entries.size(), 1u);
    EXPECT_EQ(q->undo.current, 0);
    EXPECT_FALSE(project_has_unsaved_changes(*q));
    // Saving the loaded project writes the same bytes.
    ASSERT_TRUE(dump_project(*q, dir + "/b.mrv"));
    EXPECT_EQ(file_bytes(dir + "/a.mrv"), file_bytes(dir + "/b.mrv"));
    delete_project(q);
    delete_project(p);
}

TEST(Project_File, RefusedFilesGiveTheirErrorAndNoProject) {
    Project* p = fresh_project();
    add(p, Node_Kind::Combine);
    std::string dir = temp_folder();
    ASSERT_TRUE(dump_project(*p, dir + "/good.mrv"));
    const std::vector<uint8_t> good = file_bytes(dir + "/good.mrv");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        serialize::Reader_Error expected;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    std::vector<uint8_t> renamed = good;
    // The node's type name in the blob, changed to one no registry holds.
    std::string_view type = "Node_Combine";
    auto at = std::search(renamed.begin(), renamed.end(), type.begin(), type.end());
    ASSERT_NE(at, renamed.end());
    at[5] = 'X';
    std::memset(renamed.data() + serialize::HEADER_CHECKSUM_OFFSET, 0, 4);
    const Case cases[] = {
        {"empty file", {}, serialize::Reader_Error::Short_Read},
        {"cut by one byte", cut, serialize::Reader_Error::Short_Read},
        {"flipped byte", flipped, serialize::Reader_Error::Hash_Corruption},
        {"unknown node type", renamed, serialize::Reader_Error::Unknown_Type},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/case.mrv";
        ASSERT_TRUE(platform::write_file_atomic(path, c.bytes));
        Project_Load l = load_project_from_file(path, options());
        EXPECT_EQ(l.error, c.expected);
        EXPECT_EQ(l.project, nullptr);
    }
    Project_Load missing = load_project_from_file(dir + "/missing.mrv", options());
    EXPECT_EQ(missing.error, serialize::Reader_Error::Invalid_Path);
    delete_project(p);
}

TEST(Project_File, OnlyTheImageOfAHugeFileIsRead) {
    // A project followed by a 1 GiB hole: the loader reads the header, then
    // the header's size, and nothing of the rest.
    Project* p = fresh_project();
    graph::node_cast<test_nodes::Node_Combine>(add(p, Node_Kind::Combine))->value = 0.5;
    const std::string path = temp_folder() + "/huge.mrv";
    ASSERT_TRUE(dump_project(*p, path));
    ASSERT_EQ(truncate(path.c_str(), off_t(1) << 30), 0);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    Project_Load l = load_project_from_file(path, options());
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(l.error, serialize::Reader_Error::None);
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(l.project->graph->nodes.at(0))->value, 0.5);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes more at the peak";
    delete_project(l.project);
    // A file shorter than a header is still a short read, not a path error.
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
    EXPECT_EQ(load_project_from_file(path, options()).error, serialize::Reader_Error::Short_Read);
    delete_project(p);
    std::string prefix;
    ASSERT_TRUE(platform::read_file_prefix(path, 4, prefix));
    EXPECT_EQ(prefix.size(), 4u);
    EXPECT_EQ(prefix, "Mire");
}

TEST(Project_File, SettingsThatWouldBreakTheProgramAreReset) {
    Project* p = fresh_project();
    struct Case {
        const char* what;
        void (*spoil)(Project_Settings& s);
        bool (*fixed)(const Project_Settings& s);
    };
    const Case cases[] = {
        {"frame rate 0", [](Project_Settings& s) { s.frames_per_second = 0; },
         [](const Project_Settings& s) { return s.frames_per_second == 60; }},
        {"frame rate no number", [](Project_Settings& s) { s.frames_per_second = std::nan(""); },
         [](const Project_Settings& s) { return s.frames_per_second == 60; }},
        {"loop region no number",
         [](Project_Settings& s) { s.loop_region[1] = std::numeric_limits<double>::infinity(); },
         [](const Project_Settings& s) { return s.loop_region[0] == 0 && s.loop_region[1] == 128.0 / 60.0; }},
        {"field view outside its list", [](Project_Settings& s) { s.show_field = 99; },
         [](const Project_Settings& s) { return s.show_field == 0; }},
        {"negative solver iterations", [](Project_Settings& s) { s.solver_iterations = -5; },
         [](const Project_Settings& s) { return s.solver_iterations == 100; }},
        {"export step length 0", [](Project_Settings& s) { s.export_quality.raymarch_step_len = 0; },
         [](const Project_Settings& s) { return s.export_quality.raymarch_step_len == 0.25; }},
        // Upper bounds: iteration counts that would never finish a frame.
        {"2^40 solver iterations", [](Project_Settings& s) { s.solver_iterations = int64_t(1) << 40; },
         [](const Project_Settings& s) { return s.solver_iterations == 100; }},
        {"multigrid iterations above 4", [](Project_Settings& s) { s.multigrid_iterations = 5; },
         [](const Project_Settings& s) { return s.multigrid_iterations == 1; }},
        {"smoothing iterations above 10", [](Project_Settings& s) { s.post_smooth_iterations = 11; },
         [](const Project_Settings& s) { return s.post_smooth_iterations == 1; }},
        {"lighting quality above 3", [](Project_Settings& s) { s.export_quality.lighting_quality = 1000; },
         [](const Project_Settings& s) { return s.export_quality.lighting_quality == 2; }},
        {"huge temperature scale", [](Project_Settings& s) { s.view_temperature_scale = 1e300; },
         [](const Project_Settings& s) { return s.view_temperature_scale == 4000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->settings = default_project_settings();
        p->settings.view_scale = 2.5; // a sound value stays
        c.spoil(p->settings);
        const std::string path = temp_folder() + "/settings.mrv";
        ASSERT_TRUE(dump_project(*p, path));
        test_support::Log_Capture log;
        Project_Load l = load_project_from_file(path, options());
        ASSERT_NE(l.project, nullptr);
        EXPECT_TRUE(c.fixed(l.project->settings));
        EXPECT_EQ(l.project->settings.view_scale, 2.5);
        bool said = false;
        for (const auto& e : log.entries) said |= e.message.find("is out of range; it is reset to its default") != std::string::npos;
        EXPECT_TRUE(said);
        delete_project(l.project);
    }
    Project_Settings sound = default_project_settings();
    EXPECT_FALSE(sanitize_project_settings(sound));
    sound.solver_iterations = 1000; // the bounds themselves are sound
    sound.max_depth = 0;
    sound.export_quality.raymarch_step_len = 2.5;
    EXPECT_FALSE(sanitize_project_settings(sound));
    delete_project(p);
}

TEST(Project_File, WhatTheReaderLeftOutReachesTheCaller) {
    Project* p = fresh_project();
    add(p, Node_Kind::Combine);
    const std::string path = temp_folder() + "/left_out.mrv";
    ASSERT_TRUE(dump_project(*p, path));
    Project_Load clean = load_project_from_file(path, options());
    ASSERT_NE(clean.project, nullptr);
    EXPECT_EQ(clean.left_out.total(), 0u);
    EXPECT_EQ(project_load_warning(clean), "");
    delete_project(clean.project);
    // The Combine's parameter stored under a name its type does not have.
    std::vector<uint8_t> bytes = file_bytes(path);
    const std::string_view name("value\0", 6);
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    at[1] = 'X';
    std::memset(bytes.data() + serialize::HEADER_CHECKSUM_OFFSET, 0, 4);
    ASSERT_TRUE(platform::write_file_atomic(path, bytes));
    Project_Load l = load_project_from_file(path, options());
    ASSERT_NE(l.project, nullptr);
    EXPECT_EQ(l.left_out.counts[size_t(serialize::Left_Out::Unknown_Parameter)], 1u);
    EXPECT_EQ(project_load_warning(l),
              "Some items of the project could not be read and were left out: 1 unknown parameter.");
    delete_project(l.project);
    delete_project(p);
}

TEST(Project_File, FailedSaveLeavesTheOldFile) {
    Project* p = fresh_project();
    std::string dir = temp_folder();
    std::string path = dir + "/keep.mrv";
    ASSERT_TRUE(dump_project(*p, path));
    const std::vector<uint8_t> before = file_bytes(path);

    // A disk that fills up mid-write: the file size limit makes write() fail.
    for (int i = 0; i < 40; i++) add(p, Node_Kind::Shape_Primitive);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = before.size() + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = dump_project(*p, path);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(file_bytes(path), before);
    // A folder that does not exist.
    EXPECT_FALSE(dump_project(*p, dir + "/no/such/folder/x.mrv"));
    // No temporary file is left beside the project.
    std::string listing;
    int code = 0;
    platform::run_process(std::vector<std::string>{"ls", "-A", dir}, 5000, &code, &listing);
    EXPECT_EQ(listing, "keep.mrv\n");
    delete_project(p);
}

TEST(Project_Undo, UndoRebuildsTheGraphAndKeepsEverythingElse) {
    Project* p = fresh_project();
    graph::Node* a = add(p, Node_Kind::Combine);
    Undo_Frame_Input frame{1.1, 1.0, false, false};
    ASSERT_TRUE(handle_project_undo_redo(*p, frame));
    const uint64_t a_id = a->id; // `a` itself goes with the graph an undo replaces
    p->graph->selected_node_id = a_id;
    graph::node_cast<test_nodes::Node_Combine>(a)->value = 0.75;
    frame = {2.1, 2.0, false, false};
    ASSERT_TRUE(handle_project_undo_redo(*p, frame));
    ASSERT_EQ(p->undo.entries.size(), 3u);
    project_mark_saved(*p);

    p->time = 7;
    p->settings.loop = true;
    uint64_t camera = p->current_camera_id = 99;
    test_support::Log_Capture log;
    frame = {3.0, 2.95, true, false}; // the undo shortcut, no new input since
    frame.last_input_time = p->undo.last_commit_time;
    ASSERT_TRUE(handle_project_undo_redo(*p, frame));
    ASSERT_EQ(p->graph->nodes.size(), 1u);
    graph::Node* restored = p->graph->nodes[0];
    EXPECT_NE(restored, nullptr);
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(restored)->value, 0.0);
    EXPECT_EQ(restored->id, a_id);
    EXPECT_EQ(p->graph->selected_node_id, a_id);
    EXPECT_EQ(p->time, 7);
    EXPECT_TRUE(p->settings.loop);
    EXPECT_EQ(p->current_camera_id, camera);
    EXPECT_TRUE(project_has_unsaved_changes(*p));

    // Input after the undo that changes nothing: no spurious entry.
    frame = {3.5, 3.4, false, false};
    EXPECT_FALSE(handle_project_undo_redo(*p, frame));
    EXPECT_EQ(p->undo.entries.size(), 3u);
    // Redo goes back to the saved graph; the loop and the camera choice,
    // which undo leaves alone, are still changes the file does not have.
    frame = {4.0, p->undo.last_commit_time, false, true};
    ASSERT_TRUE(handle_project_undo_redo(*p, frame));
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(p->graph->nodes[0])->value, 0.75);
    EXPECT_TRUE(project_has_unsaved_changes(*p));
    p->settings.loop = false;
    EXPECT_TRUE(project_has_unsaved_changes(*p));
    p->current_camera_id = 0;
    EXPECT_FALSE(project_has_unsaved_changes(*p)) << "every value back as it was saved";
    delete_project(p);
}

// What the file keeps beside the graph is an unsaved change until it is
// saved, whichever field it is; the undo step does not take it (it finds
// the graph unchanged) and the saved file holds it.
TEST(Project_Undo, EditsBesideTheGraphAreUnsavedUntilSaved) {
    using Camera = test_nodes::Node_Camera;
    struct Case {
        const char* what;
        void (*edit)(Project&);
    };
    const Case cases[] = {
        {"notes", [](Project& p) { p.settings.notes_text = "take 2"; }},
        {"loop region", [](Project& p) { p.settings.loop_region[1] = 4; }},
        {"export quality", [](Project& p) { p.settings.export_quality.raymarch_step_len = 0.5; }},
        {"reset to defaults", [](Project& p) { p.settings = default_project_settings(); }},
        {"camera moved", [](Project& p) { graph::node_cast<Camera>(p.default_camera)->exposed.position[0] += 1; }},
        {"camera zoomed", [](Project& p) { graph::node_cast<Camera>(p.default_camera)->distance *= 2; }},
        {"camera choice", [](Project& p) { p.current_camera_id = 42; }},
    };
    const std::string path = temp_folder() + "/beside.mrv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project* p = fresh_project();
        ASSERT_NE(p->default_camera, nullptr);
        p->settings.show_bbox = true; // so that the defaults differ
        project_mark_saved(*p);
        ASSERT_FALSE(project_has_unsaved_changes(*p));
        c.edit(*p);
        EXPECT_TRUE(project_has_unsaved_changes(*p));
        EXPECT_FALSE(handle_project_undo_redo(*p, {1.1, 1.0, false, false})) << "the graph did not change";
        EXPECT_TRUE(project_has_unsaved_changes(*p));
        ASSERT_TRUE(dump_project(*p, path));
        project_mark_saved(*p);
        EXPECT_FALSE(project_has_unsaved_changes(*p));
        Project_Load back = load_project_from_file(path, options());
        ASSERT_NE(back.project, nullptr);
        EXPECT_TRUE(back.project->settings == p->settings);
        EXPECT_EQ(back.project->current_camera_id, p->current_camera_id);
        const Camera* saved = graph::node_cast<Camera>(back.project->default_camera);
        EXPECT_EQ(saved->exposed.position, graph::node_cast<Camera>(p->default_camera)->exposed.position);
        EXPECT_EQ(saved->distance, graph::node_cast<Camera>(p->default_camera)->distance);
        delete_project(back.project);
        delete_project(p);
    }
    // A camera angle that is no number equals itself: saved, it stays clean.
    Project* p = fresh_project();
    graph::node_cast<Camera>(p->default_camera)->exposed.yaw = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(project_has_unsaved_changes(*p));
    project_mark_saved(*p);
    EXPECT_FALSE(project_has_unsaved_changes(*p));
    delete_project(p);
}

TEST(Project_Undo, SavingInsideTheIdleWindowMarksTheSavedState) {
    Project* p = fresh_project();
    graph::Node* a = add(p, Node_Kind::Combine);
    ASSERT_TRUE(handle_project_undo_redo(*p, {1.1, 1.0, false, false}));
    // An edit at 2.00 s and a save at 2.02 s, before its idle commit.
    graph::node_cast<test_nodes::Node_Combine>(a)->value = 0.75;
    const std::string path = temp_folder() + "/saved.mrv";
    ASSERT_TRUE(dump_project(*p, path));
    project_mark_saved(*p);
    EXPECT_FALSE(project_has_unsaved_changes(*p));
    // The idle commit that follows finds the saved state already committed.
    EXPECT_FALSE(handle_project_undo_redo(*p, {2.1, 2.0, false, false}));
    EXPECT_FALSE(project_has_unsaved_changes(*p));
    // Undo leaves the saved state: the project has changes; redo is clean again.
    ASSERT_TRUE(handle_project_undo_redo(*p, {3.0, 2.0, true, false}));
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(p->graph->nodes[0])->value, 0.0);
    EXPECT_TRUE(project_has_unsaved_changes(*p));
    ASSERT_TRUE(handle_project_undo_redo(*p, {4.0, 2.0, false, true}));
    EXPECT_FALSE(project_has_unsaved_changes(*p));
    Project_Load loaded = load_project_from_file(path, options());
    ASSERT_NE(loaded.project, nullptr);
    EXPECT_EQ(graph::node_cast<test_nodes::Node_Combine>(loaded.project->graph->nodes[0])->value, 0.75);
    delete_project(loaded.project);
    delete_project(p);
}

TEST(Project_Camera, CurrentCameraNode) {
    Project* p = fresh_project();
    graph::Node* cam = add(p, Node_Kind::Camera);
    graph::Node* render = add(p, Node_Kind::Capture);
    graph::Node* other = add(p, Node_Kind::Combine);
    EXPECT_EQ(get_current_camera_node(*p), nullptr); // the render has no camera
    graph::link_pin(cam->outputs[0], render->inputs[0]);
    EXPECT_EQ(get_current_camera_node(*p), cam);
    p->graph->selected_node_id = cam->id;
    EXPECT_EQ(get_current_camera_node(*p), cam);
    p->graph->selected_node_id = render->id;
    EXPECT_EQ(get_current_camera_node(*p), cam);
    p->graph->selected_node_id = other->id;
    EXPECT_EQ(get_current_camera_node(*p), cam);
    // Two enabled Render nodes and nothing selected: none.
    p->graph->selected_node_id = 0;
    add(p, Node_Kind::Capture);
    EXPECT_EQ(get_current_camera_node(*p), nullptr);
    // The viewport: the camera chosen by id, else the default camera.
    EXPECT_EQ(get_viewport_camera_node(*p), p->default_camera);
    p->current_camera_id = cam->id;
    EXPECT_EQ(get_viewport_camera_node(*p), cam);
    p->current_camera_id = other->id; // not a camera
    EXPECT_EQ(get_viewport_camera_node(*p), p->default_camera);
    delete_project(p);
}

TEST(Project_Time, FrameTimeFollowsTheSingleSimulation) {
    Project* p = fresh_project();
    EXPECT_DOUBLE_EQ(get_frame_time(*p), 1.0 / 60);
    graph::Node* sim = add(p, Node_Kind::Simulation);
    graph::node_cast<test_nodes::Node_Simulation>(sim)->timestep = 30;
    EXPECT_DOUBLE_EQ(get_frame_time(*p), 1.0 / 30);
    graph::node_cast<test_nodes::Node_Simulation>(sim)->timestep = 0.5;
    EXPECT_DOUBLE_EQ(get_frame_time(*p), 1.0);
    add(p, Node_Kind::Simulation);
    EXPECT_DOUBLE_EQ(get_frame_time(*p), 1.0 / 60);

    // Without sync each change of the simulator time advances one frame.
    p->playing = true;
    p->time = 0;
    step_project(*p, 1.0, false);
    step_project(*p, 1.0, false);
    EXPECT_DOUBLE_EQ(p->time, 1.0 / 60);
    delete_project(p);
}

// The frame's profile shows the project's step as a zone of its own.
TEST(Project_Time, AStepRunsInTheStepProjectZone) {
    Project* p = fresh_project();
    qprofiler::init_global_state(qprofiler::Flag_Event_Recording);
    qprofiler::end_frame(qprofiler::now());
    step_project(*p, 1.0, false);
    qprofiler::end_frame(qprofiler::now());
    qprofiler::end_frame(qprofiler::now()); // the frame's events are folded one frame later
    const qprofiler::Profiler_State& profiler = qprofiler::profiler_state();
    const qprofiler::Profiler_Frame& frame = profiler.frames[profiler.last];
    std::vector<std::string_view> zones;
    for (const qprofiler::Thread_Root* t = frame.roots; t; t = t->next)
        for (const qprofiler::Profile_Node* z = t->root.first_child; z; z = z->next_sibling) zones.push_back(z->event.name);
    qprofiler::fini_global_state();
    EXPECT_EQ(zones, std::vector<std::string_view>{"Step Project"});
    delete_project(p);
}

} // namespace
