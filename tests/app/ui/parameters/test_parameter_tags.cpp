// Parameter tags: the prefix and exact matching of the dispatch, the texts
// of the resolution, export and MIDI tags, the loop region write-back, the
// import fit ladder, the export path helpers, the vector-field load on
// commit and the colour ramp's rebuild rule.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "graph/node_test_support.h"
#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "support/log_capture.h"
#include "app/core/config.h"
#include "app/core/project.h"
#include "app/export/export_simulation.h"
#include "app/shell.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "asset_cache/animation_asset.h"
#include "asset_cache/animation_data.h"
#include "asset_cache/asset_cache.h"
#include "graph/node_animation.h"
#include "graph/node_camera.h"
#include "graph/node_capture.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_simulation.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw_list.h"

namespace {

using namespace app;
using frame_script::Input;
using graph::Integer;
using graph::Node;
using graph::Node_Kind;

// [SECTION] Pure rules

TEST(ParameterTags, PrefixAndTextSplitting) {
    // The prefix carries its own closing blank, so of the two blanks after "#label" the first
    // belongs to the prefix and the second stays in the argument. The rest comes back verbatim,
    // its trailing blank included.
    EXPECT_EQ(tag_argument("#label  two blanks ", "#label "), " two blanks "); // not trimmed
    EXPECT_FALSE(tag_argument("#label", "#label ").has_value());              // shorter than the prefix
    // The seventh character is "s" where the prefix has its blank, so a tag whose name merely
    // begins with another tag's name is not taken for it.
    EXPECT_FALSE(tag_argument("#labels x", "#label ").has_value());

    // Blanks around the value are dropped, unlike in tag_argument: " 12.000 " after the colon
    // becomes "12.000".
    const auto yaw = split_text_tag("Yaw: 12.000 ");
    ASSERT_TRUE(yaw);
    EXPECT_EQ(yaw->label, "Yaw");
    EXPECT_EQ(yaw->value, "12.000");
    const auto time = split_text_tag("Time: 10:30"); // cut at the first colon only
    ASSERT_TRUE(time);
    EXPECT_EQ(time->label, "Time");
    EXPECT_EQ(time->value, "10:30");
    EXPECT_FALSE(split_text_tag("no colon"));

    // An attention tag is cut at its first blank: the word before it is the label, and the rest,
    // with its quotes and further blanks, is the value. Without a blank there is no value and so
    // no result.
    const auto attention = split_attention_tag("adv_mode Unchecking \"Advanced parameters\" will reset your changes");
    ASSERT_TRUE(attention);
    EXPECT_EQ(attention->label, "adv_mode");
    EXPECT_EQ(attention->value, "Unchecking \"Advanced parameters\" will reset your changes");
    EXPECT_FALSE(split_attention_tag("adv_mode"));
}

TEST(ParameterTags, VoxelCountText) {
    // Each axis is padded up to a multiple of 32 before it is shown and multiplied: 100 becomes
    // 128, 20 becomes 32 and 256 stays, which gives 128 * 32 * 256 = 1048576.
    const std::array<Integer, 3> n{Integer{100}, Integer{20}, Integer{256}};
    EXPECT_EQ(voxel_count_text(n, graph::Upscaler_Setting::None), "128 x 32 x 256 = 1048576 (1.05 million) voxels");
    // Upscaling by 2 doubles all three axes, so the total grows eightfold, 1048576 * 8 = 8388608,
    // while the sizes in front stay those before upscaling.
    EXPECT_EQ(voxel_count_text(n, graph::Upscaler_Setting::X2),
              "128 x 32 x 256 with 2x upscaling = 8388608 (8.39 million) voxels");
    // Zero still takes one whole block of 32, an exact multiple is left alone, and 33 spills into
    // a second block.
    EXPECT_EQ(padded_voxel_count(0), 32);
    EXPECT_EQ(padded_voxel_count(32), 32);
    EXPECT_EQ(padded_voxel_count(33), 64);
}

TEST(ParameterTags, RequestHashFollowsValuesNotEdits) {
    graph::Node_Simulation sim{};
    sim.requested_num_voxels = {Integer{128}, Integer{128}, Integer{256}};
    sim.requested_voxel_size = 0.1;
    // This hash plays the part of the one stored when a resolution was last applied. A later hash
    // that differs from it means there is a request still to apply.
    const uint64_t applied = requested_resolution_hash(sim);
    sim.requested_voxel_size = 0.2;
    EXPECT_NE(requested_resolution_hash(sim), applied);
    // Putting the old value back gives the old hash again, so an edit that was undone leaves
    // nothing to apply. A dirty flag set on each edit could not do that.
    sim.requested_voxel_size = 0.1;
    EXPECT_EQ(requested_resolution_hash(sim), applied);
    sim.requested_minimum_bounds = {1, 2, 3}; // not part of the request's hash
    EXPECT_EQ(requested_resolution_hash(sim), applied);
    sim.requested_upscaling = graph::Upscaler_Setting::X2;
    EXPECT_NE(requested_resolution_hash(sim), applied);
}

TEST(ParameterTags, LoopRegionInFramesAndBack) {
    // At 60 frames per second the bounds are 1.0 * 60 = 60 and 2.125 * 60 = 127.5, shown as 128.
    // The second bound is chosen so that rounding loses something: 128 / 60 would come back as
    // 2.133.
    double region[2] = {1.0, 2.125};
    const std::array<double, 2> shown = loop_region_to_frames(region, 60);
    EXPECT_EQ(shown, (std::array<double, 2>{60, 128})); // 127.5 rounds away from zero

    // Unedited: the region keeps its exact seconds (2.125, not 128 / 60).
    EXPECT_FALSE(loop_frames_to_region(shown, shown, 60, region));
    EXPECT_EQ(region[1], 2.125);

    // The arguments are the frames as shown, then the frames after the edit. One changed bound is
    // enough for both to be written back: 60 / 60 = 1.0 and 120 / 60 = 2.0.
    EXPECT_TRUE(loop_frames_to_region(shown, {60, 120}, 60, region));
    EXPECT_DOUBLE_EQ(region[0], 1.0);
    EXPECT_DOUBLE_EQ(region[1], 2.0);

    // Both bounds go back through one divisor, the timestep but at least 1.
    for (double timestep : {0.5, 0.0, -30.0}) {
        // All three timesteps lie below 1, so the divisor becomes 1 and the frames 10 and 20 come
        // back as 10 and 20 seconds. This also keeps zero from dividing and a negative step from
        // turning the region round.
        SCOPED_TRACE(timestep);
        double r[2] = {0, 0};
        EXPECT_TRUE(loop_frames_to_region({0, 0}, {10, 20}, timestep, r));
        EXPECT_EQ(r[0], 10);
        EXPECT_EQ(r[1], 20);
    }
}

TEST(ParameterTags, ExportInfoSentences) {
    struct Case {
        const char* name;
        graph::Export_Image_Mode mode;
        // The table below fills these by position, so their order must match its rows.
        double first, frames, stride, cols, rows, width, height;
        std::vector<std::string> texts;
    };
    using M = graph::Export_Image_Mode;
    // The last frame is first + (frames - 1) * stride, so 5 + 99 * 4 = 401, and a stride of 4
    // skips 3 frames between two exported ones. A flipbook holds columns * rows = 64 sprites: 70
    // frames are cut to 64 with 6 left over, and 60 frames leave 4 unused. A sprite measures the
    // flipbook's size divided by its columns and rows, such as 100 / 8 = 12.5.
    const Case cases[] = {
        {"sequence", M::Sequence, 10, 100, 1, 8, 8, 0, 0,
         {"There will be 100 frames exported, starting on frame 10 and ending on frame 109."}},
        {"stride 2", M::Sequence, 0, 10, 2, 8, 8, 0, 0,
         {"There will be 10 frames exported, starting on frame 0 and ending on frame 18.",
          "Every other frame will be skipped."}},
        {"stride 4", M::Sequence, 5, 100, 4, 8, 8, 0, 0,
         {"There will be 100 frames exported, starting on frame 5 and ending on frame 401.",
          "Every 3 frames will be skipped."}},
        {"half frames round away from zero", M::Sequence, 0, 2.5, 1, 8, 8, 0, 0,
         {"There will be 3 frames exported, starting on frame 0 and ending on frame 2."}},
        {"flipbook overflow", M::Flipbook, 0, 70, 1, 8, 8, 2048, 2048,
         {"There will be 64 frames exported, starting on frame 0 and ending on frame 63.",
          "There will be 8 columns (X) and 8 rows (Y) in the flipbook.",
          "There will be 6 sprites that cannot fit in the flipbook.",
          "Each sprite will be 256.000 texels wide and 256.000 texels tall.",
          "Each sprite will span [0.125, 0.125] in UV space."}},
        {"flipbook unused", M::Flipbook, 0, 60, 1, 8, 8, 1000, 100,
         {"There will be 60 frames exported, starting on frame 0 and ending on frame 59.",
          "There will be 8 columns (X) and 8 rows (Y) in the flipbook.",
          "There will be 4 unused sprites in the flipbook.",
          "Each sprite will be 125.000 texels wide and 12.500 texels tall.",
          "Each sprite will span [0.125, 0.125] in UV space."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph::Node_Export_Image n{};
        n.export_mode = c.mode;
        n.first_frame = Integer{c.first};
        n.unbounded_num_frames = Integer{c.frames};
        n.stride_frames = Integer{c.stride};
        n.sizes.flipbook_columns = Integer{c.cols};
        n.sizes.flipbook_rows = Integer{c.rows};
        n.sizes.flipbook_size[0] = Integer{c.width};
        n.sizes.flipbook_size[1] = Integer{c.height};
        // Whole lists are compared, so a sentence too many, one missing or a changed order fails
        // as well as a wrong number.
        EXPECT_EQ(export_info_texts(n), c.texts);
    }
}

TEST(ParameterTags, MidiMessages) {
    struct Case {
        uint8_t m[3];
        const char* text;
    };
    // The upper four bits of the first byte choose the kind of message and the lower four give the
    // channel, counted from 0: 0x91 is a note on for channel 1, 0x8F a note off for channel 15.
    // 0xE3 has no wording of its own and falls back to its three bytes in decimal, while a first
    // byte of 0 gives an empty text.
    const Case cases[] = {
        {{0xE3, 0x00, 0x40}, "Midi message : 227, 0, 64"},
        {{0x91, 60, 100}, "Note on - channel 1 - Note 60 - Velocity 100"},
        {{0x8F, 60, 0}, "Note off - channel 15 - Note 60 - Velocity 0"},
        {{0xB0, 7, 127}, "Control - channel 0 - ID 7 - Value 127"},
        {{0x00, 0, 0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(midi_message_text(c.m), c.text);

    // Newest first from the head, wrapping 4 -> 0; unwritten slots are empty.
    uint8_t ring[5][3] = {{0xB0, 1, 1}, {}, {}, {}, {0xB0, 2, 2}};
    EXPECT_EQ(midi_last_messages_text(ring, 4), "1 : Control - channel 0 - ID 2 - Value 2\n"
                                                "2 : Control - channel 0 - ID 1 - Value 1\n3 : \n4 : \n5 : \n");
}

TEST(ParameterTags, MasterScaleLadder) {
    using S = graph::Master_Scale;
    struct Case {
        float factor;
        S scale;
        float remainder;
    };
    // In each row the scale times the remainder gives the factor back, as in 500 = 100 * 5. The
    // ladder ends at 10000 and 0.0001, and beyond its lower end the remainder takes up the rest:
    // 0.00005 = 0.0001 * 0.5.
    const Case cases[] = {
        {20000.0f, S::X_10000, 2.0f}, {5000.0f, S::X_1000, 5.0f}, {500.0f, S::X_100, 5.0f},
        {20.0f, S::X_10, 2.0f},       {2.0f, S::X_1, 2.0f},        {0.5f, S::X_0_1, 5.0f},
        {0.05f, S::X_0_01, 5.0f},     {0.005f, S::X_0_001, 5.0f},  {0.00005f, S::X_0_0001, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        const Master_Scale_Fit fit = master_scale_for_factor(c.factor);
        EXPECT_EQ(fit.master_scale, c.scale);
        // The remainder is computed in floats and steps such as 0.1 have no exact binary form,
        // hence a tolerance here.
        EXPECT_NEAR(fit.remainder, c.remainder, 1e-4);
    }
    // A 2 x 2 x 4 domain and a 0.5 x 1 x 0.25 scaled box fit at 2.
    EXPECT_EQ(fit_factor({2, 2, 4}, {0.5f, 1, 0.25f}), 2.0f);
    // The fit is the smallest of the three ratios, above 2 / 0.5 = 4, 2 / 1 = 2 and 4 / 0.25 = 16.
    // From here on the input has no usable ratio, and the answer is an empty result rather than an
    // infinite or negative scale.
    EXPECT_FALSE(fit_factor({2, 2, 4}, {0, 0, 0}));    // nothing imported
    EXPECT_FALSE(fit_factor({2, 2, 4}, {-1, -2, -1})); // a negative divisor
    // NAN makes every ordered comparison false, so a check written as "size <= 0" would let it
    // through. This row guards against such a rewrite.
    EXPECT_FALSE(fit_factor({2, 2, 4}, {NAN, NAN, NAN}));
    // One flat axis of the domain is enough to leave no fit, even though the other two have one.
    EXPECT_FALSE(fit_factor({0, 2, 4}, {1, 1, 1})); // no simulation box
}

TEST(ParameterTags, DefaultExtensions) {
    struct Case {
        std::string path, extension, result;
    };
    // Only a dot after the last separator counts as an extension, and both slashes are separators:
    // the dot in "exports.old" does not stop ".png" from being added. An empty path stays empty,
    // so it can still mean that no file was chosen.
    const Case cases[] = {
        {"out_####", ".png", "out_####.png"},
        {"renders/frame.", ".png", "renders/frame."},       // a lone dot counts
        {"C:\\exports.old\\frame", ".png", "C:\\exports.old\\frame.png"},
        {"/tmp/exports.old/frame", ".vdb", "/tmp/exports.old/frame.vdb"},
        {"picture.jpg", ".png", "picture.jpg"},             // any extension counts
        {"", ".png", ""},
    };
    for (const Case& c : cases) {
        // The helper edits the string in place through its pointer, so each case works on a copy
        // of its path.
        std::string p = c.path;
        append_default_extension_if_not_present(&p, c.extension);
        EXPECT_EQ(p, c.result) << c.path;
    }
    EXPECT_EQ(image_export_default_extension(1), ".tga");
    EXPECT_EQ(image_export_default_extension(2), ".exr");
    // An index outside the known formats, negative or too large, falls back to ".png".
    EXPECT_EQ(image_export_default_extension(-1), ".png");
    EXPECT_EQ(image_export_default_extension(7), ".png");
}

TEST(ParameterTags, PreviewSeedUsesTheLowBits) {
    // The seed is multiplied by this constant and the upper 16 of the 32 bits are kept. Seed 1
    // leaves the constant itself, and 1622647863 >> 16 = 24759.
    EXPECT_EQ(preview_seed_hash(1), 1622647863u >> 16);
    EXPECT_EQ(preview_seed_hash(1.9), preview_seed_hash(1));                 // truncated
    // 2^32 + 1 is exact in a double, which holds whole numbers up to 2^53, so the extra bit really
    // reaches the hash and is dropped there.
    EXPECT_EQ(preview_seed_hash(double(1ll << 32) + 1), preview_seed_hash(1)); // low 32 bits only
    // A negative seed must land in the same 16-bit range as any other.
    EXPECT_LE(preview_seed_hash(-123456789), 65535u);
}

TEST(ParameterTags, ColorRampRebuildsOnlyOnChange) {
    Color_Ramp_State s;
    // The two end colours come first, then one exponent per channel: each channel is the blend
    // from a to b at t raised to its exponent, so 1 is linear, 2 a square and 0.5 a square root.
    std::array<double, 3> a{0, 0, 0}, b{1, 0.5, 0.25}, ramp{1, 2, 0.5};
    EXPECT_TRUE(update_color_ramp(s, false, a, b, ramp, false));
    // Four bytes make a texel. The first one, at t = 0, is the start colour, black here, with full
    // alpha.
    EXPECT_EQ(s.image[0], 0);
    EXPECT_EQ(s.image[3], 255);
    // Texel 256 is t = 0.5: red linear, green squared, blue square root.
    EXPECT_EQ(s.image[256 * 4 + 0], uint8_t(0.5 * 255));
    // The bytes are truncated, not rounded: 0.25 * 0.5 * 255 = 31.875 is stored as 31, and the
    // blue value below, about 45.07, as 45.
    EXPECT_EQ(s.image[256 * 4 + 1], uint8_t(0.25 * 0.5 * 255));
    EXPECT_EQ(s.image[256 * 4 + 2], uint8_t(std::sqrt(0.5) * 0.25 * 255));
    EXPECT_FALSE(update_color_ramp(s, true, a, b, ramp, false));
    // Changing an exponent while both colours stay the same must still count as a change.
    ramp[0] = 3;
    EXPECT_TRUE(update_color_ramp(s, true, a, b, ramp, false));
    // Two builds for three calls: the one with unchanged inputs did no work.
    EXPECT_EQ(s.builds, 2);
}

TEST(ParameterTags, ListSearchNeedsEveryWordIgnoringCase) {
    EXPECT_TRUE(list_item_matches("Left_Arm", "arm"));
    EXPECT_TRUE(list_item_matches("RightArm", "ARM"));
    EXPECT_FALSE(list_item_matches("Leg", "arm"));
    // An empty search holds no words, so there is none that could fail and the whole list stays
    // visible.
    EXPECT_TRUE(list_item_matches("Leg", ""));
    // The search is split at blanks and each word is looked for on its own, so the order of the
    // words does not matter.
    EXPECT_TRUE(list_item_matches("Left_Arm_Upper", "upper left"));
    // "left" is found but "leg" is not, and one missing word rejects the item.
    EXPECT_FALSE(list_item_matches("Left_Arm", "left leg"));
}

TEST(ParameterTags, CharacterPivotFollowsTheBoneThatTravelsFurthest) {
    asset_cache::Animation_Data data;
    // The pivot rests on two values of a bone: position_max decides which bone travels furthest,
    // and position_frame0 is the position that is returned.
    const auto bone = [](float travel, float x) {
        asset_cache::FBXSkeletonNodeData b{};
        b.position_max = {travel, 0, 0, 0};
        b.position_frame0 = {x, 1, 2, 0};
        return b;
    };
    // The travels are 0, 2, 2 and 1. The second and third bone tie, and their different x of 5 and
    // 7 shows which one was taken; a comparison with >= instead of > would pick the later one.
    data.serialized_fbx_skeleton_nodes = asset_cache::make_shared_array<asset_cache::FBXSkeletonNodeData>(
        {bone(0, 9), bone(2, 5), bone(2, 7), bone(1, 3)});
    EXPECT_EQ(character_pivot(data), (graph::Vec3{0, 0, 0})); // no skinned vertices
    // One vertex is enough to count as skinned. The bones are the same as before, so the vertex
    // alone changes the answer.
    data.skin_vertex_data = asset_cache::make_shared_array<asset_cache::Float4>({{0, 0, 0, 1}});
    EXPECT_EQ(character_pivot(data), (graph::Vec3{5, 1, 2})); // the first of the two furthest
}

// [SECTION] Frames

struct Tag_Frames : test_fonts::Font_Test {
    // The application state points at this config, which is why it is a member and lives as long
    // as the fixture. Tests change its fields directly.
    Config config;
    // A reference to the state the whole process shares, so what one test leaves in it would be
    // seen by the next. SetUp and TearDown both assign a fresh value.
    App_State& app = app_state();
    graph_test::Node_Set nodes;
    std::unique_ptr<frame_script::Driver> d;
    // The draw list writes the texts of a frame here. frame() empties it first, so it describes
    // the latest frame alone.
    std::vector<qui2::Drawn_Text> texts;
    // The argument vector of each process the interface asked for. The hook in driver() records
    // the request and starts nothing.
    std::vector<std::vector<std::string>> started;
    std::filesystem::path dir;

    void SetUp() override {
        Font_Test::SetUp();
        app = App_State{};
        app.config = &config;
        Project_Options options;
        options.registry = &graph_test::real_node_registry();
        app.project = new_project_with_graph(graph::new_context(), options);
        // The process id in the name keeps test programs that run side by side out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() / ("tags_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The driver goes first, because its draw list points at texts and its io at this fixture.
        // The project must then be deleted before the state is reset, since the state holds the
        // pointer to it.
        d.reset();
        delete_project(app.project);
        app = App_State{};
        std::filesystem::remove_all(dir);
        Font_Test::TearDown();
    }
    // The driver is made on first use, so tests of plain functions go without a window and fonts.
    // Tests that need the context before their first frame, to read a colour or set a hook, call
    // this directly.
    frame_script::Driver& driver() {
        if (!d) {
            d = std::make_unique<frame_script::Driver>(qui2::Vec2i{1200, 600});
            d->load_fonts(library);
            d->draw_list->text_record = &texts;
            // The process hook below captures nothing and gets the fixture back through this
            // pointer, handed to it as self.
            d->ctx->io.udata = this;
            d->ctx->io.start_process = [](void* self, const std::vector<std::string>& argv) {
                static_cast<Tag_Frames*>(self)->started.push_back(argv);
            };
        }
        return *d;
    }
    // One frame drawing the tags of `node` one after another.
    void frame(Node* node, std::vector<std::string> tags, const Input& in = {}) {
        // Clearing frees the texts of the frame before, so a pointer returned by text() must not
        // be used after another call of frame().
        texts.clear();
        driver().frame(in, [&](qui2::Context& ctx) {
            // One column of full width, so each tag starts from the same layout.
            qui2::layout_row(ctx, {qui2::Unit(0)}, {});
            for (const std::string& tag : tags) ui_parameters_param_tag(ctx, *node, tag);
        });
    }
    // The whole text must match, and the first one drawn wins when several are equal. Text that
    // was wrapped or extended is not found this way, so some tests search texts themselves.
    const qui2::Drawn_Text* text(std::string_view s) const {
        for (const auto& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }
    // The text must have been drawn by the frame before with the same tags, since its position is
    // read from there. The click takes three frames: the mouse moves there, the button goes down,
    // the button comes up.
    void click_text(Node* node, const std::vector<std::string>& tags, std::string_view s) {
        const qui2::Drawn_Text* t = text(s);
        ASSERT_NE(t, nullptr) << s;
        // The position has to be worked out before the next frame, which clears the list that t
        // points into.
        const Input at = Input().at(int32_t(t->x + t->w / 2), int32_t(t->y + t->h / 2));
        frame(node, tags, at);
        frame(node, tags, Input(at).press());
        frame(node, tags, Input().release());
    }
};

TEST_F(Tag_Frames, DispatchByPrefixAndKind) {
    Node* sim = nodes.add(Node_Kind::Simulation);
    Node* field = nodes.add(Node_Kind::Force_Vector_Field);
    // The last two tags belong to other kinds of node. They are passed along with ones that do
    // draw, so an ignored tag is also seen not to stop the rest.
    frame(sim, {"#warning Careful", "#text Yaw: 12.000", "#text no colon", "#open_file", "#generate"});
    EXPECT_NE(text("Careful"), nullptr);
    EXPECT_NE(text("Yaw"), nullptr);
    EXPECT_NE(text("12.000"), nullptr);
    // Tags of other kinds draw nothing on a Simulation node.
    EXPECT_EQ(text("Filename"), nullptr);
    EXPECT_EQ(text("Export To File"), nullptr);

    frame(field, {"#open_file", "#vf_stats", "#current_size"});
    EXPECT_NE(text("Filename"), nullptr);
    EXPECT_NE(text("No valid .FGA file loaded."), nullptr);
    EXPECT_EQ(text("Current Size"), nullptr);

    // The entry after any tag starts on a fresh full-width row.
    float y_without = 0, y_with = 0;
    frame(sim, {"#label A", "#label B"});
    // The distance is taken at once, because the next frame replaces both texts.
    y_without = text("B")->y - text("A")->y;
    // "#open_file" draws nothing on a Simulation node and must leave no gap either, so B stays as
    // far from A as without it.
    frame(sim, {"#label A", "#open_file", "#label B"});
    y_with = text("B")->y - text("A")->y;
    EXPECT_EQ(y_with, y_without);
}

TEST_F(Tag_Frames, ResolutionTextAndApply) {
    Node* node = nodes.add(Node_Kind::Simulation);
    auto* sim = graph::node_cast<graph::Node_Simulation>(node);
    sim->num_voxels = {Integer{128}, Integer{32}, Integer{256}};
    sim->upscaling = graph::Upscaler_Setting::None;
    // Zero stands for a node that has not been looked at yet. The first frame then stores the hash
    // of the current request, which is why no button appears on a freshly made node.
    sim->requested_resolution_hash = 0;
    std::vector<std::string> posted;
    driver().ctx->io.shortcuts.post_log = &posted;
    const std::vector<std::string> tags{"#current_size", "#apply_new_resolution"};
    frame(node, tags);
    EXPECT_NE(text("128 x 32 x 256 = 1048576 (1.05 million) voxels"), nullptr);
    EXPECT_EQ(text("Apply New Resolution"), nullptr); // the first look counts as applied
    EXPECT_NE(sim->requested_resolution_hash, 0u);

    // Changing a requested value makes its hash differ from the stored one, and that difference
    // brings up the requested size and the button.
    sim->requested_voxel_size += 0.1;
    frame(node, tags);
    ASSERT_NE(text("Requested Size"), nullptr);
    click_text(node, tags, "Apply New Resolution");
    // The click does two things: it posts the shortcut and sets the flag on the node. It also
    // takes over the request's hash, so the button is gone in the next frame.
    EXPECT_NE(std::find(posted.begin(), posted.end(), "hard-reset"), posted.end());
    EXPECT_TRUE(sim->should_apply_new_resolution);
    frame(node, tags);
    EXPECT_EQ(text("Apply New Resolution"), nullptr);
    // The log is a local of this test while the driver lives until TearDown, so the pointer must
    // be taken back before the vector goes away.
    driver().ctx->io.shortcuts.post_log = nullptr;
}

TEST_F(Tag_Frames, VectorFieldLoadsOnCommitOnly) {
    Node* node = nodes.add(Node_Kind::Force_Vector_Field);
    auto* field = graph::node_cast<graph::Node_Force_Vector_Field>(node);
    const std::string good = (dir / "good.fga").string(), bad = (dir / "bad.fga").string();
    // The file gives the grid size, the lower and the upper corner, then one vector per cell, here
    // 2 * 1 * 1 = 2. The unnamed stream closes at the end of the statement, so the file is
    // complete before it is read.
    std::ofstream(good) << "2,1,1,\n-1,-1,-1,\n1,1,1,\n0,0,1,\n0,1,0,\n";
    // One vector is missing for a grid of two cells, which makes this file fail to parse.
    std::ofstream(bad) << "2,1,1,\n-1,-1,-1,\n1,1,1,\n0,0,1,\n";
    const std::vector<std::string> tags{"#open_file", "#vf_stats"};

    // Focus the path box and type: nothing is read until Return.
    field->filename = good;
    frame(node, tags);
    click_text(node, tags, good);
    // The caret goes to the end, then a letter is typed and removed. The box has been edited and
    // holds a valid path again, yet nothing may be read before Return.
    frame(node, tags, Input().key(qui2::Key::End));
    frame(node, tags, Input().type("x"));
    frame(node, tags, Input().key(qui2::Key::Backspace));
    EXPECT_TRUE(field->vectors.empty());
    frame(node, tags, Input().key(qui2::Key::Return));
    ASSERT_EQ(field->vectors.size(), 2u);
    EXPECT_EQ(field->num[0].value, 2);
    // Both vectors have length 1, so the largest magnitude is exactly 1.
    EXPECT_EQ(field->max_magnitude, 1);
    frame(node, tags);
    EXPECT_NE(text("2 x 1 x 1"), nullptr);
    EXPECT_NE(text("1.000"), nullptr);

    // A failed load clears the node and logs the file name.
    test_support::Log_Capture log;
    field->filename = bad;
    // The second argument is the largest grid side the GPU takes, and 0 means it is not known. The
    // function is called directly here, without the path box.
    EXPECT_FALSE(load_vector_field_file(field, 0));
    EXPECT_TRUE(log.contains("Failed to parse VF file: \"" + bad + "\""));
    EXPECT_TRUE(field->vectors.empty());
    EXPECT_TRUE(field->filename.empty());
    EXPECT_EQ(field->vectors_hash, 0u);
    // The grid goes back to 1 rather than 0 cells on a side.
    EXPECT_EQ(field->num[0].value, 1);

    // A grid wider than the GPU's 3D textures is refused at load the same way.
    const std::string wide = (dir / "wide.fga").string();
    {
        // The inner block closes the stream, which writes out the last lines before the file is
        // loaded below.
        std::ofstream out(wide);
        out << "4096 2 1\n0 0 0\n1 1 1\n";
        for (int i = 0; i < 4096 * 2; i++) out << "0 0 1\n";
    }
    field->filename = wide;
    EXPECT_TRUE(load_vector_field_file(field, 0)) << "no limit known: taken";
    // The limit itself is still allowed: a side of 4096 passes at 4096 and is refused at 2048. An
    // empty text means no objection.
    EXPECT_EQ(vector_field_refusal(*field, 4096), "");
    EXPECT_NE(vector_field_refusal(*field, 2048).find("4096 x 2 x 1 cells is larger than this GPU's 3D textures"),
              std::string::npos)
        << "what a project holding it shows";
    field->filename = wide;
    // The same file that loaded without a limit now fails, and the vectors of that earlier load
    // must be gone as well.
    EXPECT_FALSE(load_vector_field_file(field, 2048));
    EXPECT_TRUE(log.contains("Failed to parse VF file: \"" + wide + "\""));
    EXPECT_TRUE(field->vectors.empty());
    EXPECT_TRUE(field->filename.empty());
}

TEST_F(Tag_Frames, OpenFolderStartsTheFileManagerWithAnArgumentVector) {
    Node* node = nodes.add(Node_Kind::Export_Image);
    auto* image = graph::node_cast<graph::Node_Export_Image>(node);
    // The folder's name has blanks and a semicolon, which a shell would split or run. It must
    // arrive as one argument, exactly as written.
    image->filepath = (dir / "a folder; rm -rf x" / "frame_####.png").string();
    const std::vector<std::string> tags{"#generate"};
    frame(node, tags);
    ASSERT_NE(text("Export To File"), nullptr);
    click_text(node, tags, "Open Folder");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", (dir / "a folder; rm -rf x").string()}));

    // No path: the buttons are shown but do nothing.
    image->filepath.clear();
    frame(node, tags);
    click_text(node, tags, "Open Folder");
    // Still the one process from the first click, so the second started nothing.
    EXPECT_EQ(started.size(), 1u);
}

// "Open Folder" opens the folder the export writes to: a relative name lies
// beside the saved project file, whatever the working directory, and the
// variables of the path are expanded, the same as for the files written.
TEST_F(Tag_Frames, OpenFolderOpensTheFolderTheFilesGoTo) {
    // A variable of the user's own, used as $(take) in the VDB path below; $(project) comes from
    // the name of the project file instead.
    config.user_variables = {{"take", "take_3"}};
    Node* image_node = nodes.add(Node_Kind::Export_Image);
    Node* vdb_node = nodes.add(Node_Kind::Export_VDB);
    auto* image = graph::node_cast<graph::Node_Export_Image>(image_node);
    auto* vdb = graph::node_cast<graph::Node_Export_VDB>(vdb_node);
    image->filepath = "exports/$(project)_####.png";
    vdb->filepath = "$(take)/$(project)/v_####.vdb";
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* name;
        std::string project_path;
        Node* node;
        std::string folder;
    };
    // For the second row, $(take) becomes take_3 and $(project) the file name without its
    // extension, Shot, both below the folder p of the project. The last row has no project path,
    // so the relative folder is taken from the working directory.
    const Case cases[] = {
        {"image beside the project", (dir / "p" / "Shot.mrv").string(), image_node, (dir / "p" / "exports").string()},
        {"vdb with variables", (dir / "p" / "Shot.mrv").string(), vdb_node, (dir / "p" / "take_3" / "Shot").string()},
        {"never saved: the working directory", "", image_node, cwd + "/exports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.project->path = c.project_path;
        // The list would otherwise grow from case to case, and the count of 1 below would fail on
        // the second.
        started.clear();
        const std::vector<std::string> tags{c.node == vdb_node ? "#export_file" : "#generate"};
        frame(c.node, tags);
        click_text(c.node, tags, "Open Folder");
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.folder}));
        // The folder of the file the export writes and the overwrite check looks at.
        const Filename_Environment names = project_filename_environment(app.project, &config);
        // For a project that was not saved the name may still be relative, so it is made absolute
        // before its folder is compared.
        EXPECT_EQ(std::filesystem::absolute(get_export_node_filename(c.node, names)).parent_path().string(),
                  c.folder);
    }
}

// The rows of a path box (its folder button last) end inside a narrow
// column; in a wide one the value cell keeps its 448 units.
TEST_F(Tag_Frames, PathBoxesStayInsideTheirColumn) {
    const std::pair<Node_Kind, const char*> tags[] = {{Node_Kind::Animation, "#import_file"},
                                                      {Node_Kind::Export_Image, "#generate"},
                                                      {Node_Kind::Export_VDB, "#export_file"},
                                                      {Node_Kind::Force_Vector_Field, "#open_file"}};
    for (const auto& [kind, tag] : tags) {
        SCOPED_TRACE(tag);
        Node* node = nodes.add(kind);
        // One width below and one above the 650 units that the full row needs, so both the
        // shrinking and the full layout are drawn.
        for (int32_t width : {560, 1100}) {
            int32_t reach = 0;
            driver().frame({}, [&](qui2::Context& ctx) {
                qui2::push_layout(ctx, {10, 10, width, 560});
                ui_parameters_param_tag(ctx, *node, tag);
                // The layout starts at x = 10, so subtracting 10 turns its right edge into a
                // width. It has to be read before pop_layout removes the layout.
                reach = qui2::get_layout(ctx).max[0] - 10;
                qui2::pop_layout(ctx);
            });
            EXPECT_LE(reach, width) << "in " << width << " px";
            if (width > 800) {
                EXPECT_GE(reach, 14 + 184 + 4 + 448) << "the whole value cell where it fits";
            }
        }
    }
}

TEST_F(Tag_Frames, CopyFromCurrentCameraTakesValuesNotIdentity) {
    Node* target_node = nodes.add(Node_Kind::Camera);
    auto* target = graph::node_cast<graph::Node_Camera>(target_node);
    ASSERT_NE(app.project->default_camera, nullptr);
    auto* fallback = graph::node_cast<graph::Node_Camera>(app.project->default_camera);
    // No camera is chosen with an id of 0, and the lookup then answers with the project's default
    // camera.
    app.project->current_camera_id = 0; // the viewport shows the default camera
    EXPECT_EQ(current_camera_of(*app.project), fallback);

    fallback->distance = 42;
    fallback->backplate_filename = "plate.png";
    // The source is locked and the target is not, so a copy that took the lock along would show.
    // The lock and the id stay the target's own, while the distance and the backplate are copied.
    fallback->locked = true;
    target->locked = false;
    const uint64_t id = target_node->id;
    copy_camera_from(target, *current_camera_of(*app.project));
    EXPECT_EQ(target->distance, 42);
    EXPECT_EQ(target->backplate_filename, "plate.png");
    EXPECT_FALSE(target->locked);
    EXPECT_EQ(target_node->id, id);
    fallback->backplate_filename = "other.png"; // an owned copy
    EXPECT_EQ(target->backplate_filename, "plate.png");
}

TEST_F(Tag_Frames, RenderTagsSwitchHdrAndCaptureBits) {
    Node* node = nodes.add(Node_Kind::Capture);
    auto* capture = graph::node_cast<graph::Node_Capture>(node);
    set_all_hdr(capture, true);
    EXPECT_TRUE(capture->final_all_HDR && capture->final_shapes_shadow_HDR && capture->final_emissive_scattering_HDR);
    set_all_hdr(capture, false);
    EXPECT_FALSE(capture->final_all_HDR || capture->final_shapes_shadow_HDR || capture->final_key_HDR);

    // Another capture type is already on. "Render All" has to flip bit 0 and leave bit 1 alone, so
    // the bits go from 2 to 3 and back to 2.
    capture->capture_type_set.bits = 1u << 1;
    const std::vector<std::string> tags{"#captures"};
    frame(node, tags);
    click_text(node, tags, "Render All");
    EXPECT_EQ(capture->capture_type_set.bits, (1u << 1) | (1u << 0));
    frame(node, tags);
    click_text(node, tags, "Render All");
    EXPECT_EQ(capture->capture_type_set.bits, 1u << 1);
}

TEST_F(Tag_Frames, MidiWarningOnlyWhileMidiIsOff) {
    Node* node = nodes.add(Node_Kind::Midi);
    config.enable_midi_support = true;
    frame(node, {"#label A", "#label B"});
    // The position is kept as a number, since the text it came from is gone after the next frame.
    const float plain = text("B")->y;
    frame(node, {"#label A", "#no_midi_warning", "#label B"});
    EXPECT_EQ(text("B")->y, plain); // no gap
    EXPECT_EQ(text(" MIDI needs to be enabled in preferences"), nullptr);
    config.enable_midi_support = false;
    frame(node, {"#no_midi_warning"});
    bool warned = false;
    // Matching the start is enough, so it does not matter whether the rest of the sentence was
    // wrapped into further texts.
    for (const auto& t : texts) warned = warned || t.text.starts_with(" MIDI needs");
    EXPECT_TRUE(warned);
}

TEST_F(Tag_Frames, ImportListsWithoutAScene) {
    Node* node = nodes.add(Node_Kind::Animation);
    frame(node, {"#cameras", "#skinned_mask_list_selector2", "#imported_data"});
    EXPECT_NE(text("Cameras"), nullptr);
    EXPECT_NE(text("Meshes"), nullptr);
    size_t notes = 0;
    // Each match adds 1. The camera list and the mesh list both show the note, which makes two;
    // the imported data adds none.
    for (const auto& t : texts) notes += t.text == "No scene data (No animation loaded?)";
    EXPECT_EQ(notes, 2u);
    EXPECT_EQ(text("Imported Data"), nullptr); // nothing without a loaded scene
}

// Puts `record` into the asset cache under `path` as a finished load would;
// its handle, or 0 when the load did not finish.
asset_cache::Handle cache_record(const std::string& path, void* record) {
    // The loader is a lambda without captures, so it reaches the record through this static
    // variable.
    static void* next = nullptr; // the cache keeps what the loader hands out until exit
    next = record;
    // This loader ignores the path and hands out the record, so no file has to exist.
    asset_cache::set_asset_loader({[](std::string_view, bool, void*) -> void* { return next; }, nullptr, 0});
    const asset_cache::Load_Result loaded = asset_cache::load_asset(path, false);
    // Ten seconds in nanoseconds. A load that does not finish then ends in a failed check rather
    // than a test that hangs.
    const int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
    while (loaded.ok && asset_cache::get_asset_data_with_state(loaded.handle).state != asset_cache::Asset_State::Loaded &&
           platform::monotonic_ns() < deadline)
        platform::sleep_ms(1);
    // The usual loader is put back after the wait, so the pending load still meets the one set
    // above and later tests do not.
    asset_cache::set_asset_loader(asset_cache::default_asset_loader());
    // The state is asked again because the loop also ends at the deadline.
    const bool done = loaded.ok && asset_cache::get_asset_data_with_state(loaded.handle).state == asset_cache::Asset_State::Loaded;
    return done ? loaded.handle : 0;
}

// A file the bridge refused shows why in every list, not a loading notice.
TEST_F(Tag_Frames, ImportListsShowARefusedFile) {
    static asset_cache::Animation_Asset refused; // the cache keeps its data until exit
    refused.error = "the scene's node tree is 30000 levels deep; at most 20000 levels are read";
    refused.failed.store(true);
    const asset_cache::Handle handle = cache_record((dir / "refused.fbx").string(), &refused);
    ASSERT_NE(handle, 0u);

    Node* node = nodes.add(Node_Kind::Animation);
    // The import state is kept in the project under the node's id, not in the node, and its handle
    // is how the lists reach the asset.
    app.project->animation_import_states[node->id].asset = handle;
    frame(node, {"#cameras", "#skinned_mask_list_selector2"});
    size_t reasons = 0;
    // A fragment is searched because the long reason is split over several lines. It counts once
    // per list as long as it falls within one line.
    for (const auto& t : texts) reasons += t.text.find("node tree is 30000 levels") != std::string::npos;
    EXPECT_EQ(reasons, 2u) << "the reason, wrapped, in both lists";
    EXPECT_EQ(text("Content Loading..."), nullptr);
}

// A file the importer refused says so under its path, naming the importer.
TEST_F(Tag_Frames, ARefusedSceneFileIsToldUnderItsPath) {
    Node* node = nodes.add(Node_Kind::Animation);
    auto* animation = graph::node_cast<graph::Node_Animation>(node);
    // Drawn first without an error, so that the row is known to come from import_error.
    frame(node, {"#import_file"});
    EXPECT_EQ(text("Problem"), nullptr);
    animation->import_error = "unsupported file type";
    frame(node, {"#import_file"});
    EXPECT_NE(text("Problem"), nullptr);
    bool told = false;
    for (const auto& t : texts) told |= t.text.starts_with("The scene importer (assimp) could not read the file");
    EXPECT_TRUE(told);
}

TEST_F(Tag_Frames, ModulatorBaseShowsTheTargetsRangeAndRestoresItsOwn) {
    Node* constant = nodes.add(Node_Kind::Constant);
    Node* shape = nodes.add(Node_Kind::Shape_Primitive);
    // The pin has to be exposed before it can be linked.
    graph::expose_parameter_pin(shape, "position");
    graph_test::link(constant, "Signal", shape, "Position");
    const int64_t value = constant->info->parameter_name_map.at("value");
    // A copy, not a reference: drawing the tag may change the description for a while, and the
    // check afterwards needs the original.
    const graph::Parameter_Info before = constant->info->parameters[size_t(value)];
    ASSERT_EQ(before.unit, "%");
    auto* base = reinterpret_cast<std::array<double, 3>*>(reinterpret_cast<char*>(constant->variant.record) + before.offset);
    *base = {50, 0, -100};
    // The value keeps its place in the range: 50 lies at 0.75 of -100 .. 100, and -50 + 0.75 * 100
    // = 25. In the same way -100 is shown as -50.
    frame(constant, {"#modulator_base value"});
    // Shown in metres over the targets' -50 .. 50: 50 % of -100 .. 100 is 25 m.
    EXPECT_NE(text("25.000"), nullptr);
    EXPECT_NE(text("-50.000"), nullptr);
    EXPECT_NE(text("m"), nullptr);
    EXPECT_EQ(text("%"), nullptr);
    // Afterwards the description and the stored value are the base's own.
    const graph::Parameter_Info& after = constant->info->parameters[size_t(value)];
    EXPECT_EQ(after.unit, "%");
    EXPECT_EQ(after.bounds, before.bounds);
    EXPECT_EQ(*base, (std::array<double, 3>{50, 0, -100}));
    // Drawn frame after frame, values that do not survive the trip through
    // the targets' range (a rounding one, two beyond the base's bounds) stay
    // exactly as they were.
    *base = {500, -250, 0.1};
    // Forty frames let even a tiny rounding error per frame add up, and the comparison is exact,
    // so converting back and storing the result would be noticed.
    for (int i = 0; i < 40; i++) frame(constant, {"#modulator_base value"});
    EXPECT_EQ(*base, (std::array<double, 3>{500, -250, 0.1}));
}

// The three component graphs of a modulator: those past the largest component
// count of the parameters it drives are dimmed, and each driven parameter gets
// its row below the graphs.
TEST_F(Tag_Frames, ModulatorOutputDimsUnusedComponentsAndListsDrivenParameters) {
    Node* constant = nodes.add(Node_Kind::Constant);
    Node* shape = nodes.add(Node_Kind::Shape_Primitive);
    graph::expose_parameter_pin(shape, "sphere_radius");
    graph::expose_parameter_pin(shape, "position");
    const qui2::Color text_color = driver().ctx->style.color(qui2::Color_Id::Text);
    const qui2::Color dimmer = driver().ctx->style.color(qui2::Color_Id::Dimmer);
    // The graphs' line segments with their colours, left to right.
    auto graph_lines = [&] {
        texts.clear();
        // The driver is called directly instead of through frame(), because the primitives of the
        // returned frame are needed here.
        const frame_script::Frame f = driver().frame({}, [&](qui2::Context& ctx) {
            qui2::layout_row(ctx, {qui2::Unit(0)}, {});
            ui_parameters_param_tag(ctx, *constant, "#modulator_output");
        });
        std::vector<std::pair<float, qui2::Color>> lines;
        // A segment's ends may come in either order, so its left end is the key. Sorting by it
        // puts the graphs one after another, 47 segments each.
        for (const auto& p : f.of_kind(qui2::Prim_Kind::Line_AA)) lines.push_back({std::min(p.p0.x, p.p1.x), p.color});
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return lines;
    };
    struct Case {
        const char* linked; // the pin linked in this step, "" for none
        std::vector<bool> dimmed;
        std::vector<const char*> rows;
    };
    // The links add up from step to step. The radius uses one component, so the first graph lights
    // up; the position uses three, and with both linked the larger count decides.
    const Case cases[] = {
        {"", {true, true, true}, {}},
        {"Radius", {false, true, true}, {"Radius"}},
        {"Position", {false, false, false}, {"Radius", "Position"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        if (*c.linked) graph_test::link(constant, "Signal", shape, c.linked);
        const auto lines = graph_lines();
        ASSERT_FALSE(lines.empty());
        // 48 samples make 47 segments per graph (a flat signal too: its
        // segments run across the graph's width).
        ASSERT_EQ(lines.size(), 3u * 47u);
        // Segment i of graph g sits at g * 47 + i in the sorted list. The count was asserted
        // before, so the index stays in range.
        for (size_t g = 0; g < 3; g++)
            for (size_t i = 0; i < 47; i++)
                EXPECT_EQ(lines[g * 47 + i].second, c.dimmed[g] ? dimmer : text_color) << "graph " << g;
        EXPECT_NE(text("Output"), nullptr);
        for (const char* row : c.rows) EXPECT_NE(text(row), nullptr) << row;
        if (c.rows.empty()) {
            EXPECT_EQ(text("Radius"), nullptr);
        }
    }
}

// With a scene loaded: the imported data's figures, and the list selector's
// "Select All" / "Clear All" acting on the names that match the search only.
TEST_F(Tag_Frames, ImportWithALoadedScene) {
    static std::unique_ptr<asset_cache::Stub_Asset> stub; // the cache keeps its data until exit
    asset_cache::Stub_Scene scene;
    scene.fps = 25;
    scene.duration = 4.5f;
    // The box is 2 x 3 x 4 scene units, and at 0.01 metres per unit the size shown is 0.020, 0.030
    // and 0.040.
    scene.bbox_min = {-1, 0, -2, 0};
    scene.bbox_max = {1, 3, 2, 0};
    scene.meters_per_unit = 0.01f;
    const std::string path = (dir / "scene.fbx").string();
    stub = asset_cache::make_stub_asset(path, scene);
    const asset_cache::Handle handle = cache_record(path, &stub->asset);
    ASSERT_NE(handle, 0u);

    Node* node = nodes.add(Node_Kind::Animation);
    auto* animation = graph::node_cast<graph::Node_Animation>(node);
    app.project->animation_import_states[node->id].asset = handle;
    // Each camera name is paired with whether it is selected. "Top" starts selected, so a clear
    // that wrongly reached it would show.
    animation->selected_camera_nodes = {{"Cam_Close", false}, {"Cam_Wide", false}, {"Top", true}};

    const std::vector<std::string> tags{"#imported_data", "#cameras"};
    frame(node, tags);
    EXPECT_NE(text("Imported Data"), nullptr);
    EXPECT_EQ(text("Problem"), nullptr);
    EXPECT_NE(text("25.000"), nullptr);
    EXPECT_NE(text("4.500 s"), nullptr);
    EXPECT_NE(text("[0.020, 0.030, 0.040, 0.000]"), nullptr); // the box in metres
    EXPECT_EQ(text("No scene data (No animation loaded?)"), nullptr);
    EXPECT_NE(text("Cam_Wide"), nullptr);

    // With nothing typed into the search, all three names match.
    click_text(node, tags, "Select All");
    EXPECT_EQ(animation->selected_camera_nodes,
              (asset_cache::Selection_Map{{"Cam_Close", true}, {"Cam_Wide", true}, {"Top", true}}));
    // Typed into the search box, "cam" keeps "Top" out of the next clear.
    // The mouse rests on the box for a frame first: coming from a widget
    // drawn later, the box takes the hover only on the next frame.
    const qui2::Drawn_Text* search = text("Search");
    ASSERT_NE(search, nullptr);
    frame(node, tags, Input().at(int32_t(search->x + search->w / 2), int32_t(search->y + search->h / 2)));
    click_text(node, tags, "Search");
    frame(node, tags, Input().type("cam"));
    // One more frame, so the list looked at below was drawn with the search already in place.
    frame(node, tags);
    EXPECT_EQ(text("Top"), nullptr) << "the search hides it";
    // Clearing affects the two names that contain "cam". "Top" is hidden by the search and keeps
    // the selection it got from "Select All".
    click_text(node, tags, "Clear All");
    EXPECT_EQ(animation->selected_camera_nodes,
              (asset_cache::Selection_Map{{"Cam_Close", false}, {"Cam_Wide", false}, {"Top", true}}));

    // What the bridge could not use of the file is told under the scene's facts.
    stub->asset.notes = {"The vertex cache of the mesh \"Box\" is not used: its file is missing."};
    frame(node, {"#imported_data"});
    EXPECT_NE(text("Problem"), nullptr);
    bool told = false;
    for (const auto& t : texts) told |= t.text.starts_with("The vertex cache of the mesh");
    EXPECT_TRUE(told);
}

} // namespace
