/*
 * Draws the home screen: a sidebar of tabs and links beside a scrolling grid of cards for recent
 * projects, presets or tutorials. `ui_home_screen` runs once per frame, refreshes the file lists
 * if needed, draws the sidebar and then the section of the chosen tab, so a click in the sidebar
 * takes effect in the same frame. A section is always bracketed by `begin_home_section`, which
 * reserves the header's place and clips the cards, and `end_home_section`, which draws title, sort
 * choice and search box over it. What must last between frames, such as the lists, the search text
 * and the tutorial request, is held in `Home_Screen_State`.
 */
#include "app/ui/ui_home_screen.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/project_commands.h"
#include "app/core/web_address.h"
#include "app/ui/widgets/ui_window_parts.h"
#include "platform/platform.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

// The maker's pages the sidebar links to.
constexpr const char* DISCORD_ADDRESS = "https://discord.gg/mirevale";
constexpr const char* FORUMS_ADDRESS = "https://forums.mirevale.com";
constexpr const char* FACEBOOK_ADDRESS = "https://www.facebook.com/mirevale";
constexpr const char* TWITTER_ADDRESS = "https://twitter.com/mirevale";
constexpr const char* YOUTUBE_ADDRESS = "https://www.youtube.com/@mirevale";
constexpr const char* LINKEDIN_ADDRESS = "https://www.linkedin.com/company/mirevale";

constexpr int32_t SIDEBAR_WIDTH = 309;
constexpr int32_t MAIN_SPACING = 39;
// Used twice and has to agree: `begin_home_section` leaves a row of this height empty, and
// `end_home_section` draws the header into it.
constexpr int32_t HEADER_BAND = 60;
// Decides how many columns fit; the width a card really gets is worked out in `home_grid`.
constexpr int32_t CARD_MIN_WIDTH = 194;
constexpr int32_t CARD_HEIGHT = 240;
// Cut off the top of the clip rectangle while the cards are drawn, so that scrolled cards don't
// show through the header.
constexpr int32_t HEADER_CLIP = 122;

// The tab a sidebar entry selects; None for a link.
Home_Tab link_tab() { return Home_Tab::None; }

} // namespace

// [SECTION] Tutorial list

void poll_tutorials(Tutorial_List& list) {
    // Set before the address is looked up, so a list without one is tried once and not again every
    // frame. Nothing here resets it, which makes it one request per list.
    if (!list.requested) {
        list.requested = true;
        // No endpoint configured (or one refused): nothing would ever
        // answer, and the HTTP client (libcurl) is not even loaded.
        const std::string url = list.url.empty() ? http::tutorial_list_url() : list.url;
        if (url.empty()) return;
        list.http_context = http::new_context("Mozilla/5.0");
        http::push_tutorial_list_request(list.http_context, nullptr, url);
    }
    // No context means that no request was made or that it has been released already; both leave
    // nothing to poll.
    if (!list.http_context) return;
    http::Event event;
    while (http::poll_event(list.http_context, event)) {
        // Counts events of every kind, failures too. `tutorial_cards` uses it to tell a request
        // still under way from one that brought no list.
        list.events_taken += 1;
        if (event.kind == http::Event_Kind::Response && event.response.code == 200) {
            // Parsed into a local list first, so a reply that fails halfway leaves no partial
            // tutorials behind. Responses with a code other than 200 leave the list as it was.
            std::vector<http::Tutorial> parsed;
            if (http::parse_tutorial_list(event.response.data, parsed)) list.tutorials = std::move(parsed);
            else list.tutorials.clear();
        }
        // Every event taken from the queue is deleted here, including those that were ignored.
        http::delete_event(event);
    }
    // With the list filled the connection has done its work. An empty list keeps its context, so
    // later events are still taken.
    if (!list.tutorials.empty()) release_tutorials(list);
}

// Frees only the connection; the tutorials stay. Clearing the pointer allows a second call and
// makes `poll_tutorials` return early from then on.
void release_tutorials(Tutorial_List& list) {
    if (list.http_context) http::destroy_context(list.http_context);
    list.http_context = nullptr;
}

// [SECTION] File lists

std::string home_file_name(std::string_view fullpath) {
    while (!fullpath.empty() && (fullpath.back() == '/' || fullpath.back() == '\\')) fullpath.remove_suffix(1);
    // Either separator counts on every platform. "/work/demo.v2.proj/" has lost its last slash by
    // now, gives "demo.v2.proj" here and "demo.v2" below.
    const size_t sep = fullpath.find_last_of("/\\");
    std::string_view name = sep == std::string_view::npos ? fullpath : fullpath.substr(sep + 1);
    // Searched only after the folders are cut off, so a dot in a folder name does no harm:
    // "/a.b/demo" stays "demo". Only the last extension goes.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

// For presets, whose file names are turned into titles; recent projects keep the plain
// `home_file_name`.
std::string home_display_name(std::string_view fullpath) { return qui2::title_case(home_file_name(fullpath)); }

// Upper case therefore sorts before lower case: "Zebra" comes before "apple", as 'Z' is 90 and 'a'
// is 97.
bool less_by_name(const File_Entry& a, const File_Entry& b) {
    // std::string compares by char_traits<char>, which orders as unsigned bytes.
    return std::string_view(a.name).compare(b.name) < 0;
}

// The arguments are swapped on purpose: the newest file comes first, and entries whose time is 0
// go behind those with a real one.
bool less_by_date(const File_Entry& a, const File_Entry& b) { return b.modification_time < a.modification_time; }

// Runs every frame on a list that is usually in order already. The check makes that cheap, and it
// also keeps cards steady: `std::sort` is not stable, so sorting again could swap entries that
// compare equal.
void sort_file_list(std::vector<File_Entry>& list, Sort_Field field) {
    auto less = field == Sort_Field::Date ? less_by_date : less_by_name;
    if (std::is_sorted(list.begin(), list.end(), less)) return;
    std::sort(list.begin(), list.end(), less);
}

// Uses the error code forms, so a missing or unreadable folder gives an empty list and no
// exception. Entries are not filtered by kind or extension.
std::vector<File_Entry> list_preset_folder(std::string_view folder) {
    std::vector<File_Entry> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
    if (ec) return out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // An error while moving on ends the listing, and the entries gathered so far are kept.
        if (ec) break;
        File_Entry e;
        e.fullpath = std::string(folder) + "/" + it->path().filename().string();
        // A preset whose time can't be read is still listed, with time 0, unlike a recent project,
        // which is left out.
        if (!platform::get_file_write_time(e.fullpath, &e.modification_time)) e.modification_time = 0;
        e.name = home_display_name(e.fullpath);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<File_Entry> list_recent_projects(const std::vector<std::string>& recent_projects) {
    std::vector<File_Entry> out;
    // The config appends, so walking backwards puts the project used last at the front.
    for (auto it = recent_projects.rbegin(); it != recent_projects.rend(); ++it) {
        if (it->empty()) continue;
        File_Entry e;
        // Reading the time doubles as a test that the file is there: projects that were deleted or
        // moved don't get a card.
        if (!platform::get_file_write_time(*it, &e.modification_time)) continue;
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(*it, ec);
        // If the absolute path can't be formed, the path is used as it was stored.
        e.fullpath = ec ? *it : absolute.string();
        // The user's own file, named as the user named it.
        e.name = home_file_name(e.fullpath);
        out.push_back(std::move(e));
    }
    return out;
}

// [SECTION] Card grid

Home_Grid home_grid(int32_t body_width, int32_t min_cell, int32_t spacing) {
    Home_Grid g;
    // Spacing is not counted when columns are chosen, only taken out afterwards. A body of 1000
    // with a minimum of 194 and spacing 39 gives 5 columns of (1000 - 4 * 39) / 5 = 168, so a card
    // can be narrower than `min_cell`. A minimum of 0 or less gives the default grid instead of a
    // division by zero.
    const int32_t n = min_cell > 0 ? body_width / min_cell : 0;
    if (n <= 0) return g; // one card filling the line
    // A layout row holds a limited number of cells, so a very wide window gets wider cards, not
    // more of them.
    g.columns = std::min<int32_t>(n, qui2::LAYOUT_MAX_CELLS);
    g.cell_width = (body_width - (g.columns - 1) * spacing) / g.columns;
    return g;
}

// [SECTION] The screen

Home_Screen_State& home_screen_state() {
    // Created on first use and kept for the run, so tab, search text and lists are there again
    // when the screen comes back.
    static Home_Screen_State state;
    return state;
}

std::string presets_folder() {
    const App_State& app = app_state();
    // Without a loaded config the folder is looked for beside the program.
    return (app.config ? app.config->app_folder : platform::get_app_directory()) + "/presets";
}

// Reads the disk, so it should not be called every frame. The copy in `listed_recent_projects` is
// what `ui_home_screen` compares with the config to notice a change; it must be refreshed together
// with the lists, or they would be rebuilt each frame.
void update_file_lists(Home_Screen_State& state) {
    const App_State& app = app_state();
    state.presets_list = list_preset_folder(presets_folder());
    state.my_projects_list = app.config ? list_recent_projects(app.config->recent_projects) : std::vector<File_Entry>{};
    state.listed_recent_projects = app.config ? app.config->recent_projects : std::vector<std::string>{};
    state.file_lists_built = true;
}

namespace {

// Changes only the letters a to z. Other bytes, such as those of multi-byte UTF-8 characters, pass
// through unharmed.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

void sidebar_heading(qui2::Context& ctx, std::string_view text) {
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Bold);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), upper(text), ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                            Widget_Opt::None);
    qui2::pop_font(ctx);
}

// Draws one sidebar line and returns whether it was pressed. A tab entry switches the tab by
// itself; for a link the caller acts on the result.
bool home_sidebar_item(qui2::Context& ctx, std::string_view label, std::string_view icon, Home_Tab tab,
                       Home_Tab* current, bool* tab_changed) {
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Bold);
    // Taken from the same label the button gets, so that the icon and frame drawn below follow the
    // button's own hover and press state.
    const uint64_t id = qui2::get_id(ctx, label);
    const bool is_tab = tab != Home_Tab::None;
    // Drawn before the button so that icon and text lie on top of the highlight; the button has no
    // frame that would cover it.
    if (is_tab && *current == tab)
        qui2::draw_rect(ctx, qui2::layout_next_visible(ctx), ctx.style.color(Color_Id::Selected));
    push_style_font(ctx, Font_Id::Font, Font_Id::Font2);
    const Control_Result r =
        qui2::button(ctx, label, icon, Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::No_Highlight);
    const Rect b = ctx.last_rect;
    if (!is_tab) qui2::draw_control_icon(ctx, id, {b.x + b.w - b.h, b.y, b.h, b.h}, "home_external_link", Widget_Opt::None);
    const bool pressed = has(r, Control_Result::Activate);
    // Pressing the tab already shown also sets `tab_changed`, so it empties the search as a real
    // switch does.
    if (pressed && is_tab) {
        *current = tab;
        *tab_changed = true;
    }
    // The frame spans the whole visible width of the sidebar, beyond the button's own rectangle.
    const Rect clip = qui2::get_clip_rect(ctx);
    qui2::draw_control_frame(ctx, id, {clip.x, b.y, clip.w, b.h}, Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners);
    qui2::pop_font(ctx);
    qui2::pop_font(ctx);
    return pressed;
}

void sidebar(qui2::Context& ctx, Home_Screen_State& state) {
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::begin_panel(ctx, "#sections", Widget_Opt::No_Round_Corners | Widget_Opt::No_Scrollbar_X);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(34)});
    // The lines of the list touch each other; the empty cells taken further down make the gaps
    // between groups instead.
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    sidebar_heading(ctx, "Projects");
    Home_Tab* tab = &state.current_tab;
    bool* changed = &state.tab_changed;
    home_sidebar_item(ctx, "My Projects", "home_my_projects", Home_Tab::My_Projects, tab, changed);
    home_sidebar_item(ctx, "Presets", "home_presets", Home_Tab::Presets, tab, changed);
    qui2::layout_next(ctx);
    sidebar_heading(ctx, "General");
    home_sidebar_item(ctx, "Tutorials", "home_tutorials", Home_Tab::Tutorials, tab, changed);
    if (home_sidebar_item(ctx, "Discord Community", "home_discord", link_tab(), tab, changed))
        open_web_address(ctx, DISCORD_ADDRESS);
    if (home_sidebar_item(ctx, "Forums", "home_forums", link_tab(), tab, changed)) open_web_address(ctx, FORUMS_ADDRESS);
    qui2::layout_next(ctx);
    qui2::layout_next(ctx);
    qui2::pop_size(ctx);

    // The first height takes whatever the three fixed rows leave over.
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0), Unit(40), Unit(40), Unit(30)});
    qui2::layout_next(ctx); // pushes the rest to the bottom
    push_style_font(ctx, Font_Id::Font, Font_Id::Font2);
    push_style_font(ctx, Font_Id::Font_Bold, Font_Id::Font2_Bold);

    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Bold);
    // Recolours a single button: the accent stands in for the widget colour and is removed before
    // "Open Project" is drawn.
    qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Accent));
    const bool new_project =
        has(qui2::button(ctx, "New Project", {}, Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
            Control_Result::Click);
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    // Run only after the pops, so the command starts with the button's colour and font already
    // taken off the stacks.
    if (new_project) new_project_command(app_state());
    if (has(qui2::button(ctx, "Open Project", {}, Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
            Control_Result::Click))
        open_project(app_state(), "");

    qui2::layout_row(ctx, {Unit(30), Unit(30), Unit(30), Unit(30)}, {Unit(30)});
    struct Social {
        const char* label;
        const char* icon;
        const char* address;
    };
    // The labels differ so that each icon button has an identity of its own.
    const Social socials[] = {{"##facebook", "home_facebook", FACEBOOK_ADDRESS},
                              {"##twitter", "home_twitter", TWITTER_ADDRESS},
                              {"##youtube", "home_youtube", YOUTUBE_ADDRESS},
                              {"##linkedin", "home_linkedin", LINKEDIN_ADDRESS}};
    for (const Social& s : socials)
        if (has(qui2::button(ctx, s.label, s.icon,
                             Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::No_Highlight),
                Control_Result::Click))
            open_web_address(ctx, s.address);
    qui2::pop_font(ctx);
    qui2::pop_font(ctx);
    qui2::end_panel(ctx);
    qui2::pop_layout(ctx);
}

// Leaves a clip rectangle pushed, which `end_home_section` pops; the two must be called in pairs,
// with the cards in between.
void begin_home_section(qui2::Context& ctx) {
    qui2::layout_row(ctx, {}, {Unit(HEADER_BAND)});
    // Skips the header's row. The header is drawn last, over this gap, so that it lies above the
    // cards.
    qui2::layout_next(ctx);
    const int32_t body_w = get_layout(ctx).body.w;
    const int32_t spacing = ctx.style.size(Size_Id::Spacing_X);
    const Home_Grid g = home_grid(body_w, qui2::resolve_unit(ctx, Unit(CARD_MIN_WIDTH)), spacing);
    std::vector<Unit> widths;
    // The width is already resolved, so it is handed over as a negative `Unit`. The lower bound of
    // 1 keeps it from becoming 0, which would mean the rest of the line.
    for (int32_t i = 0; i + 1 < g.columns; i++) widths.push_back(Unit(-std::max(g.cell_width, 1)));
    // The last column takes what is left, so rounding loses nothing: in a body of 1000 with
    // spacing 39, four cards of 168 leave 172 for the fifth.
    widths.push_back(Unit(0));
    const Unit heights[] = {Unit(CARD_HEIGHT)};
    qui2::layout_row(ctx, widths, heights);
    Rect clip = qui2::get_clip_rect(ctx);
    const int32_t cut = qui2::resolve_unit(ctx, Unit(HEADER_CLIP));
    clip.y += cut;
    // In a window lower than the cut the height stops at 0 and doesn't turn negative.
    clip.h = std::max(0, clip.h - cut);
    qui2::push_clip_rect(ctx, clip, true);
}

// Draws one card and returns whether it was clicked. The label identifies the control, so callers
// push the list index as an id first; otherwise two cards of the same name would share one.
bool home_card(qui2::Context& ctx, std::string_view label, std::string_view second, std::string_view icon,
               const std::vector<std::array<int64_t, 2>>& ranges) {
    const qui2::Control c = qui2::get_control(ctx, label, Widget_Opt::Hand_Cursor);
    const Rect r = c.rect;
    qui2::push_clip_rect(ctx, r, true);
    qui2::draw_rect(ctx, r, ctx.style.color(Color_Id::Background));
    const int32_t u60 = qui2::resolve_unit(ctx, Unit(60));
    const Rect icon_area{r.x, r.y, r.w, r.h - u60};
    qui2::draw_rect(ctx, icon_area, ctx.style.color(Color_Id::Widget));
    qui2::draw_control_icon(ctx, c.id, icon_area, icon, Widget_Opt::None);
    const int32_t pad_y = ctx.style.size(Size_Id::Padding_Y);
    // The strip under the icon holds two lines of equal height. If it resolves to 60 with a
    // padding of 6, each line is (60 - 12) / 2 = 24 high, the first starting 6 below the icon and
    // the second 30.
    const int32_t line_h = (u60 - 2 * pad_y) / 2;
    const Rect first{r.x, icon_area.y + icon_area.h + pad_y, r.w, line_h};
    const Rect second_line{r.x, first.y + line_h, r.w, line_h};
    // `ranges` are the parts of the label that matched the search, passed on to the text drawing.
    qui2::draw_control_frame_text(ctx, first, label, ranges, Widget_Opt::None);
    qui2::draw_control_text(ctx, second_line, second, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                            Widget_Opt::None);
    qui2::draw_control_frame(ctx, c.id, r, Widget_Opt::None);
    qui2::pop_clip_rect(ctx);
    ctx.last_rect = r;
    return has(c.result, Control_Result::Click);
}

void end_home_section(qui2::Context& ctx, Home_Screen_State& state, std::string_view title, std::string_view path) {
    qui2::pop_clip_rect(ctx);
    // With the cards' clip gone this is the panel's visible area. The header is placed from it and
    // not from the scrolled layout, so it stays put while the cards move.
    const Rect c = qui2::get_clip_rect(ctx);
    const int32_t cpx = ctx.style.size(Size_Id::Content_Padding_X);
    const int32_t cpy = ctx.style.size(Size_Id::Content_Padding_Y);
    const Rect header{c.x + cpx, c.y + cpy, c.w - 2 * cpx, qui2::resolve_unit(ctx, Unit(HEADER_BAND)) - 2 * cpy};
    // Hands the layout a fixed rectangle, which the next `layout_next` picks up as the header's
    // area.
    qui2::layout_push_rect(get_layout(ctx), header);
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(20)});
    push_style_font(ctx, Font_Id::Font, Font_Id::Font2_Bold);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), path, ctx.style.color(Color_Id::Dimmer), Font_Id::Font,
                            Widget_Opt::None);
    qui2::pop_font(ctx);
    qui2::layout_row(ctx, {Unit(0), Unit(120), Unit(480)}, {Unit(40)});
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Huge_Bold);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), title, ctx.style.color(Color_Id::Text), Font_Id::Font,
                            Widget_Opt::None);
    qui2::pop_size(ctx);
    qui2::pop_font(ctx);

    qui2::push_size(ctx, Size_Id::Menu_Item_Height, Unit(40));
    const std::string_view sort_names[] = {"Name", "Date"};
    // The dropdown works on an index, so the names must stay in the order of the `Sort_Field`
    // values. The cards of this frame are sorted already; a new choice shows from the next one.
    int64_t sort = int64_t(state.sort_field);
    qui2::dropdown(ctx, "#sort_field", &sort, sort_names, Widget_Opt::Hand_Cursor);
    state.sort_field = sort == 0 ? Sort_Field::Name : Sort_Field::Date;
    qui2::pop_size(ctx);

    push_style_font(ctx, Font_Id::Font, Font_Id::Font2_Bold);
    qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Background4));
    // After a tab switch the search box loses the focus before it runs, and its text is emptied
    // further down after it has run, so the old query doesn't go on filtering the new tab.
    if (state.tab_changed) {
        ctx.active_id = 0;
        ctx.updated_active = true;
    }
    // Made from the address of the text, and kept because the "search" shortcut below gives the
    // focus to this very id.
    const uint64_t box_id = qui2::get_id_ptr(ctx, &state.search_text);
    qui2::textbox_raw(ctx, box_id, qui2::layout_next(ctx), &state.search_text, "Search",
                      Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon);
    if (qui2::shortcut_performed(ctx, "search")) {
        ctx.active_id = box_id;
        ctx.updated_active = true;
    }
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    if (state.tab_changed) state.search_text.clear();
    qui2::pop_layout(ctx);
}

// The cards drawn; 0 when the list is empty or nothing matched the search.
size_t file_cards(qui2::Context& ctx, Home_Screen_State& state, const std::vector<File_Entry>& list, int64_t now) {
    std::string to_open;
    size_t shown = 0;
    for (size_t i = 0; i < list.size(); i++) {
        const File_Entry& e = list[i];
        // The index keeps files of the same name in different folders apart.
        qui2::push_id(ctx, std::to_string(i));
        const qui2::Search_Match_Result m = qui2::search_match(e.name, state.search_text);
        shown += m.matched;
        if (m.matched && home_card(ctx, e.name, qui2::time_distance_to_string(e.modification_time, now),
                                   "file_logo_large", m.ranges))
            to_open = e.fullpath;
        qui2::pop_id(ctx);
    }
    // Opened after the loop: opening may replace the list being walked.
    if (!to_open.empty()) open_project(app_state(), to_open);
    return shown;
}

// Where a tab shows no card: a line that says why, across the grid.
void empty_state(qui2::Context& ctx, std::string_view text) {
    // Replaces the grid's columns with one cell, so the sentence isn't squeezed into the width of
    // a card.
    qui2::layout_row(ctx, {Unit(0)}, {Unit(40)});
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), text, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                            Widget_Opt::None);
}

// A tab of file cards, sorted by the chosen field.
void file_section(qui2::Context& ctx, Home_Screen_State& state, std::vector<File_Entry>& list, std::string_view title,
                  std::string_view path, std::string_view none_yet, int64_t now) {
    begin_home_section(ctx);
    // Sorts the list in the state itself, so the order carries over to the next frame and the
    // check in `sort_file_list` can skip the work.
    sort_file_list(list, state.sort_field);
    // No cards has two causes: the list is empty, or the search matched nothing. Only the first
    // gets the tab's own text.
    if (file_cards(ctx, state, list, now) == 0)
        empty_state(ctx, list.empty() ? none_yet : std::string_view("Nothing here matches the search."));
    end_home_section(ctx, state, title, path);
}

void tutorial_cards(qui2::Context& ctx, Home_Screen_State& state) {
    const Tutorial_List& tutorials = state.tutorials;
    const std::vector<http::Tutorial>& list = tutorials.tutorials;
    size_t shown = 0;
    for (size_t i = 0; i < list.size(); i++) {
        qui2::push_id(ctx, std::to_string(i));
        const qui2::Search_Match_Result m = qui2::search_match(list[i].name, state.search_text);
        shown += m.matched;
        if (m.matched && home_card(ctx, list[i].name, list[i].desc, "home_youtube_play", m.ranges))
            open_web_address(ctx, list[i].url);
        qui2::pop_id(ctx);
    }
    if (shown > 0) return;
    // The list is empty below this line. A live request without any event is still loading; one
    // that brought an event but no tutorials, or that never started, gets the last message.
    if (!list.empty()) empty_state(ctx, "Nothing here matches the search.");
    else if (tutorials.http_context && tutorials.events_taken == 0) empty_state(ctx, "Loading the tutorial list...");
    else empty_state(ctx, "The tutorial list could not be loaded. The guided tours are in Help > Guided Tour...");
}

} // namespace

// Draws with the state shared across the run; the overload below works on whatever state it is
// given.
void ui_home_screen(qui2::Context& ctx) { ui_home_screen(ctx, home_screen_state()); }

void ui_home_screen(qui2::Context& ctx, Home_Screen_State& state) {
    // The screen's own panel exactly fills its cell: it never scrolls.
    qui2::begin_panel(ctx, "#preset_browser",
                      Widget_Opt::No_Content_Padding | Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y);
    // Built when the screen is shown anew and when a project was saved or
    // opened meanwhile; never per frame otherwise (it reads the disk).
    const bool shown_anew =
        !state.file_lists_built || (state.last_shown_frame != 0 && ctx.current_frame - state.last_shown_frame > 1);
    const App_State& app = app_state();
    const bool recent_changed = app.config && app.config->recent_projects != state.listed_recent_projects;
    // A gap in the frame numbers means the screen was away: last shown in frame 100, frame 101
    // keeps the lists, while frame 180 builds them again. The comparison with the config catches
    // projects added while the screen stays up.
    if (shown_anew || recent_changed) update_file_lists(state);
    // Must come after the gap has been worked out, or each frame would look like the one just
    // drawn.
    state.last_shown_frame = ctx.current_frame;
    qui2::split_view(ctx, "#split", SIDEBAR_WIDTH, false, nullptr, qui2::Split_Axis::Horizontal);
    // True for one frame at most: cleared here, set by a click in the sidebar and read by
    // `end_home_section`.
    state.tab_changed = false;
    sidebar(ctx, state);

    // Needed only while the panel begins, so that it takes this background; popping it at once
    // gives the cards the normal colour.
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background3));
    qui2::begin_panel(ctx, "#panel", Widget_Opt::No_Round_Corners | Widget_Opt::No_Scrollbar_X);
    qui2::pop_color(ctx);
    // Pushed before the section starts because `begin_home_section` reads the horizontal spacing
    // to work out the columns.
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(MAIN_SPACING));
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(MAIN_SPACING));
    // One reading for the whole frame, so all cards count their age from the same moment.
    const int64_t now = platform::unix_time_ns();
    switch (state.current_tab) {
    case Home_Tab::My_Projects:
        file_section(ctx, state, state.my_projects_list, "My Projects", "Projects / My Projects",
                     "No projects yet: the projects you save or open are listed here.", now);
        break;
    case Home_Tab::Presets: {
        // Kept in a local string because `file_section` takes only a view of it.
        const std::string none = "No presets: the project files in " + presets_folder() + " are listed here.";
        file_section(ctx, state, state.presets_list, "Project Presets", "Projects / Presets", none, now);
        break;
    }
    case Home_Tab::Tutorials:
        begin_home_section(ctx);
        // Polled only while this tab is shown and has no tutorials yet, so no request goes out
        // before the tab is first opened.
        if (state.tutorials.tutorials.empty()) poll_tutorials(state.tutorials);
        tutorial_cards(ctx, state);
        end_home_section(ctx, state, "Tutorials", "General / Tutorials");
        break;
    default:
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), "Not yet implemented...", ctx.style.color(Color_Id::Text),
                                Font_Id::Font, Widget_Opt::None);
        break;
    }
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);
    // The inner "#panel" ends first, then the "#preset_browser" around it.
    qui2::end_panel(ctx);
    qui2::end_panel(ctx);
}

} // namespace app
