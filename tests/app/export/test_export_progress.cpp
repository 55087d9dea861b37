// The export progress window in a headless toolkit frame: its title and id,
// the single-image preview, the node list, the progress bar, the time left,
// the Cancel button and the re-centring, and the step
// stage that draws it over the process-wide export run.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/node_test_support.h"
#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/export/export_progress.h"
#include "app/export/export_simulation.h"
#include "app/shell.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/gl/renderer.h"
#include "qui2/icons.h"
#include "qui2/shortcuts.h"
#include "simulator/texture.h"

namespace {

using namespace app;
using frame_script::Frame;
using frame_script::Input;
using qui2::Color_Id;
using qui2::Prim_Kind;
using qui2::Rect_F;

// Drives the export progress window through a scripted frame driver and checks the primitives,
// text runs and icons decoded from the frames. The fixture owns an Export_State that the tests
// fill by hand with nodes and frame counts, so no export has to be started; frame() passes it to
// export_progress_window together with a texture session. The layout needs several frames to come
// to rest, so tests call settled() before they measure or click. The last test goes through
// export_progress_stage instead, which works on the process-wide app and export states.
constexpr uint32_t PREVIEW_SLOT = 20;

struct Export_Progress : test_fonts::Font_Test {
    std::unique_ptr<frame_script::Driver> d;
    graph_test::Node_Set nodes;
    Export_State state;
    qui2::Texture_Session session;
    simulator::Texture_Swap_Chain chain{};

    void SetUp() override {
        Font_Test::SetUp();
        d = std::make_unique<frame_script::Driver>();
        d->load_fonts(library);
        // Past the fixed textures and the slots the test fonts take (4 up).
        session.count = PREVIEW_SLOT;
    }
    void TearDown() override {
        // The state keeps its output images as raw pointers, so the fixture deletes them. The
        // chain pointer is cleared first because it refers to a member of the fixture, not to
        // memory the image may own.
        for (auto& [id, image] : state.output_images) {
            image->chain = nullptr; // the fixture's
            delete image;
        }
        // The driver was given the font library in SetUp, so it goes before the base class tears
        // down.
        d.reset();
        Font_Test::TearDown();
    }
    qui2::Context& ctx() { return *d->ctx; }
    const qui2::Style& style() { return d->ctx->style; }

    // Enrols the node straight into state.image_nodes, without the checks of a real export start.
    // The width and height set the aspect ratio of the preview.
    graph::Node_Export_Image* image_node(const char* label, int32_t w, int32_t h) {
        auto* node = nodes.add<graph::Node_Export_Image>();
        node->node.label = label;
        node->export_mode = graph::Export_Image_Mode::Sequence;
        node->sizes.sprite_size.v[0].value = w;
        node->sizes.sprite_size.v[1].value = h;
        state.image_nodes.push_back(&node->node);
        return node;
    }
    Frame frame(const Input& in = {}) {
        return d->frame_raw(in, [&](qui2::Context& c) { export_progress_window(c, &session, state); });
    }
    // Three frames: measured, sized to the content and centred.
    Frame settled() {
        frame();
        frame();
        return frame();
    }
    // Looks the window up by its hashed id and does not create it, so null means that no frame has
    // opened it yet.
    qui2::Window* window() {
        auto found = ctx().window_state.find(id_of("Exporting..."));
        return found == ctx().window_state.end() ? nullptr : found->second;
    }
    // FNV-1a over the label: xor the byte, then multiply. The cast to uint8_t keeps a negative
    // char from spreading its sign into the upper bits of the hash.
    static uint64_t id_of(std::string_view label) {
        uint64_t h = qui2::FNV_OFFSET_BASIS;
        for (char c : label) h = (h ^ uint8_t(c)) * qui2::FNV_PRIME;
        return h;
    }
    // Compares resolved colours, not the ids, so two ids that share a colour in the style cannot
    // be told apart here.
    std::vector<test_support::Decoded_Prim> of(const Frame& f, Prim_Kind kind, Color_Id color) {
        std::vector<test_support::Decoded_Prim> out;
        for (const auto& p : f.decoded.prims)
            if (p.kind == kind && p.color == style().color(color)) out.push_back(p);
        return out;
    }
    int32_t glyphs(const Frame& f, Color_Id color) {
        int32_t n = 0;
        for (const auto& run : f.text_runs())
            if (run.color == style().color(color)) n += run.glyphs;
        return n;
    }
    // The first frame moves the pointer to the middle of the rectangle and the last one clicks
    // without giving a position, so it relies on the pointer staying where it was put.
    void click(Rect_F r) {
        frame(Input().at(int32_t(r.x + r.w / 2), int32_t(r.y + r.h / 2)).after(2));
        frame();
        frame(Input().click());
    }
};

// Glyph quads of an ASCII text: one per character, spaces included.
int32_t chars(std::string_view text) { return int32_t(text.size()); }

TEST_F(Export_Progress, TheTitleCountsThePercentageUnderOneId) {
    struct Case {
        double fraction;
        const char* title;
    };
    // The percentage is cut off, not rounded: 0.259 shows 25% and 0.999 shows 99%, so 100% appears
    // only for a complete run.
    const Case cases[] = {
        {0.0, "Exporting... 0%###Exporting..."},
        {0.259, "Exporting... 25%###Exporting..."},
        {0.999, "Exporting... 99%###Exporting..."},
        {1.0, "Exporting... 100%###Exporting..."},
    };
    // The part after ### alone makes the id. The visible title can then change with each percent
    // while the window stays the same one and keeps its place.
    const uint64_t id = qui2::get_id(ctx(), "Exporting...");
    for (const Case& c : cases) {
        EXPECT_EQ(export_progress_title(c.fraction), c.title);
        EXPECT_EQ(qui2::get_id(ctx(), export_progress_title(c.fraction)), id) << c.title;
    }
}

TEST_F(Export_Progress, NothingWhileNoExportRuns) {
    Frame f = frame();
    EXPECT_TRUE(f.decoded.prims.empty());
    // Not only is nothing drawn, the window is not even registered.
    EXPECT_TRUE(ctx().window_state.empty());
}

TEST_F(Export_Progress, OneImageShowsItsPreviewBarAndTimeLeft) {
    graph::Node_Export_Image* node = image_node("Smoke", 200, 100);
    chain.current_handle = 77;
    get_output_image(state, node->node.id).chain = &chain;
    state.frames_done = 25;
    state.total_frames = 100;
    state.average_frame_time = 2.0; // 75 frames left: 150 s

    Frame f = settled();
    ASSERT_NE(window(), nullptr);
    const qui2::Window& w = *window();
    // Centred on the application window, integer halves.
    EXPECT_EQ(w.rect.x, (800 - w.rect.w) / 2);
    EXPECT_EQ(w.rect.y, (600 - w.rect.h) / 2);

    // The preview: the 2:1 image fitted into 384 x 384, through the frame's
    // texture session.
    std::vector<test_support::Decoded_Prim> previews;
    // The session's count starts at PREVIEW_SLOT, so the preview is the textured quad with that
    // slot number; other textured quads are left out.
    for (const auto& p : f.decoded.prims)
        if (p.kind == Prim_Kind::Rect_Textured && p.texture_field == PREVIEW_SLOT) previews.push_back(p);
    ASSERT_EQ(previews.size(), 1u);
    // The scale is the smaller of 384 / 200 and 384 / 100, which is 1.92; it turns 200 x 100 into
    // 384 x 192.
    EXPECT_EQ(previews[0].rect.w, 384.0f);
    EXPECT_EQ(previews[0].rect.h, 192.0f);
    EXPECT_EQ(previews[0].uv0.x, 0.0f);
    EXPECT_EQ(previews[0].uv1.y, 1.0f);

    // The bar: a quarter of the content width, one pixel, at its top-left.
    auto bars = of(f, Prim_Kind::Rect, Color_Id::Success);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].rect.h, 1.0f);
    EXPECT_EQ(bars[0].rect.x, float(w.rect.x));
    // 25 of 100 frames is 0.25, and the product is cut to whole pixels: a width of 450 would give
    // 112, not 112.5.
    EXPECT_EQ(bars[0].rect.w, float(int32_t(0.25 * w.rect.w)));
    EXPECT_LT(bars[0].rect.y, previews[0].rect.y);

    EXPECT_EQ(qui2::time_remaining_to_string(150, 2), "2 minutes 30 seconds");
    // (100 - 25) frames at 2.0 s each make the 150 s formatted above. The count also shows that no
    // other text uses the dim colour.
    EXPECT_EQ(glyphs(f, Color_Id::Text_Dim), chars("Estimated Time Remaining: 2 minutes 30 seconds"));
}

TEST_F(Export_Progress, SeveralExportsListTheirNodes) {
    image_node("Smoke", 64, 64);
    image_node("", 64, 64); // no name of its own: its type's
    auto* vdb = nodes.add<graph::Node_Export_VDB>();
    vdb->node.label = "Cache";
    state.vdb_nodes.push_back(&vdb->node);
    const std::string type_label = state.image_nodes[1]->info->label;

    // The icons must be registered and baked before the frames are drawn, because f.icons turns
    // drawn quads back into names through the same table.
    qui2::register_application_icons(ctx().icons);
    qui2::Image atlas = qui2::bake_icons(ctx().icons);
    Frame f = settled();
    qui2::destroy_image(atlas);
    // The loading dots, then one name per node after its type's small icon
    // (with the icon's second layer).
    std::vector<std::string> icons;
    for (const auto& icon : f.icons(&ctx().icons)) icons.push_back(icon.name);
    EXPECT_EQ(icons, (std::vector<std::string>{"animation_curve_point", "animation_curve_point",
                                               "animation_curve_point", "export_image_node_small",
                                               "export_image_node_small2", "export_image_node_small",
                                               "export_image_node_small2", "export_vdb_node_small",
                                               "export_vdb_node_small2"}));
    // One sum covers the title, the heading, the names and the button. The title counts only as
    // far as its visible part, without the ### suffix.
    EXPECT_EQ(glyphs(f, Color_Id::Text),
              chars("Exporting... 0%") + chars("Multiple nodes are currently exporting") + chars("Smoke") +
                  chars(type_label) + chars("Cache") + chars("Cancel"));
    // No preview without a single image export.
    for (const auto& p : f.decoded.prims) EXPECT_FALSE(p.kind == Prim_Kind::Rect_Textured && p.texture_field == PREVIEW_SLOT);
}

TEST_F(Export_Progress, CancelStopsEveryExportAtOnce) {
    graph::Node_Export_Image* a = image_node("A", 64, 64);
    graph::Node_Export_Image* b = image_node("B", 64, 64);
    // Different values above zero, so that the reset of both nodes can be seen after the click.
    a->node.export_progress = 0.5;
    b->node.export_progress = 0.25;
    Frame f = settled();
    auto cancel = of(f, Prim_Kind::Rect_Rounded_Outline, Color_Id::Dimmer);
    ASSERT_EQ(cancel.size(), 1u);
    EXPECT_EQ(cancel[0].rect.w, 110.0f);
    EXPECT_EQ(cancel[0].rect.h, 32.0f);
    click(cancel[0].rect);
    EXPECT_TRUE(state.image_nodes.empty());
    EXPECT_TRUE(state.vdb_nodes.empty());
    EXPECT_EQ(a->node.export_progress, 0.0);
    EXPECT_EQ(b->node.export_progress, 0.0);
    EXPECT_TRUE(qui2::shortcut_performed(ctx(), "force-play"));
    EXPECT_TRUE(state.cancelled) << "the command-line driver tells a cancel from a finished run";
    // Nothing is left to show.
    EXPECT_TRUE(frame().decoded.prims.empty());
}

TEST_F(Export_Progress, TheStepStageDrawsTheRunAndCountsACancel) {
    App_State& app = app_state();
    app.platform = &d->platform;
    Export_State& run = export_state();
    // image_node() enrols the node in the fixture's own state, which the stage does not read, so
    // the node is moved over to the process-wide run.
    graph::Node_Export_Image* node = image_node("A", 64, 64);
    state.image_nodes.clear();
    run.image_nodes = {&node->node};
    // Set by hand because no export start has counted this run; the cancel has to bring it back to
    // 0.
    app.running_exports = 1;

    Frame f;
    for (int i = 0; i < 3; i++)
        f = d->frame_raw(Input(), [&](qui2::Context&) { export_progress_stage(app, base::context()); });
    auto cancel = of(f, Prim_Kind::Rect_Rounded_Outline, Color_Id::Dimmer);
    ASSERT_EQ(cancel.size(), 1u);
    auto stage_frame = [&](const Input& in) {
        d->frame_raw(in, [&](qui2::Context&) { export_progress_stage(app, base::context()); });
    };
    stage_frame(Input().at(int32_t(cancel[0].rect.x + 5), int32_t(cancel[0].rect.y + 5)).after(2));
    stage_frame(Input());
    stage_frame(Input().click());
    EXPECT_TRUE(run.image_nodes.empty());
    EXPECT_EQ(app.running_exports, 0);
    // The app state outlives this test while the driver that owns the platform does not, so the
    // pointer must not stay behind.
    app.platform = nullptr;
}

} // namespace
