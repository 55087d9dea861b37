// The UI back end drawing into a framebuffer on the headless context:
// pixel coverage of every shape kind, clips, texture slots, the session,
// the fixed textures and image uploads.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <functional>

#include "qui2/color_gradient/gradient_widget.h"
#include "qui2/gl/renderer.h"
#include "qui2/icons.h"
#include "qui2/renderer/draw.h"
#include "support/gl_test.h"

#include "png_writer.h"

using namespace qui2;

namespace {

constexpr int W = 64, H = 64;
constexpr Color red{255, 0, 0, 255};
constexpr Color background{37, 40, 41, 255};
constexpr Color magenta{255, 0, 255, 255};

struct Pixels {
    std::vector<uint8_t> rgba; // rows top to bottom
    Color at(int x, int y) const {
        const uint8_t* p = rgba.data() + (size_t(y) * W + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

class Ui_Gl_Test : public test_support::Gl_Test {
protected:
    static inline Context* ctx = nullptr;
    static inline Gl_Renderer* renderer = nullptr;
    GLuint fbo = 0, color = 0;

    void SetUp() override {
        Gl_Test::SetUp();
        if (!renderer) {
            ctx = create_context(base::heap_allocator());
            register_application_icons(ctx->icons);
            renderer = create_renderer(ctx, W, H);
            init_renderer(*renderer);
        }
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA8, W, H);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
        renderer->texture_units = 0;
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        base::free_temp();
        Gl_Test::TearDown();
    }
    static void TearDownTestSuite() {
        destroy_renderer(renderer);
        destroy_context(ctx);
        renderer = nullptr;
        ctx = nullptr;
    }

    // One frame: begin, draw, end, read back.
    Pixels frame(const std::function<void(Draw_List&)>& draw) {
        renderer->width = W;
        renderer->height = H;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        begin_renderer_frame(*renderer);
        begin_draw_list(*ctx->draw_list);
        draw(*ctx->draw_list);
        end_draw_list(*ctx->draw_list);
        end_frame(*renderer);
        Pixels px;
        px.rgba.resize(size_t(W) * H * 4);
        std::vector<uint8_t> flipped(px.rgba.size());
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        for (int y = 0; y < H; y++)
            std::copy_n(flipped.data() + size_t(H - 1 - y) * W * 4, W * 4, px.rgba.data() + size_t(y) * W * 4);
        return px;
    }
};

TEST_F(Ui_Gl_Test, EmptyFrameIsTheClearColour) {
    glClearColor(0, 0, 0, 0); // as the viewport passes leave it between two UI frames
    Pixels px = frame([](Draw_List&) {});
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 5) ASSERT_EQ(px.at(x, y), background) << x << "," << y;
}

TEST_F(Ui_Gl_Test, RectangleCoverageIsExact) {
    Pixels px = frame([](Draw_List& l) { add_rect(l, {10, 12, 20, 5}, red); });
    int covered = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            bool inside = x >= 10 && x < 30 && y >= 12 && y < 17;
            EXPECT_EQ(px.at(x, y), inside ? red : background) << x << "," << y;
            covered += inside;
        }
    EXPECT_EQ(covered, 100);
}

TEST_F(Ui_Gl_Test, RoundedCornersDiscAndRing) {
    Pixels px = frame([](Draw_List& l) { add_rect_rounded(l, {0, 0, 40, 40}, red, 1.0f, ALL_CORNERS); });
    EXPECT_EQ(px.at(20, 20), red);
    EXPECT_EQ(px.at(20, 1), red);         // next to the edge middle: full
    EXPECT_EQ(px.at(1, 1), background);   // corners cut away
    EXPECT_EQ(px.at(38, 38), background);
    px = frame([](Draw_List& l) { add_rect_rounded(l, {0, 0, 40, 40}, red, 1.0f, 1 << Top_Left); });
    EXPECT_EQ(px.at(1, 1), background);
    EXPECT_EQ(px.at(38, 38), red); // only the top-left corner is rounded

    px = frame([](Draw_List& l) { add_circle_ex(l, {32, 32}, 0, 10, red); });
    EXPECT_EQ(px.at(32, 32), red); // a disc
    EXPECT_EQ(px.at(32, 26), red);
    EXPECT_EQ(px.at(32, 45), background);
    px = frame([](Draw_List& l) { add_circle_ex(l, {32, 32}, 5, 10, red); });
    EXPECT_EQ(px.at(32, 32), background); // a ring
    EXPECT_EQ(px.at(39, 32), red);
    EXPECT_EQ(px.at(32, 45), background);
}

// The colour picker's shapes: the hue ring's angles, the HSV triangle's
// corners and the checkerboard under translucent colours.
TEST_F(Ui_Gl_Test, PickerRingTriangleAndCheckerboard) {
    auto near = [](Color got, Color want, int tolerance) {
        return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
               std::abs(got.b - want.b) <= tolerance;
    };
    Pixels px = frame([](Draw_List& l) { add_color_ring(l, {32, 32}, 20, 30, 0); });
    struct Probe {
        int x, y;
        Color want;
    };
    // 0 degrees to the right, growing counter-clockwise on screen.
    const Probe ring[] = {{57, 32, {255, 0, 0, 255}}, {20, 11, {0, 255, 0, 255}}, {20, 53, {0, 0, 255, 255}}};
    for (const Probe& p : ring) EXPECT_TRUE(near(px.at(p.x, p.y), p.want, 8)) << p.x << "," << p.y;
    EXPECT_EQ(px.at(32, 32), background) << "nothing inside the ring";

    px = frame([](Draw_List& l) { add_color_picker_triangle(l, {32, 32}, 28, 0); });
    // A few pixels inside the corners (the colour is interpolated across the
    // triangle, so the probes carry a little of the other corners): the pure
    // hue on the right, black up-left, white down-left.
    const Probe corners[] = {{58, 32, {255, 0, 0, 255}}, {20, 11, {0, 0, 0, 255}}, {20, 53, {255, 255, 255, 255}}};
    for (const Probe& p : corners)
        EXPECT_TRUE(near(px.at(p.x, p.y), p.want, 32)) << p.x << "," << p.y;

    px = frame([](Draw_List& l) { add_rect_checkerboard(l, {0, 0, 32, 32}, Color{255, 0, 0, 0}, 8, {}); });
    EXPECT_EQ(px.at(2, 2), (Color{0x80, 0x80, 0x80, 0xff}));
    EXPECT_EQ(px.at(10, 2), (Color{0xcc, 0xcc, 0xcc, 0xff}));
    EXPECT_EQ(px.at(2, 10), (Color{0xcc, 0xcc, 0xcc, 0xff}));
    EXPECT_EQ(px.at(10, 10), (Color{0x80, 0x80, 0x80, 0xff}));
}

// Gradients drawn through the cache with the renderer's own textures: the
// bar shows the stops' colours (not the Error texture), translucent stops
// show the checkerboard, and a changed gradient in a full cache replaces the
// pixels of the texture filled first.
TEST_F(Ui_Gl_Test, GradientTexturesFromTheCache) {
    namespace cg = color_gradient;
    auto near = [](Color got, Color want) {
        return std::abs(got.r - want.r) <= 8 && std::abs(got.g - want.g) <= 8 && std::abs(got.b - want.b) <= 8;
    };
    cg::Color_Gradient ramp;
    ramp.key_positions = {0, 1};
    ramp.key_colors = {cg::Color{1, 0, 0, 1}, cg::Color{0, 0, 1, 1}};
    Window window; // depth 0
    uint32_t texture = 0;
    auto draw = [&](const cg::Color_Gradient& g) {
        return frame([&](Draw_List&) {
            ctx->window_stack.push_back(&window);
            texture = get_texture_from_cache(*ctx, g);
            draw_gradient_texture(*ctx, {0, 8, 64, 24}, texture);
            ctx->window_stack.clear();
        });
    };
    Pixels px = draw(ramp);
    ASSERT_NE(texture, 0u);
    EXPECT_TRUE(glIsTexture(texture));
    // Each pixel shows the texel under its centre (nearest sampling).
    const Image image = make_gradient_image(ramp, base::context().temp_allocator);
    for (int x : {1, 16, 32, 48, 62}) {
        const uint8_t* t = image.data + size_t((x + 0.5) / 64 * GRADIENT_TEXELS) * 4;
        EXPECT_TRUE(near(px.at(x, 20), {t[0], t[1], t[2], 255})) << x;
    }
    EXPECT_GT(px.at(1, 20).r, 240);
    EXPECT_GT(px.at(62, 20).b, 240);
    EXPECT_EQ(px.at(32, 4), background) << "nothing outside the rectangle";
    const uint32_t first = texture;
    draw(ramp);
    EXPECT_EQ(texture, first) << "the same gradient, the same texture";

    cg::Color_Gradient clear = ramp;
    for (cg::Color& c : clear.key_colors) c[3] = 0;
    px = draw(clear);
    EXPECT_NE(texture, first);
    const Color light{0xcc, 0xcc, 0xcc, 0xff}, dark{0x80, 0x80, 0x80, 0xff};
    EXPECT_TRUE(px.at(10, 20) == light || px.at(10, 20) == dark) << "the checkerboard shows through";

    // Fill the cache, then one more: no new texture, the first one's pixels
    // are replaced.
    for (int i = 0; i < int(GRADIENT_CACHE_ENTRIES) - 2; i++) {
        cg::Color_Gradient g;
        g.key_positions = {0};
        g.key_colors = {cg::Color{0, 1, 0, 1}};
        g.key_positions[0] = 0.001 * (i + 1);
        get_texture_from_cache(*ctx, g);
    }
    cg::Color_Gradient green;
    green.key_positions = {0.5};
    green.key_colors = {cg::Color{0, 1, 0, 1}};
    px = draw(green);
    EXPECT_EQ(texture, first) << "the entry filled first is reused";
    EXPECT_TRUE(near(px.at(3, 20), {0, 255, 0, 255}));
    EXPECT_TRUE(near(px.at(60, 20), {0, 255, 0, 255}));
}

TEST_F(Ui_Gl_Test, OutlineIsHollow) {
    Pixels px = frame([](Draw_List& l) { add_rect_rounded_outline(l, {10, 10, 30, 30}, red, 0, 3); });
    EXPECT_EQ(px.at(11, 25), red);       // inside the 3-pixel band
    EXPECT_EQ(px.at(25, 25), background); // the middle stays empty
    EXPECT_EQ(px.at(10, 10), red);       // rounding 0: square corners
}

TEST_F(Ui_Gl_Test, DashPeriodAndRoundLineEnds) {
    Pixels px = frame([](Draw_List& l) { add_dashed_line(l, {0, 20}, {64, 20}, 2, 4, 4, red); });
    // Period 8: a fragment is drawn while fract(uv.x) <= 0.5.
    for (int x : {1, 9, 17, 33}) EXPECT_EQ(px.at(x, 20), red) << x;
    for (int x : {5, 13, 21, 37}) EXPECT_EQ(px.at(x, 20), background) << x;

    px = frame([](Draw_List& l) { add_line_aa(l, {20, 32}, {44, 32}, 6, red); });
    EXPECT_EQ(px.at(32, 32), red);
    EXPECT_EQ(px.at(45, 32), red);        // just beyond the end, within the cap
    EXPECT_EQ(px.at(48, 32), background); // beyond the cap
    EXPECT_EQ(px.at(32, 40), background);
}

TEST_F(Ui_Gl_Test, SquareAndRoundedClips) {
    Pixels px = frame([](Draw_List& l) {
        draw_list_push_clip_rect(l, {10, 10, 20, 20}, false);
        add_rect(l, {0, 0, 64, 64}, red);
        pop_clip_rect(l);
    });
    EXPECT_EQ(px.at(10, 10), red);
    EXPECT_EQ(px.at(29, 29), red);
    EXPECT_EQ(px.at(9, 20), background);
    EXPECT_EQ(px.at(30, 20), background);

    px = frame([](Draw_List& l) {
        _internal_add_clip_rect_rounded(l, {10, 10, 40, 40}, 1.0f, ALL_CORNERS, false);
        add_rect(l, {0, 0, 64, 64}, red);
        pop_clip_rect(l);
    });
    EXPECT_EQ(px.at(11, 11), background); // the clip's corner is round
    EXPECT_EQ(px.at(30, 11), red);
    EXPECT_EQ(px.at(30, 30), red);
}

// A run is drawn by a program holding the code of its kinds only: each
// shape must come out the same drawn alone (a run of one kind) and drawn
// in one run with every other kind (and a rounded clip), a text run after.
TEST_F(Ui_Gl_Test, ShapesDrawTheSameWhateverShareTheirRun) {
    GLuint green = create_texture_colored({0, 255, 0, 255});
    struct Shape {
        const char* name;
        int x, y; // the 16 x 16 cell it stays in
        std::function<void(Draw_List&)> draw;
    };
    const std::vector<Shape> shapes = {
        {"rect", 0, 0, [](Draw_List& l) { add_rect(l, {2, 3, 9, 7}, red); }},
        {"rounded", 16, 0, [](Draw_List& l) { add_rect_rounded(l, {17, 1, 14, 14}, red, 1.0f, ALL_CORNERS); }},
        {"outline", 32, 0, [](Draw_List& l) { add_rect_rounded_outline(l, {33, 1, 14, 14}, red, 0.6f, 2); }},
        {"circle", 48, 0, [](Draw_List& l) { add_circle_ex(l, {56, 8}, 3, 7, red); }},
        {"line", 0, 16, [](Draw_List& l) { add_line_aa(l, {2, 18}, {13, 29}, 2, red); }},
        {"dashes", 16, 16, [](Draw_List& l) { add_dashed_line(l, {17, 24}, {31, 24}, 2, 3, 2, red); }},
        {"hsv", 32, 16, [](Draw_List& l) {
             add_rect_two_tone_horizontal_hsv(l, {33, 17, 14, 14}, {0.1f, 1, 1, 1}, {0.6f, 0.5f, 1, 1});
         }},
        {"ring", 48, 16, [](Draw_List& l) { add_color_ring(l, {56, 24}, 4, 7, 0.3f); }},
        {"rounded clip", 0, 32, [](Draw_List& l) {
             _internal_add_clip_rect_rounded(l, {1, 33, 14, 14}, 1.0f, ALL_CORNERS, false);
             add_rect(l, {0, 32, 16, 16}, red);
             pop_clip_rect(l);
         }},
    };
    auto text = [&](Draw_List& l) {
        add_rect_textured(l, get_texture_id(renderer->session, green).id, {18, 34, 12, 12}, {0, 0}, {1, 1},
                          {255, 255, 255, 255});
    };
    auto cell = [](const Pixels& px, const Shape& s) {
        std::vector<Color> out;
        for (int y = s.y; y < s.y + 16; y++)
            for (int x = s.x; x < s.x + 16; x++) out.push_back(px.at(x, y));
        return out;
    };
    const Pixels together = frame([&](Draw_List& l) {
        for (const Shape& s : shapes) s.draw(l);
        text(l);
    });
    for (const Shape& s : shapes) {
        const Pixels alone = frame([&](Draw_List& l) { s.draw(l); });
        EXPECT_EQ(cell(together, s), cell(alone, s)) << s.name;
        bool drawn = false;
        for (Color c : cell(alone, s)) drawn = drawn || c != background;
        EXPECT_TRUE(drawn) << s.name;
    }
    EXPECT_EQ(together.at(24, 40), (Color{0, 255, 0, 255})); // the text run after

    // Kinds met while the frame may build no program are drawn by the full
    // one, with the same pixels; the frame after builds theirs.
    auto all_shapes = [&](Draw_List& l) {
        for (const Shape& s : shapes) s.draw(l); // every shaped kind: the full program's
        text(l);
        add_rect_rounded(l, {20, 36, 8, 8}, red, 0.5f, 1 << Top_Left); // a run of its own after the text
    };
    for (size_t i = 1; i < renderer->programs.size(); i++) glDeleteProgram(renderer->programs[i].program);
    renderer->programs.resize(1);
    renderer->program_builds_per_frame = 0;
    const Pixels by_full = frame(all_shapes);
    EXPECT_EQ(renderer->programs.size(), 1u);
    renderer->program_builds_per_frame = 8;
    const Pixels by_own = frame(all_shapes);
    EXPECT_EQ(renderer->programs.size(), 3u); // the full one, the text's, the corner's
    renderer->program_builds_per_frame = 1;
    EXPECT_EQ(by_full.rgba, by_own.rgba);
    glDeleteTextures(1, &green);
}

TEST_F(Ui_Gl_Test, TextureSlotsAndTheErrorTexture) {
    GLuint green = create_texture_colored({0, 255, 0, 255});
    Pixels px = frame([&](Draw_List& l) {
        Texture_Id slot = get_texture_id(renderer->session, green).id;
        EXPECT_EQ(slot, Texture_Id(4));
        add_rect_textured(l, slot, {0, 0, 8, 8}, {0, 0}, {1, 1}, {255, 255, 255, 255});
        add_rect_textured(l, Texture_Id(20), {10, 0, 8, 8}, {0, 0}, {1, 1}, {255, 255, 255, 255}); // not in the session
        add_rect_textured(l, Texture_Id::White, {20, 0, 8, 8}, {0, 0}, {1, 1}, red); // colour x white
    });
    EXPECT_EQ(px.at(4, 4), (Color{0, 255, 0, 255}));
    EXPECT_EQ(px.at(14, 4), magenta);
    EXPECT_EQ(px.at(24, 4), red);

    // With 16 units, slots 16 and up show the Error texture.
    renderer->texture_units = 16;
    std::vector<GLuint> textures;
    px = frame([&](Draw_List& l) {
        for (int i = 0; i < 14; i++) {
            textures.push_back(create_texture_colored({0, 255, 0, 255}));
            get_texture_id(renderer->session, textures.back());
        }
        add_rect_textured(l, Texture_Id(15), {0, 0, 8, 8}, {0, 0}, {1, 1}, {255, 255, 255, 255});
        add_rect_textured(l, Texture_Id(16), {10, 0, 8, 8}, {0, 0}, {1, 1}, {255, 255, 255, 255});
    });
    EXPECT_EQ(px.at(4, 4), (Color{0, 255, 0, 255}));
    EXPECT_EQ(px.at(14, 4), magenta);
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteTextures(1, &green);
}

TEST_F(Ui_Gl_Test, SessionSlots) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    begin_renderer_frame(*renderer);
    Texture_Session& s = renderer->session;
    ASSERT_EQ(s.count, 4);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(s.entries[i].texture, renderer->textures[i]);
        EXPECT_EQ(s.entries[i].id, Texture_Id(uint32_t(i)));
    }
    EXPECT_EQ(get_texture_id(s, 1000).id, Texture_Id(4));
    EXPECT_EQ(get_texture_id(s, 1000).id, Texture_Id(4)); // the same texture again
    for (uint32_t t = 1001; t < 1028; t++) EXPECT_EQ(get_texture_id(s, t).error, Texture_Session_Error::None);
    EXPECT_EQ(s.count, 32);
    Texture_Lookup full = get_texture_id(s, 5000); // the 33rd
    EXPECT_EQ(full.id, Texture_Id::Error);
    EXPECT_EQ(full.error, Texture_Session_Error::Session_Full);
    Texture_Lookup none = get_texture_id(s, 0);
    EXPECT_EQ(none.id, Texture_Id::Error);
    EXPECT_EQ(none.error, Texture_Session_Error::Invalid_Texture);
    begin_renderer_frame(*renderer);
    EXPECT_EQ(s.count, 4); // a new frame holds the fixed four again
}

TEST_F(Ui_Gl_Test, SolidTexturesAndImageUploads) {
    for (Color c : {Color{255, 255, 255, 255}, Color{255, 0, 255, 255}, Color{12, 34, 56, 78}}) {
        GLuint t = create_texture_colored(c);
        GLint w = 0, h = 0;
        glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_WIDTH, &w);
        glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 8);
        std::vector<uint8_t> texels(8 * 8 * 4);
        glGetTextureImage(t, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
        for (size_t i = 0; i < 64; i++) ASSERT_EQ((Color{texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2], texels[i * 4 + 3]}), c);
        glDeleteTextures(1, &t);
    }
    // A one-channel 3 x 2 image: rows are tightly packed, texels (v, 0, 0, 1).
    uint8_t grey[6] = {10, 20, 30, 40, 50, 60};
    Image r{3, 2, Channel_Kind::R, grey, 6, {}};
    GLuint t = create_texture_from_image(r, Sampling_Mode::Nearest);
    std::vector<uint8_t> texels(3 * 2 * 4);
    glGetTextureImage(t, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
    EXPECT_EQ(texels[3 * 4], 40);
    EXPECT_EQ(texels[3 * 4 + 3], 255);
    // An update replaces every texel and keeps the name.
    std::vector<uint8_t> ramp(512 * 4, 7);
    Image a{512, 1, Channel_Kind::RGBA, ramp.data(), ramp.size(), {}};
    GLuint u = create_texture_from_image(a, Sampling_Mode::Nearest);
    std::fill(ramp.begin(), ramp.end(), 200);
    update_texture_from_image(u, a);
    std::vector<uint8_t> back(512 * 4);
    glGetTextureImage(u, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(back.size()), back.data());
    EXPECT_EQ(back, ramp);
    glDeleteTextures(1, &t);
    glDeleteTextures(1, &u);
}

TEST_F(Ui_Gl_Test, DecodedPicturesArriveBottomRowFirst) {
    // The renderer's set-up switched the flip on: a picture whose top pixel
    // is red and bottom pixel blue gives the blue row first.
    auto png = test_png::encode_rgba(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    Image image = create_image_from_file_data(png);
    ASSERT_EQ(image.channels, Channel_Kind::RGBA);
    EXPECT_EQ(image.data[2], 255); // blue
    EXPECT_EQ(image.data[4], 255); // then red
    destroy_image(image);

    // Bytes that do not decode: no image, and no texture (0) instead of a stop.
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(create_image_from_file_data(junk).channels, Channel_Kind::None);
    EXPECT_EQ(create_texture_from_image_data(junk), 0u);
    GLuint ok = create_texture_from_image_data(png);
    EXPECT_NE(ok, 0u);
    glDeleteTextures(1, &ok);
}

// A frame with text, icons and primitives against a reference picture
// (checked by eye when it was made): at most 1 % of the pixels may differ by
// more than 24 in a channel, so rasteriser rounding does not fail it.
TEST_F(Ui_Gl_Test, ReferenceFrame) {
    constexpr int RW = 192, RH = 96;
    GLuint big = 0, target = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &big);
    glTextureStorage2D(big, 1, GL_RGBA8, RW, RH);
    glCreateFramebuffers(1, &target);
    glNamedFramebufferTexture(target, GL_COLOR_ATTACHMENT0, big, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    renderer->width = RW;
    renderer->height = RH;
    begin_renderer_frame(*renderer);
    Draw_List& l = *ctx->draw_list;
    begin_draw_list(l);
    Window window; // depth 0
    ctx->window_stack.push_back(&window);
    const Style& s = ctx->style;
    add_rect_rounded(l, {4, 4, 184, 88}, s.color(Color_Id::Background3), 0.2f, ALL_CORNERS);
    add_rect_rounded_outline(l, {4, 4, 184, 88}, s.color(Color_Id::Accent), 0.2f, 1);
    draw_text(*ctx, {12, 24}, "Smoke & fire 0.25", s.color(Color_Id::Text_Header), Font_Id::Font_Large_Bold);
    draw_text(*ctx, {12, 40}, "Voxel size: 64^3", s.color(Color_Id::Text), Font_Id::Font_Mono);
    const char* names[] = {"folder_small", "play", "emitter_node_large", "star", "settings_general", "no_such_icon"};
    for (int i = 0; i < 6; i++) draw_icon_state(*ctx, {12 + i * 26, 48, 24, 24}, names[i], Icon_State::Normal);
    add_circle_ex(l, {170, 26}, 6, 12, s.color(Color_Id::Node_Emitter));
    add_line_aa(l, {12, 82}, {90, 76}, 2, s.color(Color_Id::Node_Forces));
    add_dashed_line(l, {100, 80}, {180, 80}, 2, 4, 3, s.color(Color_Id::Attention));
    add_rect_checkerboard(l, {164, 50, 18, 18}, {0, 0, 0, 0}, 6, {0, 0});
    ctx->window_stack.clear();
    end_draw_list(l);
    end_frame(*renderer);
    std::vector<uint8_t> bottom_up(size_t(RW) * RH * 4), pixels(bottom_up.size());
    glReadPixels(0, 0, RW, RH, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    for (int y = 0; y < RH; y++)
        std::copy_n(bottom_up.data() + size_t(RH - 1 - y) * RW * 4, RW * 4, pixels.data() + size_t(y) * RW * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &target);
    glDeleteTextures(1, &big);

    const std::string reference = std::string(MV_QUI2_TEST_DATA) + "/ui_frame.png";
    if (std::getenv("MV_WRITE_REFERENCE")) {
        stbi_write_png(reference.c_str(), RW, RH, 4, pixels.data(), RW * 4);
        GTEST_SKIP() << "wrote " << reference;
    }
    FILE* file = std::fopen(reference.c_str(), "rb");
    ASSERT_NE(file, nullptr) << reference;
    std::vector<uint8_t> png;
    for (int c; (c = std::fgetc(file)) != EOF;) png.push_back(uint8_t(c));
    std::fclose(file);
    set_flip_vertically_on_load(false);
    Image expected = create_image_from_file_data(png);
    set_flip_vertically_on_load(true);
    ASSERT_EQ(expected.width, RW);
    ASSERT_EQ(expected.height, RH);
    ASSERT_EQ(expected.channels, Channel_Kind::RGBA);
    int differing = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        int worst = 0;
        for (int k = 0; k < 4; k++) worst = std::max(worst, std::abs(int(pixels[i + k]) - int(expected.data[i + k])));
        differing += worst > 24;
    }
    EXPECT_LE(differing, RW * RH / 100);
    destroy_image(expected);
}

// A run that never shows a frame (a command-line export) builds and ends
// its frames as always: the renderer reserves no room for uploads, and a
// frame full of shapes ends without a GL error, leaving the framebuffer
// alone.
TEST_F(Ui_Gl_Test, ARendererThatDrawsNothingReservesAndUploadsNothing) {
    Context* quiet_ctx = create_context(base::heap_allocator());
    register_application_icons(quiet_ctx->icons);
    Gl_Renderer* quiet = create_renderer(quiet_ctx, W, H);
    quiet->draws_nothing = true;
    init_renderer(*quiet);
    GLint64 index_bytes = -1, primitive_bytes = -1;
    glGetNamedBufferParameteri64v(quiet->index_buffer, GL_BUFFER_SIZE, &index_bytes);
    glGetNamedBufferParameteri64v(quiet->primitive_buffer, GL_BUFFER_SIZE, &primitive_bytes);
    EXPECT_LE(index_bytes, 64);
    EXPECT_LE(primitive_bytes, 64);

    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    while (glGetError() != GL_NO_ERROR) {}
    quiet->width = W;
    quiet->height = H;
    for (int i = 0; i < 2; i++) {
        begin_renderer_frame(*quiet, false);
        begin_draw_list(*quiet_ctx->draw_list);
        add_rect(*quiet_ctx->draw_list, {0, 0, W, H}, red);
        add_circle_ex(*quiet_ctx->draw_list, {32, 32}, 0, 10, red);
        end_draw_list(*quiet_ctx->draw_list);
        EXPECT_GT(quiet_ctx->draw_list->vertex_len, 0);
        end_frame(*quiet, false);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    uint8_t pixel[4] = {};
    glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ((Color{pixel[0], pixel[1], pixel[2], pixel[3]}), (Color{0, 0, 255, 255}));

    destroy_renderer(quiet);
    destroy_context(quiet_ctx);
}

using Ui_Gl_Death_Test = Ui_Gl_Test;

TEST_F(Ui_Gl_Death_Test, RefusedChannelKinds) {
    Image none{};
    EXPECT_DEATH(create_texture_from_image(none, Sampling_Mode::Linear), "unknown channel size");
    EXPECT_DEATH(update_texture_from_image(renderer->textures[0], none), "unknown channel size");
}

} // namespace
