// Export file names, frame ranges, the export start's checks and popups, the
// export driver's frame loop and the post-export command.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <unistd.h>

#include "app/core/dialog.h"
#include "app/core/project.h"
#include "app/export/export_simulation.h"
#include "app/shell.h"
#include "asset_cache/animation_data.h"
#include "graph/node_capture.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "simulator/context.h"
#include "support/log_capture.h"

namespace {

using namespace app;
using graph::Node;
using graph::Node_Kind;
namespace fs = std::filesystem;

// [SECTION] File names

TEST(Export_Filename, FrameNumbersAndVariables) {
    // User variable names are matched by case: $(Take) becomes T2 while $(take) stays in the text
    // as written, like every unknown name in these rows.
    std::vector<User_Variable> users = {{"shot", "sh010"}, {"project", "override"}, {"Take", "T2"}};
    Filename_Environment plain;
    // Were the built-in name to win over the user variable, the result would begin with
    // "explosion" and not with "override".
    Filename_Environment with_users{"explosion", users, {}};
    // The first run of # in the file name takes the frame number, padded with zeros to the length
    // of the run: #### turns 7 into 0007, while ## keeps all digits of 12345. Later runs stay as
    // they are. A file name without # gets an underscore and four digits before its extension. A
    // negative frame means no number at all, so even an existing ## is left alone.
    struct Row {
        const char* pattern;
        int64_t frame;
        const Filename_Environment* environment;
        const char* expected;
    } rows[] = {
        {"smoke_####.png", 7, &plain, "smoke_0007.png"},
        {"smoke.png", 7, &plain, "smoke_0007.png"},
        {"smoke", 7, &plain, "smoke_0007"},
        {"smoke_##.png", 12345, &plain, "smoke_12345.png"},
        {"smoke_###", 5, &plain, "smoke_005"},
        {"a#b##c", 3, &plain, "a3b##c"},
        // The number goes into the file name, never into a folder.
        {"C:/renders.old/smoke", 7, &plain, "C:/renders.old/smoke_0007"},
        {"out\\take_##\\smoke.exr", 2, &plain, "out\\take_##\\smoke_0002.exr"},
        {"flip_##.png", -1, &plain, "flip_##.png"},
        {"", 0, &plain, "_0000"},
        {"$(project)/a.png", -1, &plain, "Untitled/a.png"},
        // A user variable named project takes the place of the built-in one.
        {"$(project)_$(shot)_$(take)_$(Take).png", -1, &with_users, "override_sh010_$(take)_T2.png"},
        {"$(capture_type)#.vdb", 1, &with_users, "$(capture_type)1.vdb"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(interpolate_filename(row.pattern, row.frame, {}, *row.environment), row.expected) << row.pattern;
}

// A relative name lies beside the project file, whatever the working
// directory; an absolute one, also one a variable gives, stays as it is, and
// a project never saved keeps the working directory.
TEST(Export_Filename, RelativeNamesLieBesideTheProject) {
    // The registry is shared by the whole process, so whichever test comes first fills it and the
    // others must not do so again.
    if (!graph::global_registry().completed) graph::init_registry();
    Project* saved = new_project_with_graph(graph::new_context());
    // The path supplies two things: the folder that relative names are joined to, and the value of
    // $(project), which is the file name without its extension, here "fire".
    saved->path = "/work/shots/fire.mrv";
    Project* unsaved = new_project_with_graph(graph::new_context());
    Config config;
    // This value makes a pattern absolute only after it is expanded. The test for a relative name
    // therefore has to come after the expansion, or "$(out)/smoke_#.png" would end up below
    // /work/shots.
    config.user_variables = {{"out", "/renders"}};
    const Filename_Environment beside = project_filename_environment(saved, &config);
    const Filename_Environment nowhere = project_filename_environment(unsaved, &config);
    struct Row {
        const char* pattern;
        const Filename_Environment* environment;
        const char* expected;
    } rows[] = {
        {"exports/$(project)_####.png", &beside, "/work/shots/exports/fire_0003.png"},
        {"/tmp/smoke_#.png", &beside, "/tmp/smoke_3.png"},
        {"$(out)/smoke_#.png", &beside, "/renders/smoke_3.png"},
        {"exports/$(project)_####.png", &nowhere, "exports/Untitled_0003.png"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(interpolate_filename(row.pattern, 3, {}, *row.environment), row.expected) << row.pattern;
    delete_project(saved);
    delete_project(unsaved);
}

TEST(Export_Filename, CallerVariablesInOrderBeforeBuiltIns) {
    Variable_Map map;
    set_variable(map, "$(a)", "$(b)");
    set_variable(map, "$(b)", "x");
    set_variable(map, "$(a)", "$(b)-$(project)"); // replaced in place, keeps its position
    ASSERT_EQ(map.entries.size(), 2u);
    // The entries are applied one after the other and then the built-ins: $(a) first becomes
    // "$(b)-$(project)", then each $(b) becomes x, and last $(project) becomes Untitled. With $(b)
    // applied first, the one that comes out of $(a) would remain in the result.
    EXPECT_EQ(interpolate_filename("$(a)|$(b)", -1, map, {}), "x-Untitled|x");
}

// Builds an export image node whose inputs are linked to labelled output pins, without a graph or
// registry. An empty label, or an input beyond the last label, leaves that input unlinked. The
// node and the links hold addresses of the vector elements, so an object must stay as it was
// constructed and not be copied.
struct Fake_Capture_Pins {
    std::vector<graph::Pin_Info> infos;
    std::vector<graph::Output_Pin> outputs;
    std::vector<graph::Input_Pin> inputs;
    graph::Node_Export_Image node{};
    Fake_Capture_Pins(std::vector<const char*> labels, size_t pin_count) {
        // All three vectors get their final size before an address is taken, because growing them
        // later could move the elements and leave the links dangling.
        infos.resize(labels.size());
        outputs.resize(labels.size());
        inputs.resize(pin_count);
        for (size_t i = 0; i < labels.size(); ++i) {
            infos[i].label = labels[i];
            outputs[i].info = &infos[i];
        }
        for (size_t i = 0; i < pin_count; ++i) {
            node.node.inputs.push_back(&inputs[i]);
            if (i < labels.size() && labels[i][0]) inputs[i].links.push_back(&outputs[i]);
        }
    }
};

TEST(Export_Filename, ImageVariablesFromLinkedCapturePins) {
    // The type is the label in lower case with underscores, and its short form takes the first
    // letter of each word. R, G, B, X and Front at the end are only the component, while Alpha,
    // mask and Shapes also stay in the type: "Render Alpha" gives render_alpha, ra and alpha. The
    // & is spelled out as "and" in the long form but kept in the short one, e&ss. Short forms are
    // not unique, since "Render all G" also gives ra.
    struct Row {
        const char* label;
        const char* type;
        const char* type_short;
        const char* component;
    } rows[] = {
        {"Render R", "render", "r", "r"},
        {"Render all G", "render_all", "ra", "g"},
        {"Render Alpha", "render_alpha", "ra", "alpha"},
        {"Motion Vector X", "motion_vector", "mv", "x"},
        {"Six Point Front", "six_point", "sp", "front"},
        {"Emissive & Scattering Shapes B", "emissive_and_scattering_shapes", "e&ss", "b"},
        {"Smoke mask", "smoke_mask", "sm", "mask"},
        {"Shadow Shapes", "shadow_shapes", "ss", "shapes"},
    };
    for (const Row& row : rows) {
        Fake_Capture_Pins pins({row.label}, 1);
        Variable_Map map = make_export_image_variable_map(pins.node);
        // The bars make an empty value visible: with one linked pin $(component2) is defined but
        // empty, which shows as two bars in a row, and $(components) equals $(component1).
        EXPECT_EQ(interpolate_filename("$(capture_type)|$(capture_type_short)|$(component1)|$(component2)|$(components)",
                                       -1, map, {}),
                  std::string(row.type) + "|" + row.type_short + "|" + row.component + "||" + row.component)
            << row.label;
    }
}

TEST(Export_Filename, ComponentsAndUnlinkedFirstPin) {
    Fake_Capture_Pins rgba({"Render R", "Render G", "Render B", "Render Alpha"}, 4);
    // The components are joined in input order and each in full, so Alpha adds "alpha" and not
    // "a".
    EXPECT_EQ(interpolate_filename("$(components)", -1, make_export_image_variable_map(rgba.node), {}), "rgbalpha");
    Fake_Capture_Pins rgb({"Render R", "Render G", "Render B"}, 3);
    EXPECT_EQ(interpolate_filename("$(components)", -1, make_export_image_variable_map(rgb.node), {}), "rgb");
    // First input unlinked: none of the six is defined, whatever else is linked.
    Fake_Capture_Pins gap({"", "Render G"}, 2);
    EXPECT_TRUE(make_export_image_variable_map(gap.node).entries.empty());
    // The suffix of a single pin does not depend on the first input, so input 1 still gives g.
    // Index 7 lies beyond the two inputs and gives an empty string, not an error.
    EXPECT_EQ(get_image_export_suffix_string(gap.node, 1), "g");
    EXPECT_EQ(get_image_export_suffix_string(gap.node, 7), "");
}

TEST(Export_Filename, ValidationOfExpandedNames) {
    // Only what this system cannot name is refused: an empty name and NUL.
    struct Row {
        // A view with an explicit length can carry the NUL. Made from a plain C string, the last
        // name would stop after "out/a", five characters, and would be accepted.
        std::string_view name;
        bool valid;
    } rows[] = {
        {"/tmp/ok_0001.exr", true},
        {"out/run 2026-12-17T14:20/fire_0000.png", true}, // ':' is an ordinary character here
        {"a*b?c\"d<e>f|g", true},
        {"", false},
        {std::string_view("out/a\0b.png", 11), false},
    };
    for (const Row& row : rows) EXPECT_EQ(export_filename_valid(row.name), row.valid) << row.name;
}

// [SECTION] Frame ranges

TEST(Export_Range, RoundingCapsAndStartFrames) {
    // This node is built by hand, not by the graph. The range function receives only the plain
    // node, so the tag and the record pointer have to lead it back to the VDB settings.
    graph::Node_Export_VDB vdb{};
    vdb.node.variant.tag = Node_Kind::Export_VDB;
    vdb.node.variant.record = &vdb;
    vdb.first_frame.value = 10;
    vdb.stride_frames.value = 2;
    vdb.num_frames.value = 5;
    Export_Frame_Range r = export_frame_range(&vdb.node);
    EXPECT_EQ(r.first, 10);
    // last = first + stride * count - 1 = 10 + 2 * 5 - 1 = 19. It includes the steps that belong
    // to the last stride, although the last file is due at 18.
    EXPECT_EQ(r.last, 19);
    EXPECT_EQ(export_start_frame(r, graph::Simulation_Looping_Mode::No_Looping), 10);
    // When the simulation loops, the export starts at last + 1, here 20, once the simulation has
    // gone through the range.
    EXPECT_EQ(export_start_frame(r, graph::Simulation_Looping_Mode::Loop_Simulation), 20);
    // Frame 20 is due although last is 19: the function looks at the start and the stride but not
    // at the upper end. That a run stops after its count of files is decided elsewhere; the driver
    // test below ends at 18 for the same range.
    std::vector<int64_t> due;
    for (int64_t f = 0; f < 22; ++f)
        if (export_frame_due(r, 10, f >= 10, f)) due.push_back(f);
    EXPECT_EQ(due, (std::vector<int64_t>{10, 12, 14, 16, 18, 20}));
    // Even the start frame is not due as long as the third argument is false.
    EXPECT_FALSE(export_frame_due(r, 10, false, 10));
    vdb.stride_frames.value = 0; // bypassed bound: never a divisor of 0
    EXPECT_EQ(export_frame_range(&vdb.node).stride, 1);
    vdb.num_frames.value = 0;
    // A count of 0 puts last one below first (10 - 1 = 9), which is how an empty range looks.
    EXPECT_EQ(export_frame_range(&vdb.node).last, 9);

    graph::Node_Export_Image image{};
    image.node.variant.tag = Node_Kind::Export_Image;
    image.node.variant.record = &image;
    image.export_mode = graph::Export_Image_Mode::Flipbook;
    image.sizes.flipbook_columns.value = 4;
    image.sizes.flipbook_rows.value = 4;
    image.unbounded_num_frames.value = 100;
    image.stride_frames.value = 1;
    // A flipbook has 4 x 4 = 16 cells, so only 16 of the 100 requested frames fit.
    EXPECT_EQ(export_frame_range(&image.node).count, 16);
    image.export_mode = graph::Export_Image_Mode::Sequence;
    image.sizes.sprite_size.v[0].value = 255.5;
    image.sizes.sprite_size.v[1].value = 100.4;
    // Sizes are rounded to the nearest pixel: 255.5 becomes 256 and 100.4 becomes 100.
    EXPECT_EQ(output_image_size(image), (std::array<int32_t, 2>{256, 100}));
}

// [SECTION] Export start and driver

struct Export_Fixture : ::testing::Test {
    Project* project = nullptr;
    Config config;
    // What the export knows of the simulation's current step. No simulator runs here; frame()
    // fills it in by hand.
    Export_Simulation_Frame simulation;
    Export_State state;
    // Holds pointers to the project, config and simulation above, plus the callbacks. Copying it
    // is cheap, but the objects it points to have to outlive each copy.
    Export_Environment environment;
    fs::path folder;
    graph::Node_Simulation* sim = nullptr;
    Node* render = nullptr;
    Node* volume = nullptr;
    std::vector<std::string> posted;
    int vdb_writes = 0;
    bool vdb_fails = false;
    int image_calls = 0;

    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }

    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/mv-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        project = new_project_with_graph(graph::new_context());
        config.export_warn_on_overwrite = true;
        environment = {project, &config, &simulation, {}};
        // The callbacks are plain function pointers, so their lambdas cannot capture the fixture;
        // they get it back through this pointer as their first argument.
        environment.ops.data = this;
        environment.ops.post_command = [](void* d, std::string_view c) {
            static_cast<Export_Fixture*>(d)->posted.emplace_back(c);
        };
        environment.ops.dump_vdb = [](void* d, graph::Node_Export_VDB& node) {
            auto* f = static_cast<Export_Fixture*>(d);
            if (f->vdb_fails) return false;
            f->vdb_writes++;
            // The callback counts the file, not the driver: in the test of cut dispatches, one
            // increment per write ends at exactly 4 for four frames.
            node.num_exported_frames++;
            return true;
        };
        environment.ops.dump_images = [](void* d) {
            static_cast<Export_Fixture*>(d)->image_calls++;
            return true;
        };
        sim = graph::node_cast<graph::Node_Simulation>(add(Node_Kind::Simulation));
        // Steps per second. The looping test relies on it when frame 129 becomes 129 / 60 seconds
        // on the timeline.
        sim->timestep = 60;
        volume = add(Node_Kind::Volume);
        render = add_render();
        // The shared Render node needs a camera, or each image export linked to it would be
        // refused with the missing camera popup.
        connect(add(Node_Kind::Camera), render);
        // The dialog is shared by the whole process and a new one queues behind an unanswered one,
        // so a dialog left by another test would hide the one expected here.
        pending_dialog() = {};
    }
    void TearDown() override {
        // The run's output images and their chains are both left on the heap, so both are deleted
        // here, the chain first because only the image knows its address.
        for (auto& [id, image] : state.output_images) {
            delete image->chain;
            delete image;
        }
        delete_project(project);
        fs::remove_all(folder);
        pending_dialog() = {};
    }
    Node* add(Node_Kind kind) {
        Node* node = graph::add_node_without_selecting(project->graph, kind);
        // A switched-off node counts as not connected in the export checks, so every node starts
        // switched on.
        node->on = true;
        return node;
    }
    // A Render node with every capture type, so it has channel pins.
    Node* add_render() {
        Node* node = add(Node_Kind::Capture);
        // Sets the lowest capture_type_count bits, for example binary 111 for three types. The
        // update after it brings the pins in line with the new set.
        graph::node_cast<graph::Node_Capture>(node)->capture_type_set.bits = (1ull << graph::capture_type_count) - 1;
        graph::node_capture_update(node);
        return node;
    }
    // Links the first output to the first free input that accepts it, and only that one pair.
    // Inputs already in use are skipped, so a second call takes the next free one. Failing to find
    // a pair marks the test as failed but does not stop it.
    void connect(Node* from, Node* to) {
        for (graph::Output_Pin* out : from->outputs)
            for (graph::Input_Pin* in : to->inputs)
                if (in->links.empty() && graph::can_link_pins(out, in, false).allowed) {
                    graph::link_pin(out, in);
                    return;
                }
        ADD_FAILURE() << "no compatible pins";
    }
    // Returns a node that can be exported as it is, already linked to the shared Volume node, with
    // its files in the temporary folder.
    graph::Node_Export_VDB* vdb_node(double first, double stride, double count) {
        auto* vdb = graph::node_cast<graph::Node_Export_VDB>(add(Node_Kind::Export_VDB));
        vdb->first_frame.value = first;
        vdb->stride_frames.value = stride;
        vdb->num_frames.value = count;
        vdb->filepath = (folder / "smoke_####.vdb").string();
        connect(volume, &vdb->node);
        return vdb;
    }
    // Unlike vdb_node(), leaves the node unlinked, so a test can check the missing connection or
    // choose its own Render node. As set up, it asks for three frames, 0 to 2, of 16 x 16 pixels.
    graph::Node_Export_Image* image_node(const char* file) {
        auto* image = graph::node_cast<graph::Node_Export_Image>(add(Node_Kind::Export_Image));
        image->export_mode = graph::Export_Image_Mode::Sequence;
        image->export_component_mode = graph::Export_Component_Mode::R;
        image->sizes.sprite_size.v[0].value = 16;
        image->sizes.sprite_size.v[1].value = 16;
        image->first_frame.value = 0;
        image->stride_frames.value = 1;
        image->unbounded_num_frames.value = 3;
        image->filepath = (folder / file).string();
        return image;
    }
    void start(std::vector<Node*> nodes) { export_init(state, environment, nodes, false, true); }
    // Tells "no popup" apart from a popup with an empty detail.
    std::string popup_detail() { return pending_dialog().pending ? pending_dialog().detail : "<none>"; }
    // Plays one simulation step and hands it to the driver. The step flag stays set afterwards, so
    // a test of a frame without a step has to clear it and call export_update itself. The clock is
    // in seconds and feeds only the time estimates.
    void frame(int64_t simulation_frame, double clock = 0) {
        simulation.simulation_frame = simulation_frame;
        simulation.stepped = true;
        export_update(state, environment, 0, clock);
    }
};

TEST_F(Export_Fixture, ChecksReportTheFirstFailureWithItsText) {
    auto* unlinked_image = image_node("a.png");
    auto* bad_path = vdb_node(0, 1, 2);
    // The explicit length of 15 keeps the bytes after the NUL; without it the path would be just
    // "renders/a".
    bad_path->filepath = std::string("renders/a\0b.vdb", 15); // NUL: the one byte a name cannot hold
    start({&unlinked_image->node, &bad_path->node});
    EXPECT_EQ(pending_dialog().title, "Export Error");
    EXPECT_EQ(pending_dialog().message, "Cannot Export");
    EXPECT_EQ(pending_dialog().icon, "popup_error");
    EXPECT_EQ(pending_dialog().buttons, std::vector<std::string>{"Okay"});
    EXPECT_EQ(popup_detail(), "Export node's filepath is invalid.") << "paths are checked before connections";

    pending_dialog() = {};
    start({&unlinked_image->node});
    EXPECT_EQ(popup_detail(), "One of the image Export nodes is not connected to a Render node.");

    pending_dialog() = {};
    auto* off_vdb = vdb_node(0, 1, 2);
    // The node is linked to the Volume node, so the message comes from the flag alone: a disabled
    // export node is treated like an unlinked one.
    off_vdb->node.disabled = true;
    start({&off_vdb->node});
    EXPECT_EQ(popup_detail(), "One of the VDB Export nodes is not connected to a Volume node.");

    auto* tga = image_node("a.tga");
    connect(render, &tga->node);
    tga->export_component_mode = graph::Export_Component_Mode::RG;
    pending_dialog() = {};
    start({&tga->node});
    EXPECT_EQ(popup_detail(), "TGA files do not support 2 components; use R, RGB or RGBA instead");
    pending_dialog() = {};
    // The component mode is still RG, but with the extension in capitals the two-component rule no
    // longer applies. This lets the cases below reach the size checks and the last start go
    // through.
    tga->filepath = (folder / "a.TGA").string();
    // 0.4 rounds to 0, which makes an image without any width.
    tga->sizes.sprite_size.v[0].value = 0.4;
    start({&tga->node});
    EXPECT_EQ(popup_detail(), EXPORT_ERROR_DETAIL_EMPTY_IMAGE);
    pending_dialog() = {};
    tga->export_mode = graph::Export_Image_Mode::Flipbook;
    // The size is that of the whole sheet, so 2 pixels spread over 3 columns leave less than one
    // pixel for each cell.
    tga->sizes.flipbook_size.v[0].value = tga->sizes.flipbook_size.v[1].value = 2;
    tga->sizes.flipbook_columns.value = tga->sizes.flipbook_rows.value = 3;
    start({&tga->node});
    EXPECT_EQ(popup_detail(), EXPORT_ERROR_DETAIL_EMPTY_CELLS) << "a 2 x 2 sheet of 3 x 3 cells";
    pending_dialog() = {};
    tga->sizes.flipbook_size.v[0].value = tga->sizes.flipbook_size.v[1].value = 3;
    start({&tga->node});
    EXPECT_FALSE(pending_dialog().pending) << "one pixel per cell is enough";
}

TEST_F(Export_Fixture, RenderWithoutCameraAndSwitchedOffRender) {
    Node* lone_render = add_render();
    auto* image = image_node("a.png");
    connect(lone_render, &image->node);
    start({&image->node});
    EXPECT_EQ(popup_detail(), "No Camera node is connected to the Render node.");
    // With the node off, the answer changes from the missing camera to the missing connection, so
    // the connection is checked first.
    lone_render->on = false;
    pending_dialog() = {};
    start({&image->node});
    EXPECT_EQ(popup_detail(), "One of the image Export nodes is not connected to a Render node.");
}

TEST_F(Export_Fixture, SuccessfulStartEnrolsAndPlays) {
    auto* vdb = vdb_node(10, 2, 5);
    auto* empty = vdb_node(0, 1, 0);
    // An arbitrary mark: the start resets the count of the nodes it enrols, and this node must not
    // be among them.
    empty->num_exported_frames = 7;
    // The time and the loop setting begin with values the start has to change, or the checks below
    // would prove nothing.
    project->time = 3;
    project->settings.loop = true;
    start({&vdb->node, &empty->node});
    EXPECT_FALSE(pending_dialog().pending);
    EXPECT_EQ(state.vdb_nodes, std::vector<Node*>{&vdb->node});
    EXPECT_EQ(empty->num_exported_frames, 7) << "a node without frames is not touched";
    // Counts simulation steps, not files: frames 0 to 19 of the range, although only five of them
    // are written.
    EXPECT_EQ(state.total_frames, 20);
    EXPECT_EQ(state.vdb_node_total, 1);
    EXPECT_FALSE(project->settings.loop);
    EXPECT_TRUE(project->playing);
    EXPECT_EQ(project->time, 0);
    EXPECT_TRUE(simulation.hard_reset_requested && simulation.sync_state_reset_requested);
    EXPECT_TRUE(config.sync_timeline_to_sim);
}

TEST_F(Export_Fixture, NoOrTwoSimulationNodesStopSilentlyAfterEmptying) {
    auto* vdb = vdb_node(0, 1, 3);
    start({&vdb->node});
    ASSERT_EQ(state.vdb_nodes.size(), 1u);
    // A second Simulation node leaves no single one to export from. The start has already emptied
    // the lists by the time it finds this out, so the earlier run is gone although no new one
    // begins and no popup appears.
    add(Node_Kind::Simulation);
    start({&vdb->node});
    EXPECT_TRUE(state.vdb_nodes.empty()) << "the run in progress ends";
    EXPECT_FALSE(pending_dialog().pending);
}

TEST_F(Export_Fixture, OverwriteQuestionAndAnswers) {
    auto* vdb = vdb_node(0, 1, 3);
    std::ofstream(folder / "smoke_0005.vdb") << "x"; // a later frame does not count
    start({&vdb->node});
    EXPECT_FALSE(pending_dialog().pending);
    std::ofstream(folder / "smoke_0000.vdb") << "x";
    // The start just before enrolled the node. Emptying the list makes the later checks speak only
    // of what the question and its answers do.
    state.vdb_nodes.clear();
    start({&vdb->node});
    EXPECT_EQ(pending_dialog().title, "Files will be overwritten");
    EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Overwrite", "Cancel", "Disable Warning"}));
    EXPECT_TRUE(state.vdb_nodes.empty()) << "nothing starts before the answer";
    // Answers are button indices: 0 overwrites and starts, 1 cancels, and 2 switches the warning
    // off for later exports but does not start this one, so the user has to start again.
    answer_dialog(1);
    EXPECT_TRUE(state.vdb_nodes.empty());
    start({&vdb->node});
    answer_dialog(2);
    EXPECT_FALSE(config.export_warn_on_overwrite);
    EXPECT_TRUE(state.vdb_nodes.empty());
    config.export_warn_on_overwrite = true;
    start({&vdb->node});
    answer_dialog(0);
    EXPECT_EQ(state.vdb_nodes.size(), 1u);

    // The caller's environment ends with its call; the answer comes later.
    state.vdb_nodes.clear();
    {
        Export_Environment local = environment;
        // The node list is local as well, so the start has to keep its own copy of both the list
        // and the environment until the answer arrives.
        std::vector<Node*> nodes{&vdb->node};
        export_init(state, local, nodes, false, true);
        local = {};
    }
    answer_dialog(0);
    EXPECT_EQ(state.vdb_nodes.size(), 1u) << "the start keeps its own copy of the environment";

    // A one-frame sequence is written without a number: that is the file tested.
    auto* single = image_node("still.png");
    connect(render, &single->node);
    single->unbounded_num_frames.value = 1;
    std::ofstream(folder / "still.png") << "x";
    start({&single->node});
    EXPECT_EQ(pending_dialog().title, "Files will be overwritten");
}

TEST_F(Export_Fixture, LoopingConflictsAskAndFix) {
    sim->looping_mode = graph::Simulation_Looping_Mode::Repeat_Simulation;
    sim->repeat_frames.value = 128;
    // With 130 frames from 0 the last one is 129, one more than the 128 frames the simulation
    // repeats after, which brings up the question.
    auto* vdb = vdb_node(0, 1, 130); // last frame 129
    start({&vdb->node});
    EXPECT_EQ(pending_dialog().title, "Cannot Export");
    EXPECT_EQ(pending_dialog().message, "Cannot Export With Current Settings");
    EXPECT_EQ(pending_dialog().detail, "Simulation node has a looping mode of \"Repeat Simulation\" frame count which "
                                       "is less than the maximum frame of the export.");
    EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Set Repeat Frames", "Cancel"}));
    // The fix writes the last frame, 129, and not the count of 130 into the node and the
    // simulation's loop end. It also turns the timeline loop on with its end at 129 / 60 = 2.15 s,
    // and then goes on with the start.
    answer_dialog(0);
    EXPECT_EQ(sim->repeat_frames.value, 129);
    EXPECT_EQ(simulation.loop_end_frame, 129);
    EXPECT_TRUE(project->settings.loop);
    EXPECT_DOUBLE_EQ(project->settings.loop_region[1], 129.0 / 60.0);
    ASSERT_EQ(state.vdb_nodes.size(), 1u);

    // Asked from an environment that is gone when the answer comes.
    sim->repeat_frames.value = 128;
    state.vdb_nodes.clear();
    {
        Export_Environment local = environment;
        std::vector<Node*> nodes{&vdb->node};
        export_init(state, local, nodes, false, true);
        local = {};
    }
    EXPECT_EQ(pending_dialog().title, "Cannot Export");
    answer_dialog(0);
    EXPECT_EQ(state.vdb_nodes.size(), 1u);

    sim->repeat_frames.value = 128;
    vdb->num_frames.value = 129; // last frame 128 fits
    start({&vdb->node});
    EXPECT_FALSE(pending_dialog().pending);

    // A looping simulation has one pair of bounds, so all exports must share one range. Here they
    // end at 99 and 98, which no bounds can satisfy, so there is an error and no offer to fix it.
    // With one node left, the question offers to move the bounds to 0 and 99.
    sim->looping_mode = graph::Simulation_Looping_Mode::Loop_Simulation;
    auto* other = vdb_node(0, 1, 99);
    vdb->num_frames.value = 100;
    start({&vdb->node, &other->node});
    EXPECT_EQ(popup_detail(), EXPORT_ERROR_DETAIL_RANGES);
    pending_dialog() = {};
    start({&vdb->node});
    EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Set Bounds", "Cancel"}));
    answer_dialog(1);
    EXPECT_TRUE(state.vdb_nodes.empty());
    start({&vdb->node});
    answer_dialog(0);
    EXPECT_EQ(simulation.loop_start_frame, 0);
    EXPECT_EQ(simulation.loop_end_frame, 99);
    EXPECT_EQ(state.vdb_nodes.size(), 1u);
}

TEST_F(Export_Fixture, DriverWritesDueFramesAndEndsTheRun) {
    // The leading $ marks a command for the program itself: it is posted through post_command
    // without the $ and no process is started.
    config.post_export_command = "$post-done";
    // Static because the callback cannot capture a local variable, and set to zero below because a
    // static keeps its value when the test is repeated in the same process.
    static int released;
    released = 0;
    environment.ops.release_readbacks = [](void*) { ++released; };
    auto* vdb = vdb_node(10, 2, 5);
    start({&vdb->node});
    frame(0);
    EXPECT_EQ(vdb_writes, 0) << "waits for the set-up";
    state.setup_ran = true;
    std::vector<int64_t> written_at;
    int64_t last_frame = -1;
    // The limit of 25 only keeps the loop finite should the run fail to end; normally the emptied
    // node list stops it after frame 18.
    for (int64_t f = 0; f < 25 && !state.vdb_nodes.empty(); ++f) {
        int before = vdb_writes;
        EXPECT_EQ(released, 0) << "the read-back buffers serve the run's every frame";
        // The clock moves on by one second per frame. Frames 0 to 18 are 19 finished frames but
        // only 18 intervals between them, hence the elapsed time of 18.
        frame(f, 100 + f);
        if (vdb_writes > before) written_at.push_back(f);
        last_frame = f;
    }
    EXPECT_EQ(last_frame, 18) << "the run ends in the frame of its last write, not one step later";
    EXPECT_FALSE(project->playing);
    // A step after the end of the run must not release the buffers or post the command a second
    // time.
    frame(25);
    EXPECT_EQ(released, 1) << "once, at the run's end";
    EXPECT_EQ(written_at, (std::vector<int64_t>{10, 12, 14, 16, 18}));
    EXPECT_DOUBLE_EQ(vdb->node.export_progress, 1);
    EXPECT_EQ(posted, std::vector<std::string>{"post-done"}) << "a VDB-only run does not switch the tab";
    EXPECT_EQ(state.frames_done, 19);
    EXPECT_DOUBLE_EQ(state.elapsed_time, 18) << "the first frame adds nothing";

    // No step flag: nothing changes.
    start({&vdb->node});
    state.setup_ran = true;
    // Frame 10 is the start frame and the set-up has run, so the missing step is the only thing
    // that holds the export back. frame() would set the flag again and cannot be used here.
    simulation.stepped = false;
    simulation.simulation_frame = 10;
    export_update(state, environment, 0, 1);
    EXPECT_FALSE(vdb->ready_for_export);
}

TEST_F(Export_Fixture, FailedWriteEmptiesTheRun) {
    auto* a = vdb_node(0, 1, 5);
    auto* image = image_node("i.png");
    connect(render, &image->node);
    start({&image->node, &a->node});
    ASSERT_EQ(state.image_nodes.size(), 1u);
    state.setup_ran = true;
    frame(0);
    frame(1);
    // Progress has to be above zero before the failure, or its reset could not be seen.
    EXPECT_GT(a->node.export_progress, 0);
    // The third of five writes fails. The image export did nothing wrong, but the run is one unit
    // and ends as a whole.
    vdb_fails = true;
    frame(2);
    EXPECT_TRUE(state.image_nodes.empty() && state.vdb_nodes.empty());
    EXPECT_EQ(a->node.export_progress, 0);
    EXPECT_EQ(pending_dialog().message, "Failed to export VDB");
    EXPECT_EQ(pending_dialog().detail, "An error occured when trying to export the VDB; make sure the export filepath "
                                       "is valid and that the file is not open in another application.");
    EXPECT_TRUE(posted.empty()) << "no end-of-run actions";
}

// Files written on a writer thread fail after their frame has returned: the
// next frame collects the failure and ends the run with the file's popup,
// and the end of a run waits for its last files, whose failure ends it the
// same way instead of the end-of-run actions.
TEST_F(Export_Fixture, AWriterThreadFailureEndsTheRunWhenCollected) {
    struct Writer_Fake {
        std::string failure; // the next collect's, empty: none
        bool only_when_waiting = false; // the last frame's file: seen once the end waits for it
        std::vector<bool> waits;
        Export_Fixture* fixture = nullptr;
    };
    static Writer_Fake fake;
    fake = {};
    fake.fixture = this;
    environment.ops.writes_ok = [](void*, bool wait, bool* vdb) {
        // Records whether each poll was willing to wait; the last entry tells whether the run got
        // as far as its end.
        fake.waits.push_back(wait);
        if (fake.failure.empty() || (fake.only_when_waiting && !wait)) return true;
        // Hands the failure over once: the exchange leaves the string empty, so later polls report
        // success. The error text goes into the state for the popup, and the flag selects the VDB
        // wording.
        fake.fixture->state.write_error = std::exchange(fake.failure, {});
        *vdb = true;
        return false;
    };
    config.post_export_command = "$post-done";
    auto* vdb = vdb_node(0, 1, 3);
    // The failure is there from the given frame on: in a middle frame it
    // is collected before that frame's write; in the last frame, by the
    // end's wait after its write.
    struct Case {
        int64_t failure_from_frame;
        int writes;
        bool only_when_waiting;
    };
    // Both failures appear at frame 2, the last of three. In the first case the poll before the
    // write finds it, so the writes stay at the two of frames 0 and 1. In the second case that
    // poll sees nothing, the third file is handed over, and only the poll that waits at the end
    // reports the failure.
    for (const Case& c : {Case{2, 2, false}, Case{2, 3, true}}) {
        SCOPED_TRACE(c.writes);
        pending_dialog() = {};
        posted.clear();
        vdb_writes = 0;
        start({&vdb->node});
        state.setup_ran = true;
        fake.waits.clear();
        // Frames before the failure pass normally and, with a stride of 1, write one file each.
        for (int64_t f = 0; f < c.failure_from_frame; ++f) frame(f);
        fake.failure = "\"smoke_0001.vdb\": Is a directory";
        fake.only_when_waiting = c.only_when_waiting;
        frame(c.failure_from_frame);
        EXPECT_TRUE(state.vdb_nodes.empty());
        EXPECT_EQ(vdb->node.export_progress, 0) << "a failed run never shows as complete";
        EXPECT_EQ(vdb_writes, c.writes) << "nothing more is handed over";
        EXPECT_EQ(pending_dialog().message, "Failed to export VDB");
        EXPECT_NE(pending_dialog().detail.find("Could not write \"smoke_0001.vdb\": Is a directory"), std::string::npos)
            << pending_dialog().detail;
        EXPECT_TRUE(posted.empty()) << "no end-of-run actions";
        ASSERT_FALSE(fake.waits.empty());
        EXPECT_EQ(fake.waits.back(), c.only_when_waiting) << "the run's end waits for its last files";
    }
}

// A frame whose balanced dispatches the GPU driver cut short is never
// handed over, whether the step's cut is seen before its VDB file or the
// renders' cut by the image frame: the run starts again from frame 0 (with
// plain dispatches, which give the same frames) and then writes every
// frame once; a second cut ends the run naming the frame, and cuts from
// before the run are not the run's.
TEST_F(Export_Fixture, AFrameWhoseDispatchesWereCutIsNeverWritten) {
    struct Cut_Fake {
        int64_t groups = 0;         // cut so far
        int64_t cut_step_at = -1;   // the step of this frame is cut
        int64_t cut_render_at = -1; // the image frame's renders of this frame are cut
        int64_t frame = -1;
        std::vector<std::pair<int64_t, int64_t>> writes; // (frame, file number)
        Export_Fixture* fixture = nullptr;
    };
    static Cut_Fake fake;
    // Returns a running total, not the cuts of one frame. The run therefore has to compare it with
    // an earlier value, and the case that begins with 7 checks that old cuts are not counted
    // against it.
    environment.ops.cut_dispatches = [](void*) { return fake.groups; };
    environment.ops.dump_vdb = [](void*, graph::Node_Export_VDB& node) {
        // Notes the file number before it is counted up, so the first file of a run, or of a
        // restarted run, is number 0.
        fake.writes.emplace_back(fake.frame, node.num_exported_frames);
        node.num_exported_frames++;
        return true;
    };
    // The image frame as dump_images does it: a cut frame counts nothing.
    environment.ops.dump_images = [](void*) {
        Export_State& run = fake.fixture->state;
        // The total goes up only on the chosen frame, because the second half of the condition is
        // not evaluated otherwise. A cut returns true, since it is no write failure, but leaves
        // the image counts as they were.
        if (fake.frame == fake.cut_render_at && export_frame_cut(run, ++fake.groups)) return true;
        for (Node* node : run.image_nodes) {
            auto* image = graph::node_cast<graph::Node_Export_Image>(node);
            if (should_export_frame(fake.fixture->simulation, *image)) image->num_exported_frames++;
        }
        return true;
    };
    auto* vdb = vdb_node(0, 1, 4);
    auto* image = image_node("i.png");
    image->unbounded_num_frames.value = 4;
    connect(render, &image->node);
    struct Case {
        const char* what;
        int64_t cut_step_at, cut_render_at, cut_again_at;
        int64_t groups_before_run;
    };
    const Case cases[] = {
        {"the step of frame 2", 2, -1, -1, 0},
        {"the renders of frame 1", -1, 1, -1, 0},
        {"a cut before the run", -1, -1, -1, 7},
        {"frame 2, then again", 2, -1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake = {};
        // The reset above also cleared this pointer, which the image callback needs.
        fake.fixture = this;
        fake.groups = c.groups_before_run;
        pending_dialog() = {};
        start({&vdb->node, &image->node});
        ASSERT_EQ(state.vdb_nodes.size(), 1u);
        state.setup_ran = true;
        test_support::Log_Capture log;
        bool restarted = false;
        // f is the simulation's frame and goes back to 0 at a restart, while steps counts every
        // pass and stops the loop should the run restart without end.
        for (int64_t f = 0, steps = 0; steps < 20 && export_running(state); ++f, ++steps) {
            // The start itself requests a hard reset, so the flag is cleared before each frame; if
            // it is set afterwards, that frame asked for the restart.
            simulation.hard_reset_requested = false;
            fake.frame = f;
            // Raised before the driver sees the frame, as the simulation step comes before its
            // export. After the restart the frame of the second cut counts instead, so the first
            // one does not strike again.
            if (f == (restarted ? c.cut_again_at : c.cut_step_at)) ++fake.groups;
            if (!restarted) fake.cut_render_at = c.cut_render_at;
            else fake.cut_render_at = -1;
            frame(f);
            if (simulation.hard_reset_requested && !restarted) {
                restarted = true;
                EXPECT_EQ(vdb->num_exported_frames, 0) << "the nodes start from their first frame";
                EXPECT_EQ(image->num_exported_frames, 0);
                EXPECT_FALSE(vdb->ready_for_export);
                EXPECT_TRUE(simulation.sync_state_reset_requested);
                EXPECT_EQ(project->time, 0);
                EXPECT_TRUE(project->playing);
                EXPECT_EQ(state.frames_done, 0);
                f = -1; // the next frame is the simulation's frame 0
                state.setup_ran = true;
            }
        }
        const int64_t cut_frame = c.cut_step_at >= 0 ? c.cut_step_at : c.cut_render_at;
        // Written: every frame before the cut, then every frame of the
        // run again; never the cut frame's own file before the restart.
        std::vector<std::pair<int64_t, int64_t>> expected;
        // A step cut at frame 2 gives files 0 and 1, then 0 to 3 again. A render cut at frame 1
        // gives files 0 and 1 as well, because the VDB file of that frame was already written. A
        // second cut at frame 3 stops the repeat after file 2. Without a cut, cut_frame is -1 and
        // the first part stays empty.
        for (int64_t f = 0; f < std::max<int64_t>(cut_frame, 0); ++f) expected.emplace_back(f, f);
        if (c.cut_render_at >= 0) expected.emplace_back(c.cut_render_at, c.cut_render_at); // the VDB went first
        const int64_t again = c.cut_again_at >= 0 ? c.cut_again_at : 4;
        for (int64_t f = 0; f < again; ++f) expected.emplace_back(f, f);
        EXPECT_EQ(fake.writes, expected);
        EXPECT_EQ(restarted, cut_frame >= 0);
        EXPECT_FALSE(export_running(state));
        if (c.cut_again_at >= 0) {
            EXPECT_EQ(pending_dialog().title, "Export Error");
            EXPECT_NE(pending_dialog().detail.find("Simulation frame 3: "), std::string::npos) << pending_dialog().detail;
            EXPECT_EQ(vdb->node.export_progress, 0);
        } else {
            EXPECT_FALSE(pending_dialog().pending) << pending_dialog().detail;
            EXPECT_EQ(vdb->num_exported_frames, 4);
            EXPECT_EQ(image->num_exported_frames, 4);
        }
        // In the case without a cut this looks for frame -1, which must not turn up in the log.
        bool said = false;
        for (const auto& e : log.entries)
            said = said || e.message.find("Simulation frame " + std::to_string(cut_frame) + ": ") != std::string::npos;
        EXPECT_EQ(said, cut_frame >= 0) << "the restart names the frame";
    }
}

TEST_F(Export_Fixture, SmoothedFrameTime) {
    auto* vdb = vdb_node(0, 1, 100);
    // Set before the start and still in effect after it, so the start keeps the average of earlier
    // runs as its first estimate.
    state.average_frame_time = 1;
    start({&vdb->node});
    state.setup_ran = true;
    frame(0, 50);
    // The new average is 0.58 of the old one plus 0.42 of the time since the last frame. The first
    // frame has no predecessor and adds 0, giving 0.58. The second comes 2 s later: 0.58 * 0.58 +
    // 0.42 * 2 = 1.1764.
    EXPECT_DOUBLE_EQ(state.average_frame_time, 0.58);
    frame(1, 52);
    EXPECT_DOUBLE_EQ(state.average_frame_time, 0.58 * 0.58 + 0.42 * 2);
}

// The frame stage reads what the set-up decided this frame, also what a VDB
// file records of the simulation.
TEST(Export_Stage, FrameValuesComeFromTheSetUp) {
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    simulator::Simulation_Settings_Block& s = ctx->settings;
    s.loop.frame = 42;
    s.loop.loop_start = 5;
    s.loop.loop_end = 60;
    s.loop.time_in_seconds = 0.7;
    // The simulator and the graph each have a looping mode enum of their own; the check below
    // expects the graph's, so the stage has to translate the value.
    s.looping_mode = simulator::Simulation_Looping_Mode::Loop_Simulation;
    s.requests.looping_step = true;
    s.domain.voxel_size = 0.25f;
    s.domain.zero_position_in_units[0] = 1, s.domain.zero_position_in_units[1] = 2, s.domain.zero_position_in_units[2] = 3;
    asset_cache::Animation_Data animation;
    s.animation = &animation;
    s.has_animation = true;
    ctx->particles.particles_stepped = true;
    App_State app;
    app.simulator = ctx.get();
    export_update_stage(app, base::context());
    const Export_Simulation_Frame& frame = export_simulation_frame();
    EXPECT_EQ(frame.simulation_frame, 42);
    EXPECT_EQ(frame.looping_mode, graph::Simulation_Looping_Mode::Loop_Simulation);
    EXPECT_EQ(frame.loop_start_frame, 5);
    EXPECT_EQ(frame.loop_end_frame, 60);
    // Only looping_step was requested, so the other two flags must stay false: a jump to the loop
    // start is neither a normal step nor a reset.
    EXPECT_TRUE(frame.jumped_to_loop_start && !frame.stepped && !frame.was_reset);
    EXPECT_TRUE(frame.pending_particle_update);
    EXPECT_EQ(frame.vdb_settings.voxel_size, 0.25f);
    EXPECT_EQ(frame.vdb_settings.zero_position_in_units, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(frame.vdb_settings.time_in_seconds, 0.7);
    EXPECT_EQ(frame.vdb_settings.animation, &animation);
    // The pointer in the settings is left in place, so it is the flag that decides whether an
    // animation is passed on.
    s.has_animation = false;
    export_update_stage(app, base::context());
    EXPECT_EQ(export_simulation_frame().vdb_settings.animation, nullptr) << "no Import node: no placement";
    // This frame is shared by the whole process, so later tests must not find the values set here.
    export_simulation_frame() = {};
}

// [SECTION] Post-export command

TEST(Export_Command, SplitsWithQuotes) {
    // Only spaces outside quotes separate arguments. The semicolon has no special meaning, as no
    // shell is involved.
    EXPECT_EQ(split_command_line("touch \"a b;x\"  c"), (std::vector<std::string>{"touch", "a b;x", "c"}));
    EXPECT_EQ(split_command_line("  "), std::vector<std::string>{});
    // Quotes are removed and the parts around them join up, so a""b is one word, while a pair of
    // quotes standing alone still yields an empty argument.
    EXPECT_EQ(split_command_line("a\"\"b \"\""), (std::vector<std::string>{"ab", ""}));
}

TEST(Export_Command, StartsTheProgramWithoutAShell) {
    char pattern[] = "/tmp/mv-post-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path folder = pattern;
    // A shell would end the command at an unquoted semicolon and split it at the space. Finding
    // one file with exactly this name shows that the argument arrived whole.
    fs::path target = folder / "a b;x";
    Export_Ops ops;
    ASSERT_TRUE(run_post_export_command("touch \"" + target.string() + "\"", ops));
    // The call returns without waiting for the program to finish, so the test looks for the file
    // up to 500 times at 10 ms intervals, about five seconds.
    for (int i = 0; i < 500 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "exactly that file";
    EXPECT_FALSE(run_post_export_command("", ops));
    // A program that cannot be started is reported to the caller as false, just like an empty
    // command.
    EXPECT_FALSE(run_post_export_command("/nonexistent/program arg", ops));
    fs::remove_all(folder);
}

} // namespace

namespace {

// [SECTION] Popup dialog

int dialog_answers[3];
// Counts by button index, so the array has to be as long as the largest set of buttons used here,
// which is three.
void count_answer(int64_t button, base::Context&) { dialog_answers[button]++; }

TEST(Popup_Dialog, ANewDialogWaitsBehindTheUnansweredOneAndEachIsAnsweredOnce) {
    app::pending_dialog() = {};
    app::show_dialog("First", "m", "", "", {"A"}, count_answer);
    app::show_dialog("Second", "message", "detail", "popup_warning", {"Yes", "No"}, count_answer);
    // A reference to the one shared dialog: after the first answer it shows the second dialog
    // without being fetched again.
    const app::Dialog& d = app::pending_dialog();
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.title, "First");
    EXPECT_TRUE(app::answer_dialog(0));
    EXPECT_EQ(d.title, "Second");
    EXPECT_EQ(d.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(app::answer_dialog(1));
    EXPECT_FALSE(app::answer_dialog(0)) << "a dialog is answered once";
    EXPECT_EQ(dialog_answers[0] + dialog_answers[1] + dialog_answers[2], 2);
    EXPECT_EQ(dialog_answers[0], 1);
    EXPECT_EQ(dialog_answers[1], 1);
    // The callback is optional; such a dialog still accepts its answer and closes.
    app::show_dialog("No callback", "m", "", "", {"Okay"});
    EXPECT_TRUE(app::answer_dialog(0));
    app::pending_dialog() = {};
}

// A button pressed while answers are held (a UI frame inside the
// simulator's work) is answered by the first dialog step after the hold,
// once, and no responder's answer comes before it.
TEST(Popup_Dialog, AnAnswerGivenWhileHeldIsGivenByTheFirstStepAfterTheHold) {
    app::pending_dialog() = {};
    // The counters are shared with the test above and would otherwise carry its answers over.
    std::fill(std::begin(dialog_answers), std::end(dialog_answers), 0);
    app::show_dialog("Save Project", "m", "", "", {"Save", "Cancel", "Don't Save"}, count_answer);
    // An automatic answer of Cancel is waiting as well, so the test can tell which of the two the
    // step delivers.
    app::pending_dialog().automatic_answer = 1;
    app::hold_dialog_answers(true);
    // True means that the answer was accepted, not that the callback has run; that waits for the
    // end of the hold.
    EXPECT_TRUE(app::answer_dialog(2));
    app::step_dialog();
    EXPECT_EQ(dialog_answers[2], 0) << "not while held";
    EXPECT_EQ(dialog_answers[1], 0);
    app::hold_dialog_answers(false);
    app::step_dialog();
    // The second step shows that the held answer is used up by the first, and that the automatic
    // one does not follow it.
    app::step_dialog();
    EXPECT_EQ(dialog_answers[2], 1);
    EXPECT_EQ(dialog_answers[1], 0) << "the held answer is the user's";
    EXPECT_FALSE(app::pending_dialog().pending);
    app::pending_dialog() = {};
}

} // namespace
