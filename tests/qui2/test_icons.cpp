// Icon atlas baking, icon lookup by UI scale and icon drawing.

#include <gtest/gtest.h>

#include "qui2/icons.h"
#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"
#include "support/draw_list_decoder.h"
#include "support/log_capture.h"

#include "png_writer.h"
#include "window_drawing.h"

using namespace qui2;

namespace {

// An RGBA PNG of w x h: the top row `top`, every other row `rest`.
std::vector<uint8_t> png(int w, int h, Color top = {255, 255, 255, 255}, Color rest = {255, 255, 255, 255}) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Color c = y == 0 ? top : rest;
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    return test_png::encode_rgba(w, h, pixels);
}

constexpr std::array<Color_Id, 3> icon1 = {Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3};

struct Icon_Test : ::testing::Test {
    Icons icons;
    std::vector<std::vector<uint8_t>> files; // kept alive: icons point at them
    void add(std::string_view name, int w, int h, int w_large, int h_large, std::string_view layer2 = "",
             Icons* into = nullptr) {
        Icons& target = into ? *into : icons;
        files.push_back(png(w, h));
        register_icon(target, Icon_Scale::x100, name, files.back(), icon1, layer2);
        files.push_back(png(w_large, h_large));
        register_icon(target, Icon_Scale::x250, name, files.back(), icon1, layer2);
    }
    void SetUp() override { set_flip_vertically_on_load(true); }
    void TearDown() override { base::free_temp(); }
};

// A context drawing into a window of depth 0.
struct Icon_Drawing : Icon_Test {
    test_drawing::Window_Drawing drawing;
    Context* ctx = drawing.ctx;
};

TEST_F(Icon_Test, RowPackingBoundaries) {
    // 1 + 2046 + 1 = 2,048 stays on the first row; the next icon opens a
    // row at x = 0, one pixel below the tallest of the row.
    add("wide", 2046, 20, 1, 1);
    add("next", 1, 20, 1, 1);
    Image atlas = bake_icons(icons);
    EXPECT_EQ(atlas.width, ICON_ATLAS_WIDTH);
    const Icon& wide = icons.texture_data[0].at("wide");
    const Icon& next = icons.texture_data[0].at("next");
    EXPECT_EQ(wide.offset, (std::array<int32_t, 2>{1, 1}));
    EXPECT_EQ(next.offset, (std::array<int32_t, 2>{0, 22}));
    destroy_image(atlas);

    // 1 + 2047 + 1 = 2,049 does not fit: a new (empty-height) row at x = 0.
    Icons other;
    files.push_back(png(2047, 20));
    register_icon(other, Icon_Scale::x100, "wider", files.back(), icon1, "");
    atlas = bake_icons(other);
    EXPECT_EQ(other.texture_data[0].at("wider").offset, (std::array<int32_t, 2>{0, 2}));
    EXPECT_EQ(atlas.width, ICON_ATLAS_WIDTH); // always, whatever the icons
    // Below: the 12-pixel placeholders of both sets on the next row.
    EXPECT_EQ(other.texture_data[0].at(ICON_PLACEHOLDER).offset[1], 23);
    EXPECT_EQ(atlas.height, 23 + 12 + 1);
    destroy_image(atlas);
}

TEST_F(Icon_Test, TotalLoggedAndLaterRegistrationsWin) {
    add("a", 10, 10, 25, 25);
    add("b", 16, 16, 40, 40);
    add("a", 14, 14, 35, 35); // registered again: replaces the first
    test_support::Log_Capture log;
    Image atlas = bake_icons(icons);
    EXPECT_TRUE(log.contains("Total icons: 6")); // two names and the placeholder, in each set
    EXPECT_EQ(icons.texture_data[0].at("a").size, (std::array<int32_t, 2>{14, 14}));
    EXPECT_EQ(icons.texture_data[1].at("a").size, (std::array<int32_t, 2>{35, 35}));
    EXPECT_EQ(icons.texture_data[0].size(), 3u);
    destroy_image(atlas);
}

TEST_F(Icon_Test, UvsShowTheTopRowAtTheTop) {
    files.push_back(png(3, 4, {255, 0, 0, 255}, {0, 0, 255, 255}));
    register_icon(icons, Icon_Scale::x100, "flag", files.back(), icon1, "");
    Image atlas = bake_icons(icons);
    const Icon& icon = icons.texture_data[0].at("flag");
    const int x = icon.offset[0], y = icon.offset[1], w = icon.size[0], h = icon.size[1];
    auto pixel = [&](int px, int py) {
        const uint8_t* p = atlas.data + (size_t(py) * ICON_ATLAS_WIDTH + px) * 4;
        return Color{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(x, y + h - 1), (Color{255, 0, 0, 255})); // decoded bottom row first
    EXPECT_EQ(pixel(x, y), (Color{0, 0, 255, 255}));
    EXPECT_EQ(pixel(x - 1, y), (Color{0, 0, 0, 0})); // transparent between icons
    const double W = ICON_ATLAS_WIDTH, H = atlas.height;
    EXPECT_DOUBLE_EQ(icon.uv1[0], x / W);
    EXPECT_DOUBLE_EQ(icon.uv1[1], (y + h) / H); // the top edge, drawn at the rectangle's top
    EXPECT_DOUBLE_EQ(icon.uv2[0], (x + w) / W);
    EXPECT_DOUBLE_EQ(icon.uv2[1], y / H);
    destroy_image(atlas);
}

TEST_F(Icon_Test, SizeBySetAndScale) {
    add("cube_node_large", 22, 22, 55, 55);
    Image atlas = bake_icons(icons);
    struct Case {
        double scale;
        int32_t size;
    };
    for (Case c : {Case{1.0, 22}, Case{0.8, 17}, Case{1.25, 27}, Case{2.5, 55}}) {
        Icon icon = get_icon(icons, c.scale, "cube_node_large");
        EXPECT_EQ(icon.size, (std::array<int32_t, 2>{c.size, c.size})) << c.scale;
        EXPECT_EQ(icon.offset, icons.texture_data[c.scale > 1 ? 1 : 0].at("cube_node_large").offset);
    }
    Icon missing = get_icon(icons, 1.0, "no_such_icon");
    EXPECT_TRUE(missing.id.empty());
    EXPECT_EQ(missing.size, (std::array<int32_t, 2>{0, 0}));
    destroy_image(atlas);
}

TEST_F(Icon_Drawing, DrawingStatesLayersAndThePlaceholder) {
    add("disk", 12, 12, 30, 30, "disk2", &ctx->icons);
    files.push_back(png(12, 12));
    register_icon(ctx->icons, Icon_Scale::x100, "disk2", files.back(),
                  {Color_Id::Icon_Disk, Color_Id::Icon_Disk, Color_Id::Icon_Disk}, "");
    files.push_back(png(4, 4));
    ctx->icons.png_data[0].set("uncoloured", files.back());
    Image atlas = bake_icons(ctx->icons);

    draw_icon(*ctx, {0, 0, 15, 15}, "no_such_icon", {1, 2, 3, 4});
    ctx->hover_id = 7;
    draw_control_icon(*ctx, 7, {0, 0, 20, 20}, "disk", Widget_Opt::None);
    draw_control_icon(*ctx, 7, {0, 0, 20, 20}, "disk", Widget_Opt::No_Interact);
    draw_icon_state(*ctx, {0, 0, 20, 20}, "uncoloured", Icon_State::Active);
    auto prims = test_support::decode_frame(*ctx->draw_list).prims;
    ASSERT_EQ(prims.size(), 6u);
    // The placeholder: 12 x 12 at scale 1, centred with truncation (7 - 6 = 1), in its tint.
    EXPECT_EQ(prims[0].rect, (Rect_F{1, 1, 12, 12}));
    EXPECT_EQ(prims[0].color, ICON_PLACEHOLDER_TINT);
    EXPECT_EQ(prims[0].texture, Texture_Id::Icons);
    const Style& s = ctx->style;
    EXPECT_EQ(prims[1].color, s.color(Color_Id::Icon2));     // hovered: the Hover colour
    EXPECT_EQ(prims[2].color, s.color(Color_Id::Icon_Disk)); // the second layer, its own colours
    EXPECT_EQ(prims[3].color, s.color(Color_Id::Dimmer));    // locked
    EXPECT_EQ(prims[4].color, s.color(Color_Id::Dimmer));
    EXPECT_EQ(prims[5].color, s.color(Color_Id::Text));      // no colour entry
    const Icon& disk = ctx->icons.texture_data[0].at("disk");
    EXPECT_EQ(prims[1].uv0, (Vec2f{float(disk.uv1[0]), float(disk.uv1[1])}));

    destroy_image(atlas);
}

TEST_F(Icon_Drawing, ControlIconsByStateWithTheirSecondLayer) {
    add("play", 10, 10, 25, 25, "play2", &ctx->icons);
    add("rec", 24, 24, 60, 60, "", &ctx->icons);
    for (Icon_Scale s : {Icon_Scale::x100, Icon_Scale::x250}) {
        files.push_back(png(10, 10));
        register_icon(ctx->icons, s, "play2", files.back(), {Color_Id::Record, Color_Id::Error, Color_Id::Success}, "");
    }
    Image atlas = bake_icons(ctx->icons);

    using enum Color_Id;
    struct Case {
        uint64_t hover, active;
        Widget_Opt opts;
        Color_Id base, layer;
    };
    const Case cases[] = {
        {0, 0, Widget_Opt::None, Icon1, Record},
        {9, 0, Widget_Opt::None, Icon2, Error}, // both layers in their Hover colours
        {9, 9, Widget_Opt::None, Icon3, Success},
        {9, 9, Widget_Opt::No_Interact, Dimmer, Dimmer},
        {0, 0, Widget_Opt::No_Interact, Dimmer, Dimmer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hover << c.active << uint64_t(c.opts));
        begin_draw_list(*ctx->draw_list);
        ctx->hover_id = c.hover, ctx->active_id = c.active;
        draw_control_icon(*ctx, 9, {0, 0, 25, 25}, "play", c.opts);
        auto prims = test_support::decode_frame(*ctx->draw_list).prims;
        ASSERT_EQ(prims.size(), 2u);
        EXPECT_EQ(prims[0].color, ctx->style.color(c.base));
        EXPECT_EQ(prims[1].color, ctx->style.color(c.layer));
        // A 10-pixel icon in a 25-pixel square: 12 - 5 = 7 in.
        EXPECT_EQ(prims[0].rect, (Rect_F{7, 7, 10, 10}));
    }
    // Id 0 is no widget: never hovered or active, even when those are 0.
    begin_draw_list(*ctx->draw_list);
    ctx->hover_id = 0, ctx->active_id = 0;
    draw_control_icon(*ctx, 0, {0, 0, 25, 25}, "rec", Widget_Opt::None);
    EXPECT_EQ(test_support::decode_frame(*ctx->draw_list).prims[0].color, ctx->style.color(Icon1));

    // The context's scale picks the set and the size.
    struct Scale_Case {
        double scale;
        int32_t size;
    };
    for (Scale_Case c : {Scale_Case{0.8, 19}, Scale_Case{1.5, 36}, Scale_Case{3.0, 72}}) {
        ctx->style.scale = c.scale;
        EXPECT_EQ(get_icon(*ctx, "rec").size, (std::array<int32_t, 2>{c.size, c.size})) << c.scale;
    }
    destroy_image(atlas);
}

} // namespace

#include "qui2/app_icon_table.h"

namespace {

TEST_F(Icon_Test, ApplicationIconSet) {
    EXPECT_EQ(std::size(app_icon_rows), 448u); // 896 registrations: every row in both sets
    register_application_icons(icons);
    for (int s = 0; s < 2; s++) EXPECT_EQ(icons.png_data[s].entries.size(), 443u);
    EXPECT_EQ(icons.colors.size(), 443u);
    size_t layered = 0;
    for (const auto& [name, layer] : icons.layer2) {
        if (layer.empty()) continue;
        layered++;
        EXPECT_EQ(layer, name + "2");
        EXPECT_TRUE(icons.png_data[0].find(layer) && icons.png_data[1].find(layer)) << layer;
    }
    EXPECT_EQ(layered, 53u);

    // Rows the icon list spells out: sizes in both sets and the state colours.
    struct Telling {
        const char* name;
        std::array<int32_t, 2> base, large;
        std::array<Color_Id, 3> colors;
    };
    using enum Color_Id;
    const Telling telling[] = {
        {"blank", {16, 16}, {16, 16}, {Icon1, Icon1, Icon1}},
        {"logo", {24, 27}, {60, 68}, {Icon2, Icon2, Icon2}},
        {"info", {16, 16}, {40, 40}, {Icon1, Icon2, Icon3}},
        {"checkbox_false", {14, 14}, {35, 35}, {Icon1, Accent, Accent}},
        {"cube_node_small", {18, 18}, {45, 45}, {Node_Primitive1, Node_Primitive1, Node_Primitive1}},
        {"light_point_viewport", {22, 22}, {55, 56}, {Node_Light1, White, White}},
        {"filter_outline", {12, 12}, {30, 30}, {Icon3, Icon1, Locked}},
        {"poor_robot", {125, 124}, {311, 310}, {Icon3, Icon3, Icon3}},
        {"popup_error2", {68, 68}, {170, 171}, {White, White, White}},
        {"collider_node_blue_large", {22, 22}, {55, 55}, {Node_Collider_Green, Node_Collider_Green, Node_Collider_Green}},
        {"collider_node_blue_small", {18, 18}, {45, 45}, {Node_Collider_Blue, Node_Collider_Blue, Node_Collider_Blue}},
    };
    test_support::Log_Capture log;
    Image atlas = bake_icons(icons);
    EXPECT_TRUE(log.contains("Total icons: 888"));
    EXPECT_EQ(atlas.width, ICON_ATLAS_WIDTH);
    for (const Telling& t : telling) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(icons.texture_data[0].at(t.name).size, t.base);
        EXPECT_EQ(icons.texture_data[1].at(t.name).size, t.large);
        EXPECT_EQ(icons.colors.at(t.name), t.colors);
    }
    // Every picture is drawn: the blank one is empty, the others are not.
    auto coverage = [&](const Icon& icon) {
        int lit = 0;
        for (int y = 0; y < icon.size[1]; y++)
            for (int x = 0; x < icon.size[0]; x++)
                lit += atlas.data[(size_t(icon.offset[1] + y) * ICON_ATLAS_WIDTH + icon.offset[0] + x) * 4 + 3] > 0;
        return lit;
    };
    for (int s = 0; s < 2; s++)
        for (const auto& [name, icon] : icons.texture_data[s]) {
            if (name == "blank") EXPECT_EQ(coverage(icon), 0);
            else EXPECT_GT(coverage(icon), 0) << name << " in set " << s;
        }
    destroy_image(atlas);

    // A run that never draws reads only the sizes: every icon keeps the
    // place, size and corners of the full bake, and there is no picture.
    Icons measured;
    register_application_icons(measured);
    Image none = bake_icons(measured, base::context().allocator, false);
    EXPECT_EQ(none.data, nullptr);
    for (int s = 0; s < 2; s++) {
        ASSERT_EQ(measured.texture_data[s].size(), icons.texture_data[s].size());
        for (const auto& [name, icon] : icons.texture_data[s]) {
            const Icon& m = measured.texture_data[s].at(name);
            EXPECT_EQ(m.offset, icon.offset) << name;
            EXPECT_EQ(m.size, icon.size) << name;
            EXPECT_EQ(m.uv1, icon.uv1) << name;
            EXPECT_EQ(m.uv2, icon.uv2) << name;
        }
    }
}

} // namespace
