// The Render and Debug tabs' pieces: which Render node the preview shows
// and what it lacks, where the image sits, the crop handles' effect on the
// camera, and the volume viewer's texts, voxel choice and image placement.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graph/node_test_support.h"
#include "app/ui/viewport/ui_viewport_preview.h"
#include "graph/node_camera.h"
#include "graph/node_capture.h"

namespace {

using graph::Node_Kind;

// [SECTION] Capture preview

struct CapturePreview : ::testing::Test {
    // A fresh graph for each test. The tests leave the nodes they add to it alone, and TearDown
    // deletes just the context.
    graph::Graph_Context* g = nullptr;
    void SetUp() override {
        // The registry has to exist before nodes can be added, and add() passes the same one on.
        graph_test::real_node_registry();
        g = graph::new_context();
    }
    void TearDown() override { graph::delete_context(g); }
    graph::Node* add(Node_Kind kind) {
        // Adding must not change the selection, because the tests set selected_node_id themselves
        // and the preview's choice depends on it.
        graph::Node* n = graph::add_node_without_selecting(g, kind, graph_test::real_node_registry());
        n->on = true;
        return n;
    }
};

TEST_F(CapturePreview, SelectedRenderNodeEvenDisabledElseTheOnlyEnabledOne) {
    graph::Node* camera = add(Node_Kind::Camera);
    graph::Node* scene = add(Node_Kind::Scene);
    graph::Node* complete = add(Node_Kind::Capture);
    graph_test::link(camera, "Camera", complete, "Camera");
    graph_test::link(scene, "Scene", complete, "Scene");
    graph::Node* disabled = add(Node_Kind::Capture);
    graph_test::link(camera, "Camera", disabled, "Camera");
    graph_test::link(scene, "Scene", disabled, "Scene");
    // The node has the same links as the complete one, so the missing steps further down come from
    // this flag and not from the wiring.
    disabled->disabled = true;

    // A selected Render node is taken as it is, even though another one is enabled and fully
    // linked.
    g->selected_node_id = disabled->id;
    graph::Node_Capture* shown = app::capture_preview_node(g);
    ASSERT_EQ(shown, graph::node_cast<graph::Node_Capture>(disabled));
    // A disabled node finds nothing upstream: both steps, the camera first.
    EXPECT_EQ(app::capture_error_texts(shown),
              (std::vector<std::string_view>{"Attach a \"Camera\" to the \"Render\" node.",
                                             "Attach a \"Scene\" to the \"Capture\" node."}));

    // With no Render node selected, the choice falls to the single enabled one. The disabled node
    // does not count, so there is still just one.
    g->selected_node_id = camera->id; // not a Render node
    shown = app::capture_preview_node(g);
    ASSERT_EQ(shown, graph::node_cast<graph::Node_Capture>(complete));
    EXPECT_TRUE(app::capture_error_texts(shown).empty());

    // The link stays in place. A scene that is switched off counts as absent all the same, so its
    // step comes back while the camera's does not.
    scene->on = false;
    EXPECT_EQ(app::capture_error_texts(shown),
              (std::vector<std::string_view>{"Attach a \"Scene\" to the \"Capture\" node."}));

    add(Node_Kind::Capture); // two enabled Render nodes: neither is the one
    // The camera is still the selected node, so the selection cannot settle which of the two is
    // meant.
    EXPECT_EQ(app::capture_preview_node(g), nullptr);
}

TEST(CaptureImageRect, FittedUnfittedAndEmpty) {
    struct Case {
        const char* name;
        qui2::Rect body;
        std::array<double, 2> resolution;
        // In percent. When fitting, its amount does not matter, yet a scale that leaves no whole
        // pixel still gives an empty image: 64 * 0.001 / 100 is cut to 0. Empty images sit at the
        // panel's centre with zero size.
        double scale;
        bool fit;
        qui2::Rect image;
    } cases[] = {
        {"wider panel: full height, centred across", {10, 20, 1000, 400}, {1920, 1080}, 100, true, {154, 20, 711, 400}},
        {"narrower panel: full width, centred down", {0, 0, 400, 600}, {1920, 1080}, 100, true, {0, 187, 400, 225}},
        {"fit ignores the display scale", {0, 0, 400, 600}, {1920, 1080}, 25, true, {0, 187, 400, 225}},
        {"unfitted 100 %: own size, centred, clipped", {0, 0, 800, 600}, {1920, 1080}, 100, false, {-560, -240, 1920, 1080}},
        {"unfitted 50 %", {0, 0, 1000, 600}, {1920, 1080}, 50, false, {20, 30, 960, 540}},
        {"fractional resolution truncates", {0, 0, 100, 100}, {64.9, 32.9}, 100, false, {18, 34, 64, 32}},
        {"a scale leaving no pixels: empty", {0, 0, 400, 300}, {64, 64}, 0.001, true, {200, 150, 0, 0}},
        {"no scale at all: empty", {0, 0, 400, 300}, {1920, 1080}, std::nan(""), false, {200, 150, 0, 0}},
        {"zero-height panel", {0, 0, 400, 0}, {1920, 1080}, 100, true, {200, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::capture_image_rect(c.body, c.resolution, c.scale, c.fit), c.image);
    }
}

// [SECTION] Crop frame

struct CropHandles : ::testing::Test {
    // Holds the cameras made by SetUp, which one test calls again for each of its cases.
    graph_test::Node_Set nodes;
    graph::Node_Camera* camera = nullptr;
    // How far the frame's edges have been dragged but not yet applied to the camera. sx grows when
    // the frame gets wider, while sy follows the screen's downward y, so a positive sy makes the
    // frame lower.
    app::Crop_State state;
    void SetUp() override {
        camera = nodes.add<graph::Node_Camera>();
        camera->display_resolution[0].value = 1920;
        camera->display_resolution[1].value = 1080;
        camera->scale_to_fit = false;
        camera->projection = graph::Camera_Projection::Perspective;
        // 90 degrees makes the half angle's tangent 1, so a width scaled by k gives an angle of
        // exactly 2 * atan(k).
        camera->exposed.field_of_view = 90;
        camera->exposed.orthographic_width = 10;
    }
    // One frame with the handle held. The default image of 960 x 540 shows a resolution of 1920 x
    // 1080 at half size, so one screen pixel stands for two camera pixels.
    void drag(std::array<int32_t, 2> direction, qui2::Vec2i delta, std::array<int32_t, 2> image = {960, 540}) {
        app::crop_handle_step(state, direction, delta, true, false, *camera, image);
    }
    void release(std::array<int32_t, 2> direction, std::array<int32_t, 2> image = {960, 540}) {
        // The frame of the release: no movement, no longer held. This is where a waiting drag is
        // applied.
        app::crop_handle_step(state, direction, {0, 0}, false, true, *camera, image);
    }
    std::array<double, 2> resolution() const {
        return {camera->display_resolution[0].value, camera->display_resolution[1].value};
    }
};

TEST_F(CropHandles, EdgesAndCornersApplyAtOnceWithoutFit) {
    struct Case {
        const char* name;
        // Which edges the handle moves: -1 is left and 1 right, 1 is top and -1 bottom. The
        // vertical sign points up while the mouse delta points down, which is why pulling the top
        // handle by +10 shrinks the image.
        std::array<int32_t, 2> direction;
        qui2::Vec2i delta;
        std::array<double, 2> resolution;
        bool width_changes;
    } cases[] = {
        // 2 x 10 x 1920 / 960 = 40 more pixels of width.
        {"#left 10 px left", {-1, 0}, {-10, 0}, {1960, 1080}, true},
        {"#right 10 px left narrows", {1, 0}, {-10, 0}, {1880, 1080}, true},
        // 2 x 10 x 1080 / 540 = 40 fewer pixels of height.
        {"#top 10 px down", {0, 1}, {0, 10}, {1920, 1040}, false},
        {"#bottom 10 px down grows", {0, -1}, {0, 10}, {1920, 1120}, false},
        {"#top_right both axes", {1, 1}, {5, -5}, {1940, 1100}, true},
        {"a side handle ignores the other axis", {-1, 0}, {0, 30}, {1920, 1080}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a new camera at 1920 x 1080 and 90 degrees. The crop state is no part of
        // SetUp and is cleared separately.
        SetUp();
        state = {};
        drag(c.direction, c.delta);
        EXPECT_EQ(resolution(), c.resolution);
        // Without fit the drag is used up in the same frame. An offset left over would be applied
        // again in the next one.
        EXPECT_EQ(state.sx, 0);
        EXPECT_EQ(state.sy, 0);
        if (c.width_changes) {
            // The width factor, for example 1960 / 1920 = 1.0208, which widens 90 degrees to about
            // 91.18. The angle spans the width, so a change of height alone leaves it as it was.
            const double k = c.resolution[0] / 1920;
            EXPECT_NEAR(camera->exposed.field_of_view, 2 * std::atan(k) * 180 / std::numbers::pi, 1e-9);
        } else {
            EXPECT_EQ(camera->exposed.field_of_view, 90) << "k = 1 leaves the angle exactly";
        }
    }
}

TEST_F(CropHandles, DoubledWidthWidensFieldOfViewOrOrthographicWidth) {
    // Image 100 px wide showing 100 px: 50 px out on each side doubles it.
    camera->display_resolution[0].value = 100;
    camera->display_resolution[1].value = 100;
    // The image stays centred, so a handle's movement counts on both sides: 2 * 50 * 100 / 100 =
    // 100 more pixels. The angle becomes 2 * atan(2) = 126.87 degrees.
    drag({-1, 0}, {-50, 0}, {100, 100});
    EXPECT_EQ(resolution(), (std::array<double, 2>{200, 100}));
    EXPECT_NEAR(camera->exposed.field_of_view, 126.8698976, 1e-6);

    // The width goes back to 100 so that the second drag doubles it again. The angle is left at
    // the widened value on purpose of comparison: the orthographic case must not touch it.
    camera->display_resolution[0].value = 100;
    camera->projection = graph::Camera_Projection::Orthographic;
    drag({1, 0}, {50, 0}, {100, 100});
    // The width of 10 scales by the same factor, 200 / 100 = 2.
    EXPECT_EQ(camera->exposed.orthographic_width, 20);
    EXPECT_NEAR(camera->exposed.field_of_view, 126.8698976, 1e-6) << "the angle stays";
}

TEST_F(CropHandles, WithFitTheDragWaitsForTheRelease) {
    camera->scale_to_fit = true;
    drag({-1, 0}, {-4, 0});
    drag({-1, 0}, {-6, 0});
    // The two drags add up, 4 + 6 = 10, outwards counting as positive.
    EXPECT_EQ(state.sx, 10) << "the frame moves";
    EXPECT_EQ(resolution(), (std::array<double, 2>{1920, 1080})) << "the camera does not";
    EXPECT_EQ(camera->exposed.field_of_view, 90);
    release({-1, 0});
    // On release the sum is applied in one go: 1920 + 2 * 10 * 1920 / 960 = 1960.
    EXPECT_EQ(resolution(), (std::array<double, 2>{1960, 1080}));
    EXPECT_EQ(state.sx, 0);
    EXPECT_GT(camera->exposed.field_of_view, 90);
}

TEST_F(CropHandles, NeverBelowEightPixelsAndNothingForAnEmptyImage) {
    camera->scale_to_fit = true;
    camera->display_resolution[0].value = 16;
    camera->display_resolution[1].value = 16;
    drag({-1, 0}, {100, 0}, {16, 16}); // far inwards
    drag({0, 1}, {0, 100}, {16, 16});
    // The image shows 16 px at full size, and 16 - 2 * 4 = 8 is the least width, so the drag of
    // 100 px ends at 4. The vertical limit is the same with the opposite sign.
    EXPECT_EQ(state.sx, -4) << "the frame stops where 8 px of width lie";
    EXPECT_EQ(state.sy, 4);
    // One release applies both waiting offsets, although it names only the left handle.
    release({-1, 0}, {16, 16});
    EXPECT_EQ(resolution(), (std::array<double, 2>{8, 8}));

    state = {};
    const double fov = camera->exposed.field_of_view;
    // The step divides by the image's size, so an image without width has to be left out before
    // that: neither the offset nor the camera changes.
    drag({-1, 0}, {-10, 0}, {0, 16});
    release({-1, 0}, {0, 16});
    EXPECT_EQ(state.sx, 0);
    EXPECT_EQ(resolution(), (std::array<double, 2>{8, 8}));
    EXPECT_EQ(camera->exposed.field_of_view, fov);
}

TEST(CropHandleShape, SideBarWithTickCornerLAndShrinkingLength) {
    using R = qui2::Rect;
    // "#left" at the frame's left edge: a bar just outside it, a tick inwards.
    const app::Crop_Handle_Shape left = app::crop_handle_shape({100, 200}, {-1, 0}, {}, {960, 540}, 2, 18);
    EXPECT_EQ(left.length, 18);
    // The bar is 2 px thick and ends at the frame's edge x = 100. It is centred on the tick, not
    // on the anchor: the tick covers y 200 to 202, so the bar starts at 201 - 9 = 192.
    EXPECT_EQ(left.bar1, (R{98, 192, 2, 18}));
    // The tick is half the handle's length, 18 / 2 = 9, measured from the bar's outer side.
    EXPECT_EQ(left.bar2, (R{98, 200, 9, 2}));
    // The box around both bars, grown by 1 px on each side: (98, 192, 9, 18) becomes (97, 191, 11,
    // 20).
    EXPECT_EQ(left.hit, (R{97, 191, 11, 20}));
    // "#top_left": two bars of 18 meeting outside the corner.
    const app::Crop_Handle_Shape corner = app::crop_handle_shape({100, 50}, {-1, 1}, {}, {960, 540}, 2, 18);
    EXPECT_EQ(corner.bar1, (R{98, 48, 18, 2}));
    EXPECT_EQ(corner.bar2, (R{98, 48, 2, 18}));

    struct Case {
        std::array<int32_t, 2> image;
        app::Crop_State state;
        // With the offsets counted in, 60 - 2 * 5 = 50 gives 50 / 3 - 1 = 15.67, cut to 15. The
        // result is at least 1, which the one-pixel image needs. The length of 40 passed below is
        // larger than all of these, so the frame sets the limit.
        int32_t length; // a third of the frame's smaller side, less 1
    } cases[] = {
        {{60, 540}, {}, 19}, {{60, 540}, {-5, 0}, 15}, {{16, 16}, {-4, 4}, 1}, {{1, 1}, {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::crop_handle_shape({0, 0}, {1, 0}, c.state, c.image, 2, 40).length, c.length);
}

// [SECTION] Debug volume viewer

TEST(DebugViewerTexts, MemorySizes) {
    struct Case {
        // The byte count is for all textures together and the text shows the share of one:
        // 268435456 / 2 is 128M. Units above the first nonzero one are left out, those below it
        // stay even when zero. With no textures the share is 0 and nothing is divided.
        int64_t textures, bytes;
        const char* text;
    } cases[] = {
        {2, 268435456, "2x 128M 0K 0B"}, {1, 1073741825, "1x 1G 0M 0K 1B"}, {1, 4, "1x 4B"},
        {3, 3 * 1536, "3x 1K 512B"},     {0, 4096, "0x 0B"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::debug_memory_text(c.textures, c.bytes), c.text);
}

TEST(DebugViewerTexts, ReadbackRows) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        // A float, so the printed digits are those of the nearest float: 1e30f shows as
        // 1000000015047466219876688855040.
        float v;
        // The value is divided by the scale before it is placed in the range: -0.2 / 0.1 = -2 lies
        // below -1 and gives 0. For 0.5 in 0..1 the byte is 0.5 * 255 = 127.5, cut to 127.
        double scale, min, max;
        const char* text;
    } cases[] = {
        {0.5f, 1, 0, 1, "+0.500000 -> 127 = 0x7F"},
        {0.01f, 1, 0, 1, "+0.010000 -> 002 = 0x 2"},
        {2.0f, 1, 0, 1, "+2.000000 -> 255 = 0xFF"},
        {-0.2f, 0.1, -1, 1, "-0.200000 -> 000 = 0x 0"}, // the Velocity defaults, below the range
        {float(inf), 1, 0, 1, "+inf -> 255 = 0xFF"},
        {float(-inf), 1, 0, 1, "-inf -> 000 = 0x 0"},
        {float(nan), 1, 0, 1, "+nan -> 000 = 0x 0"},
        {0.5f, 1, 0.5, 0.5, "+0.500000 -> 000 = 0x 0"}, // equal ends: 0 / 0
        {0.7f, 1, 0.5, 0.5, "+0.700000 -> 255 = 0xFF"}, // equal ends: above them
        {1e30f, 1e-30, 0, 1, "+1000000015047466219876688855040.000000 -> 255 = 0xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text shows the value as read, before scaling. NaN, infinities and 0 / 0 have to be
        // settled before the conversion to a byte, since converting them to an integer is
        // undefined.
        EXPECT_EQ(app::debug_readback_text(c.v, app::debug_readback_byte(c.v, c.scale, c.min, c.max)), c.text);
    }
}

TEST(DebugViewerVoxel, MouseVoxelLockedSliceAndSlicedLayer) {
    using V = std::array<int64_t, 3>;
    // Three different sizes, so that a mix-up of axes changes the result.
    const std::array<uint32_t, 3> size{128, 64, 32};
    struct Case {
        std::array<double, 2> uv;
        double slice;
        int64_t axis;
        // The slice position gives the coordinate along the cut axis, and u and v give the other
        // two in order. For axis 0: 0.3 * 128 = 38.4, 0.5 * 64 = 32 and (1 - 0.25) * 32 = 24. A
        // product that reaches the size is held at the last voxel, such as 127 for 128.
        V voxel;
    } cases[] = {
        {{0.5, 0.25}, 0.3, 0, {38, 32, 24}}, // the image's top is the texture's last row
        {{0.5, 0.25}, 0.3, 1, {64, 19, 24}},
        {{0.5, 0.25}, 0.3, 2, {64, 48, 9}},
        {{1.0, 0.0}, 1.0, 2, {127, 63, 31}}, // the far edges stay inside
        {{0.0, 1.0}, 0.0, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(app::debug_read_voxel(c.uv, c.slice, c.axis, size), c.voxel);

    const double locked = app::debug_locked_slice_position({3, 5, 10}, 2, {64, 64, 64});
    // The middle of voxel 10, not its edge: (10 + 0.5) / 64. Aiming at the middle keeps the
    // position inside the voxel when it is multiplied back, which the next line shows as layer 10
    // and a half.
    EXPECT_EQ(locked, 0.1640625);
    EXPECT_EQ(app::debug_sliced_layer_text(64, locked), "10 + 0.500000");
    EXPECT_EQ(app::debug_sliced_layer_text(128, 0.3), "38 + 0.400000");

    // The size of a slice is that of the volume without the cut axis, the remaining two in their
    // order.
    EXPECT_EQ(app::debug_slice_size(0, size), (std::array<int64_t, 2>{64, 32}));
    EXPECT_EQ(app::debug_slice_size(1, size), (std::array<int64_t, 2>{128, 32}));
    EXPECT_EQ(app::debug_slice_size(2, size), (std::array<int64_t, 2>{128, 64}));
}

TEST(DebugViewerImage, PlacementTextureExtentAndBrackets) {
    const qui2::Rect area{10, 20, 800, 600};
    // Fitted by width: 800 * 64 / 128 = 400 high, centred at 20 + (600 - 400) / 2 = 120. Without
    // fit the scale is in percent, so 50 makes 128 x 64 into 64 x 32.
    EXPECT_EQ(app::debug_image_placement(area, {128, 64}, true, 100), (qui2::Rect{10, 120, 800, 400}));
    EXPECT_EQ(app::debug_image_placement(area, {128, 64}, false, 50), (qui2::Rect{378, 304, 64, 32}));
    EXPECT_EQ(app::debug_image_placement(area, {64, 128}, true, 100), (qui2::Rect{260, 20, 300, 600}));
    EXPECT_EQ(app::debug_image_placement(area, {0, 0}, true, 100), (qui2::Rect{410, 320, 0, 0}))
        << "before the first slice size the image has no area";

    // An 800 x 400 image fills 1920 x 960 of a 1920 x 1080 texture.
    const std::array<double, 2> e = app::debug_texture_extent({800, 400}, {1920, 1080});
    EXPECT_EQ(e[0], 1.0);
    // The image is enlarged by the smaller of the two ratios, 1920 / 800 = 2.4, so its height of
    // 400 becomes 960 rows. The extent is the used share of the texture in each direction.
    EXPECT_DOUBLE_EQ(e[1], 960.0 / 1080.0);
    EXPECT_EQ(app::debug_texture_extent({0, 0}, {1920, 1080}), (std::array<double, 2>{0, 0}));

    const std::array<qui2::Rect, 8> b = app::debug_corner_brackets({0, 0, 100, 40}, 2);
    EXPECT_EQ(b[0], (qui2::Rect{0, 0, 10, 2}));
    // The upright bar begins at y = 2, below the level bar of the same corner, so the two do not
    // overlap. At the bottom the upright bars end at 28 + 10 = 38, where the level ones begin.
    EXPECT_EQ(b[3], (qui2::Rect{98, 2, 2, 10}));
    EXPECT_EQ(b[5], (qui2::Rect{0, 28, 2, 10}));
    EXPECT_EQ(b[7], (qui2::Rect{98, 28, 2, 10}));
}

TEST(DebugViewerChoices, TextsAndChains) {
    using simulator::Texture_Name;
    EXPECT_EQ(app::debug_texture_choices[4].text, "Lighting");
    // The shown text and the texture's name differ for this entry, so the pairing cannot be read
    // off the names. Entries are found by index, and inserting one shifts all that follow it.
    EXPECT_EQ(app::debug_texture_choices[4].texture, Texture_Name::Shadow);
    EXPECT_EQ(app::debug_texture_choices[5].texture, Texture_Name::Mip0);
    EXPECT_EQ(app::debug_texture_choices[8].texture, Texture_Name::Mip0_Adv);
    EXPECT_EQ(app::debug_texture_choices[10].texture, Texture_Name::Mip_Adv_Upscale);
}

} // namespace
