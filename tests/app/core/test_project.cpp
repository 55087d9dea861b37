// Project settings and their storage in the image's project metadata, the
// loop region and the time step, and the project's short name.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/project.h"
#include "serialize/reader.h"
#include "serialize/writer.h"

namespace {

using namespace app;

// Builds a metadata image in memory. The same content is given to the writer twice, once before
// writer_start_writing and once after it, so both calls must get identical arguments. A null
// camera leaves out the default camera's values but still stores the current camera's id.
std::vector<uint8_t> metadata_image(const Project_Settings& s, const Default_Camera_Values* camera, uint64_t current) {
    serialize::Writer w;
    serialize::writer_init(w);
    write_project_metadata(w, s, camera, current);
    EXPECT_TRUE(serialize::writer_start_writing(w));
    write_project_metadata(w, s, camera, current);
    serialize::array_assign(w);
    // The writer is local, so its image is moved out instead of copied.
    return std::move(w.image);
}

// Decodes an image into its raw key and value entries, before any of them is matched to a setting.
// The checks are EXPECT because GoogleTest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<serialize::Raw_Entry> entries_of(const std::vector<uint8_t>& image) {
    serialize::Reader r;
    EXPECT_EQ(serialize::reader_init_from_bytes(r, image), serialize::Reader_Error::None);
    std::vector<serialize::Raw_Entry> entries;
    EXPECT_TRUE(serialize::decode_project_metadata(r, entries));
    return entries;
}

// Every field away from its default.
Project_Settings changed_settings() {
    Project_Settings s;
    s.loop_region[0] = 1.5;
    s.loop_region[1] = 9.25;
    s.loop = true;
    s.frames_per_second = 24;
    s.notes_text = "smoke test\nsecond line";
    s.show_notes_on_open = true;
    s.read_only = true;
    // The whole preset is assigned first and single fields are changed after it; the other way
    // round the preset would overwrite them.
    s.export_quality = render_quality_preset(Render_Quality_Preset_Type::Low);
    s.export_quality.lighting_quality = 7;
    s.export_quality.raymarch_tricubic_intensity = 0.125;
    s.export_quality.SDF_aa = SDF_Aa_Mode::None;
    s.view_upscale = false;
    s.multigrid_iterations = 3;
    s.solver_iterations = 40;
    s.max_depth = 6;
    s.pre_smooth_iterations = 2;
    s.post_smooth_iterations = 5;
    s.view_scale_min = -1;
    s.view_scale = 2;
    s.view_temperature_scale = 1000;
    s.view_axis = View_Axis::Z;
    s.view_palette = View_Palette::Fire;
    s.view_slice_position = 12.5;
    s.show_bbox = true;
    s.show_field = int64_t(Show_Field_Type::Vorticity);
    s.show_shapes = s.show_backplates = s.show_simulation = false;
    s.show_masking = s.show_vertex_color = true;
    s.accelerator = s.mip_accelerator = false;
    s.display_r = s.display_g = s.display_b = s.display_a = false;
    return s;
}

TEST(Project_Settings, DefaultsAndPresets) {
    const Project_Settings& d = default_project_settings();
    EXPECT_EQ(d.loop_region[0], 0.0);
    // The default region is 128 / 60, about 2.133 long, and is compared exactly because both sides
    // compute the same quotient.
    EXPECT_EQ(d.loop_region[1], 128.0 / 60.0);
    EXPECT_FALSE(d.loop);
    EXPECT_EQ(d.view_axis, View_Axis::Y);
    EXPECT_EQ(d.export_quality.lighting_quality, 2);
    // The export default is not one of the presets: its step of 0.25 is half that of High, the
    // finest of the three.
    EXPECT_EQ(d.export_quality.raymarch_step_len, 0.25);
    EXPECT_FALSE(d.export_quality.checkerboard_rendering);
    EXPECT_EQ(d.export_quality.SOIT_quality, SOIT_Quality::High);
    // The three presets differ where the quality ladder says they do.
    const Render_Quality_Settings& lo = render_quality_preset(Render_Quality_Preset_Type::Low);
    const Render_Quality_Settings& mid = render_quality_preset(Render_Quality_Preset_Type::Medium);
    const Render_Quality_Settings& hi = render_quality_preset(Render_Quality_Preset_Type::High);
    EXPECT_EQ(lo.raymarch_step_len, 1.5);
    EXPECT_EQ(mid.raymarch_step_len, 1.0);
    EXPECT_EQ(hi.raymarch_step_len, 0.5);
    // Medium adds tricubic sampling to Low, and High adds the better gradients to Medium.
    EXPECT_TRUE(!lo.raymarch_tricubic && mid.raymarch_tricubic && !mid.raymarch_HQgradients && hi.raymarch_HQgradients);
    EXPECT_EQ(hi.raymarch_dithering_intensity, 0.5);
    EXPECT_EQ(mid.SOIT_quality, SOIT_Quality::Low);
}

TEST(Project_Settings, MetadataHoldsFiftySixEntriesInOrderAndRoundTrips) {
    Project_Settings s = changed_settings();
    Default_Camera_Values cam;
    cam.position[0] = 1;
    cam.position[1] = -2;
    cam.position[2] = 3.5;
    cam.yaw = 30;
    cam.pitch = -10;
    cam.roll = 2;
    cam.field_of_view = 45;
    cam.orthographic_width = 12;
    cam.distance = 8;
    // The top bit is set, so this id would be negative as a signed number; it has to come back bit
    // for bit.
    cam.id = 0x8000000000000123ull;
    std::vector<uint8_t> image = metadata_image(s, &cam, 0x42);
    std::vector<serialize::Raw_Entry> entries = entries_of(image);

    const char* expected[] = {
        "mirevale_version", "project.loop_region", "project.loop", "project.frames_per_second", "project.notes_text",
        "project.show_notes_on_open", "project.read_only", "project.export_quality",
        "project.export_quality.lighting_quality", "project.export_quality.checkerboard_rendering",
        "project.export_quality.disable_checkerboard_part", "project.export_quality.raymarch_tricubic",
        "project.export_quality.raymarch_tricubic_smoke", "project.export_quality.raymarch_tricubic_shadows",
        "project.export_quality.raymarch_tricubic_intensity", "project.export_quality.raymarch_tricubic_ambient",
        "project.export_quality.raymarch_HQgradients", "project.export_quality.raymarch_step_len",
        "project.export_quality.raymarch_dithering", "project.export_quality.raymarch_dithering_intensity",
        "project.export_quality.SDF_aa", "project.export_quality.SOIT_quality", "project.view_upscale",
        "project.multigrid_iterations", "project.solver_iterations", "project.max_depth",
        "project.pre_smooth_iterations", "project.post_smooth_iterations", "project.view_scale_min",
        "project.view_scale", "project.view_temperature_scale", "project.view_axis", "project.view_palette",
        "project.view_slice_position", "project.show_bbox", "project.show_field", "project.show_shapes",
        "project.show_backplates", "project.show_simulation", "project.show_masking", "project.show_vertex_color",
        "project.accelerator", "project.mip_accelerator", "project.display_r", "project.display_g",
        "project.display_b", "project.display_a", "default-camera.position", "default-camera.yaw",
        "default-camera.pitch", "default-camera.roll", "default-camera.field_of_view",
        "default-camera.orthographic_width", "default-camera.distance", "default-camera.id",
        "default-camera.current_camera_id"};
    // 56 is the version, 46 project entries, 8 default camera values and the current camera's id.
    // The order is part of the check, and the tag table below relies on these positions.
    ASSERT_EQ(entries.size(), 56u);
    for (size_t i = 0; i < entries.size(); i++) EXPECT_EQ(entries[i].key, expected[i]) << i;

    // Value tags by field type; enumerations by name.
    struct Tag_Case {
        size_t index;
        uint64_t tag;
    };
    // Entry 7, the export quality itself, has tag 0 and carries no value: it only marks that
    // nested fields belong to it. Entry 35, show_field, is kept as an integer, while the axis at
    // 31 and the anti-aliasing mode at 20 are kept as names.
    const Tag_Case tags[] = {{0, 13}, {1, 10}, {2, 1}, {3, 9}, {4, 13}, {7, 0}, {8, 5}, {20, 13}, {31, 13},
                             {35, 5}, {47, 11}, {48, 9}, {54, 5}, {55, 5}};
    for (const Tag_Case& c : tags) EXPECT_EQ(entries[c.index].value.tag, c.tag) << c.index;
    EXPECT_EQ(entries[0].value.text, "0.7.5.11");
    EXPECT_EQ(entries[20].value.text, "None");
    EXPECT_EQ(entries[31].value.text, "Z");
    EXPECT_EQ(entries[32].value.text, "Fire");

    Project_Metadata m;
    read_project_metadata(entries, m);
    // Since no setting in s was meant to stay at its default, a field that is not stored or not
    // read back shows up here as a difference.
    EXPECT_TRUE(m.settings == s);
    EXPECT_EQ(m.version, "0.7.5.11");
    EXPECT_EQ(m.camera_id, cam.id);
    EXPECT_EQ(m.current_camera_id, 0x42u);
    for (bool has : m.camera_has) EXPECT_TRUE(has);
    EXPECT_EQ(m.camera.position[1], -2);
    EXPECT_EQ(m.camera.orthographic_width, 12);
    EXPECT_EQ(m.camera.distance, 8);

    // Without a default camera only the camera choice is stored.
    EXPECT_EQ(entries_of(metadata_image(s, nullptr, 0)).size(), 48u);
}

// A bad entry costs only itself: the field keeps its default and the entries after it are still
// read. Three of the ten fit, namely the frame rate, the palette and the camera's pitch.
TEST(Project_Settings, UnusableEntriesAreIgnored) {
    using serialize::Raw_Entry;
    using serialize::raw_f64;
    using serialize::raw_i64;
    using serialize::raw_string;
    const Raw_Entry entries[] = {
        {"project.loop", raw_i64(1)},                               // wrong type for a bool
        {"project.frames_per_second", raw_f64(30)},                 // fits
        {"project.view_axis", raw_string("W")},                     // no such name
        {"project.view_palette", raw_string("Rainbow")},            // fits
        {"project.export_quality.lighting_quality", raw_i64(9)},    // no marker entry
        {"project.no_such_field", raw_f64(1)},                      // unknown field
        {"projectloop", serialize::raw_bool(true)},                 // other prefix
        {"default-camera.yaw", raw_i64(5)},                         // wrong type
        {"default-camera.pitch", raw_f64(15)},                      // fits
        {"mirevale_version", raw_i64(3)},                           // wrong type
    };
    Project_Metadata m;
    read_project_metadata(entries, m);
    Project_Settings expected;
    expected.frames_per_second = 30;
    expected.view_palette = View_Palette::Rainbow;
    EXPECT_TRUE(m.settings == expected);
    // The value 9 was of the right type, but without the marker entry the nested field stays at
    // its default of 2.
    EXPECT_EQ(m.settings.export_quality.lighting_quality, 2);
    // The has flags tell a camera value that was read from one that merely holds its default, so a
    // rejected yaw must leave its flag off.
    EXPECT_FALSE(m.camera_has[size_t(Camera_Value::Yaw)]);
    EXPECT_TRUE(m.camera_has[size_t(Camera_Value::Pitch)]);
    EXPECT_EQ(m.camera.pitch, 15);
    EXPECT_EQ(m.version, "");

    // With the marker the nested field is read.
    const Raw_Entry with_marker[] = {{"project.export_quality.lighting_quality", raw_i64(9)},
                                     {"project.export_quality", {}}};
    Project_Metadata n;
    read_project_metadata(with_marker, n);
    EXPECT_EQ(n.settings.export_quality.lighting_quality, 9);
}

TEST(Project_Time, LoopRegion) {
    struct Case {
        double region[2];
        double time, expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{1, 3}, 3.05, 1.05}, {{1, 3}, 2.99, 2.99}, {{1, 3}, 3.0, 1.0}, {{1, 3}, 7.5, 1.5},
        {{0, 128.0 / 60.0}, 128.0 / 60.0 + 0.25, 0.25},
        // Empty, inverted and broken regions do not wrap.
        {{2, 2}, 5.0, 5.0}, {{3, 1}, 4.0, 4.0}, {{nan, 3}, 4.0, 4.0}, {{0, INFINITY}, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        double t = loop_time(c.time, c.region);
        EXPECT_NEAR(t, c.expected, 1e-12) << c.region[0] << ".." << c.region[1] << " at " << c.time;
        EXPECT_FALSE(std::isnan(t));
    }
}

// The steps below share one project, and each begins with the time and the last simulator time
// that the previous one left.
TEST(Project_Time, Step) {
    Project p;
    p.playing = true;
    p.settings.loop = true;
    p.settings.loop_region[0] = 1;
    p.settings.loop_region[1] = 3;
    p.time = 2.95;
    // Without sync each change of the simulator time advances one frame.
    advance_project_time(p, 10.0, false, 0.1);
    // 2.95 + 0.1 = 3.05 passes the end at 3 by 0.05, so the time continues at 1.05.
    EXPECT_NEAR(p.time, 1.05, 1e-12);
    advance_project_time(p, 10.0, false, 0.1);
    // The simulator time is still 10.0, so the second call counts as the same frame and adds
    // nothing.
    EXPECT_NEAR(p.time, 1.05, 1e-12);
    // With the loop off time passes the region's end.
    p.settings.loop = false;
    p.time = 2.95;
    // The simulator time has to differ from the 10.0 of the last call, otherwise the project would
    // not advance.
    advance_project_time(p, 11.0, false, 0.1);
    EXPECT_NEAR(p.time, 3.05, 1e-12);
    // With sync the simulator's clock is taken; paused nothing moves.
    advance_project_time(p, 0.5, true, 0.1);
    // The clock replaces the project's time instead of being added to it, and here it moves the
    // time backwards from 3.05.
    EXPECT_EQ(p.time, 0.5);
    p.playing = false;
    advance_project_time(p, 0.7, true, 0.1);
    EXPECT_EQ(p.time, 0.5);

    EXPECT_EQ(frame_time_for_rate(60), 1.0 / 60);
    // Rates below one frame per second count as one, so 0.5 gives 1.0 and not 2.0; a rate that is
    // not a number ends at the same limit.
    EXPECT_EQ(frame_time_for_rate(0.5), 1.0);
    EXPECT_EQ(frame_time_for_rate(std::nan("")), 1.0);
}

TEST(Project, ShortName) {
    Project p;
    EXPECT_EQ(get_project_short_name(p), "Untitled");
    p.path = "/home/user/shots/smoke.test.mrv";
    // The name is cut at its first dot, not at the extension, so "smoke.test.mrv" becomes "smoke".
    EXPECT_EQ(get_project_short_name(p), "smoke");
    p.path = "smoke.test.mrv";
    EXPECT_EQ(get_project_short_name(p), "smoke");
}

} // namespace
