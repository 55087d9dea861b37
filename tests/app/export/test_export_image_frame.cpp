// The image export frame's CPU side: cell geometry, channel mappings, the
// merge and order of render jobs, and the file-name rules of the writer.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/core/project.h"
#include "app/export/export_image_frame.h"
#include "graph/node_capture.h"
#include "graph/registry.h"
#include "support/log_capture.h"

namespace {

// Several suites of the binary need the registry; it completes once.
void init_registry_once() {
    if (!graph::global_registry().completed) graph::init_registry();
}

using namespace app;
using graph::Capture_Type;
using graph::Node;
using graph::Node_Kind;
namespace fs = std::filesystem;

// Builds the least node that image_job_geometry needs for a sheet. The sheet is square, and the
// count of frames already exported doubles as the index of the next cell: with 3 columns, 4 gives
// column 4 % 3 = 1 and row 4 / 3 = 1.
graph::Node_Export_Image flipbook(double sheet, double columns, double rows, int64_t exported) {
    graph::Node_Export_Image node{};
    node.export_mode = graph::Export_Image_Mode::Flipbook;
    node.sizes.flipbook_size.v[0].value = sheet;
    node.sizes.flipbook_size.v[1].value = sheet;
    node.sizes.flipbook_columns.value = columns;
    node.sizes.flipbook_rows.value = rows;
    node.num_exported_frames = exported;
    return node;
}

TEST(Export_Image_Geometry, FlipbookCellsCoverTheirWholePixels) {
    struct Row {
        double sheet, columns;
        int64_t n;
        std::array<int32_t, 2> offset, size;
        std::array<float, 2> subpixel;
    } rows[] = {
        {1000, 3, 0, {0, 0}, {333, 333}, {0.5f, 0.8333f}},
        {1000, 3, 1, {334, 0}, {332, 333}, {1.1667f, 0.8333f}},
        {1000, 3, 2, {667, 0}, {333, 333}, {0.8333f, 0.8333f}},
        {1000, 3, 4, {334, 334}, {332, 332}, {1.1667f, 1.1667f}},
        {1000, 3, 8, {667, 667}, {333, 333}, {0.8333f, 0.5f}},
        {2048, 8, 9, {256, 256}, {256, 256}, {0.5f, 0.5f}},
        {2048, 8, 63, {1792, 1792}, {256, 256}, {0.5f, 0.5f}},
        {2, 3, 0, {0, 0}, {0, 0}, {0.5f, 1.1667f}}, // fewer pixels than cells: an empty cell
    };
    // The column count is passed for the rows as well, so one set of numbers describes both axes
    // of a cell.
    for (const Row& row : rows) {
        Image_Job_Geometry g = image_job_geometry(flipbook(row.sheet, row.columns, row.columns, row.n));
        SCOPED_TRACE(testing::Message() << row.sheet << " / " << row.columns << " cell " << row.n);
        EXPECT_EQ(g.output_offset, row.offset);
        EXPECT_EQ(g.size, row.size);
        // The expected fractions are written to four decimals, hence the tolerance; offsets and
        // sizes are whole pixels and must match exactly.
        EXPECT_NEAR(g.subpixel_offset[0], row.subpixel[0], 1e-3);
        EXPECT_NEAR(g.subpixel_offset[1], row.subpixel[1], 1e-3);
        // The cell size keeps its fraction, 333.33 for a cell whose pixel size is 333 or 332.
        EXPECT_EQ(g.cell_size[0], float(row.sheet) / float(row.columns)) << "divided in 32-bit floats";
    }

    graph::Node_Export_Image sequence{};
    sequence.export_mode = graph::Export_Image_Mode::Sequence;
    sequence.sizes.sprite_size.v[0].value = 319.5; // rounded half away from zero
    sequence.sizes.sprite_size.v[1].value = 200;
    // Five exported frames must not move a Sequence picture: each frame is a file of its own, so
    // the offset below stays at zero.
    sequence.num_exported_frames = 5;
    Image_Job_Geometry g = image_job_geometry(sequence);
    EXPECT_EQ(g.size, (std::array<int32_t, 2>{320, 200}));
    // The cell size follows the rounded width, 320 and not 319.5, so it agrees with the pixels
    // rendered.
    EXPECT_EQ(g.cell_size, (std::array<float, 2>{320, 200}));
    EXPECT_EQ(g.subpixel_offset, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(g.output_offset, (std::array<int32_t, 2>{0, 0}));
}

// A project with Render nodes (every capture type), cameras and image nodes
// linked pin by pin.
struct Image_Jobs : ::testing::Test {
    Project* project = nullptr;
    Export_State state;
    Export_Simulation_Frame simulation;

    static void SetUpTestSuite() { init_registry_once(); }
    void SetUp() override { project = new_project_with_graph(graph::new_context()); }
    void TearDown() override {
        // The map holds plain pointers, so the images have to be deleted by hand here.
        for (auto& [id, image] : state.output_images) delete image;
        delete_project(project);
    }
    Node* add(Node_Kind kind) {
        Node* node = graph::add_node_without_selecting(project->graph, kind);
        node->on = true;
        return node;
    }
    Node* render(bool with_camera = true) {
        Node* node = add(Node_Kind::Capture);
        // Sets the lowest capture_type_count bits, one for each capture type; a count of 3 would
        // give binary 111. The 1ull makes the shift 64 bits wide, which requires a count below 64.
        graph::node_cast<graph::Node_Capture>(node)->capture_type_set.bits = (1ull << graph::capture_type_count) - 1;
        graph::node_capture_update(node);
        if (with_camera) {
            Node* camera = add(Node_Kind::Camera);
            // Tries each camera output on the node's free inputs and stops at the first pair the
            // graph allows, so the helper depends on no pin index or label.
            for (graph::Output_Pin* out : camera->outputs)
                for (graph::Input_Pin* in : node->inputs)
                    if (in->links.empty() && graph::can_link_pins(out, in, false).allowed) {
                        graph::link_pin(out, in);
                        return node;
                    }
            // Marks the test as failed but does not stop it; the node is still returned, without
            // its camera.
            ADD_FAILURE() << "no camera pin";
        }
        return node;
    }
    // A due Sequence node of the given size.
    graph::Node_Export_Image* image(double w, double h, bool enrol = true) {
        auto* node = graph::node_cast<graph::Node_Export_Image>(add(Node_Kind::Export_Image));
        node->export_mode = graph::Export_Image_Mode::Sequence;
        node->sizes.sprite_size.v[0].value = w;
        node->sizes.sprite_size.v[1].value = h;
        node->first_frame.value = 0;
        node->stride_frames.value = 1;
        node->unbounded_num_frames.value = 4;
        node->ready_for_export = true;
        // Jobs are gathered from this list, so a node left out of it is ignored even when it is
        // linked and due. The order of enrolment also gives the order of copies within a shared
        // job.
        if (enrol) state.image_nodes.push_back(&node->node);
        return node;
    }
    // Finds the output by its label and links it to the given input of the image node. Inputs 0 to
    // 3 are R, G, B and A, and the same index is the slot in a copy's mapping.
    void link(Node* from, std::string_view label, graph::Node_Export_Image* to, size_t pin) {
        for (graph::Output_Pin* out : from->outputs)
            if (out->info && out->info->label == label) {
                // A failed assertion returns from this helper only; the calling test carries on
                // without the link.
                ASSERT_LT(pin, to->node.inputs.size());
                graph::link_pin(out, to->node.inputs[pin]);
                return;
            }
        ADD_FAILURE() << "no pin " << label;
    }
    // Tests compare this address with the one stored in a copy, so a node's image must stay the
    // same object between calls.
    Output_Image* output(const graph::Node_Export_Image* node) { return &get_output_image(state, node->node.id); }
    // Builds a new list from the current state on each call, which lets a test change a node or
    // the frame and simply ask again.
    std::vector<Image_Capture_Job> jobs(int64_t* missing = nullptr) {
        return make_image_capture_jobs(state, simulation, missing);
    }
};

using Mapping = std::array<int32_t, 6>;

TEST_F(Image_Jobs, OneJobPerCaptureTypeWithItsMapping) {
    Node* r = render();
    auto* e = image(64, 32);
    link(r, "Render R", e, 0);
    link(r, "Render G", e, 1);
    link(r, "Motion Vector X", e, 2);
    std::vector<Image_Capture_Job> list = jobs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].capture_type, Capture_Type::Render_Combined) << "equal sizes: smaller capture type first";
    EXPECT_EQ(list[1].capture_type, Capture_Type::Motion_Vector);
    ASSERT_EQ(list[0].copies.size(), 1u);
    // The index is the channel written, the value is the channel read, and -1 means this job does
    // not supply the channel. R and G of one capture share a single copy, while Motion Vector X,
    // channel 0 of its own capture, lands in slot 2 of the other job.
    EXPECT_EQ(list[0].copies[0].mapping, (Mapping{0, 1, -1, -1, -1, -1}));
    EXPECT_EQ(list[1].copies[0].mapping, (Mapping{-1, -1, 0, -1, -1, -1}));
    EXPECT_EQ(list[0].copies[0].output_image, output(e));
    EXPECT_EQ(list[0].size, (std::array<int32_t, 2>{64, 32}));
    EXPECT_EQ(list[0].camera, graph::find_connected<graph::Node_Camera>(r, graph::Node_Traversal_Direction::Upstream));
}

TEST_F(Image_Jobs, SamePictureIsRenderedOnceForEveryNodeUsingIt) {
    Node* r = render();
    auto* a = image(16, 16);
    auto* b = image(16, 16);
    link(r, "Render R", a, 0);
    link(r, "Render B", b, 0);
    link(r, "Albedo G", b, 1);
    std::vector<Image_Capture_Job> list = jobs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].capture_type, Capture_Type::Render_Combined);
    ASSERT_EQ(list[0].copies.size(), 2u) << "one render, two copies";
    EXPECT_EQ(list[0].copies[0].output_image, output(a));
    EXPECT_EQ(list[0].copies[1].output_image, output(b));
    EXPECT_EQ(list[0].copies[1].mapping, (Mapping{2, -1, -1, -1, -1, -1}));
    ASSERT_EQ(list[1].copies.size(), 1u) << "only the second node takes the albedo";
    EXPECT_EQ(list[1].copies[0].output_image, output(b));
    EXPECT_EQ(list[1].copies[0].mapping, (Mapping{-1, 1, -1, -1, -1, -1}));

    // Another Render node with its own camera renders its own picture.
    Node* r2 = render();
    auto* c = image(16, 16);
    link(r2, "Render R", c, 0);
    // The size and capture type equal those of the first job, so only the separate Render node and
    // camera keep this one apart: two jobs from the first node plus one from the second.
    EXPECT_EQ(jobs().size(), 3u);
    // A different size is another picture, and another blend mode too.
    b->sizes.sprite_size.v[0].value = 17;
    graph::node_cast<graph::Node_Capture>(r2)->blend_mode = graph::Export_Blending_Mode::Straight_Alpha;
    // The jobs are Render at 16 x 16 for the first image, Render and Albedo at 17 x 16 for the
    // second, and Render at 16 x 16 from the other Render node.
    EXPECT_EQ(jobs().size(), 4u);
}

TEST_F(Image_Jobs, FlipbookCellsShareAJobOnlyWhenTheirFractionsMatch) {
    Node* r = render();
    auto* a = image(0, 0);
    auto* b = image(0, 0);
    for (auto* node : {a, b}) {
        node->export_mode = graph::Export_Image_Mode::Flipbook;
        node->sizes.flipbook_size.v[0].value = node->sizes.flipbook_size.v[1].value = 1000;
        node->sizes.flipbook_columns.value = node->sizes.flipbook_rows.value = 3;
        link(r, "Render R", node, 0);
    }
    // Cell 0 has the horizontal subpixel offset 0.5 and cell 2 has 0.8333, so one render cannot
    // serve both although their pixel sizes agree.
    a->num_exported_frames = 0;
    b->num_exported_frames = 2; // also 333 x 333, at another fraction
    std::vector<Image_Capture_Job> list = jobs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].size, list[1].size);
    b->num_exported_frames = 0;
    list = jobs();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].copies.size(), 2u);
}

TEST_F(Image_Jobs, OrderBySizeThenCaptureType) {
    Node* r = render();
    struct Row {
        double w, h;
        const char* pin;
    } rows[] = {{32, 16, "Depth mask"}, {8, 64, "Render R"}, {16, 16, "Depth mask"}, {16, 32, "Render R"},
                {32, 16, "Render R"},  {4, 4, "Smoke mask"}};
    // The rows are enrolled out of order on purpose. Three sizes share the area 512 and are told
    // apart by height: 32 x 16, then 16 x 32, then 8 x 64. At 32 x 16 the depth mask is enrolled
    // first, yet Render must come out ahead of it.
    for (const Row& row : rows) link(r, row.pin, image(row.w, row.h), 0);
    std::vector<std::tuple<int32_t, int32_t, Capture_Type>> order;
    for (const Image_Capture_Job& job : jobs()) order.emplace_back(job.size[0], job.size[1], job.capture_type);
    using T = std::tuple<int32_t, int32_t, Capture_Type>;
    EXPECT_EQ(order, (std::vector<T>{T{4, 4, Capture_Type::Smoke_mask}, T{16, 16, Capture_Type::Depth},
                                     T{32, 16, Capture_Type::Render_Combined}, T{32, 16, Capture_Type::Depth},
                                     T{16, 32, Capture_Type::Render_Combined}, T{8, 64, Capture_Type::Render_Combined}}))
        << "area, then height, then width, then capture type";
}

TEST_F(Image_Jobs, OnlyDueEnrolledNodesAndRendersWithCameras) {
    Node* r = render();
    auto* not_ready = image(16, 16);
    not_ready->ready_for_export = false;
    auto* off_stride = image(16, 16);
    off_stride->stride_frames.value = 2;
    auto* not_enrolled = image(16, 16, false);
    for (auto* node : {not_ready, off_stride, not_enrolled}) link(r, "Render R", node, 0);
    // With first frame 0 and stride 2, frame 1 is not due and frame 2 is. The other two nodes are
    // held back by the ready flag and by not being enrolled, whatever the frame.
    simulation.simulation_frame = 1;
    EXPECT_TRUE(jobs().empty());
    simulation.simulation_frame = 2;
    ASSERT_EQ(jobs().size(), 1u);
    // All three nodes ask for the same picture, so a node wrongly let through would show up as a
    // further copy and not as a further job.
    EXPECT_EQ(jobs()[0].copies.size(), 1u);
    EXPECT_EQ(jobs()[0].copies[0].output_image, output(off_stride));

    Node* lone = render(false);
    auto* e = image(16, 16);
    link(lone, "Render R", e, 0);
    int64_t missing = 0;
    // The one job left is that of the stride 2 node, still due at frame 2; the node without a
    // camera is only counted.
    EXPECT_EQ(jobs(&missing).size(), 1u) << "the node without a camera gets no job";
    EXPECT_EQ(missing, 1);
}

// The extension runs from the last dot of the final path component, where both slash and backslash
// separate components. Case is kept, a name that is nothing but an extension counts, and trailing
// null characters are dropped: the explicit length 7 puts two of them after the five characters of
// x.tga.
TEST(Export_Image_File, ExtensionRules) {
    struct Row {
        std::string_view name, extension;
    } rows[] = {
        {"out/fire_0007.png", ".png"}, {"smoke.EXR", ".EXR"},           {"renders.old/frame", ""},
        {"a.b\\frame", ""},            {std::string_view("x.tga\0\0", 7), ".tga"}, {"noext", ""},
        {"dir/.exr", ".exr"},
    };
    for (const Row& row : rows) EXPECT_EQ(image_file_extension(row.name), row.extension) << row.name;
}

TEST(Export_Image_File, RefusedNamesAndFormatsWriteNothing) {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array, and
    // the folder may be read from it only after the call.
    char pattern[] = "/tmp/mv-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    Output_Image image; // no texture: none of these reaches a read-back
    {
        // This capture is confined to the block, so that the later one starts empty and can show
        // that its refusals log nothing.
        test_support::Log_Capture log;
        const std::string upper = (folder / "new/smoke.EXR").string();
        EXPECT_FALSE(write_image(upper, image, 4));
        EXPECT_FALSE(fs::exists(upper)) << "a refused write leaves no empty file";
        // The extension has to be checked before any parent folder is made. An upper-case .EXR
        // counts as unknown, since the match is case-sensitive.
        EXPECT_FALSE(fs::exists(folder / "new")) << "nor a folder";
        EXPECT_TRUE(log.contains("Failed to write image to file to do unknown extension: " + upper));
        const std::string dotted = (folder / "renders.old/frame").string();
        EXPECT_FALSE(write_image(dotted, image, 4));
        EXPECT_TRUE(log.contains("Failed to write image to file to do unknown extension: " + dotted));
    }
    test_support::Log_Capture quiet;
    EXPECT_FALSE(write_image("", image, 4)) << "an empty name";
    EXPECT_FALSE(write_image((folder / "rg.tga").string(), image, 2)) << "TGA has no two-channel form";
    EXPECT_FALSE(write_image((folder / "none.png").string(), image, 3)) << "no texture to read";
    // Unlike an unknown extension, these three refusals are reported through the return value
    // alone.
    EXPECT_TRUE(quiet.entries.empty());
    fs::remove_all(folder);
}

} // namespace
