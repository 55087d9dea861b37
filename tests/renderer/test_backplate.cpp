// The backplate behind a finished image (sequence frame names, the frame
// index, the load rule, the decoders and the letterboxed composite) and the
// flat background colour.

#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/half.h"
#include "exr/exr.h"
#include "renderer_gl_fixture.h"
#include "simulator/render_backplate.h"
#include "simulator/texture.h"
#include "support/log_capture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;
namespace fs = std::filesystem;

TEST(Backplate_Paths, SequenceFrameNames) {
    struct Case {
        const char* path;
        int64_t offset;
        const char* want;
    };
    // The frame number is the run of digits just before the last ".". The offset is added to it
    // and the result is padded with zeros to the old width, so 0007 + 5 gives 0012, while 9 + 3
    // grows to 12. A path without any "." gives an empty string, but one with a "." and no digits
    // before it comes back unchanged.
    const Case cases[] = {
        {"plate_0007.png", 5, "plate_0012.png"},
        {"shot9.exr", 3, "shot12.exr"},
        {"frame.0099.exr", 1, "frame.0100.exr"},
        {"frame.0099.exr", 901, "frame.1000.exr"}, // grows beyond the digits it had
        {"/plates/0042.tga", 1, "/plates/0043.tga"},
        {"0009.png", 0, "0009.png"},
        {"plate.png", 7, "plate.png"},         // no frame number: unchanged
        {"plates/cut", 2, ""},                 // no "." at all
        {"take.2/plate", 4, "take.2/plate"},   // the last "." is in a folder: no digits before it
        {"p_1234567890123456789.png", 1, "p_1234567890123456789.png"}, // too long for a number
    };
    for (const Case& c : cases) EXPECT_EQ(image_sequence_frame_path(c.path, c.offset), c.want) << c.path;
}

TEST(Backplate_Paths, FrameIndexIsClampedToTheFiles) {
    struct Case {
        double time;
        int64_t rate, first, count, want;
    };
    // The index is trunc(time * rate) - first, held within 0 and count - 1. With 0.5 s at 24 and
    // first 10 that is 12 - 10 = 2; with first 30 it is -18, which becomes 0. The 1e300 cases
    // matter because converting a double that does not fit an int64_t is undefined in C++, so the
    // limits have to apply before the conversion.
    const Case cases[] = {
        {0.5, 24, 0, 10, 9},    // frame 12 of 10 files
        {0.2, 24, 0, 10, 4},    // trunc(4.8)
        {0.5, 24, 30, 10, 0},   // before the first frame
        {0.5, 24, 10, 10, 2},
        {100.0, 24, 0, 1, 0},   // a single file
        {1e300, 24, 0, 10, 9},  // far beyond any frame
        {-1e300, 24, 0, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backplate_frame_index(c.time, c.rate, c.first, c.count), c.want) << c.time << " " << c.first;
}

// backplate_current_frame remembers what is loaded, and -1 asks for a load. A still plate stores
// the marker 1, an animated one stores its frame index, and a load is due when the marker no
// longer matches.
TEST(Backplate_Paths, StillAndAnimatedPlatesLoadOnce) {
    Backplate_Values b;
    b.backplate_filename = "plate_0001.png";
    b.backplate_frame_rate = 10;
    b.backplate_current_frame = -1; // a new file was chosen
    struct Case {
        bool animated;
        int64_t count;
    };
    for (const Case c : {Case{false, 1}, Case{false, 5}, Case{true, 1}, Case{true, 5}}) {
        SCOPED_TRACE(testing::Message() << "animated " << c.animated << ", files " << c.count);
        b.animated_backplate = c.animated;
        b.backplate_file_count = c.count;
        b.backplate_current_frame = -1;
        Backplate_Load l = backplate_load(b, 0.25);
        ASSERT_TRUE(l.load);
        // 0.25 s at 10 frames a second is 2.5, cut to frame 2, so the five-file sequence loads
        // plate_0003.png. With a single file the index is clamped to 0.
        const int64_t frame = c.animated && c.count > 1 ? 2 : 0;
        EXPECT_EQ(l.marker, c.animated ? frame : 1);
        EXPECT_EQ(l.path, c.animated ? image_sequence_frame_path(b.backplate_filename, frame) : b.backplate_filename);
        b.backplate_current_frame = l.marker;
        // Later frames: a still plate or a one-file sequence stays loaded.
        for (double t : {0.0, 0.1, 0.25}) {
            l = backplate_load(b, t);
            // The marker is not written back in this loop, so all three times are compared with
            // frame 2: 0.0 and 0.1 give frames 0 and 1 and want a load, 0.25 gives frame 2 and
            // does not.
            const bool changed = c.animated && c.count > 1 && int64_t(t * 10) != frame;
            EXPECT_EQ(l.load, changed) << t;
        }
    }
}

TEST(Backplate_Paths, TextureFormatsAndZoom) {
    using F = Internal_Texture_Format;
    EXPECT_EQ(backplate_texture_format(true, 1), F::R16F);
    EXPECT_EQ(backplate_texture_format(true, 3), F::RGB16F);
    EXPECT_EQ(backplate_texture_format(true, 4), F::RGBA16F);
    EXPECT_EQ(backplate_texture_format(true, 2), F::RG16F) << "the program's own RG exports";
    EXPECT_EQ(backplate_texture_format(true, 5), F::Invalid);
    EXPECT_EQ(backplate_texture_format(false, 3), F::RGB8);
    EXPECT_EQ(backplate_texture_format(false, 4), F::RGBA8);
    EXPECT_EQ(backplate_texture_format(false, 1), F::Invalid);
    // The ratio of the two aspects goes to one axis and the other stays 1: 2 against 1 puts 2 in
    // y, 1 against 2 puts 2 in x.
    EXPECT_EQ(backplate_scale(2.0f, 1.0f), (Vec2{1.0f, 2.0f})) << "a camera frame wider than the panel";
    EXPECT_EQ(backplate_scale(1.0f, 2.0f), (Vec2{2.0f, 1.0f}));
    EXPECT_EQ(backplate_scale(1.5f, 1.5f), (Vec2{1.0f, 1.0f}));
}

// Gives each test a 16 x 16 final image, a folder for plate files and float readbacks. The
// simulator context is shared between tests, so its settings are saved here and restored in
// TearDown.
class Backplate_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        saved = ctx().settings;
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("mv_backplate_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ctx().settings.image_size = {16, 16};
        // read_final and fill_final have 16 x 16 written into them, so the texture must have this
        // size.
        resize_render_final_texture(ctx(), 16, 16);
    }
    void TearDown() override {
        ctx().settings = saved;
        std::error_code ec;
        // The overload with an error code does not throw when a file cannot be removed.
        fs::remove_all(dir, ec);
        Renderer_Gl_Test::TearDown();
    }
    const Texture_Swap_Chain& plate() { return ctx().textures[size_t(N::Backplate_Texture)]; }
    // Reads any plate format as four floats per texel, so texel (x, y) starts at (y * width + x) *
    // 4. OpenGL fills channels the format lacks with 0, and a missing alpha with 1.
    std::vector<float> read_plate() {
        const Texture_Swap_Chain& c = plate();
        std::vector<float> out(size_t(c.size[0]) * c.size[1] * 4);
        glGetTextureImage(GLuint(get_texture_chain_handle(c, 0)), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * 4),
                          out.data());
        return out;
    }
    std::vector<float> read_final() {
        // Image writes from shaders are not ordered with later texture reads; without this barrier
        // the readback could return texels from before the composite.
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        std::vector<float> out(16 * 16 * 4);
        glGetTextureImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render_Final)], 0)), 0, GL_RGBA,
                          GL_FLOAT, GLsizei(out.size() * 4), out.data());
        return out;
    }
    // Fills the columns from x0 up to but not including x1, over all 16 rows.
    void fill_final(int x0, int x1, std::array<float, 4> v) {
        glClearTexSubImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render_Final)], 0)), 0, x0, 0, 0,
                           x1 - x0, 16, 1, GL_RGBA, GL_FLOAT, v.data());
    }
    std::string write_png(const std::string& name, int w, int h, int channels, const std::vector<uint8_t>& px) {
        const std::string path = (dir / name).string();
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_NE(stbi_write_png(path.c_str(), w, h, channels, px.data(), w * channels), 0);
        return path;
    }
    Simulation_Settings_Block saved;
    fs::path dir;
};

TEST_F(Backplate_Test, DecodersFormatsAndRowOrder) {
    // A grey PNG, 3 x 2, top row 10, bottom row 200: it loads as RGBA8 and
    // the bottom row comes first.
    const std::string grey = write_png("grey.png", 3, 2, 1, {10, 10, 10, 200, 200, 200});
    ASSERT_TRUE(load_backplate_image(ctx(), grey));
    EXPECT_EQ(plate().internal, Internal_Texture_Format::RGBA8);
    EXPECT_EQ(plate().size[0], 3u);
    EXPECT_EQ(plate().size[1], 2u);
    std::vector<float> t = read_plate();
    EXPECT_NEAR(t[0], 200.0f / 255, 1e-3f);
    EXPECT_NEAR(t[3], 1.0f, 1e-3f);
    // Three texels of four floats make one row, so this is the start of the second texture row,
    // which holds the file's top row.
    EXPECT_NEAR(t[3 * 4], 10.0f / 255, 1e-3f);

    // An RGB PNG of odd width (rows not 4-byte aligned).
    std::vector<uint8_t> rgb;
    // A row takes 5 * 3 = 15 bytes. An upload that assumed 4-byte alignment would step 16 and
    // shift each later row, which the different value of each pixel would reveal.
    for (int i = 0; i < 5 * 3; i++) rgb.insert(rgb.end(), {uint8_t(i * 10), uint8_t(255 - i * 10), 7});
    const std::string colour = write_png("colour.png", 5, 3, 3, rgb);
    ASSERT_TRUE(load_backplate_image(ctx(), colour));
    EXPECT_EQ(plate().internal, Internal_Texture_Format::RGB8);
    t = read_plate();
    // Texture row 0 is the file's last row (pixels 10..14).
    EXPECT_NEAR(t[4 * 4 + 0], 140.0f / 255, 1e-3f);
    // Texel 4 of the first texture row is file pixel 14, so red is 14 * 10 = 140 and green is 255
    // - 140 = 115.
    EXPECT_NEAR(t[4 * 4 + 1], 115.0f / 255, 1e-3f);

    // An EXR through the bridge: RGB16F, the data window's first row first.
    std::vector<uint16_t> halves;
    // The values are exact in half precision, so the checks below can use equality. 2.0 and -1.0
    // also show that nothing is clamped to the 0 to 1 range. Texel 5 is the second texel of the
    // second row: 0.25 * 5 = 1.25.
    for (int i = 0; i < 4 * 2; i++)
        for (float v : {0.25f * float(i), 2.0f, -1.0f}) halves.push_back(base::f32_to_f16(v));
    const std::string exr_path = (dir / "plate.exr").string();
    ASSERT_TRUE(exr::exr_write(exr_path.c_str(), halves.data(), 4, 2, 3, 4 * 3 * 2));
    ASSERT_TRUE(load_backplate_image(ctx(), exr_path));
    EXPECT_EQ(plate().internal, Internal_Texture_Format::RGB16F);
    t = read_plate();
    EXPECT_EQ(t[1 * 4 + 0], 0.25f);
    EXPECT_EQ(t[5 * 4 + 0], 1.25f);
    EXPECT_EQ(t[5 * 4 + 1], 2.0f);
    EXPECT_EQ(t[5 * 4 + 2], -1.0f);

    // A two-channel EXR (the program's own RG export) shows as RG16F.
    std::vector<uint16_t> rg;
    for (int i = 0; i < 3 * 2; i++)
        for (float v : {0.5f * float(i), 3.0f}) rg.push_back(base::f32_to_f16(v));
    const std::string rg_path = (dir / "rg.exr").string();
    ASSERT_TRUE(exr::exr_write(rg_path.c_str(), rg.data(), 3, 2, 2, 3 * 2 * 2));
    ASSERT_TRUE(load_backplate_image(ctx(), rg_path));
    EXPECT_EQ(plate().internal, Internal_Texture_Format::RG16F);
    t = read_plate();
    EXPECT_EQ(t[4 * 4 + 0], 2.0f);
    EXPECT_EQ(t[4 * 4 + 1], 3.0f);
    // Puts the RGB16F plate back, since the refusals below expect that format to survive.
    ASSERT_TRUE(load_backplate_image(ctx(), exr_path));

    // Refusals leave the texture as it was, with a log line.
    const Handle before = plate().current_handle;
    // The copy holds valid EXR data, so only the upper-case extension can cause the refusal.
    fs::copy_file(exr_path, dir / "PLATE.EXR");
    struct Refused {
        std::string path;
        const char* why;
    };
    for (const Refused& r : {Refused{(dir / "PLATE.EXR").string(), "upper-case EXR goes to stb_image"},
                             Refused{(dir / "missing.png").string(), "missing file"}}) {
        test_support::Log_Capture log;
        EXPECT_FALSE(load_backplate_image(ctx(), r.path)) << r.why;
        EXPECT_EQ(plate().current_handle, before) << r.why;
        EXPECT_EQ(plate().internal, Internal_Texture_Format::RGB16F) << r.why;
    }
}

TEST_F(Backplate_Test, LetterboxedCompositeBehindTheImage) {
    // A 2:1 opaque plate of one colour in a square camera frame: the middle
    // half of the rows shows it, the bands above and below show transparent
    // black. The left half of the image is opaque and hides the plate.
    std::vector<uint8_t> px;
    for (int i = 0; i < 8 * 4; i++) px.insert(px.end(), {255, 128, 0, 255});
    Simulation_Settings_Block& s = ctx().settings;
    s.backplate.backplate_filename = write_png("wide.png", 8, 4, 4, px);
    s.backplate.backplate_file_count = 1;
    s.backplate.backplate_current_frame = -1;
    // Equal aspects leave only the plate's own shape to matter. At 2:1 it fills the full width and
    // half the height, rows 4 to 11 of 16.
    s.camera_aspect = s.viewport_aspect = 1.0f;
    fill_final(0, 8, {0.25f, 0.5f, 0.75f, 1.0f});
    fill_final(8, 16, {0, 0, 0, 0});
    render_backplate(ctx(), N::Render_Final, 0.0);
    // A still plate is marked with 1 once it is loaded, as in the load rule above.
    EXPECT_EQ(s.backplate.backplate_current_frame, 1);
    const std::vector<float> img = read_final();
    auto at = [&](int x, int y) {
        const float* p = &img[size_t((y * 16 + x) * 4)];
        return std::array<float, 4>{p[0], p[1], p[2], p[3]};
    };
    // These rows lie clear of the plate's edges at 4 and 12, so filtering there cannot affect
    // them. Column 12 is in the transparent half of the image, where the plate can show.
    for (int y : {0, 2, 13, 15}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(at(12, y), (std::array<float, 4>{0, 0, 0, 0})) << "letterbox band";
    }
    for (int y : {5, 8, 10}) {
        SCOPED_TRACE(y);
        const auto p = at(12, y);
        EXPECT_NEAR(p[0], 1.0f, 2e-3f);
        EXPECT_NEAR(p[1], 128.0f / 255, 5e-3f);
        EXPECT_NEAR(p[2], 0.0f, 2e-3f);
        EXPECT_NEAR(p[3], 1.0f, 2e-3f);
        const auto o = at(3, y);
        EXPECT_NEAR(o[0], 0.25f, 1e-4f) << "an opaque texel hides the plate";
        EXPECT_NEAR(o[2], 0.75f, 1e-4f);
    }
}

TEST_F(Backplate_Test, AFileThatFailsIsNotRetriedEveryFrame) {
    Simulation_Settings_Block& s = ctx().settings;
    s.backplate.backplate_filename = (dir / "gone_0001.png").string();
    s.backplate.backplate_file_count = 1;
    s.backplate.backplate_current_frame = -1;
    test_support::Log_Capture log;
    // The first call tries the load and moves the marker from -1 to 1 even though it fails, so the
    // next two calls have nothing to load and log nothing.
    for (int frame = 0; frame < 3; frame++) render_backplate(ctx(), N::Render_Final, frame / 24.0);
    int warnings = 0;
    for (const auto& line : log.messages()) warnings += line.find("gone_0001.png") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(s.backplate.backplate_current_frame, 1);
}

// A backplate that is not a regular file (a named pipe, which a plain open
// would wait on for the whole render, or a link to a device) is refused at
// once by either decoder, saying why.
TEST_F(Backplate_Test, OnlyRegularFilesAreReadAsBackplates) {
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.exr").c_str(), 0600), 0);
    // The link itself has a harmless .png name, so the check has to follow it to the device, whose
    // data never ends.
    fs::create_symlink("/dev/zero", dir / "zero.png");
    const std::pair<const char*, const char*> cases[] = {
        {"pipe.png", "it is a named pipe, not a file"},
        {"pipe.exr", "it is a named pipe, not a file"},
        {"zero.png", "it is not a regular file"},
    };
    for (auto [name, why] : cases) {
        SCOPED_TRACE(name);
        test_support::Log_Capture log;
        EXPECT_FALSE(load_backplate_image(ctx(), (dir / name).string()));
        bool said = false;
        for (const auto& line : log.messages()) said = said || line.find(why) != std::string::npos;
        EXPECT_TRUE(said);
    }
}

TEST_F(Backplate_Test, BackgroundColourBlendsInLinearLight) {
    fill_final(0, 8, {0.5f, 0.25f, 0.0f, 0.5f});
    fill_final(8, 16, {0, 0, 0, 0});
    // The background's alpha of 0 plays no part: the result is opaque everywhere.
    render_backcolor(ctx(), N::Render_Final, {0.0f, 1.0f, 0.5f, 0.0f});
    const std::vector<float> img = read_final();
    const float* half_covered = &img[size_t((4 * 16 + 2) * 4)];
    const float* empty = &img[size_t((4 * 16 + 12) * 4)];
    // The image colour counts as already multiplied by its alpha, so only the background is
    // weighted, by 1 - a. For green, 1 * 0.5 + 0.25^2.2 is about 0.547, and its 1/2.2 power is
    // about 0.76.
    auto blend = [](float c, float s, float a) {
        return std::pow(std::pow(c, 2.2f) * (1 - a) + std::pow(s, 2.2f), 1 / 2.2f);
    };
    EXPECT_NEAR(half_covered[0], blend(0.0f, 0.5f, 0.5f), 1e-4f);
    EXPECT_NEAR(half_covered[1], blend(1.0f, 0.25f, 0.5f), 1e-4f);
    EXPECT_NEAR(half_covered[2], blend(0.5f, 0.0f, 0.5f), 1e-4f);
    EXPECT_EQ(half_covered[3], 1.0f);
    // With no coverage the background colour comes through unchanged, 1.0 in green and 0.5 in
    // blue.
    EXPECT_NEAR(empty[1], 1.0f, 1e-4f);
    EXPECT_NEAR(empty[2], 0.5f, 1e-4f);
    EXPECT_EQ(empty[3], 1.0f);
}

} // namespace
} // namespace renderer_test
