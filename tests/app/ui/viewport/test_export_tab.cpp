// The Export tab: which node it previews, how cells map to frames and back,
// the drawn size, the wheel zoom, and a sheet whose columns or rows round to
// zero.

#include <gtest/gtest.h>

#include "graph/node_test_support.h"
#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/project.h"
#include "app/export/export_simulation.h"
#include "app/ui/viewport/ui_export.h"

namespace {

using graph::Node;
using graph::Node_Export_Image;
using graph::Node_Kind;

// Checks that choose_export_node prefers the single enabled export node over the current one, and
// falls back to the current id only when none or several are enabled. A current id counts only if
// it names an export node in graph.nodes.
TEST(Export_Tab, NodeChoice) {
    graph_test::Node_Set set;
    Node* a = set.add(Node_Kind::Export_Image);
    Node* b = set.add(Node_Kind::Export_Image);
    Node* camera = set.add(Node_Kind::Camera);
    // The camera is switched on like the export nodes, so it can only be passed over for its kind,
    // not for its flags.
    for (Node* n : {a, b, camera}) n->on = true, n->disabled = false;
    graph::Graph_Context graph;

    struct Case {
        const char* what;
        std::vector<Node*> nodes;
        bool a_enabled, b_enabled;
        uint64_t current;
        Node* expected;
    };
    // With a as the single enabled node, the current id is ignored. With two enabled, or none, the
    // current id decides, even when it names a disabled export node. In the row where a is current
    // but not listed, b is off as well, so there is nothing to return and the result is null.
    const Case cases[] = {
        {"one enabled node, another export node current", {camera, a, b}, true, false, b->id, a},
        {"one enabled node, camera current", {camera, a, b}, true, false, camera->id, a},
        {"two enabled, current names one", {camera, a, b}, true, true, b->id, b},
        {"two enabled, current names neither", {camera, a, b}, true, true, camera->id, nullptr},
        {"none enabled, current a disabled one", {camera, a, b}, false, false, a->id, a},
        {"none enabled, current a camera", {camera, a, b}, false, false, camera->id, nullptr},
        {"current not in the graph", {camera, b}, true, false, a->id, nullptr},
        {"no export node at all", {camera}, true, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        graph.nodes = c.nodes;
        // The two nodes are turned off through different flags, a through disabled and b through
        // on. The table therefore shows that either flag alone takes a node out of the choice.
        a->disabled = !c.a_enabled;
        b->on = c.b_enabled;
        EXPECT_EQ(app::choose_export_node(graph, c.current), c.expected) << c.what;
    }
    // The camera sits between the two export nodes, so the expected list shows both the filter by
    // kind and that graph order is kept.
    graph.nodes = {a, camera, b};
    a->disabled = true;
    EXPECT_EQ(app::export_image_nodes(graph), (std::vector<Node*>{a, b})) << "listed whatever their flags";
    graph.nodes.clear();
}

// Builds a grid straight from numbers, without a node. The columns are widened to 64 bits before
// multiplying, so the count is not computed in 32 bits. The flipbook flag keeps its default.
app::Export_Grid flipbook_grid(int32_t cols, int32_t rows, int64_t first, int64_t stride) {
    app::Export_Grid g;
    g.cells = {cols, rows};
    g.count = int64_t(cols) * rows;
    g.first = first;
    g.stride = stride;
    return g;
}

TEST(Export_Tab, FramesAndCells) {
    // 64 cells that show every second frame from frame 0, so cell i stands for frame 2 * i and the
    // last valid index is 63.
    const app::Export_Grid g = flipbook_grid(8, 8, 0, 2);
    struct Case {
        double time;
        int64_t index;
    };
    // The time is turned into a frame and rounded, the first frame is subtracted, the result is
    // divided by the stride, and the index is held within 0..63. For 0.5 s that is frame 30, then
    // 30 / 2 = 15; 1000 s is frame 60000 and ends at 63.
    const Case cases[] = {
        {0.5, 15},        // frame 30
        {0.0, 0},
        {-3.0, 0},        // before the first frame
        {1000.0, 63},     // past the last cell
        {29.0 / 120, 7},  // frame 14.5 rounds to 15, (15 - 0) div 2
        {1.0 / 60, 0},    // frame 1 of stride 2
    };
    for (const Case& c : cases) EXPECT_EQ(app::export_cell_index(c.time, 60.0, g), c.index) << c.time;
    EXPECT_DOUBLE_EQ(app::export_cell_time(20, 60.0, g), 40.0 / 60.0);
    // The time of cell 20 is 40/60 s, which need not multiply back to exactly 40. Rounding to the
    // nearest frame before dividing by the stride absorbs such an error; truncating could land in
    // cell 19.
    EXPECT_EQ(app::export_cell_index(app::export_cell_time(20, 60.0, g), 60.0, g), 20) << "the inverse";
    // Cell 3 from first frame 10 with stride 1 is frame 13, and 13 frames at 1 fps give 13 s.
    // Without the lower bound an fps of 0 would be a divisor.
    EXPECT_DOUBLE_EQ(app::export_cell_time(3, 0.0, flipbook_grid(8, 8, 10, 1)), 13.0) << "fps below 1 counts as 1";

    app::Export_Grid empty_sequence;
    empty_sequence.flipbook = false;
    empty_sequence.count = 0;
    // With a count of 0 there is no valid index, so the answer is -1, which is also count - 1.
    // Callers must expect it before using the index.
    EXPECT_EQ(app::export_cell_index(1.0, 60.0, empty_sequence), -1) << "shown as # -1";

    // Halves round away from zero on both sides. Values beyond the 64-bit range saturate and NaN
    // becomes 0, since converting either directly to an integer is undefined in C++.
    EXPECT_EQ(app::round_integer(2.5), 3);
    EXPECT_EQ(app::round_integer(-2.5), -3);
    EXPECT_EQ(app::round_integer(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(app::round_integer(std::nan("")), 0);
}

TEST(Export_Tab, HoveredCellAndCellRectangles) {
    // A 100-pixel-wide image with 3 columns: cells 33 wide at 0, 33 and 66.
    const qui2::Rect r{10, 20, 100, 90};
    const std::array<int32_t, 2> cells{3, 3};
    EXPECT_EQ(app::export_cell_rect(r, cells, 0).x, 10);
    EXPECT_EQ(app::export_cell_rect(r, cells, 1).x, 43);
    EXPECT_EQ(app::export_cell_rect(r, cells, 2).x, 76);
    EXPECT_EQ(app::export_cell_rect(r, cells, 2).w, 33);
    // Index 4 is row 1, column 1, and the rows are 90 / 3 = 30 high, so y is 20 + 30.
    EXPECT_EQ(app::export_cell_rect(r, cells, 4).y, 50);
    // The row has to come from a division that rounds down: -1 then falls in row -1, at y -10.
    // Plain integer division would give row 0 and put the rectangle over a real cell.
    EXPECT_EQ(app::export_cell_rect(r, cells, -1).y, 20 - 30) << "-1 lies before the first cell";

    struct Case {
        int32_t x, y;
        int64_t cell;
    };
    // Positions are relative to the image. The index is row * 3 + column with column = x / 33, so
    // (50, 89) is row 2, column 1, index 7. At x 99 the pixel left over from 100 / 3 counts as
    // column 3, which gives index 3, the same as the start of row 1.
    const Case cases[] = {{0, 0, 0}, {32, 0, 0}, {33, 0, 1}, {66, 0, 2}, {99, 0, 3}, {0, 30, 3}, {50, 89, 7}};
    for (const Case& c : cases) EXPECT_EQ(app::export_hovered_cell({c.x, c.y}, {100, 90}, cells), c.cell) << c.x << "," << c.y;
    // Two pixels over three columns make cells 0 wide, and a column count of 0 has no width at
    // all. Both would end in a division by zero, so they answer -1 instead.
    EXPECT_EQ(app::export_hovered_cell({1, 1}, {2, 90}, cells), -1) << "narrower than the columns";
    EXPECT_EQ(app::export_hovered_cell({1, 1}, {100, 90}, {0, 3}), -1);
}

TEST(Export_Tab, DrawnSizeAndZoom) {
    struct Case {
        std::array<int32_t, 2> shown, body;
        bool fit;
        double multiplier;
        std::array<int32_t, 2> drawn;
    };
    // Without fit the size is the sheet times the percentage, reduced in proportion when it
    // exceeds the body: 2048 at 10 percent is 204.8, cut to 204, while at 100 percent it is held
    // to 400. With fit the percentage is ignored and the smaller ratio wins: 600 / 256 is below
    // 400 / 128, so 256 by 128 becomes 600 by 300. An empty sheet stays empty rather than dividing
    // by its size.
    const Case cases[] = {
        {{2048, 2048}, {600, 400}, false, 100, {400, 400}},
        {{2048, 2048}, {600, 400}, false, 10, {204, 204}},
        {{2048, 2048}, {600, 400}, true, 10, {400, 400}},
        {{4096, 4096}, {600, 400}, true, 100, {400, 400}},
        {{256, 128}, {600, 400}, true, 100, {600, 300}},
        {{256, 128}, {600, 400}, false, 100, {256, 128}},
        {{0, 0}, {600, 400}, true, 100, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::export_drawn_size(c.shown, c.body, c.fit, c.multiplier), c.drawn)
            << c.shown[0] << " fit " << c.fit << " m " << c.multiplier;
    }
    // Forty units of scroll move 100 percent by 20 either way. The last two checks hold the result
    // at the bounds, 0.1 and 500.
    EXPECT_DOUBLE_EQ(app::export_wheel_zoom(100, 40), 120);
    EXPECT_DOUBLE_EQ(app::export_wheel_zoom(100, -40), 80);
    EXPECT_DOUBLE_EQ(app::export_wheel_zoom(0.1, -1000), 0.1);
    EXPECT_DOUBLE_EQ(app::export_wheel_zoom(450, 400), 500);
}

TEST(Export_Tab, GridOfANodeWithoutColumnsOrRows) {
    graph_test::Node_Set set;
    Node_Export_Image* n = set.add<Node_Export_Image>();
    n->export_mode = graph::Export_Image_Mode::Flipbook;
    n->cached_sizes.flipbook_columns.value = 0.4; // rounds to 0
    n->cached_sizes.flipbook_rows.value = -2;
    n->cached_sizes.flipbook_size[0].value = 512;
    n->cached_sizes.flipbook_size[1].value = 256;
    n->stride_frames.value = 0;
    // Columns of 0.4 and rows of -2 are both raised to 1, so the whole 512 by 256 sheet is a
    // single cell and no later division meets a zero. Any time then maps to index 0.
    const app::Export_Grid g = app::export_grid(*n);
    EXPECT_EQ(g.cells, (std::array<int32_t, 2>{1, 1}));
    EXPECT_EQ(g.cell_size, (std::array<int32_t, 2>{512, 256}));
    EXPECT_EQ(g.count, 1);
    EXPECT_EQ(g.stride, 1) << "a stride of 0 is not divided by";
    EXPECT_EQ(app::export_cell_index(5.0, 60.0, g), 0);

    // The same node in Sequence mode takes its cell size from sprite_size and its count from
    // unbounded_num_frames, so the flipbook values above no longer matter. The height 32.5 rounds
    // up to 33.
    n->export_mode = graph::Export_Image_Mode::Sequence;
    n->cached_sizes.sprite_size[0].value = 64;
    n->cached_sizes.sprite_size[1].value = 32.5;
    n->unbounded_num_frames.value = 10;
    const app::Export_Grid s = app::export_grid(*n);
    EXPECT_FALSE(s.flipbook);
    EXPECT_EQ(s.cell_size, (std::array<int32_t, 2>{64, 33}));
    EXPECT_EQ(s.count, 10);
    EXPECT_EQ(app::export_fps(&n->node), 60.0) << "no Simulation node upstream";
}

// The tab drawn over a project: the empty views and a degenerate sheet
// draw without failing, clicks included.
struct Export_Tab_Frames : test_fonts::Font_Test {};

TEST_F(Export_Tab_Frames, DrawsEveryStateWithoutFailing) {
    frame_script::Driver d({900, 600});
    d.load_fonts(library);
    app::Project project;
    graph::Graph_Context graph;
    project.graph = &graph;
    app::Export_State exports;
    // Captures by reference, so changes made to the graph and the nodes between calls show up in
    // the next frame. last_rect is set to the whole window before each call, giving every state
    // the same starting rectangle.
    auto frame = [&](const frame_script::Input& in) {
        return d.frame(in, [&](qui2::Context& ctx) {
            qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)});
            ctx.last_rect = {0, 0, 900, 600};
            app::ui_export_preview(ctx, {300, 0, 600, 24}, project, exports, nullptr);
        });
    };
    EXPECT_TRUE(frame(frame_script::Input()).errors.empty()) << "no export node";

    graph_test::Node_Set set;
    Node_Export_Image* a = set.add<Node_Export_Image>();
    Node_Export_Image* b = set.add<Node_Export_Image>();
    a->node.on = b->node.on = true;
    graph.nodes = {&a->node, &b->node};
    EXPECT_TRUE(frame(frame_script::Input()).errors.empty()) << "two to choose from";

    // Turning b off leaves a as the one enabled node, so the preview picks it without a current
    // node. Its sheet is 2 by 2 pixels with no columns or rows.
    b->node.on = false;
    a->cached_sizes.flipbook_columns.value = 0;
    a->cached_sizes.flipbook_rows.value = 0;
    a->cached_sizes.flipbook_size[0].value = 2;
    a->cached_sizes.flipbook_size[1].value = 2;
    a->display_scale_multiplier = 100;
    // The pointer is moved over the picture in one frame and clicked in the next, three times
    // over, so the click paths run on the degenerate sheet too.
    for (int i = 0; i < 3; i++) {
        frame(frame_script::Input().at(450, 300));
        frame(frame_script::Input().click());
    }
    // The sheet is still 2 pixels wide, so eight columns give cells 0 wide. The wheel must zoom
    // all the same, and it writes the result to the node itself.
    a->cached_sizes.flipbook_columns.value = 8;
    a->cached_sizes.flipbook_rows.value = 8;
    frame(frame_script::Input().at(450, 300).scroll(0, 1));
    EXPECT_GT(a->display_scale_multiplier, 100.0) << "the wheel over the tab zooms";
    // Locals are destroyed in reverse order, so the graph goes before the project. Emptying the
    // list and the pointer first leaves neither holding an address of something already gone.
    graph.nodes.clear();
    project.graph = nullptr;
}

// A sequence before its first export shows an empty frame that says so,
// not a black picture; after a 24-frame export the "Frame" box names the
// frame the image holds, the last one (23), whatever the project time.
TEST_F(Export_Tab_Frames, ASequenceShowsWhatWasExported) {
    frame_script::Driver d({900, 600});
    d.load_fonts(library);
    std::vector<qui2::Drawn_Text> texts;
    // Makes the draw list record each drawn text here, which lets the test search for labels
    // instead of comparing pixels.
    d.draw_list->text_record = &texts;
    app::Project project;
    graph::Graph_Context graph;
    project.graph = &graph;
    app::Export_State exports;
    graph_test::Node_Set set;
    Node_Export_Image* n = set.add<Node_Export_Image>();
    n->node.on = true;
    n->export_mode = graph::Export_Image_Mode::Sequence;
    n->unbounded_num_frames.value = 24;
    n->cached_sizes.sprite_size[0].value = 256;
    n->cached_sizes.sprite_size[1].value = 256;
    // Both size blocks hold the same 256 by 256 sprite, so the outcome does not depend on which
    // one the preview reads.
    n->sizes = n->cached_sizes;
    graph.nodes = {&n->node};
    project.time = 22.0 / 60.0; // frame 22 at the 60 Hz of a node without a Simulation upstream
    // Two frames: the floating boxes take their size in the first.
    auto shown = [&](std::string_view text) {
        for (int k = 0; k < 2; k++) {
            // Clearing before each pass means only the second frame's texts are searched. The
            // comparison below is for the whole text, so a label that merely contains the words
            // does not count.
            texts.clear();
            d.frame({}, [&](qui2::Context& ctx) {
                qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)});
                ctx.last_rect = {0, 0, 900, 600};
                app::ui_export_preview(ctx, {300, 0, 600, 24}, project, exports, nullptr);
            });
        }
        for (const qui2::Drawn_Text& t : texts)
            if (t.text == text) return true;
        return false;
    };
    const std::string not_exported = "Not exported yet";
    EXPECT_TRUE(shown(not_exported));
    EXPECT_TRUE(shown("# 22")) << "no image: the frame of the project time";

    // The map holds a pointer to the image and the image a pointer to the chain. Both locals are
    // destroyed before exports, which is why the map is emptied at the end.
    simulator::Texture_Swap_Chain chain;
    chain.current_handle = 7;
    app::Output_Image image;
    image.chain = &chain;
    exports.output_images[n->node.id] = &image;
    n->num_exported_frames = 24;
    EXPECT_FALSE(shown(not_exported));
    // The number comes from the 24 exported frames, 24 - 1 = 23, while the project time still
    // stands at frame 22. The different numbers tell the two sources apart.
    EXPECT_TRUE(shown("# 23")) << "the frame exported last is the one shown";
    EXPECT_FALSE(shown("# 22"));
    exports.output_images.clear();
    graph.nodes.clear();
    project.graph = nullptr;
}

} // namespace
