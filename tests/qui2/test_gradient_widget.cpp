// The colour-gradient editor: the texture cache's keys and its first-in,
// first-out reuse (a counting texture backend), stop editing, the widget's
// default stops and preset limit in scripted frames, and gradient files
// through a scripted file dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "driver_fixture.h"
#include "base/base64.h"
#include "platform/platform.h"
#include "qui2/color_gradient/gradient_widget.h"
#include "support/log_capture.h"

namespace {

using namespace qui2;
namespace cg = color_gradient;
using frame_script::Driver;
using frame_script::Frame;
using frame_script::Input;

// A fake texture backend that uploads nothing and only records calls. Its callbacks are static and
// find their counters through the void* that backend() fills with `this`, so the object has to
// stay in place for as long as the cache may call it.
struct Counting_Backend {
    int creates = 0, updates = 0;
    std::vector<uint32_t> updated;
    static uint32_t create(const Image&, void* d) { return uint32_t(++static_cast<Counting_Backend*>(d)->creates) + 100; }
    static void update(uint32_t t, const Image&, void* d) {
        auto* b = static_cast<Counting_Backend*>(d);
        b->updates++;
        // Records which texture was overwritten, not just how many, so a test can tell which cache
        // entry was reused.
        b->updated.push_back(t);
    }
    // The frame slot of texture t is t - 90 (textures are 101, 102, ...).
    static Texture_Id slot(uint32_t t, void*) { return Texture_Id(t - 90); }
    Gradient_Texture_Backend backend() { return {create, update, slot, this}; }
};

// p goes into both the position and the red channel, so different values of p give gradients that
// differ in content, and equal values give equal ones.
cg::Color_Gradient one_stop(double p) {
    cg::Color_Gradient g;
    g.key_positions = {p};
    g.key_colors = {cg::Color{p, 0, 0, 1}};
    return g;
}

TEST(Gradient_Cache, FirstInFirstOutOf32Textures) {
    Driver d;
    Counting_Backend counts;
    gradient_texture_cache(*d.ctx).backend = counts.backend();
    std::vector<uint32_t> textures;
    // Positions 0.00 to 0.31 fill the 32 entries in order; 0.5 and 0.6, used further down, are
    // therefore new gradients.
    for (int i = 0; i < 32; i++) textures.push_back(get_texture_from_cache(*d.ctx, one_stop(i / 100.0)));
    EXPECT_EQ(counts.creates, 32);
    EXPECT_EQ(counts.updates, 0);
    // A hit returns the texture and does not refresh the entry.
    EXPECT_EQ(get_texture_from_cache(*d.ctx, one_stop(0.0)), textures[0]);
    EXPECT_EQ(counts.creates, 32);
    // The 33rd gradient reuses the entry filled first.
    EXPECT_EQ(get_texture_from_cache(*d.ctx, one_stop(0.5)), textures[0]);
    EXPECT_EQ(counts.creates, 32) << "no 33rd texture";
    // The hit just before was on this same oldest entry. Had a hit renewed it, the reused texture
    // here would be textures[1].
    ASSERT_EQ(counts.updated, (std::vector<uint32_t>{textures[0]}));
    // Then the second filled.
    EXPECT_EQ(get_texture_from_cache(*d.ctx, one_stop(0.6)), textures[1]);
    // The same cache from any scope.
    push_id_raw(*d.ctx, 12345);
    EXPECT_EQ(&gradient_texture_cache(*d.ctx), &gradient_texture_cache(*d.ctx));
    pop_id(*d.ctx);
}

TEST(Gradient_Cache, KeyIsFnv1OverSpacePositionsAndColours) {
    cg::Color_Gradient g;
    // Only the colour-space byte 0: one multiply-then-xor step.
    EXPECT_EQ(gradient_hash(g), (0xcbf29ce484222325ull * 0x100000001b3ull) ^ 0);
    // Built separately with equal contents: the key must come from the values, not from where the
    // vectors are stored.
    cg::Color_Gradient a = one_stop(0.25), b = one_stop(0.25);
    EXPECT_EQ(gradient_hash(a), gradient_hash(b));
    b.color_space = cg::Color_Space::HSV;
    EXPECT_NE(gradient_hash(a), gradient_hash(b));
    // Puts the colour space back, so the next inequality rests on the alpha value alone.
    b = a;
    b.key_colors[0][3] = 0.5;
    EXPECT_NE(gradient_hash(a), gradient_hash(b));
}

TEST(Gradient_Stops, Editing) {
    cg::Color_Gradient g;
    ensure_default_stops(g);
    EXPECT_EQ(g.key_positions, (std::vector<double>{0, 1}));
    EXPECT_EQ(g.key_colors[0], (cg::Color{0, 0, 0, 1}));
    EXPECT_EQ(g.key_colors[1], (cg::Color{1, 1, 1, 1}));
    EXPECT_FALSE(add_stop_at(g, 1.0)) << "exactly at a stop: nothing";
    EXPECT_EQ(g.key_positions.size(), 2u);
    EXPECT_TRUE(add_stop_at(g, 0.5));
    // A new stop is appended, not inserted in order, so key_positions need not be sorted: here it
    // is {0, 1, 0.5}.
    EXPECT_EQ(g.key_positions.back(), 0.5);
    EXPECT_NEAR(g.key_colors.back()[0], 0.5, 1.0 / 256) << "the bar's texel colour";

    // Reverse: red 0, green 0.2, blue 1 -> red 1, green 0.2, blue 0.
    cg::Color_Gradient r;
    r.key_positions = {0, 0.2, 1};
    r.key_colors = {cg::Color{1, 0, 0, 1}, cg::Color{0, 1, 0, 1}, cg::Color{0, 0, 1, 1}};
    reverse_stops(r);
    // Reversing hands the same positions out in the opposite order; it does not mirror them. Green
    // stays at 0.2, where 1 - p would have moved it to 0.8.
    EXPECT_EQ(r.key_positions, (std::vector<double>{1, 0.2, 0}));
    equally_distribute(r);
    // Spacing goes by rank in position, not by index: blue is lowest and stays 0, green in the
    // middle goes from 0.2 to 0.5, red stays 1. The array order is untouched.
    EXPECT_EQ(r.key_positions, (std::vector<double>{1, 0.5, 0}));

    // Deleting stop k moves the last into it.
    EXPECT_TRUE(delete_stop(r, 0));
    // Blue, last at index 2 with position 0, now sits at index 0 and brings its colour along. An
    // index held for the last stop is stale after a delete.
    EXPECT_EQ(r.key_positions, (std::vector<double>{0, 0.5}));
    EXPECT_EQ(r.key_colors[0], (cg::Color{0, 0, 1, 1}));
    // Two stops remain, so 2 is the first index past the end.
    EXPECT_FALSE(delete_stop(r, 2));
    EXPECT_FALSE(delete_stop(r, -1));
    EXPECT_EQ(r.key_positions.size(), 2u);
}

// The gradient, the presets and the directory are members so that they outlive a frame: what the
// widget changes in one run() is what the next one shows.
struct Gradient_Widget_Test : driver_fixture::Driver_Test {
    std::vector<cg::Color_Gradient> presets;
    std::string last_directory;
    cg::Color_Gradient gradient;

    Frame run(const Input& in = Input()) {
        Gradient_Widget_Env env{&presets, &last_directory, nullptr};
        return d->frame(in, [&](Context& c) { color_gradient_with_presets(c, "ramp", &gradient, env); });
    }
    // Counts only quads drawn from the icon atlas; the bar and thumbnails use other texture slots
    // and don't disturb the count.
    size_t icon_quads(const Frame& f) {
        size_t n = 0;
        for (const auto& p : f.decoded.prims)
            if (p.kind == Prim_Kind::Rect_Textured && p.texture_field == uint32_t(Texture_Id::Icons)) n++;
        return n;
    }
};

TEST_F(Gradient_Widget_Test, DefaultStopsAndThePresetLimit) {
    run(Input().at(790, 590));
    EXPECT_EQ(gradient.key_positions, (std::vector<double>{0, 1})) << "added in the first frame";
    presets.assign(15, one_stop(0.5));
    // Only the difference between the two counts matters, so other icons in the widget may change
    // without breaking the test.
    const size_t with_add = icon_quads(run());
    presets.assign(16, one_stop(0.5));
    const size_t without = icon_quads(run());
    EXPECT_EQ(with_add, without + 1) << "no add button with 16 presets";
}

// The bar and the thumbnails are drawn from cached textures: a texture is
// made once for each gradient shown and redrawn from the cache while the
// gradient stays the same.
TEST_F(Gradient_Widget_Test, TheBarAndThumbnailsDrawFromTheCache) {
    Counting_Backend counts;
    gradient_texture_cache(ctx()).backend = counts.backend();
    // One stop, unlike the two default stops the bar's gradient receives; equal gradients would
    // share one key and so one texture.
    presets.assign(1, one_stop(0.5));
    auto textured = [](const Frame& f, uint32_t slot) {
        std::vector<test_support::Decoded_Prim> out;
        for (const auto& p : f.of_kind(Prim_Kind::Rect_Textured))
            if (p.texture_field == slot) out.push_back(p);
        return out;
    };
    Frame f = run(Input().at(790, 590));
    EXPECT_EQ(counts.creates, 2) << "the bar's and the thumbnail's";
    // The bar's texture is the first created, 101, which slot() maps to 11; the thumbnail's is
    // 102, in slot 12.
    const auto bar = textured(f, 11);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].uv0, (Vec2f{0, 1}));
    EXPECT_EQ(bar[0].uv1, (Vec2f{1, 0}));
    EXPECT_EQ(textured(f, 12).size(), 1u) << "the thumbnail";
    for (int i = 0; i < 3; i++) run();
    EXPECT_EQ(counts.creates, 2);
    EXPECT_EQ(counts.updates, 0) << "unchanged gradients cost no upload";

    // A click on the bar adds a stop: a new gradient, a new texture.
    const int32_t x = int32_t(bar[0].rect.x + bar[0].rect.w / 4), y = int32_t(bar[0].rect.y + bar[0].rect.h / 2);
    run(Input().at(x, y));
    run();
    run(Input().click());
    EXPECT_EQ(gradient.key_positions.size(), 3u);
    f = run();
    // The cache still has free entries, so the changed gradient gets texture 103 in slot 13
    // instead of overwriting an older one.
    EXPECT_EQ(counts.creates, 3);
    EXPECT_EQ(textured(f, 13).size(), 1u);
    EXPECT_TRUE(textured(f, 11).empty()) << "the old bar texture is not drawn";
}

struct Gradient_File_Test : testing::Test {
    platform::Scripted_File_Dialog script;
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "mirevale_gradient_files";
    std::string last_directory;
    void SetUp() override {
        // The folder must exist before a save: saving into a missing one fails, which the last
        // test relies on.
        std::filesystem::create_directories(dir);
        platform::set_file_dialog_backend(platform::scripted_file_dialog_backend(script));
    }
    void TearDown() override {
        // The backend is set for the whole process and works on this fixture's script, so it is
        // reset before the script is destroyed.
        platform::set_file_dialog_backend({});
        std::filesystem::remove_all(dir);
    }
    // Queue one answer before each dialog call that should succeed; with none left, the dialog
    // counts as cancelled.
    void answer(const std::filesystem::path& p) { script.answers.push_back({p.string(), true, 0}); }
    static std::string read(const std::filesystem::path& p) {
        // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Gradient_File_Test, SaveAndLoadThroughTheDialog) {
    cg::Color_Gradient g;
    g.color_space = cg::Color_Space::HSV;
    g.key_positions = {0, 0.5};
    g.key_colors = {cg::Color{1, 0, 0, 1}, cg::Color{0, 0, 1, 0.5}};
    answer(dir / "warm.mrvcg");
    ASSERT_TRUE(save_gradient_with_dialog(g, &last_directory));
    EXPECT_EQ(read(dir / "warm.mrvcg"), cg::to_string(g)) << "exactly the text form, no newline";
    // Saving stores the chosen file's folder, without the file name.
    EXPECT_EQ(last_directory, dir.string());
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(script.requests[0].title, "Save Color Gradient");
    // Filters are a flat list in pairs: the label, then its pattern.
    EXPECT_EQ(script.requests[0].filters, (std::vector<std::string>{"Mirevale Color Gradient (*.mrvcg)", "*.mrvcg"}));

    cg::Color_Gradient back;
    answer(dir / "warm.mrvcg");
    ASSERT_TRUE(load_gradient_with_dialog(back, &last_directory));
    // HSV differs from a new gradient's colour space, so this value can only have come from the
    // file.
    EXPECT_EQ(back.color_space, cg::Color_Space::HSV);
    EXPECT_EQ(back.key_positions, g.key_positions);
    EXPECT_EQ(script.requests[1].title, "Load Color Gradient");

    // A cancelled dialog does nothing.
    EXPECT_FALSE(load_gradient_with_dialog(back, &last_directory));
}

TEST_F(Gradient_File_Test, BadFilesLeaveTheGradientAndFailedWritesAreReported) {
    cg::Color_Gradient g = one_stop(0.25);
    const std::string before = cg::to_string(g);
    struct Case {
        const char* name;
        std::string content;
    };
    // A well-formed gradient of 1,025 stops (all zero halves): more than a
    // gradient holds anywhere else.
    std::vector<uint8_t> many(4 + 1025 * 10, 0);
    // The stop count sits at bytes 2 and 3, low byte first: 1025 is 0x0401, stored as 0x01, 0x04.
    many[2] = uint8_t(1025 & 0xff), many[3] = uint8_t(1025 >> 8);
    const Case cases[] = {
        {"garbage", "not a gradient at all"},
        {"too large", std::string(MAX_GRADIENT_FILE_BYTES + 1, 'A')},
        {"too many stops", base::base64_encode(many)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the load reads it. Opening it also truncates the previous case's file.
        std::ofstream(dir / "bad.mrvcg", std::ios::binary) << c.content;
        answer(dir / "bad.mrvcg");
        // A new capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        test_support::Log_Capture log;
        EXPECT_FALSE(load_gradient_with_dialog(g, &last_directory));
        // Comparing the text form covers colour space, positions and colours at once, so a partly
        // applied load would show.
        EXPECT_EQ(cg::to_string(g), before);
        EXPECT_FALSE(log.messages().empty());
    }
    answer(dir / "no such folder" / "x.mrvcg");
    test_support::Log_Capture log;
    EXPECT_FALSE(save_gradient_with_dialog(g, &last_directory));
    EXPECT_FALSE(log.messages().empty()) << "the failure is reported";
}

} // namespace
