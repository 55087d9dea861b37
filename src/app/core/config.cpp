// config.ini: the keys of every section with their defaults, ranges and
// write order, the list-like sections, the scale rule and the version check.
//
// [SECTION] Names and small helpers
// [SECTION] Ranges
// [SECTION] Loading
// [SECTION] Saving

#include "app/core/config.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/core/app.h"
#include "app/core/panel_layout.h"
#include "base/base64.h"
#include "base/number_text.h"
#include "base/context.h"
#include "platform/platform.h"

namespace app {

// [SECTION] Names and small helpers

namespace {

// The position in the array is the enumerator's value, for reading and for writing. The assertion
// catches a missing name but not a swapped pair, so a new mode needs its name at the same position
// as its enumerator.
constexpr std::string_view sdf_aa_mode_names[] = {"None", "FXAA"};
static_assert(std::size(sdf_aa_mode_names) == size_t(SDF_Aa_Mode::Count));
constexpr std::string_view soit_quality_names[] = {"Low", "High"};
static_assert(std::size(soit_quality_names) == size_t(SOIT_Quality::Count));

// No older program is installed at a known place on this system: the
// older-format question browses for it.
constexpr const char* DEFAULT_OLD_MIREVALE_PATH = "";

// Reads an enumeration by its exact, case-sensitive name; any other text
// leaves `value` as it is.
template <typename E, size_t N>
void read_enum(const ini::Ini_Section* section, std::string_view key, const std::string_view (&names)[N], E& value) {
    // A missing key and an unknown name end the same way: `value` keeps what the caller put there,
    // which serves as the default.
    const std::string* text = ini::find_value(section, key);
    if (!text) return;
    for (size_t i = 0; i < N; i++)
        if (*text == names[i]) value = E(i);
}

// Lets a 32-bit pattern be given as a signed or as an unsigned number: 4294967295 and -1 both come
// back as -1. It undoes the unsigned form in which config_to_text writes display_config.
int32_t low_32_bits(int64_t v) { return int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu)); }

// The key of "Last Directories" as read (lower case) back to the enumerator
// spelling: first character and every character after "_" in upper case.
std::string capitalise_directory_key(std::string_view key) {
    // For example "export_image" becomes "Export_Image". Looking back at out[i - 1] works although
    // the string is changed in place, because an underscore is itself never altered. Subtracting
    // 32 is the ASCII step from lower to upper case, hence the test for a to z.
    std::string out(key);
    for (size_t i = 0; i < out.size(); i++)
        if ((i == 0 || out[i - 1] == '_') && out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 32);
    return out;
}

// The parts are views into `text`, which must outlive them. There is one part more than there are
// separators, so "a,b," gives "a", "b" and an empty part, and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Turns a scale into a whole number that can be compared exactly: 1.1458 and 1.146 both give 1146.
int64_t round_to_thousandths(double v) { return std::llround(v * 1000.0); }

} // namespace

// [SECTION] Ranges

namespace {

using R = Range_Rule;

// The window's place and size as X11 can hold them (16-bit coordinates),
// its size as a GL framebuffer can have it.
constexpr double WINDOW_COORDINATE_MIN = -32768, WINDOW_COORDINATE_MAX = 32767, WINDOW_SIZE_MAX = 16384;
// An image size as the flipbook export's largest.
constexpr double IMAGE_PRESET_SIZE_MAX = 16384;

// Rows are found by the exact spelling of section and key used here, so a reader's arguments must
// match it letter for letter. A "%d" key is one row for a whole numbered family and is looked up
// with the "%d" in place. Both bounds belong to the range. An integer key read through
// read_ranged_int needs whole-number bounds, since its replacement value is cast back to an
// integer.
constexpr Config_Number_Range number_ranges[] = {
    {"General", "ui_scale", UI_SCALE_FACTOR_MIN, UI_SCALE_FACTOR_MAX, R::Default},
    {"General", "max_undo_history", 128, 65536, R::Clamp},
    {"General", "frame_limit", 0, 1000, R::Default},                        // frames per second
    {"General", "recovery_autosave_interval", 0, 24 * 60 * 60, R::Default}, // seconds
    {"General", "content_scale", UI_SCALE_FACTOR_MIN, UI_SCALE_FACTOR_MAX, R::Default},
    {"General", "midi_port", 0, 1023, R::Default},
    {"General", "debug_sleep", 0, 1, R::Default}, // seconds after every frame
    {"UI", "layout_index", 0, double(LAYOUT_SLOT_COUNT - 1), R::Clamp},
    {"UI", "graph_tree_split", 0, 1, R::Default},
    {"Window", "display_config", double(INT32_MIN), double(UINT32_MAX), R::Default},
    {"Window", "x", WINDOW_COORDINATE_MIN, WINDOW_COORDINATE_MAX, R::Default},
    {"Window", "y", WINDOW_COORDINATE_MIN, WINDOW_COORDINATE_MAX, R::Default},
    {"Window", "width", 0, WINDOW_SIZE_MAX, R::Default},
    {"Window", "height", 0, WINDOW_SIZE_MAX, R::Default},
    {"Viewport", "manip_scale", 0, 1000, R::Default}, // percent
    {"Viewport Render Quality", "lighting_quality", LIGHTING_QUALITY_BOUNDS.min, LIGHTING_QUALITY_BOUNDS.max, R::Default},
    {"Viewport Render Quality", "raymarch_tricubic_intensity", TRICUBIC_INTENSITY_BOUNDS.min,
     TRICUBIC_INTENSITY_BOUNDS.max, R::Default},
    {"Viewport Render Quality", "raymarch_step_len", STEP_LEN_BOUNDS.min, STEP_LEN_BOUNDS.max, R::Default},
    {"Viewport Render Quality", "raymarch_dithering_intensity", DITHERING_INTENSITY_BOUNDS.min,
     DITHERING_INTENSITY_BOUNDS.max, R::Default},
    {"Image Dimension Presets", "preset%d", 1, IMAGE_PRESET_SIZE_MAX, R::Skip}, // width and height, pixels
    {"Saved Colors", "color%d", 0, 1, R::Skip},                                // each component
    {"Recent Colors", "color%d", 0, 1, R::Skip},
    {"Camera", "pan_sensitivity", 1, 100, R::Clamp},
    {"Camera", "orbit_sensitivity_degrees", 0.001, 15, R::Clamp},
};

// A linear search through the table; the reference points into constant storage and stays valid. A
// pair without a row is a programming mistake, not bad input, hence the assertion. The first row
// is returned after it merely because the function has to return some reference.
const Config_Number_Range& number_range(std::string_view section, std::string_view key) {
    for (const Config_Number_Range& r : number_ranges)
        if (r.section == section && r.key == key) return r;
    MV_ASSERT(false, "config.ini key [%.*s] %.*s has no range", int(section.size()), section.data(), int(key.size()),
              key.data());
    return number_ranges[0];
}

// Keeps a long value from flooding the log: up to 40 bytes are shown whole, a longer text is cut
// to its first 40 with "..." after them.
std::string short_value_text(std::string_view text) {
    return text.size() > 40 ? std::string(text.substr(0, 40)) + "..." : std::string(text);
}

// `value`, read from `section`'s `key`, when it lies in the key's range;
// otherwise what the key's rule gives (the default `fallback`, or the
// nearer end), reported.
double ranged(const ini::Ini_Section* section, const Config_Number_Range& r, double value, double fallback) {
    if (value >= r.min && value <= r.max) return value;
    // With Clamp, an orbit_sensitivity_degrees of 20 becomes 15. With Default, a frame_limit of
    // 5000 becomes the fallback 0 rather than the bound 1000. A Skip row would take the fallback
    // here too, so the list readers test their Skip rows themselves instead of calling this.
    const double kept = r.rule == R::Clamp ? std::clamp(value, r.min, r.max) : fallback;
    // The warning quotes the text as it stands in the file, which the user can search for; the
    // parsed number is shown just when no text is found under the row's key.
    const std::string* text = ini::find_value(section, r.key);
    LOG_WARN("config.ini: [%.*s] %.*s = %s is outside %s to %s; %s %s is used", int(r.section.size()), r.section.data(),
             int(r.key.size()), r.key.data(), short_value_text(text ? *text : base::shortest_double_text(value)).c_str(),
             base::shortest_double_text(r.min).c_str(), base::shortest_double_text(r.max).c_str(),
             r.rule == R::Clamp ? "the nearest" : "the default", base::shortest_double_text(kept).c_str());
    return kept;
}

// The readers of the numbers of the table: its row for (`section_name`,
// `key`) must exist.
double read_ranged_f64(const ini::Ini_Section* s, std::string_view section_name, std::string_view key,
                       double fallback) {
    // The fallback serves twice, as the reader's default for a missing key and as the replacement
    // for a value out of range. It is range-checked like a stored value, so a default has to lie
    // inside its own row's range.
    return ranged(s, number_range(section_name, key), ini::read_ini_f64(s, key, fallback), fallback);
}

int64_t read_ranged_int(const ini::Ini_Section* s, std::string_view section_name, std::string_view key,
                        int64_t fallback) {
    // The row is fetched once and handed on, so the test here and the one in ranged use the same
    // bounds. A value in range is returned as the integer that was read; one outside takes the
    // path through ranged, which logs it. A max_undo_history of 100 comes back as 128, a midi_port
    // of 5000 as its default 0.
    const Config_Number_Range& r = number_range(section_name, key);
    const int64_t value = ini::read_ini_int(s, key, fallback);
    // Every bound is a whole number, so what comes back is one too.
    return double(value) >= r.min && double(value) <= r.max ? value : int64_t(ranged(s, r, double(value), double(fallback)));
}

} // namespace

// Gives other code the same rows the loader checks against, as a view of the constant table
// without a copy.
std::span<const Config_Number_Range> config_number_ranges() { return number_ranges; }

// The one shared record, constructed on the first call. Callers get a mutable reference to it, and
// nothing here locks it: the language guards its construction, not later reads and writes. The
// load and save functions take a Config parameter instead of calling this, so they work on other
// records as well.
Config& config() {
    static Config record;
    return record;
}

std::string_view sdf_aa_mode_name(SDF_Aa_Mode mode) {
    // The conversion to size_t turns a negative value into a very large one, so the single
    // comparison below covers both ends of the enumeration.
    size_t i = size_t(mode);
    return i < std::size(sdf_aa_mode_names) ? sdf_aa_mode_names[i] : std::string_view{};
}

// A value outside the enumeration gives an empty name. Written to the file, that matches no entry
// in read_enum, so the setting keeps its default at the next load.
std::string_view soit_quality_name(SOIT_Quality quality) {
    size_t i = size_t(quality);
    return i < std::size(soit_quality_names) ? soit_quality_names[i] : std::string_view{};
}

std::string config_path(const Config& config) {
    // The slash is added here, so the folders are expected without one at their end. An empty
    // config_folder means that the file lives in the application folder.
    return (config.config_folder.empty() ? config.app_folder : config.config_folder) + "/config.ini";
}

// Returns a reference to one of the record's own strings, not a copy: it follows later changes to
// that string and must not be kept longer than `config`.
const std::string& state_folder(const Config& config) {
    return config.state_folder.empty() ? config.app_folder : config.state_folder;
}

double ui_scale_factor(double stored_ui_scale, double stored_content_scale, double display_dpi) {
    double factor = stored_ui_scale;
    if (std::isfinite(display_dpi) && display_dpi > 0) {
        double display_scale = display_dpi / 96.0;
        // The stored content scale was written with three decimals, so the
        // display's must be rounded the same way to ever match it.
        if (!std::isfinite(stored_content_scale) ||
            round_to_thousandths(stored_content_scale) != round_to_thousandths(display_scale))
            factor = display_scale;
    }
    // NaN fails both tests.
    if (!(factor >= UI_SCALE_FACTOR_MIN && factor <= UI_SCALE_FACTOR_MAX)) factor = 1.0;
    return factor;
}

double saved_content_scale(const Config_Host& host) {
    // This is the same division by 96 as in ui_scale_factor, and the two have to agree: the value
    // saved here is what the next start compares with its display. At 120 dpi both give 1.25.
    if (std::isfinite(host.display_dpi) && host.display_dpi > 0) return host.display_dpi / 96.0;
    // Without a display the stored ui_scale was kept, so the content scale
    // it belongs to is kept with it.
    return host.stored_content_scale;
}

double scaled_style_size(double value, double factor) {
    // Rounds to whole pixels with halves going up, so 3 at a factor of 1.5 gives 5. A result below
    // 2 becomes 1, which keeps a thin line or gap visible at small factors; a size of 0 comes out
    // as 1 as well.
    double size = std::round(value * factor);
    return size < 2 ? 1 : size;
}

// Unlike scaled_style_size this has no lower limit, so a very small product rounds to 0. A 13 at a
// factor of 1.25 is 16.25 and gives 16.
double scaled_font_size(double value, double factor) { return std::round(value * factor); }

void update_recent_projects(Config& config, std::string_view path) {
    if (path.empty()) return;
    std::error_code error;
    // The path is made absolute so that an entry still names the same file from another working
    // directory. This does not resolve symbolic links or remove "..", so two spellings of one file
    // remain two entries. If it fails, the list is left as it was.
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) return;
    std::string text = absolute.string();
    auto& list = config.recent_projects;
    // Removing the old entry before appending moves a reopened project to the end instead of
    // listing it twice. The list therefore runs from the oldest to the most recent.
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
    list.push_back(std::move(text));
    // The surplus is at the front, where the oldest entries are. The subtraction leaves exactly
    // MAX_RECENT_PROJECTS at the end of the list, however many were over.
    if (list.size() > MAX_RECENT_PROJECTS) list.erase(list.begin(), list.end() - MAX_RECENT_PROJECTS);
}

std::string encode_panel_tree(const std::array<uint8_t, PANEL_TREE_SIZE>& tree) {
    // The text ends at the last non-zero byte after the root byte; a tree
    // with no node at all keeps every byte, so that its text is never empty
    // (an empty slot means "never held a layout").
    size_t used = tree.size();
    while (used > 1 && tree[used - 1] == 0) used--;
    // The loop stops at 1 without looking at the root byte, so 1 means that all bytes after it are
    // zero. By contrast, a tree whose last non-zero byte is at index 9 is encoded from its first
    // 10 bytes.
    if (used == 1) used = tree.size();
    return base::base64_encode(std::span<const uint8_t>(tree.data(), used));
}

bool decode_panel_tree(std::string_view text, std::array<uint8_t, PANEL_TREE_SIZE>& tree) {
    std::vector<uint8_t> bytes;
    // Decoding goes to a separate buffer first, so a text that is not valid base64 leaves the
    // caller's tree untouched.
    if (!base::base64_decode(text, bytes)) return false;
    // A longer text fills the tree with its first bytes; the rest is ignored.
    tree.fill(0);
    // A text shorter than the tree is normal, since encode_panel_tree drops the zero bytes at the
    // end. The fill above puts them back; without it, bytes of the previous tree would remain
    // behind the copied ones.
    std::copy_n(bytes.begin(), std::min(bytes.size(), tree.size()), tree.begin());
    return true;
}

// [SECTION] Loading

namespace {

// Most settings go to the configuration record, but a few belong to the host. The stored ui_scale
// is handed back to the caller instead of being applied, because the scale in use depends on
// content_scale and the display as well.
void load_general(Config& c, Config_Host& host, const ini::Ini_Section* s, double& stored_ui_scale) {
    using namespace ini;
    c.show_startup = read_ini_bool(s, "show_startup", false);
    stored_ui_scale = read_ranged_f64(s, "General", "ui_scale", 1.0);
    c.vsync = read_ini_bool(s, "vsync", false);
    c.export_warn_on_overwrite = read_ini_bool(s, "export_warn_on_overwrite", true);
    // The bounds are 128 and 65536, and a value outside moves to the nearer one, so asking for
    // 100000 steps gives 65536 and not the default 1024.
    c.max_undo_history = read_ranged_int(s, "General", "max_undo_history", 1024);
    c.enable_smooth_ui = read_ini_bool(s, "enable_smooth_ui", false);
    host.use_middle_click_emulation = read_ini_bool(s, "use_middle_click_emulation", true);
    c.show_preset_browser = read_ini_bool(s, "show_preset_browser", true);
    c.show_floating_viewport = read_ini_bool(s, "show_floating_viewport", true);
    c.show_graph_tree = read_ini_bool(s, "show_graph_tree", false);
    c.play_on_load = read_ini_bool(s, "play_on_load", true);
    c.add_key_on_timeline_override = read_ini_bool(s, "add_key_on_timeline_override", false);
    c.timeline_autokey = read_ini_bool(s, "timeline_autokey", true);
    c.sync_timeline_to_sim = read_ini_bool(s, "sync_timeline_to_sim", true);
    c.frame_limit = read_ranged_f64(s, "General", "frame_limit", 0.0);
    c.recovery_autosave_interval = read_ranged_f64(s, "General", "recovery_autosave_interval", 60.0);
    c.enable_midi_support = read_ini_bool(s, "enable_midi_support", false);
    c.midi_port = read_ranged_int(s, "General", "midi_port", 0);
    c.unlit = read_ini_bool(s, "unlit", false);
    c.old_mirevale_path = read_ini_string(s, "old_mirevale_path", DEFAULT_OLD_MIREVALE_PATH);
    host.debug_sleep = read_ranged_f64(s, "General", "debug_sleep", 0.0);
    c.debug = read_ini_bool(s, "debug", false);
    // This key and the three after it are written just when they hold text, so their absence from
    // the file is the ordinary case and not a sign of damage.
    c.autoload = read_ini_string(s, "autoload", "");
    c.template_project = read_ini_string(s, "template_project", "");
    c.post_export_command = read_ini_string(s, "post_export_command", "");
    c.last_update_available_version = read_ini_string(s, "last_update_available_version", "");
}

void load_ui(Config& c, const ini::Ini_Section* s) {
    // The index is used as a subscript further down, so it has to be limited to the existing slots
    // first: a stored -1 becomes 0, and one that is too large becomes LAYOUT_SLOT_COUNT - 1.
    c.layout_index = read_ranged_int(s, "UI", "layout_index", 0);
    for (size_t n = 0; n < LAYOUT_SLOT_COUNT; n++) {
        std::string text = ini::read_ini_string(s, "layout" + std::to_string(n), "");
        // An empty or missing slot leaves the text the record already holds for that layout.
        if (!text.empty()) c.layouts[n] = std::move(text);
    }
    // The fallback is the field's present value, so it must be set before loading;
    // load_startup_config sets it to 0.2.
    c.graph_tree_split = read_ranged_f64(s, "UI", "graph_tree_split", c.graph_tree_split);
    // An empty active slot is no error: no layout is loaded and nothing is logged, and the tree
    // prepared before the call stays in use. The index is valid here because it was clamped above.
    const std::string& active = c.layouts[size_t(c.layout_index)];
    std::string why;
    if (!active.empty() && !load_panel_layout(c.panel_tree, active, &why))
        LOG_WARN("Layout %lld in config.ini is not a usable panel layout (%s); the default layout stays",
                 (long long)c.layout_index, why.c_str());
}

void load_window(Config& c, const ini::Ini_Section* s) {
    // The row accepts everything from INT32_MIN to UINT32_MAX, which takes more than 32 bits to
    // hold. The value is therefore read as 64 bits and reduced afterwards.
    c.display_config = low_32_bits(read_ranged_int(s, "Window", "display_config", 0));
    c.maximized = ini::read_ini_bool(s, "maximized", false);
    // The range rows bound these four values well inside 32 bits, so the narrowing loses nothing.
    // Widening a row beyond int32_t would break that.
    c.x = int32_t(read_ranged_int(s, "Window", "x", 0));
    c.y = int32_t(read_ranged_int(s, "Window", "y", 0));
    c.width = int32_t(read_ranged_int(s, "Window", "width", 0));
    c.height = int32_t(read_ranged_int(s, "Window", "height", 0));
}

// Reads three sections into one record: `s` is the viewport's, `q` the render quality's and `t`
// the timeline's.
void load_viewport(Config& c, const ini::Ini_Section* s, const ini::Ini_Section* q, const ini::Ini_Section* t) {
    using namespace ini;
    c.show_viewport_stats = read_ini_bool(s, "show_viewport_stats", false);
    c.show_viewport_icons = read_ini_bool(s, "show_viewport_icons", true);
    c.show_viewport_camera_gizmo = read_ini_bool(s, "show_viewport_camera_gizmo", true);
    c.show_viewport_manipulator_switcher = read_ini_bool(s, "show_viewport_manipulator_switcher", true);
    c.manip_scale = read_ranged_f64(s, "Viewport", "manip_scale", 100.0);
    c.capture_show_crop_handles = read_ini_bool(s, "capture_show_crop_handles", true);

    Render_Quality_Settings& r = c.viewport_render_quality;
    // The defaults of this block are the values the record holds already, not literals repeated
    // here. A key missing from the file therefore changes nothing, and a changed default in
    // Render_Quality_Settings needs no edit in this function.
    r.lighting_quality = read_ranged_int(q, "Viewport Render Quality", "lighting_quality", r.lighting_quality);
    r.checkerboard_rendering = read_ini_bool(q, "checkerboard_rendering", r.checkerboard_rendering);
    r.disable_checkerboard_part = read_ini_bool(q, "disable_checkerboard_part", r.disable_checkerboard_part);
    r.raymarch_tricubic = read_ini_bool(q, "raymarch_tricubic", r.raymarch_tricubic);
    r.raymarch_tricubic_smoke = read_ini_bool(q, "raymarch_tricubic_smoke", r.raymarch_tricubic_smoke);
    r.raymarch_tricubic_shadows = read_ini_bool(q, "raymarch_tricubic_shadows", r.raymarch_tricubic_shadows);
    r.raymarch_tricubic_intensity =
        read_ranged_f64(q, "Viewport Render Quality", "raymarch_tricubic_intensity", r.raymarch_tricubic_intensity);
    r.raymarch_tricubic_ambient = read_ini_bool(q, "raymarch_tricubic_ambient", r.raymarch_tricubic_ambient);
    r.raymarch_HQgradients = read_ini_bool(q, "raymarch_hqgradients", r.raymarch_HQgradients);
    r.raymarch_step_len = read_ranged_f64(q, "Viewport Render Quality", "raymarch_step_len", r.raymarch_step_len);
    r.raymarch_dithering = read_ini_bool(q, "raymarch_dithering", r.raymarch_dithering);
    r.raymarch_dithering_intensity =
        read_ranged_f64(q, "Viewport Render Quality", "raymarch_dithering_intensity", r.raymarch_dithering_intensity);
    // These two are stored as names rather than numbers, so inserting an enumerator does not
    // change the meaning of files already written. An unknown name leaves the present value and is
    // not reported.
    read_enum(q, "SDF_aa", sdf_aa_mode_names, r.SDF_aa);
    read_enum(q, "SOIT_quality", soit_quality_names, r.SOIT_quality);

    c.use_frame_units = read_ini_bool(t, "use_frame_units", true);
    c.show_modulator_output = read_ini_bool(t, "show_modulator_output", false);
}

void load_lists(Config& c, Config_Host& host, const ini::Ini& doc) {
    using namespace ini;
    // A section with entries replaces the host's bindings as a whole; the two are not merged. When
    // the section is missing or empty, the bindings the host came with stay.
    if (const Ini_Section* s = find_section(doc, "shortcuts"); s && !s->entries.empty()) {
        host.shortcuts.clear();
        for (const Ini_Entry& e : s->entries) host.shortcuts.push_back({e.key, e.value});
    }

    // Entries are appended without clearing the list first, here and for the presets and gradients
    // below. The record is expected to start with these lists empty; a second load into the same
    // one would add them again.
    if (const Ini_Section* s = find_section(doc, "user variables"))
        for (const Ini_Entry& e : s->entries) c.user_variables.push_back({e.key, e.value});

    const Ini_Section* presets = find_section(doc, "image dimension presets");
    // The first missing number ends the list. With preset0, preset1 and preset3 in the file,
    // preset3 is not reached, so someone editing by hand must keep the numbers unbroken.
    for (int n = 0;; n++) {
        const std::string* value = find_value(presets, "preset" + std::to_string(n));
        if (!value) break;
        // "HD, 1280, 720" splits into three parts, with the blanks trimmed off below. A comma
        // inside the name would make four, which is why config_to_text removes commas from names.
        std::vector<std::string_view> parts = split(*value, ',');
        if (parts.size() != 3) continue; // not name, width, height: this preset is skipped
        const int64_t width = leading_int(trim(parts[1])), height = leading_int(trim(parts[2]));
        const Config_Number_Range& size = number_range("Image Dimension Presets", "preset%d");
        if (!(double(width) >= size.min && double(width) <= size.max && double(height) >= size.min &&
              double(height) <= size.max)) {
            LOG_WARN("config.ini: [Image Dimension Presets] preset%d = %s holds a size outside %s to %s; it is left out",
                     n, short_value_text(*value).c_str(), base::shortest_double_text(size.min).c_str(),
                     base::shortest_double_text(size.max).c_str());
            continue;
        }
        // The name is copied into a string of its own because `parts` are views into the document,
        // which load_config deletes after loading.
        c.image_dimension_presets.push_back({std::string(trim(parts[0])), width, height});
    }

    if (const Ini_Section* s = find_section(doc, "last directories")) {
        for (const Ini_Entry& e : s->entries) {
            // The key arrives in lower case, so its capitals are restored before it is compared
            // with the enumerator names. A key that matches none of them is passed over without a
            // message.
            std::string name = capitalise_directory_key(e.key);
            for (size_t t = 0; t < std::size(last_directory_type_names); t++)
                if (name == last_directory_type_names[t]) c.last_directories[t] = e.value;
        }
    }

    const Ini_Section* recent = find_section(doc, "recent projects");
    for (int n = 0;; n++) {
        const std::string* path = find_value(recent, "project" + std::to_string(n));
        if (!path) break;
        // Replaying the entries in file order through the normal update gives loading the same
        // rules as opening a project: relative paths become absolute, duplicates collapse onto the
        // later one, and the newest are kept when there are too many.
        update_recent_projects(c, *path);
    }

    // The field is a number, not a bool, so the flag is turned into exactly 1 or 0; saving tests
    // it against 1.
    c.color_picker_show_saved = read_ini_bool(find_section(doc, "color picker"), "show_saved", false) ? 1 : 0;
    // Both lists share one reader. The name in the pair selects the range row as well as the
    // section, so it must be spelled as in number_ranges.
    for (auto [name, list] : {std::pair{"Saved Colors", &c.saved_colors}, {"Recent Colors", &c.recent_colors}}) {
        const Config_Number_Range& component = number_range(name, "color%d");
        load_colors(find_section(doc, name), *list, component.min, component.max);
    }

    const Ini_Section* gradients = find_section(doc, "color gradients");
    for (int n = 0;; n++) {
        const std::string* text = find_value(gradients, "gradient" + std::to_string(n));
        if (!text) break;
        color_gradient::Color_Gradient gradient;
        // A text that cannot be read is left out, but the loop goes on. Saving numbers the
        // gradients by position, so if gradient1 of three is bad, the former gradient2 is written
        // as gradient1 next time.
        if (color_gradient::from_string(gradient, *text)) c.saved_gradients.push_back(std::move(gradient));
        else LOG_WARN("Saved gradient %d in config.ini is not a gradient text; it is left out", n);
    }
}

void load_camera(Config& c, const ini::Ini_Section* s) {
    Camera_Control_Settings& cam = c.camera;
    // The lookup leaves its output untouched for an unknown name, so the kind set before loading
    // stays. The zoom axis below works the same way.
    if (const std::string* text = ini::find_value(s, "control_kind")) camera_control_kind_from_name(*text, cam.control_kind);
    // The fallbacks 10.0 and 0.4 repeat those of default_camera_control_settings. They have to be
    // changed together, or a missing key and the preferences' reset would give different values.
    cam.pan_sensitivity = read_ranged_f64(s, "Camera", "pan_sensitivity", 10.0);
    cam.orbit_sensitivity_degrees = read_ranged_f64(s, "Camera", "orbit_sensitivity_degrees", 0.4);
    if (const std::string* text = ini::find_value(s, "zoom_axis")) camera_zoom_axis_from_name(*text, cam.zoom_axis);
    cam.zoom_invert_direction_mouse = ini::read_ini_bool(s, "zoom_invert_direction_mouse", false);
    cam.zoom_invert_direction_wheel = ini::read_ini_bool(s, "zoom_invert_direction_wheel", false);
}

} // namespace

// Fills the record and the host from a parsed document; the file itself is load_config's business.
// host.display_dpi must be set before the call, as the interface scale is worked out here. The
// warnings about single values come from the section readers.
void load_config_from_ini(Config& c, Config_Host& host, const ini::Ini& doc) {
    const ini::Ini_Section* general = ini::find_section(doc, "general");
    double stored_ui_scale = 1.0;
    load_general(c, host, general, stored_ui_scale);
    // The last autosave is not stored in the file; the moment of loading stands in for it.
    c.last_autosave_time = platform::unix_time_seconds();
    load_ui(c, ini::find_section(doc, "ui"));
    load_window(c, ini::find_section(doc, "window"));

    host.stored_content_scale = read_ranged_f64(general, "General", "content_scale", 1.0);
    // Needs both stored scales, so it comes after load_general and the line above. With neither
    // key in the file both are 1.0: a 96 dpi display matches and keeps 1.0, while a 192 dpi
    // display gives 2.0.
    host.ui_scale = ui_scale_factor(stored_ui_scale, host.stored_content_scale, host.display_dpi);

    // Saving writes the current VERSION_TEXT, so the notes open at the first start after the
    // version changes and no longer once the configuration has been saved.
    if (ini::read_ini_string(general, "version", "") != VERSION_TEXT) c.window_to_open = "Release Notes";

    load_viewport(c, ini::find_section(doc, "viewport"), ini::find_section(doc, "viewport render quality"),
                  ini::find_section(doc, "timeline"));
    load_lists(c, host, doc);
    load_camera(c, ini::find_section(doc, "camera"));
    // The hook is optional, and a host without one just keeps the setting. It is called on loading
    // even when vsync is off, so that the interval matches the file in both cases.
    if (host.set_swap_interval) host.set_swap_interval(c.vsync ? -1 : 0);
}

void load_startup_config(Config& config, Config_Host& host, std::string_view path) {
    // These two are set before loading because load_ui treats what it finds as the default: the
    // split is its fallback, and the tree stays when the active slot is empty. Calling load_config
    // directly keeps the record's present values instead.
    config.graph_tree_split = 0.2;
    make_default_panel_tree(config.panel_tree);
    load_config(config, host, path);
}

// Problems with the file are logged and do not stop the load: the settings that could not be read
// take their defaults. There is no result to check, so the log is where a caller or user learns of
// them.
void load_config(Config& c, Config_Host& host, std::string_view path) {
    LOG_INFO("Trying to load config file: %.*s", int(path.size()), path.data());
    ini::Load_Report report;
    ini::Ini doc = ini::load_file(path, &report);
    // A string_view need not end in a zero byte, so the path is printed with an explicit length,
    // and printf-style formats want that as an int.
    const int n = int(path.size());
    // A missing file is a first start: nothing to say.
    if (!report.read && platform::file_exists(path))
        LOG_WARN("%.*s is not read (%s); every setting takes its default", n, path.data(), report.why.c_str());
    // This is separate from the check for long lines below, so one file can give both warnings.
    // What was read in spite of them is still used.
    if (report.cut)
        LOG_WARN("%.*s is longer than %lld bytes; only that much of it is read, and the settings after it take their "
                 "defaults",
                 n, path.data(), (long long)ini::MAX_FILE_BYTES);
    if (report.long_lines > 0)
        LOG_WARN("%.*s: %lld lines longer than %lld bytes are left out (the first is line %lld)", n, path.data(),
                 (long long)report.long_lines, (long long)ini::MAX_LINE_BYTES, (long long)report.first_long_line);
    load_config_from_ini(c, host, doc);
    LOG_INFO("Loaded config");
    // The document goes last, after the readers have finished with their pointers and views into
    // it. Whatever the record keeps has to be a copy by then.
    ini::delete_loaded(doc);
}

// [SECTION] Saving

std::string config_to_text(const Config& c, const Config_Host& host) {
    using namespace ini;
    // The whole file is built in memory from constant inputs, so nothing on disk changes until the
    // text is complete. The order of the calls below is the order of the keys in the file.
    std::string b;
    write_ini_section(b, "General");
    write_ini_bool(b, "show_startup", c.show_startup);
    // Writes the scale in use, which may come from the display rather than from the file that was
    // loaded. It forms a pair with content_scale further down; saving one without the other would
    // mislead ui_scale_factor at the next start.
    write_ini_f64(b, "ui_scale", host.ui_scale);
    write_ini_bool(b, "vsync", c.vsync);
    write_ini_bool(b, "export_warn_on_overwrite", c.export_warn_on_overwrite);
    write_ini_int(b, "max_undo_history", c.max_undo_history);
    write_ini_bool(b, "enable_smooth_ui", c.enable_smooth_ui);
    write_ini_bool(b, "use_middle_click_emulation", host.use_middle_click_emulation);
    write_ini_bool(b, "show_preset_browser", c.show_preset_browser);
    write_ini_bool(b, "show_floating_viewport", c.show_floating_viewport);
    write_ini_bool(b, "show_graph_tree", c.show_graph_tree);
    write_ini_bool(b, "play_on_load", c.play_on_load);
    write_ini_bool(b, "add_key_on_timeline_override", c.add_key_on_timeline_override);
    write_ini_bool(b, "timeline_autokey", c.timeline_autokey);
    write_ini_bool(b, "sync_timeline_to_sim", c.sync_timeline_to_sim);
    write_ini_f64(b, "frame_limit", c.frame_limit);
    // While the recovery question is open autosave is paused by setting the
    // interval to 0; the user's interval is the one kept aside.
    write_ini_f64(b, "recovery_autosave_interval",
                  c.recovery_question_open ? c.saved_autosave_interval : c.recovery_autosave_interval);
    write_ini_f64(b, "content_scale", saved_content_scale(host));
    write_ini_string(b, "version", VERSION_TEXT);
    write_ini_bool(b, "enable_midi_support", c.enable_midi_support);
    write_ini_int(b, "midi_port", c.midi_port);
    write_ini_bool(b, "unlit", c.unlit);
    write_ini_string(b, "old_mirevale_path", c.old_mirevale_path);
    // From here to the end of the section, settings are written just when they are in use, so an
    // ordinary file does not show them.
    if (host.debug_sleep > 0) write_ini_f64(b, "debug_sleep", host.debug_sleep);
    if (c.debug) write_ini_bool(b, "debug", c.debug);
    if (!c.autoload.empty()) write_ini_string(b, "autoload", c.autoload);
    if (!c.template_project.empty()) write_ini_string(b, "template_project", c.template_project);
    if (!c.post_export_command.empty()) write_ini_string(b, "post_export_command", c.post_export_command);
    if (!c.last_update_available_version.empty())
        write_ini_string(b, "last_update_available_version", c.last_update_available_version);

    write_ini_section(b, "UI");
    write_ini_int(b, "layout_index", c.layout_index);
    // The active slot holds the tree as it is now; the others as stored.
    for (size_t n = 0; n < LAYOUT_SLOT_COUNT; n++) {
        // The record is constant here, so the active slot's stored text is not brought up to date:
        // c.layouts may still hold the older layout while the file receives the present one.
        const bool active = c.layout_index == int64_t(n);
        write_ini_string(b, "layout" + std::to_string(n),
                         active ? encode_panel_tree(qui2::panel_tree::stored_layout(c.panel_tree)) : c.layouts[n]);
    }
    write_ini_f64(b, "graph_tree_split", c.graph_tree_split);

    write_ini_section(b, "Window");
    // Written as unsigned, so -1 appears as 4294967295. The row's upper bound of UINT32_MAX admits
    // that, and low_32_bits turns it back into -1.
    write_ini_int(b, "display_config", int64_t(uint32_t(c.display_config)));
    write_ini_bool(b, "maximized", c.maximized);
    write_ini_int(b, "x", c.x);
    write_ini_int(b, "y", c.y);
    write_ini_int(b, "width", c.width);
    write_ini_int(b, "height", c.height);

    write_ini_section(b, "Viewport");
    write_ini_bool(b, "show_viewport_stats", c.show_viewport_stats);
    write_ini_bool(b, "show_viewport_icons", c.show_viewport_icons);
    write_ini_bool(b, "show_viewport_camera_gizmo", c.show_viewport_camera_gizmo);
    write_ini_bool(b, "show_viewport_manipulator_switcher", c.show_viewport_manipulator_switcher);
    write_ini_f64(b, "manip_scale", c.manip_scale);
    write_ini_bool(b, "capture_show_crop_handles", c.capture_show_crop_handles);

    const Render_Quality_Settings& r = c.viewport_render_quality;
    write_ini_section(b, "Viewport Render Quality");
    write_ini_int(b, "lighting_quality", r.lighting_quality);
    write_ini_bool(b, "checkerboard_rendering", r.checkerboard_rendering);
    write_ini_bool(b, "disable_checkerboard_part", r.disable_checkerboard_part);
    write_ini_bool(b, "raymarch_tricubic", r.raymarch_tricubic);
    write_ini_bool(b, "raymarch_tricubic_smoke", r.raymarch_tricubic_smoke);
    write_ini_bool(b, "raymarch_tricubic_shadows", r.raymarch_tricubic_shadows);
    write_ini_f64(b, "raymarch_tricubic_intensity", r.raymarch_tricubic_intensity);
    write_ini_bool(b, "raymarch_tricubic_ambient", r.raymarch_tricubic_ambient);
    // The key is all lower case although the member is not, and load_viewport asks for this same
    // spelling. Keep the two alike when renaming.
    write_ini_bool(b, "raymarch_hqgradients", r.raymarch_HQgradients);
    write_ini_f64(b, "raymarch_step_len", r.raymarch_step_len);
    write_ini_bool(b, "raymarch_dithering", r.raymarch_dithering);
    write_ini_f64(b, "raymarch_dithering_intensity", r.raymarch_dithering_intensity);
    write_ini_string(b, "SDF_aa", sdf_aa_mode_name(r.SDF_aa));
    write_ini_string(b, "SOIT_quality", soit_quality_name(r.SOIT_quality));

    write_ini_section(b, "Timeline");
    write_ini_bool(b, "use_frame_units", c.use_frame_units);
    write_ini_bool(b, "show_modulator_output", c.show_modulator_output);

    write_ini_section(b, "Shortcuts");
    // An empty list leaves just the section's heading. The loader takes an empty section as no
    // choice made, so the host's own bindings are back after the next start.
    for (const Shortcut_Binding& s : host.shortcuts) write_ini_string(b, s.key_stroke, s.command);

    write_ini_section(b, "User Variables");
    // A variable without a name has no key to be stored under, so it is left out of the file.
    for (const User_Variable& v : c.user_variables)
        if (!v.name.empty()) write_ini_string(b, v.name, v.value);

    write_ini_section(b, "Image Dimension Presets");
    for (size_t n = 0; n < c.image_dimension_presets.size(); n++) {
        const Image_Dimension_Preset& p = c.image_dimension_presets[n];
        std::string name = p.name;
        // The comma separates the three fields, so one in the name would make the loader skip the
        // preset. "Wide, large" is saved as "Wide large"; the copy is changed, not the record.
        name.erase(std::remove(name.begin(), name.end(), ','), name.end());
        // Numbered from 0 without gaps, as the loader stops at the first missing number.
        write_ini_string(b, "preset" + std::to_string(n),
                         name + ", " + std::to_string(p.width) + ", " + std::to_string(p.height));
    }

    write_ini_section(b, "Last Directories");
    // The array of names and the array of directories share the index, so both must keep the
    // enumeration's order. Empty directories are omitted and stay empty after loading.
    for (size_t t = 0; t < c.last_directories.size(); t++)
        if (!c.last_directories[t].empty()) write_ini_string(b, last_directory_type_names[t], c.last_directories[t]);

    write_ini_section(b, "Recent Projects");
    // Written from the oldest to the newest, the order in which load_lists replays them, so the
    // list survives a save and a load unchanged.
    for (size_t n = 0; n < c.recent_projects.size(); n++)
        write_ini_string(b, "project" + std::to_string(n), c.recent_projects[n]);

    write_ini_section(b, "Color Picker");
    // Any value other than 1 is saved as false, so after a reload the field holds just 0 or 1.
    write_ini_bool(b, "show_saved", c.color_picker_show_saved == 1);
    save_colors(b, "Saved Colors", c.saved_colors);
    save_colors(b, "Recent Colors", c.recent_colors);

    write_ini_section(b, "Color Gradients");
    for (size_t n = 0; n < c.saved_gradients.size(); n++)
        write_ini_string(b, "gradient" + std::to_string(n), color_gradient::to_string(c.saved_gradients[n]));

    const Camera_Control_Settings& cam = c.camera;
    write_ini_section(b, "Camera");
    // Stored by name, through the functions whose counterparts load_camera uses to read it back.
    write_ini_string(b, "control_kind", camera_control_kind_name(cam.control_kind));
    write_ini_f64(b, "pan_sensitivity", cam.pan_sensitivity);
    write_ini_f64(b, "orbit_sensitivity_degrees", cam.orbit_sensitivity_degrees);
    write_ini_string(b, "zoom_axis", camera_zoom_axis_name(cam.zoom_axis));
    write_ini_bool(b, "zoom_invert_direction_mouse", cam.zoom_invert_direction_mouse);
    write_ini_bool(b, "zoom_invert_direction_wheel", cam.zoom_invert_direction_wheel);
    return b;
}

bool save_config(const Config& c, const Config_Host& host, std::string_view path) {
    // The result is false when the file could not be written. Neither the record nor the host is
    // changed, so the caller may simply try again.
    return write_config_text(path, config_to_text(c, host));
}

// Takes finished text, so a caller can build it with config_to_text at one moment and write it at
// another.
bool write_config_text(std::string_view path, std::string_view text) {
    LOG_INFO("Saving to config file: %.*s", int(path.size()), path.data());
    // The characters are passed as bytes without a copy, so `text` must stay valid during the
    // call. Because the write is atomic, a failure leaves the previous file whole instead of half
    // a new one.
    bool ok = platform::write_file_atomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!ok) LOG_ERROR("Could not write %.*s; the previous file is kept", int(path.size()), path.data());
    return ok;
}

} // namespace app
