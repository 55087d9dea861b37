// config.ini: defaults, clamps, enumerator names, the scale rule, the
// version check, the list-like sections, the golden default file and the
// atomic save.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/core/app.h"
#include "app/core/config.h"
#include "app/core/panel_layout.h"
#include "base/base64.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

using namespace app;

// The record as start-up hands it to load_config.
Config start_config() {
    // Loading keeps what the record holds for a layout or tree split that the text does not give,
    // so both must be set before the load.
    Config c;
    c.graph_tree_split = 0.2;
    make_default_panel_tree(c.panel_tree);
    return c;
}

// Parses the text directly, without a file. The record is taken by value, so a caller can load
// several texts from the same start record, and the host is copied out only after the load has
// filled it.
Config load(std::string_view text, Config_Host* host_out = nullptr, Config c = start_config()) {
    Config_Host host;
    load_config_from_ini(c, host, ini::load_text(text));
    if (host_out) *host_out = host;
    return c;
}

// Loads `text` on a display of `dpi` (0: unknown) and returns what the next
// save writes; `factor` receives the UI scale factor of the load.
std::string load_and_save(std::string_view text, double dpi, double* factor = nullptr) {
    Config_Host host;
    // Must be set before the load, which derives the UI scale from it.
    host.display_dpi = dpi;
    Config c = start_config();
    load_config_from_ini(c, host, ini::load_text(text));
    if (factor) *factor = host.ui_scale;
    return config_to_text(c, host);
}

// The folder belongs to the caller, which removes it at the end of its test.
std::string temp_folder() {
    char pattern[] = "/tmp/mv-config-XXXXXX";
    const char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "/tmp";
}

std::string fixture_path(const char* name) {
    return std::string(MV_APP_TEST_DATA) + "/" + name;
}

// A missing file is not an error: the load still runs to its end, logs "Loaded config", fills in
// the defaults and calls the swap interval callback.
TEST(Config, DefaultsWithoutAFile) {
    Config c = start_config();
    Config_Host host;
    int swap_interval = 99;
    // A lambda without captures can still reach a static, so the callback would fit even a plain
    // function pointer. It is set anew on each run to point at this run's local variable.
    static int* swap_target;
    swap_target = &swap_interval;
    host.set_swap_interval = [](int interval) { *swap_target = interval; };
    test_support::Log_Capture log;
    load_config(c, host, "/nonexistent/folder/config.ini");
    EXPECT_TRUE(log.contains("Trying to load config file: /nonexistent/folder/config.ini"));
    EXPECT_TRUE(log.contains("Loaded config"));

    EXPECT_FALSE(c.show_startup);
    EXPECT_TRUE(c.show_preset_browser);
    // This value comes from start_config, not from the loader.
    EXPECT_DOUBLE_EQ(c.graph_tree_split, 0.2);
    EXPECT_EQ(c.max_undo_history, 1024);
    EXPECT_DOUBLE_EQ(c.recovery_autosave_interval, 60);
    EXPECT_DOUBLE_EQ(c.camera.orbit_sensitivity_degrees, 0.4);
    EXPECT_DOUBLE_EQ(c.camera.pan_sensitivity, 10);
    // Without a file there is no stored version that could equal the running one, so the release
    // notes are due.
    EXPECT_EQ(c.window_to_open, "Release Notes");
    EXPECT_EQ(c.old_mirevale_path, "") << "no Windows path in a Linux config.ini";
    EXPECT_TRUE(c.export_warn_on_overwrite);
    EXPECT_TRUE(c.use_frame_units);
    EXPECT_DOUBLE_EQ(c.manip_scale, 100);
    EXPECT_EQ(c.viewport_render_quality, VIEWPORT_RENDER_QUALITY_START);
    EXPECT_TRUE(host.use_middle_click_emulation);
    EXPECT_DOUBLE_EQ(host.ui_scale, 1.0);
    EXPECT_TRUE(host.shortcuts.empty());
    // It started at 99, so a 0 shows that the load called the callback.
    EXPECT_EQ(swap_interval, 0);
    // The load sets this to the current time; the five seconds allow for the time that passes
    // before the check.
    EXPECT_NEAR(c.last_autosave_time, platform::unix_time_seconds(), 5.0);
}

// Compares the whole text byte for byte, so a changed default, key order or number format also
// needs a new config_default.ini.
TEST(Config, GoldenDefaultFile) {
    Config c = load("");
    Config_Host host; // 96 DPI, scale 1
    std::string expected;
    ASSERT_TRUE(platform::read_entire_file(fixture_path("config_default.ini"), expected));
    EXPECT_EQ(config_to_text(c, host), expected);
}

TEST(Config, ClampsAndConversions) {
    struct Case {
        const char* text;
        int64_t undo;
        double orbit;
        double pan;
    };
    // Numbers out of range go to the nearer end: 10 becomes 128 and 100000 becomes 65536. Text
    // that is no number gives the default, and so does one too long for 64 bits: the 23 nines
    // become 1024, not 65536. The smallest 64-bit value still parses, so it is clamped to 128.
    // Hexadecimal is read too, 0x400 being 1024.
    const Case cases[] = {
        {"[General]\nmax_undo_history = 10\n[Camera]\norbit_sensitivity_degrees = 20\npan_sensitivity = 0.5", 128, 15,
         1},
        {"[General]\nmax_undo_history = 100000\n[Camera]\norbit_sensitivity_degrees = 0\npan_sensitivity = 500",
         65536, 0.001, 100},
        {"[General]\nmax_undo_history = many\n[Camera]\norbit_sensitivity_degrees = x\npan_sensitivity = 2.5", 1024,
         0.4, 2.5},
        {"[General]\nmax_undo_history = 0x400\n", 1024, 0.4, 10},
        {"[General]\nmax_undo_history = 99999999999999999999999\n", 1024, 0.4, 10},
        {"[General]\nmax_undo_history = -9223372036854775808\n", 128, 0.4, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Config c = load(k.text);
        EXPECT_EQ(c.max_undo_history, k.undo);
        EXPECT_DOUBLE_EQ(c.camera.orbit_sensitivity_degrees, k.orbit);
        EXPECT_DOUBLE_EQ(c.camera.pan_sensitivity, k.pan);
    }
}

TEST(Config, EnumeratorNamesCompareWithTheirCase) {
    // "fxaa" and "blender" match no enumerator because of their case, so those settings stay at
    // their defaults, while "High" and "Horizontal" are taken.
    Config c = load("[Viewport Render Quality]\nSDF_aa = fxaa\nsoit_quality = High\n[Camera]\ncontrol_kind = blender\n"
                    "zoom_axis = Horizontal\n");
    EXPECT_EQ(c.viewport_render_quality.SDF_aa, SDF_Aa_Mode::FXAA); // unchanged
    EXPECT_EQ(c.viewport_render_quality.SOIT_quality, SOIT_Quality::High); // keys are any case
    EXPECT_EQ(c.camera.control_kind, Camera_Control_Kind::Default);
    EXPECT_EQ(c.camera.zoom_axis, Camera_Zoom_Axis::Horizontal);
    // The same two settings in their exact spelling, with values other than the defaults, so a
    // pass shows they were really read.
    c = load("[Viewport Render Quality]\nSDF_aa = None\n[Camera]\ncontrol_kind = Industry_Compatible\n");
    EXPECT_EQ(c.viewport_render_quality.SDF_aa, SDF_Aa_Mode::None);
    EXPECT_EQ(c.camera.control_kind, Camera_Control_Kind::Industry_Compatible);
}

TEST(Config, ScaleRule) {
    struct Case {
        double ui_scale, content_scale, dpi, factor;
    };
    // The display's scale is its DPI divided by 96. If it agrees with the stored content scale to
    // three decimals, the user's UI scale stays; otherwise the display's scale replaces it. At 144
    // DPI, 144 / 96 = 1.5 differs from 1.0, so 1.25 gives way to 1.5. A stored UI scale of zero or
    // below becomes 1.
    const Case cases[] = {
        {1.25, 1.0, 96, 1.25},
        {1.25, 1.0, 144, 1.5},
        {1.75, 1.135, 109, 1.75}, // 109 / 96 = 1.13541..., stored as 1.135
        {1.75, 1.136, 109, 109 / 96.0},
        {1.25, 1.0, 0, 1.25}, // no DPI known: the stored scale stays
        {0.0, 1.0, 96, 1.0},  // a scale of 0 would hide the UI
        {-2.0, 1.0, 0, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.ui_scale << " " << k.content_scale << " " << k.dpi);
        EXPECT_DOUBLE_EQ(ui_scale_factor(k.ui_scale, k.content_scale, k.dpi), k.factor);
    }

    // Through the file: the next save writes the display's figures.
    double factor = 0;
    // 144 DPI does not match the stored 1.000, so the factor becomes 1.5. Both keys are then
    // written as 1.500, and the next start on this display finds a match.
    std::string text = load_and_save("[General]\nui_scale = 1.250\ncontent_scale = 1.000\n", 144, &factor);
    EXPECT_DOUBLE_EQ(factor, 1.5);
    EXPECT_NE(text.find("ui_scale = 1.500\n"), std::string::npos);
    EXPECT_NE(text.find("content_scale = 1.500\n"), std::string::npos);
    // A 109-DPI display keeps the user's scale across restarts.
    Config c = start_config();
    Config_Host host;
    host.display_dpi = 109;
    host.ui_scale = 1.75;
    // The save writes content_scale with three decimals. On loading, 109 / 96 = 1.13541... must
    // still count as equal to that 1.135, or the user's 1.75 would be lost at every restart.
    load_and_save(config_to_text(c, host), 109, &factor);
    EXPECT_DOUBLE_EQ(factor, 1.75);
}

TEST(Config, StyleScaling) {
    // Both functions multiply and round to a whole number, halves away from zero. They part only
    // at the bottom: 1 x 0.4 rounds to 0, which a font size may be, while a style size is held at
    // 1.
    const double cases[][4] = {
        // value, factor, size, font size
        {10, 1.25, 13, 13},   // 12.5 rounds away from zero
        {4, 1.5, 6, 6},
        {1, 1.0, 1, 1},
        {1, 1.5, 2, 2},       // 1.5 -> 2
        {1, 1.4, 1, 1},
        {3, 0.5, 2, 2},       // 1.5 -> 2
        {2, 0.5, 1, 1},
        {1, 0.4, 1, 0},       // sizes never drop below 1; fonts may
        {16, 1.135, 18, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " x " << c[1]);
        EXPECT_DOUBLE_EQ(scaled_style_size(c[0], c[1]), c[2]);
        EXPECT_DOUBLE_EQ(scaled_font_size(c[0], c[1]), c[3]);
    }
}

// The notes open when the stored version is missing or differs from VERSION_TEXT.
TEST(Config, VersionCheckOpensReleaseNotesOnce) {
    EXPECT_EQ(load(std::string("[General]\nversion = ") + VERSION_TEXT).window_to_open, "");
    EXPECT_EQ(load("[General]\nversion = 0.7.5.10").window_to_open, "Release Notes");
    EXPECT_EQ(load("[General]\n").window_to_open, "Release Notes");
    Config c = load("");
    // Saving writes the running version, so a load of the saved text no longer asks for the notes.
    EXPECT_EQ(load(config_to_text(c, Config_Host{})).window_to_open, "");
}

TEST(Config, OptionalKeysAreWrittenOnlyWhenSet) {
    Config c = load("");
    Config_Host host;
    std::string text = config_to_text(c, host);
    // The search puts a line break before each key, so only a line that starts with it counts.
    // "debug =" carries its equals sign so that debug_sleep cannot match it.
    for (const char* key : {"debug_sleep", "debug =", "autoload", "template_project", "post_export_command",
                            "last_update_available_version"})
        EXPECT_EQ(text.find(std::string("\n") + key), std::string::npos) << key;
    c.debug = true;
    c.autoload = "/p/fire.mrv";
    host.debug_sleep = 0.5;
    text = config_to_text(c, host);
    // One search over three adjacent lines also fixes their order. The first value comes from the
    // host and the other two from the record.
    EXPECT_NE(text.find("\ndebug_sleep = 0.500\ndebug = true\nautoload = /p/fire.mrv\n"), std::string::npos);
}

// Every scalar key away from its default, with awkward strings, survives a
// save and a load; reals come back rounded to three decimals.
TEST(Config, RoundTripRestoresEveryKey) {
    // Starts from loaded defaults and moves the settings away from them, so a key that is not
    // written or not read shows up as a default on the way back. A new scalar setting needs a line
    // here and one in the comparison below.
    Config c = load("");
    c.show_startup = true;
    c.vsync = true;
    c.export_warn_on_overwrite = false;
    // Inside the range 128 to 65536, so the clamp does not alter it.
    c.max_undo_history = 300;
    c.enable_smooth_ui = true;
    c.show_preset_browser = false;
    c.show_floating_viewport = false;
    c.show_graph_tree = true;
    c.play_on_load = false;
    c.add_key_on_timeline_override = true;
    c.timeline_autokey = false;
    c.sync_timeline_to_sim = false;
    c.frame_limit = 29.97;
    // Four decimals on purpose: the file keeps three, so 12.346 comes back.
    c.recovery_autosave_interval = 12.3456;
    c.enable_midi_support = true;
    c.midi_port = 3;
    c.unlit = true;
    // Outer spaces, quotes and a control byte would be lost or misread if written bare, so the
    // writer has to quote and escape them.
    c.old_mirevale_path = " /opt/old mirevale/\"run\"\x1b ";
    c.debug = true;
    c.autoload = "  leading spaces.mrv";
    // Bytes above 0x7F must pass unchanged, and the line break must not end the entry in the file.
    c.template_project = "t\xC3\xA9mpl\xE6\x97\xA5 \n newline.mrv";
    c.post_export_command = "\"$render\"";
    c.last_update_available_version = "0.7.6.0";
    // Makes slot 2 the active one, so the save takes that slot's text from the panel tree and not
    // from layouts.
    c.layout_index = 2;
    make_default_panel_tree(c.panel_tree);
    // The split is a 16-bit half float. 0x3666 has the exponent bits 13 and the fraction 614 /
    // 1024, which gives 0.25 x 1.5996 = 0.3999.
    qui2::panel_tree::set_split_half(c.panel_tree.nodes[1], 0x3666); // about 0.4
    // Slot 0 is not active, so this text has to come back exactly as it is set here.
    c.layouts[0] = encode_panel_tree(qui2::panel_tree::stored_layout(c.panel_tree));
    c.graph_tree_split = 0.35;
    // The top bit is set, so the value is negative as an int32_t; all 32 bits must survive the
    // text.
    c.display_config = int32_t(0xDEADBEEF);
    c.maximized = true;
    // A window on a monitor left of the main one has a negative position, which has to be
    // accepted.
    c.x = -1920;
    c.y = 20;
    c.width = 1280;
    c.height = 720;
    c.show_viewport_stats = true;
    c.show_viewport_icons = false;
    c.show_viewport_camera_gizmo = false;
    c.show_viewport_manipulator_switcher = false;
    c.manip_scale = 150;
    c.capture_show_crop_handles = false;
    c.viewport_render_quality = render_quality_preset(Render_Quality_Preset_Type::High);
    // Moves one field off the preset, so the settings must be stored one by one and not as a
    // preset.
    c.viewport_render_quality.SDF_aa = SDF_Aa_Mode::None;
    c.use_frame_units = false;
    c.show_modulator_output = true;
    c.camera.control_kind = Camera_Control_Kind::Blender;
    c.camera.pan_sensitivity = 55.5;
    c.camera.orbit_sensitivity_degrees = 1.25;
    c.camera.zoom_axis = Camera_Zoom_Axis::Horizontal;
    c.camera.zoom_invert_direction_mouse = true;
    c.camera.zoom_invert_direction_wheel = true;
    Config_Host host;
    // Survives because both hosts have the default 96 DPI: the content scale is written as 1.000
    // and matches again on loading.
    host.ui_scale = 1.5;
    host.use_middle_click_emulation = false;
    host.debug_sleep = 0.25;
    // These key strokes hold characters with a meaning of their own in an ini file: a semicolon
    // starts a comment, a bracket a section, and an equals sign ends the key.
    host.shortcuts = {{"Ctrl+S", "project-save"}, {";", "toggle"}, {"[", "open-bracket"}, {"Ctrl+=", "zoom-in"}};

    std::string text = config_to_text(c, host);
    Config_Host back;
    Config r = load(text, &back);

    EXPECT_EQ(r.show_startup, c.show_startup);
    EXPECT_EQ(r.vsync, c.vsync);
    EXPECT_EQ(r.export_warn_on_overwrite, c.export_warn_on_overwrite);
    EXPECT_EQ(r.max_undo_history, c.max_undo_history);
    EXPECT_EQ(r.enable_smooth_ui, c.enable_smooth_ui);
    EXPECT_EQ(r.show_preset_browser, c.show_preset_browser);
    EXPECT_EQ(r.show_floating_viewport, c.show_floating_viewport);
    EXPECT_EQ(r.show_graph_tree, c.show_graph_tree);
    EXPECT_EQ(r.play_on_load, c.play_on_load);
    EXPECT_EQ(r.add_key_on_timeline_override, c.add_key_on_timeline_override);
    EXPECT_EQ(r.timeline_autokey, c.timeline_autokey);
    EXPECT_EQ(r.sync_timeline_to_sim, c.sync_timeline_to_sim);
    EXPECT_DOUBLE_EQ(r.frame_limit, 29.97);
    EXPECT_DOUBLE_EQ(r.recovery_autosave_interval, 12.346);
    EXPECT_EQ(r.enable_midi_support, c.enable_midi_support);
    EXPECT_EQ(r.midi_port, c.midi_port);
    EXPECT_EQ(r.unlit, c.unlit);
    EXPECT_EQ(r.old_mirevale_path, c.old_mirevale_path);
    EXPECT_EQ(r.debug, c.debug);
    EXPECT_EQ(r.autoload, c.autoload);
    EXPECT_EQ(r.template_project, c.template_project);
    EXPECT_EQ(r.post_export_command, c.post_export_command);
    EXPECT_EQ(r.last_update_available_version, c.last_update_available_version);
    EXPECT_EQ(r.layout_index, 2);
    // Expected slots: the inactive ones as they were set, and slot 2 replaced by the text of the
    // tree.
    std::array<std::string, LAYOUT_SLOT_COUNT> written = c.layouts;
    written[2] = encode_panel_tree(qui2::panel_tree::stored_layout(c.panel_tree)); // the active slot: the tree now
    EXPECT_EQ(r.layouts, written);
    EXPECT_EQ(qui2::panel_tree::stored_layout(r.panel_tree), qui2::panel_tree::stored_layout(c.panel_tree));
    EXPECT_DOUBLE_EQ(r.graph_tree_split, 0.35);
    EXPECT_EQ(r.display_config, c.display_config);
    EXPECT_EQ(r.maximized, c.maximized);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.show_viewport_stats, c.show_viewport_stats);
    EXPECT_EQ(r.show_viewport_icons, c.show_viewport_icons);
    EXPECT_EQ(r.show_viewport_camera_gizmo, c.show_viewport_camera_gizmo);
    EXPECT_EQ(r.show_viewport_manipulator_switcher, c.show_viewport_manipulator_switcher);
    EXPECT_DOUBLE_EQ(r.manip_scale, c.manip_scale);
    EXPECT_EQ(r.capture_show_crop_handles, c.capture_show_crop_handles);
    EXPECT_EQ(r.viewport_render_quality, c.viewport_render_quality);
    EXPECT_EQ(r.use_frame_units, c.use_frame_units);
    EXPECT_EQ(r.show_modulator_output, c.show_modulator_output);
    EXPECT_EQ(r.camera.control_kind, c.camera.control_kind);
    EXPECT_DOUBLE_EQ(r.camera.pan_sensitivity, 55.5);
    EXPECT_DOUBLE_EQ(r.camera.orbit_sensitivity_degrees, 1.25);
    EXPECT_EQ(r.camera.zoom_axis, c.camera.zoom_axis);
    EXPECT_EQ(r.camera.zoom_invert_direction_mouse, true);
    EXPECT_EQ(r.camera.zoom_invert_direction_wheel, true);
    EXPECT_DOUBLE_EQ(back.ui_scale, 1.5);
    EXPECT_FALSE(back.use_middle_click_emulation);
    EXPECT_DOUBLE_EQ(back.debug_sleep, 0.25);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(back.shortcuts.size(), 4u);
    // Key strokes are turned to lowercase on loading, so "Ctrl+S" comes back as "ctrl+s".
    EXPECT_EQ(back.shortcuts[0].key_stroke, "ctrl+s");
    EXPECT_EQ(back.shortcuts[1].key_stroke, ";");
    EXPECT_EQ(back.shortcuts[2].key_stroke, "[");
    EXPECT_EQ(back.shortcuts[2].command, "open-bracket");
    EXPECT_EQ(back.shortcuts[3].key_stroke, "ctrl+=");
}

TEST(Config, Layouts) {
    namespace pt = qui2::panel_tree;
    Config start = start_config();
    make_default_panel_tree(start.panel_tree); // the default tree start-up built
    const auto start_bytes = pt::stored_layout(start.panel_tree);
    // One leaf in slot 3 as the root, and a node out of its reach in the last slot.
    pt::Panel_Tree single;
    // The root need not be node 1. The leaf in slot 63 hangs on no split, yet the stored bytes
    // must still carry it.
    single.root = 3;
    single.nodes[3] = pt::make_leaf(pt::panel_id("viewport"));
    single.nodes[63] = pt::make_leaf(7);
    const auto tree = pt::stored_layout(single);
    std::string good = encode_panel_tree(tree);

    Config c = load("[UI]\nlayout_index = 1\nlayout1 = " + good + "\n", nullptr, start);
    EXPECT_EQ(pt::stored_layout(c.panel_tree), tree);
    // Text that is not base64, base64 with wrong padding, and an empty value. For each of them the
    // tree from the start record has to stay.
    for (const char* bad : {"not base64!", "Zg=", ""}) {
        SCOPED_TRACE(bad);
        c = load(std::string("[UI]\nlayout_index = 1\nlayout1 = ") + bad + "\n", nullptr, start);
        EXPECT_EQ(pt::stored_layout(c.panel_tree), start_bytes);
    }
    // An index outside the four slots is held to the nearest one.
    for (auto [text, index] : {std::pair{"7", 3}, {"-1", 0}}) {
        SCOPED_TRACE(text);
        // Slots 0 and 3 both hold the good layout, so whichever end the index is held to, the tree
        // shows that this slot was loaded.
        c = load(std::string("[UI]\nlayout_index = ") + text + "\nlayout0 = " + good + "\nlayout3 = " + good + "\n",
                 nullptr, start);
        EXPECT_EQ(c.layout_index, index);
        EXPECT_EQ(pt::stored_layout(c.panel_tree), tree);
    }
    // An absent or empty slot keeps what the record held.
    Config kept = start;
    kept.layouts[3] = "kept";
    c = load("[UI]\nlayout3 = \n", nullptr, kept);
    EXPECT_EQ(c.layouts[3], "kept");
}

TEST(Config, TheDefaultLayoutTextAndItsRoundTrip) {
    namespace pt = qui2::panel_tree;
    pt::Panel_Tree tree;
    make_default_panel_tree(tree);
    const std::string text = encode_panel_tree(pt::stored_layout(tree));
    // This is the form in which users' files hold the layout, so a change here means that stored
    // layouts read differently. Its 41 bytes make 56 characters, the last one padding.
    EXPECT_EQ(text, "AQAAAAAAAwIAOAEHBgA4AgUEADgCbJ1QjAPHafr8A03mDkYDfy09/AM=");
    pt::Panel_Tree back;
    std::string why;
    ASSERT_TRUE(load_panel_layout(back, text, &why)) << why;
    EXPECT_EQ(pt::stored_layout(back), pt::stored_layout(tree));
}

TEST(Config, LayoutPresetsRoundTripAndTheDefaultTreeIsTheDefaultPreset) {
    namespace pt = qui2::panel_tree;
    ASSERT_EQ(layout_presets.size(), 3u);
    // The ids are part of the stored bytes. If the id of a panel changed, layouts saved earlier
    // would no longer name it.
    EXPECT_EQ(pt::panel_id("graph"), 0xfc3d2d7fu);
    EXPECT_EQ(pt::panel_id("parameters"), 0x460ee64du);
    EXPECT_EQ(pt::panel_id("viewport"), 0xfcfa69c7u);
    EXPECT_EQ(pt::panel_id("timeline"), 0x8c509d6cu);
    pt::Panel_Tree tree;
    make_default_panel_tree(tree);
    EXPECT_EQ(encode_panel_tree(pt::stored_layout(tree)), layout_presets[0].text);
    // The name is not stored with the tree; it is found by comparing the tree with the presets.
    EXPECT_EQ(layout_preset_name(tree), "Default");
    for (const Layout_Preset& preset : layout_presets) {
        SCOPED_TRACE(preset.name);
        pt::Panel_Tree loaded;
        std::string why;
        ASSERT_TRUE(load_panel_layout(loaded, preset.text, &why)) << why;
        EXPECT_EQ(encode_panel_tree(pt::stored_layout(loaded)), preset.text);
        EXPECT_EQ(layout_preset_name(loaded), preset.name);
    }
    pt::Panel_Tree flipped;
    ASSERT_TRUE(load_panel_layout(flipped, layout_presets[2].text, nullptr));
    // This preset's root is node 4, so code that works on a loaded tree must start from root and
    // not from node 1.
    EXPECT_EQ(flipped.root, 4);
    // Moving a single split, from 0.5 to about 0.4, is enough for the tree to match no preset.
    pt::set_split_half(tree.nodes[tree.root], 0x3666);
    EXPECT_EQ(layout_preset_name(tree), "Custom");
}

// The layout's bytes followed by zeros up to `size`.
std::vector<uint8_t> padded_text_bytes(const std::array<uint8_t, PANEL_TREE_SIZE>& bytes, size_t size) {
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    out.resize(size, 0);
    return out;
}

TEST(Config, BrokenLayoutsAreRefusedAndTheDefaultStays) {
    namespace pt = qui2::panel_tree;
    Config start = start_config();
    make_default_panel_tree(start.panel_tree);
    const auto start_bytes = pt::stored_layout(start.panel_tree);
    // Changes single bytes of a copy of the default layout. Byte 0 is the root handle, and node n
    // takes five bytes from 5n + 1 on. In a split those are two child handles, the half float and
    // a tag; in a leaf, the panel id with its low byte first and a tag. Byte 6 is therefore node
    // 1's first child, and byte 25 node 4's tag.
    auto text_with = [&](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
        auto bytes = start_bytes;
        for (auto [i, v] : changes) bytes[i] = v;
        return encode_panel_tree(bytes);
    };
    // How some rows fail: with 400 bytes of 1, the root is node 1 and its first child is node 1
    // again. Bytes 21 to 24 give node 4, the timeline leaf, the viewport's id, which node 5
    // already has. Byte 12 is node 2's second child, and pointing it at 1 closes a loop. Node 40
    // has tag 0, which marks an empty slot.
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"not base64", "@@@@", "the text is not base64"},
        // Only the first 321 bytes count, and they are checked like any layout.
        {"a 400-byte payload", base::base64_encode(std::vector<uint8_t>(400, 1)), "node 1 is reached twice"},
        {"handle 200", text_with({{6, 200}}), "the handle 200 is outside the nodes 1 to 63"},
        {"empty root", text_with({{0, 0}}), "the handle 0 is outside the nodes 1 to 63"},
        {"a panel docked twice", text_with({{21, 0xc7}, {22, 0x69}, {23, 0xfa}, {24, 0xfc}}),
         "the panel fcfa69c7 is docked twice"},
        {"root past the nodes", text_with({{0, 77}}), "the handle 77 is outside the nodes 1 to 63"},
        {"child on an empty slot", text_with({{6, 40}}), "node 40 is reached but empty"},
        {"cycle", text_with({{12, 1}}), "node 1 is reached twice"},
        {"unknown tag", text_with({{25, 9}}), "node 4 has the unknown tag 9"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test_support::Log_Capture log;
        // Slot 2 is the active one, so its text is decoded and checked during this load.
        Config c = load("[UI]\nlayout_index = 2\nlayout2 = " + k.text + "\n", nullptr, start);
        // A refused layout must not leave a half-filled tree behind: all the stored bytes still
        // equal the default's.
        EXPECT_EQ(pt::stored_layout(c.panel_tree), start_bytes);
        EXPECT_TRUE(log.contains(std::string("Layout 2 in config.ini is not a usable panel layout (") + k.reason +
                                 "); the default layout stays"))
            << testing::PrintToString(log.messages());
        // The slot's text is kept as it was read; the next save writes the tree in use.
        EXPECT_EQ(c.layouts[2], k.text);
    }
}

// A stored layout longer than the tree fills it with its first 321 bytes,
// at start-up and when a slot is switched to.
TEST(Config, ALongerLayoutTextFillsTheTreeWithItsFirstBytes) {
    namespace pt = qui2::panel_tree;
    Config start = start_config();
    make_default_panel_tree(start.panel_tree);
    pt::Panel_Tree flipped;
    ASSERT_TRUE(load_panel_layout(flipped, layout_presets[2].text, nullptr));
    const auto flipped_bytes = pt::stored_layout(flipped);
    std::vector<uint8_t> tail_junk(flipped_bytes.begin(), flipped_bytes.end());
    // Makes 326 bytes, of which the last five must have no effect.
    tail_junk.insert(tail_junk.end(), {9, 8, 7, 6, 5});
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"322 bytes, the last one zero", base::base64_encode(padded_text_bytes(flipped_bytes, 322))},
        {"five more bytes that are not zero", base::base64_encode(tail_junk)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test_support::Log_Capture log;
        Config c = load("[UI]\nlayout_index = 1\nlayout1 = " + k.text + "\n", nullptr, start);
        EXPECT_EQ(pt::stored_layout(c.panel_tree), flipped_bytes);
        EXPECT_FALSE(log.contains("not a usable panel layout")) << testing::PrintToString(log.messages());

        // The second way in: the text is already in the record and is decoded when the user
        // switches slots, without a file. Both ways must give the same tree.
        Config switched = start;
        switched.layouts[3] = k.text;
        ui_switch_layout(switched, 3);
        EXPECT_EQ(switched.layout_index, 3);
        EXPECT_EQ(pt::stored_layout(switched.panel_tree), flipped_bytes);
    }
}

// load_startup_config gets a bare record and has to build the default tree and the 0.2 split
// itself, which start_config does for the other tests.
TEST(Config, StartUpBuildsTheDefaultLayoutBeforeReadingTheFile) {
    namespace pt = qui2::panel_tree;
    pt::Panel_Tree expected;
    make_default_panel_tree(expected);
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "mirevale_startup_layout";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "config.ini").string();

    struct Case {
        const char* name;
        const char* file; // null: no config.ini at all
    } cases[] = {
        {"no file", nullptr},
        {"no layout", "[UI]\nlayout_index = 1\n"},
        {"empty active slot", "[UI]\nlayout_index = 0\nlayout0 = \n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Removes what the previous row wrote; the first row needs the file to be absent.
        std::filesystem::remove(path);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the load opens the file.
        if (k.file) std::ofstream(path) << k.file;
        Config c;
        Config_Host host;
        load_startup_config(c, host, path);
        EXPECT_EQ(pt::stored_layout(c.panel_tree), pt::stored_layout(expected));
        EXPECT_DOUBLE_EQ(c.graph_tree_split, 0.2);
    }
    // A stored layout replaces the default one.
    pt::Panel_Tree single;
    single.root = 2;
    single.nodes[2] = pt::make_leaf(pt::panel_id("graph"));
    // No layout_index is given, so slot 0 is the active one and its text is used.
    std::ofstream(path) << "[UI]\nlayout0 = " + encode_panel_tree(pt::stored_layout(single)) + "\n";
    Config c;
    Config_Host host;
    load_startup_config(c, host, path);
    EXPECT_EQ(pt::stored_layout(c.panel_tree), pt::stored_layout(single));
    std::filesystem::remove_all(dir);
}

TEST(Config, SwitchingLayoutsStoresTheCurrentTreeAndLoadsTheOther) {
    namespace pt = qui2::panel_tree;
    Config c = start_config();
    pt::Panel_Tree default_tree;
    make_default_panel_tree(default_tree);
    const auto default_bytes = pt::stored_layout(default_tree);
    // The user moves the graph below the viewport in slot 0.
    ASSERT_TRUE(pt::new_node(c.panel_tree, 5, pt::Dock_Side::Bottom, pt::panel_id("graph")));
    // Until this call the graph is docked twice, as leaf 7 and as the new leaf beside node 5, a
    // state the loader would refuse. The bytes are therefore taken only afterwards.
    ASSERT_TRUE(pt::remove_leaf(c.panel_tree, c.panel_tree.root, 7));
    const auto edited = pt::stored_layout(c.panel_tree);
    // The drag state is not part of the stored layout, so the switch has to reset it.
    c.panel_tree.dragged_leaf = 4;

    // The switch first writes the tree in use to the slot being left, then loads the new slot. In
    // the other order the user's edit would be lost.
    ui_switch_layout(c, 2); // slot 2 never held a layout: the default one
    EXPECT_EQ(c.layout_index, 2);
    EXPECT_EQ(c.layouts[0], encode_panel_tree(edited));
    EXPECT_EQ(pt::stored_layout(c.panel_tree), default_bytes);
    EXPECT_EQ(c.panel_tree.dragged_leaf, 0) << "a drag does not carry over into another layout";

    ui_switch_layout(c, 0);
    EXPECT_EQ(pt::stored_layout(c.panel_tree), edited);
    // Leaving slot 2 filled it, although it was empty when it was opened.
    EXPECT_EQ(c.layouts[2], encode_panel_tree(default_bytes));

    // A slot whose text is refused gives the default layout and a log line.
    c.layouts[3] = base::base64_encode(std::vector<uint8_t>{1, 2, 3, 4, 5, 1}); // a split in slot 0, root 1 empty
    {
        test_support::Log_Capture log;
        // Leaving slot 0 stores the edited tree there once more, which the switch back below
        // depends on.
        ui_switch_layout(c, 3);
        EXPECT_TRUE(log.contains("Layout 3 is not a usable panel layout (node 1 is reached but empty);"
                                 " the default layout is used"))
            << testing::PrintToString(log.messages());
    }
    EXPECT_EQ(pt::stored_layout(c.panel_tree), default_bytes);
    // An index outside the four slots means slot 0.
    ui_switch_layout(c, 7);
    // This differs from loading, where an index of 7 is held to the nearest slot, 3.
    EXPECT_EQ(c.layout_index, 0);
    EXPECT_EQ(pt::stored_layout(c.panel_tree), edited);
    // Saving refreshes only the active slot's text from the tree.
    c.layouts[1] = "untouched";
    // Changes the tree only; the text in slot 0 is now out of date until the save encodes the tree
    // again.
    set_split_half(c.panel_tree.nodes[c.panel_tree.root], 0x3666);
    Config_Host host;
    std::string text = config_to_text(c, host);
    EXPECT_NE(text.find("layout0 = " + encode_panel_tree(pt::stored_layout(c.panel_tree)) + "\n"), std::string::npos);
    // An inactive slot is written as it stands, even when its text is no layout.
    EXPECT_NE(text.find("layout1 = untouched\n"), std::string::npos);
}

TEST(Config, PanelTreeText) {
    // Starts from all zeros and sets the listed bytes, given as pairs of offset and value.
    auto tree_with = [](std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        std::array<uint8_t, PANEL_TREE_SIZE> tree{};
        for (auto [i, v] : bytes) tree[i] = v;
        return tree;
    };
    std::array<uint8_t, PANEL_TREE_SIZE> default_tree = tree_with({
        {0, 1},                                              // root 1
        {6, 3}, {7, 2}, {9, 0x38}, {10, 1},                  // 1: horizontal 3 | 2
        {11, 7}, {12, 6}, {14, 0x38}, {15, 2},               // 2: vertical 7 / 6
        {16, 5}, {17, 4}, {19, 0x38}, {20, 2},               // 3: vertical 5 / 4
        {21, 0x6c}, {22, 0x9d}, {23, 0x50}, {24, 0x8c}, {25, 3}, // 4: timeline
        {26, 0xc7}, {27, 0x69}, {28, 0xfa}, {29, 0xfc}, {30, 3}, // 5: viewport
        {31, 0x4d}, {32, 0xe6}, {33, 0x0e}, {34, 0x46}, {35, 3}, // 6: parameters
        {36, 0x7f}, {37, 0x2d}, {38, 0x3d}, {39, 0xfc}, {40, 3}, // 7: graph
    });
    // Byte 320 is the last of the 321 bytes (one root byte and 64 nodes of five bytes), so nothing
    // can be cut from the end.
    std::array<uint8_t, PANEL_TREE_SIZE> full_length = tree_with({{320, 9}});
    struct Case {
        std::array<uint8_t, PANEL_TREE_SIZE> tree;
        size_t encoded_bytes;
    };
    // The encoder drops the zeros at the end. The default tree's last byte that is not zero is at
    // offset 40, so 41 bytes remain; with bytes 0 and 5 set, 6 remain. A tree without any node is
    // written in full, because an empty value in the file would count as no layout.
    const Case cases[] = {
        {default_tree, 41},
        {tree_with({}), PANEL_TREE_SIZE},        // no node: every byte, never the empty text
        {tree_with({{0, 1}}), PANEL_TREE_SIZE},  // only the root byte: the same
        {tree_with({{0, 1}, {5, 3}}), 6},
        {full_length, PANEL_TREE_SIZE},
    };
    for (const Case& k : cases) {
        std::string text = encode_panel_tree(k.tree);
        SCOPED_TRACE(text);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(base::base64_decode(text, bytes));
        EXPECT_EQ(bytes.size(), k.encoded_bytes);
        std::array<uint8_t, PANEL_TREE_SIZE> back;
        // Filled with a value the trees do not hold, so the comparison fails unless the decoder
        // also writes zeros for the bytes the text leaves out.
        back.fill(0xee);
        ASSERT_TRUE(decode_panel_tree(text, back));
        EXPECT_EQ(back, k.tree);
    }
    EXPECT_EQ(encode_panel_tree(default_tree), "AQAAAAAAAwIAOAEHBgA4AgUEADgCbJ1QjAPHafr8A03mDkYDfy09/AM=");
}

TEST(Config, ContentScaleIsKeptWhileTheDisplayIsUnknown) {
    // A start without a display keeps the stored ui_scale and writes back
    // the stored content scale, so the next start on the display uses it.
    double factor = 0;
    std::string saved = load_and_save("[General]\nui_scale = 1.750\ncontent_scale = 1.500\n", 0, &factor);
    EXPECT_DOUBLE_EQ(factor, 1.75);
    EXPECT_NE(saved.find("content_scale = 1.500\n"), std::string::npos);
    // 144 / 96 = 1.5 equals the content scale that was written back, so 1.75 stays. Had the start
    // without a display written 1.000, this load would have switched to 1.5.
    load_and_save(saved, 144, &factor);
    EXPECT_DOUBLE_EQ(factor, 1.75);
    // Without the key the default content scale 1 is written back.
    EXPECT_NE(load_and_save("", 0).find("content_scale = 1.000\n"), std::string::npos);
}

TEST(Config, ListSections) {
    // Relative recent projects are made absolute against the current folder, so the expected path
    // is built from it.
    std::string cwd = std::filesystem::current_path().string();
    // Numbered lists are read from 0 up to the first missing number: preset4 and project4 come
    // after a gap and are not read. An entry that is there but malformed, such as preset1, is
    // skipped without ending the list.
    Config c = load("[User Variables]\nShot = 010\nSHOT = 020\nseq = a, b\n"
                    "[Image Dimension Presets]\npreset0 = HD wide, 1920px, 1080\npreset1 = bad, 1\n"
                    "preset2 = Square, 0x100, 256\npreset4 = after gap, 1, 1\n"
                    "[Last Directories]\nexport_image = /out\nexportimage = /ignored\nvector_field = /vf\n"
                    "[Recent Projects]\nproject0 = /a.mrv\nproject1 = rel.mrv\nproject2 = /a.mrv\nproject4 = /c.mrv\n"
                    "[Color Picker]\nshow_saved = 1\n"
                    "[Saved Colors]\ncolor0 = 1 0 0 1\n[Recent Colors]\ncolor0 = 0 1 0 1\ncolor1 = 0 0 1 1\n"
                    "[Color Gradients]\ngradient0 = AAACAAAAAAAAAAAAADwAPAA8ADwAPAA8\ngradient1 = broken\n"
                    "gradient2 = AAAAAA==\n");
    ASSERT_EQ(c.user_variables.size(), 2u);
    // Names are compared without case and kept in lowercase. Shot and SHOT are therefore one
    // variable, which keeps its first place and takes the later value.
    EXPECT_EQ(c.user_variables[0].name, "shot");
    EXPECT_EQ(c.user_variables[0].value, "020");
    // A comma does not split a variable's value, as it does in a dimension preset.
    EXPECT_EQ(c.user_variables[1].value, "a, b");

    ASSERT_EQ(c.image_dimension_presets.size(), 2u);
    EXPECT_EQ(c.image_dimension_presets[0].name, "HD wide");
    // Text after the digits is ignored, so "1920px" is 1920.
    EXPECT_EQ(c.image_dimension_presets[0].width, 1920);
    EXPECT_EQ(c.image_dimension_presets[0].height, 1080);
    EXPECT_EQ(c.image_dimension_presets[1].width, 256);

    // Still "/out": "exportimage", without the underscore, is a different key and is ignored.
    EXPECT_EQ(c.last_directories[size_t(Last_Directory_Type::Export_Image)], "/out");
    EXPECT_EQ(c.last_directories[size_t(Last_Directory_Type::Vector_Field)], "/vf");
    EXPECT_EQ(c.last_directories[size_t(Last_Directory_Type::Project)], "");

    ASSERT_EQ(c.recent_projects.size(), 2u);
    // The newest project stands last. /a.mrv was read first and again as project2, which moved it
    // behind rel.mrv instead of listing it twice.
    EXPECT_EQ(c.recent_projects[0], cwd + "/rel.mrv");
    EXPECT_EQ(c.recent_projects[1], "/a.mrv");

    EXPECT_EQ(c.color_picker_show_saved, 1);
    ASSERT_EQ(c.saved_colors.size(), 1u);
    ASSERT_EQ(c.recent_colors.size(), 2u);
    EXPECT_DOUBLE_EQ(c.recent_colors[1].b, 1);

    // The broken text is left out; the well-formed ones load.
    ASSERT_EQ(c.saved_gradients.size(), 2u);
    EXPECT_EQ(c.saved_gradients[0].key_positions.size(), 2u);
    // A gradient without any keys is well formed and is kept.
    EXPECT_EQ(c.saved_gradients[1].key_positions.size(), 0u);

    // The value has to be a recognised one; "yes" is not and leaves the setting at 0.
    EXPECT_EQ(load("[Color Picker]\nshow_saved = yes\n").color_picker_show_saved, 0);

    // Saving writes the same lists back, a preset name without its commas.
    Config w = load("");
    // Commas separate the fields of a preset line, so one inside the name would shift the width
    // and height when the line is read.
    w.image_dimension_presets = {{"HD, wide", 1920, 1080}};
    // A variable without a name has no key to be written under and is dropped. The leading space
    // of " 010" forces quotes, without which it would be trimmed on loading.
    w.user_variables = {{"", "dropped"}, {"Shot", " 010"}};
    w.recent_projects = {"/a.mrv", "/b.mrv"};
    w.last_directories[size_t(Last_Directory_Type::Color_Gradient)] = "/g";
    w.saved_gradients = c.saved_gradients;
    std::string text = config_to_text(w, Config_Host{});
    EXPECT_NE(text.find("[Image Dimension Presets]\npreset0 = HD wide, 1920, 1080\n"), std::string::npos);
    // The blank line right after Shot shows that nothing else was written to this section.
    EXPECT_NE(text.find("[User Variables]\nShot = \" 010\"\n\n"), std::string::npos);
    EXPECT_NE(text.find("[Recent Projects]\nproject0 = /a.mrv\nproject1 = /b.mrv\n"), std::string::npos);
    EXPECT_NE(text.find("[Last Directories]\nColor_Gradient = /g\n"), std::string::npos);
    EXPECT_NE(text.find("gradient0 = AAACAAAAAAAAAAAAADwAPAA8ADwAPAA8\ngradient1 = AAAAAA==\n"), std::string::npos);
    Config r = load(text);
    ASSERT_EQ(r.user_variables.size(), 1u);
    EXPECT_EQ(r.user_variables[0].value, " 010");
    EXPECT_EQ(r.saved_gradients.size(), 2u);
}

// The colour picker's lists survive a save and a load; an entry that holds
// no colour is skipped and the ones after it still load.
TEST(Config, ColourListsRoundTrip) {
    Config w = load("");
    w.saved_colors = {{1, 0.5, 0.25, 1}, {0, 0.125, 0.75, 0.5}};
    w.recent_colors = {{0.5, 0.5, 0.5, 1}};
    // Held as a number but written as "true" and read back as 1; the previous test loads it from
    // "1".
    w.color_picker_show_saved = 1;
    const std::string text = config_to_text(w, Config_Host{});
    EXPECT_NE(text.find("[Color Picker]\nshow_saved = true\n"), std::string::npos);
    Config r = load(text);
    EXPECT_EQ(r.color_picker_show_saved, 1);
    ASSERT_EQ(r.saved_colors.size(), 2u);
    EXPECT_DOUBLE_EQ(r.saved_colors[0].g, 0.5);
    EXPECT_DOUBLE_EQ(r.saved_colors[1].b, 0.75);
    EXPECT_DOUBLE_EQ(r.saved_colors[1].a, 0.5);
    ASSERT_EQ(r.recent_colors.size(), 1u);
    EXPECT_DOUBLE_EQ(r.recent_colors[0].r, 0.5);

    test_support::Log_Capture log;
    // color1 holds no colour, but its number is there, so it does not end the list: color2 still
    // loads, as the second entry.
    Config bad = load("[saved colors]\ncolor0 = 1 0 0 1\ncolor1 = orange\ncolor2 = 0 0 1 1\n");
    ASSERT_EQ(bad.saved_colors.size(), 2u) << "the section name is matched without regard to case";
    EXPECT_DOUBLE_EQ(bad.saved_colors[1].b, 1);
    EXPECT_FALSE(log.messages().empty()) << "the skipped entry is reported";
}

TEST(Config, RecentProjectsKeepTheNewestHundred) {
    Config c;
    // New projects go to the end and the oldest fall off the front: after p0 to p104, the first
    // five are gone and p5 leads.
    for (int i = 0; i < 105; i++) update_recent_projects(c, "/p" + std::to_string(i) + ".mrv");
    ASSERT_EQ(c.recent_projects.size(), MAX_RECENT_PROJECTS);
    EXPECT_EQ(c.recent_projects.front(), "/p5.mrv");
    // p50 is already in the list, so it moves to the end and the size stays the same.
    update_recent_projects(c, "/p50.mrv");
    EXPECT_EQ(c.recent_projects.back(), "/p50.mrv");
    EXPECT_EQ(c.recent_projects.size(), MAX_RECENT_PROJECTS);
    update_recent_projects(c, "");
    EXPECT_EQ(c.recent_projects.size(), MAX_RECENT_PROJECTS);
}

TEST(Config, SaveIsAtomicAndReadsBack) {
    std::string dir = temp_folder();
    std::string path = dir + "/config.ini";
    Config c = load("");
    c.autoload = "/x.mrv";
    Config_Host host;
    ASSERT_TRUE(save_config(c, host, path));
    std::string text;
    ASSERT_TRUE(platform::read_entire_file(path, text));
    // The file holds exactly what config_to_text returns, so the tests on that text also hold for
    // saved files.
    EXPECT_EQ(text, config_to_text(c, host));

    // A failed write reports an error and leaves the previous file.
    {
        test_support::Log_Capture log;
        // The parent folder does not exist, so the write fails. The log line is expected all the
        // same, as it names the file being tried.
        EXPECT_FALSE(save_config(c, host, dir + "/missing/config.ini"));
        EXPECT_TRUE(log.contains("Saving to config file: " + dir + "/missing/config.ini"));
    }
    std::filesystem::create_directory(dir + "/blocked");
    EXPECT_FALSE(save_config(c, host, dir + "/blocked")); // a folder cannot be replaced by the file
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/blocked"));
    size_t files = 0;
    // Adds 1 for each regular file; the "blocked" folder adds 0. Only config.ini may be left after
    // one good save and two failed ones.
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u); // no temporary file left behind

    Config_Host back;
    Config r = start_config();
    load_config(r, back, path);
    EXPECT_EQ(r.autoload, "/x.mrv");
    std::filesystem::remove_all(dir);
}

TEST(Config, RecoveryIntervalSurvivesAnOpenQuestion) {
    Config c = load("[General]\nrecovery_autosave_interval = 30\n");
    // While the recovery question is open, the working interval is set to 0 and the user's value
    // waits in saved_autosave_interval. A save in that state has to write the 30, or autosave
    // would be off from the next start.
    c.saved_autosave_interval = c.recovery_autosave_interval;
    c.recovery_autosave_interval = 0;
    c.recovery_question_open = true;
    EXPECT_DOUBLE_EQ(load(config_to_text(c, Config_Host{})).recovery_autosave_interval, 30);
}

// [SECTION] Ranges and bounded reading

// Whether a warning holds every one of the texts.
bool warned(const test_support::Log_Capture& log, std::initializer_list<std::string_view> texts) {
    for (const test_support::Log_Entry& e : log.entries) {
        // Only warnings count, so a message logged at another level does not pass. All texts must
        // be in the same message, not spread over several.
        if (e.level != base::Logger_Level::Warning) continue;
        bool all = true;
        for (std::string_view t : texts) all = all && e.message.find(t) != std::string::npos;
        if (all) return true;
    }
    return false;
}

std::string number_text(double v) {
    char buffer[64];
    // 17 significant digits are enough to bring any double back unchanged. With fewer, the end of
    // a range could be rounded to a value just outside it.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Every number of the table: just outside either end it is reported by
// section and key and not taken; at either end it is taken as it is.
TEST(Config, EveryNumberOutsideItsRangeIsReportedAndNotTaken) {
    // Runs over the loader's own table, so a number added there is tested without a change here.
    for (const Config_Number_Range& r : config_number_ranges()) {
        if (r.rule == Range_Rule::Skip) continue; // list entries: below
        SCOPED_TRACE(std::string(r.section) + " " + std::string(r.key));
        // Adding the end's own size plus 1 gets past it whatever its sign: a maximum of 100 gives
        // 201, a maximum of 0 gives 1, a minimum of 1 gives -1.
        for (double outside : {r.max + std::fabs(r.max) + 1, r.min - std::fabs(r.min) - 1}) {
            test_support::Log_Capture log;
            load("[" + std::string(r.section) + "]\n" + std::string(r.key) + " = " + number_text(outside) + "\n");
            EXPECT_TRUE(warned(log, {"[" + std::string(r.section) + "] " + std::string(r.key) + " = ", "is outside"}))
                << number_text(outside);
        }
        // Both ends belong to the range.
        for (double inside : {r.min, r.max}) {
            test_support::Log_Capture log;
            load("[" + std::string(r.section) + "]\n" + std::string(r.key) + " = " + number_text(inside) + "\n");
            EXPECT_FALSE(warned(log, {"is outside"})) << number_text(inside);
        }
    }
}

// What each number becomes outside its range: the key's default, or for
// the keys that were always held to their range the nearer end.
TEST(Config, NumbersOutsideTheirRangeTakeTheirDefault) {
    using Get = double (*)(const Config&, const Config_Host&);
    struct Case {
        const char* text;
        // A plain function pointer, to which the lambdas below convert because they capture
        // nothing. It lets one table read values from both the record and the host.
        Get get;
        double expected;
    } const cases[] = {
        {"[General]\nui_scale = 1e30\ncontent_scale = 1\n", [](const Config&, const Config_Host& h) { return h.ui_scale; }, 1},
        {"[General]\nui_scale = 0.1\ncontent_scale = 1\n", [](const Config&, const Config_Host& h) { return h.ui_scale; }, 1},
        {"[General]\nui_scale = 2.5\ncontent_scale = 1\n", [](const Config&, const Config_Host& h) { return h.ui_scale; }, 2.5},
        {"[General]\ncontent_scale = 1e9\n", [](const Config&, const Config_Host& h) { return h.stored_content_scale; }, 1},
        {"[General]\ndebug_sleep = 1e9\n", [](const Config&, const Config_Host& h) { return h.debug_sleep; }, 0},
        {"[General]\ndebug_sleep = 0.25\n", [](const Config&, const Config_Host& h) { return h.debug_sleep; }, 0.25},
        {"[General]\nframe_limit = -30\n", [](const Config& c, const Config_Host&) { return c.frame_limit; }, 0},
        {"[General]\nrecovery_autosave_interval = 1e300\n",
         [](const Config& c, const Config_Host&) { return c.recovery_autosave_interval; }, 60},
        {"[General]\nmidi_port = 99999999\n", [](const Config& c, const Config_Host&) { return double(c.midi_port); }, 0},
        {"[General]\nmax_undo_history = 100000\n",
         [](const Config& c, const Config_Host&) { return double(c.max_undo_history); }, 65536},
        {"[UI]\ngraph_tree_split = 40\n", [](const Config& c, const Config_Host&) { return c.graph_tree_split; }, 0.2},
        {"[UI]\nlayout_index = 9\n", [](const Config& c, const Config_Host&) { return double(c.layout_index); }, 3},
        {"[Window]\nwidth = 1000000\n", [](const Config& c, const Config_Host&) { return double(c.width); }, 0},
        {"[Window]\nx = -99999999999\n", [](const Config& c, const Config_Host&) { return double(c.x); }, 0},
        {"[Window]\ndisplay_config = 4294967295\n",
         [](const Config& c, const Config_Host&) { return double(uint32_t(c.display_config)); }, 4294967295.0},
        {"[Viewport]\nmanip_scale = 1e12\n", [](const Config& c, const Config_Host&) { return c.manip_scale; }, 100},
        {"[Viewport Render Quality]\nlighting_quality = 50\n",
         [](const Config& c, const Config_Host&) { return double(c.viewport_render_quality.lighting_quality); },
         double(VIEWPORT_RENDER_QUALITY_START.lighting_quality)},
        {"[Viewport Render Quality]\nraymarch_step_len = 0\n",
         [](const Config& c, const Config_Host&) { return c.viewport_render_quality.raymarch_step_len; },
         VIEWPORT_RENDER_QUALITY_START.raymarch_step_len},
        {"[Camera]\npan_sensitivity = 500\n", [](const Config& c, const Config_Host&) { return c.camera.pan_sensitivity; }, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Config_Host host;
        // 96 DPI is a scale of 1 and matches the content_scale = 1 in the ui_scale rows, so the
        // stored UI scale alone decides their result.
        host.display_dpi = 96;
        Config c = start_config();
        load_config_from_ini(c, host, ini::load_text(k.text));
        // max_undo_history, layout_index and pan_sensitivity go to the nearer end (65536, 3 and
        // 100); the other out-of-range rows fall back to their default. The display_config row is
        // in range and is compared as unsigned, because 4294967295 is -1 in an int32_t.
        EXPECT_DOUBLE_EQ(k.get(c, host), k.expected);
    }
    // The scale a display reports is held to the same range.
    EXPECT_DOUBLE_EQ(ui_scale_factor(1.25, 1.0, 96 * 100), 1.0);
    // 288 / 96 = 3 is in range and replaces the stored 1.25, whereas the 100 of the line above is
    // outside and gives 1.
    EXPECT_DOUBLE_EQ(ui_scale_factor(1.25, 1.0, 288), 3.0);
}

// A list entry holding a number outside its range is left out, with a
// warning; the entries around it load.
TEST(Config, ListEntriesOutsideTheirRangeAreLeftOut) {
    test_support::Log_Capture log;
    Config c = load("[Image Dimension Presets]\npreset0 = Huge, 1000000000, 1080\npreset1 = HD, 1920, 1080\n"
                    "preset2 = Empty, 0, 0\n"
                    "[Saved Colors]\ncolor0 = 1e300 0 0 1\ncolor1 = 0.5 0.5 0.5 1\n"
                    "[Recent Colors]\ncolor0 = 0 0 1 -4\ncolor1 = 0 0 1 1\n");
    // A size that is too large and a size of 0 both cost the whole preset. Nothing is clamped, so
    // no entry appears that the user did not write.
    ASSERT_EQ(c.image_dimension_presets.size(), 1u);
    EXPECT_EQ(c.image_dimension_presets[0].name, "HD");
    EXPECT_TRUE(warned(log, {"preset0 = Huge, 1000000000, 1080", "left out"}));
    EXPECT_TRUE(warned(log, {"preset2 = Empty, 0, 0", "left out"}));
    ASSERT_EQ(c.saved_colors.size(), 1u);
    EXPECT_DOUBLE_EQ(c.saved_colors[0].r, 0.5);
    ASSERT_EQ(c.recent_colors.size(), 1u);
    EXPECT_DOUBLE_EQ(c.recent_colors[0].a, 1);
    // The warning quotes the entry as it stands in the file, so the user can find the line.
    EXPECT_TRUE(warned(log, {"color0 = \"1e300 0 0 1\"", "left out"}));
    EXPECT_TRUE(warned(log, {"color0 = \"0 0 1 -4\"", "left out"}));
}

// config.ini as a named pipe (or anything but a regular file) is refused at
// once, saying why: the start never waits for a writer.
TEST(Config, ANamedPipeAsConfigIsRefusedAtOnce) {
    const std::string dir = temp_folder();
    const std::string path = dir + "/config.ini";
    // Opening a pipe for reading normally blocks until some process opens it for writing, and
    // nothing here does.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    test_support::Log_Capture log;
    Config c = start_config();
    Config_Host host;
    // The new thread does not share this thread's context, so the logger is copied here and set
    // there. Without it the warning would miss the capture.
    const base::Logger capture = base::context().logger; // the capture, for the loading thread
    // Loads on a second thread, so that a load that blocks becomes a failed test and not a hung
    // run. The lambda uses the locals by reference, so the thread has to end before they go.
    std::future<void> loaded = std::async(std::launch::async, [&] {
        base::context().logger = capture;
        load_config(c, host, path);
    });
    if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Lets a blocked open go, so the case ends.
        const int writer = ::open(path.c_str(), O_WRONLY);
        // Opening the write end releases the blocked reader, and closing it gives that reader an
        // end of file, so the wait below can return.
        if (writer >= 0) ::close(writer);
        loaded.wait();
        ADD_FAILURE() << "loading waited on the pipe";
    }
    EXPECT_TRUE(warned(log, {path + " is not read (it is a named pipe, not a file)"}));
    EXPECT_EQ(c.max_undo_history, 1024);
    EXPECT_EQ(c.window_to_open, "Release Notes");
    // And the save at quit leaves the pipe alone.
    EXPECT_FALSE(save_config(c, host, path));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::filesystem::remove_all(dir);
}

// What is read of config.ini is bounded: a line past the line limit is left
// out whole (and so is not written back), and a file past the file limit is
// read only that far; the settings around them load.
TEST(Config, ReadingIsBoundedByTheLineAndFileLimits) {
    const std::string dir = temp_folder();
    const std::string path = dir + "/config.ini";
    // Writes the text as config.ini and loads it.
    auto load_written = [&](const std::string& text, Config_Host& host) {
        // EXPECT and not ASSERT, because the lambda returns a record and a fatal assertion returns
        // nothing.
        EXPECT_TRUE(platform::write_file_atomic(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
        Config c = start_config();
        load_config(c, host, path);
        return c;
    };
    {
        test_support::Log_Capture log;
        Config_Host host;
        // The key and equals sign add 11 bytes to the 65536 letters, so the line is 65547 bytes
        // long. It is the third line of the text, as the warning says.
        Config c = load_written("[General]\nshow_startup = true\nautoload = " + std::string(ini::MAX_LINE_BYTES, 'a') +
                                    "\nvsync = true\n",
                                host);
        EXPECT_TRUE(c.show_startup);
        EXPECT_TRUE(c.vsync) << "the line after the long one loads";
        // The line is dropped whole. A path cut at the limit would name some other file.
        EXPECT_EQ(c.autoload, "");
        EXPECT_TRUE(warned(log, {"1 lines longer than 65536 bytes are left out (the first is line 3)"}));
        EXPECT_LT(config_to_text(c, host).size(), size_t(64) << 10) << "the long line is not written back";
    }
    {
        // Many short lines past the file limit, then a setting beyond it.
        std::string text = "[General]\nshow_startup = true\n";
        while (text.size() <= ini::MAX_FILE_BYTES) text += "; " + std::string(1000, '-') + "\n";
        test_support::Log_Capture log;
        Config_Host host;
        // The filler lines are 1003 bytes each, well under the line limit, and stop once the text
        // is past the file limit. The vsync line therefore starts beyond what is read.
        Config c = load_written(text + "vsync = true\n", host);
        EXPECT_TRUE(c.show_startup);
        EXPECT_FALSE(c.vsync) << "nothing beyond the limit is read";
        EXPECT_TRUE(warned(log, {"is longer than 8388608 bytes"}));
    }
    std::filesystem::remove_all(dir);
}

} // namespace
