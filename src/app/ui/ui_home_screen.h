#pragma once
// The home screen that replaces the docked panels while the setting
// show_preset_browser is on: a sidebar with the My Projects, Presets and
// Tutorials tabs, links and the New / Open Project buttons, and a grid of
// cards for the chosen tab under a header with a breadcrumb, a title, a
// sort choice and a search box. The tutorial list is fetched once per run
// from the network (through the HTTP client's worker thread) the first time
// the Tutorials tab is shown.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/http.h"
#include "qui2/qui.h"

namespace app {

enum class Home_Tab : int64_t { None = 0, My_Projects = 1, Presets = 2, Tutorials = 3, Quick_Help_Chat = 4 };
enum class Sort_Field : int64_t { Name = 0, Date = 1 };

struct File_Entry {
    std::string fullpath;
    std::string name;              // display name
    int64_t modification_time = 0; // nanoseconds since 1970 UTC
};

// [SECTION] Tutorial list

struct Tutorial_List {
    std::vector<http::Tutorial> tutorials; // in the order of the answer
    http::Context* http_context = nullptr; // exists from the first poll until the list is loaded
    bool requested = false;                // the one request of the run was queued (or could not be)
    int64_t events_taken = 0;              // answers and errors taken so far
    // The address asked: empty (as the program leaves it) for the configured
    // endpoint's, http::tutorial_list_url(), which must be https; tests set a
    // local server's.
    std::string url;
};

// Sends the one request on the first call, then takes the answers that have
// arrived. A 200 answer whose body is a JSON array of objects with text
// "name" and "url" ("desc" a text or absent) fills the list; elements of
// another shape are skipped, and any other answer or body leaves the list
// empty. Once the list holds an entry the context is destroyed and nothing
// is asked again; a failed request is not repeated either.
void poll_tutorials(Tutorial_List& list);
// Destroys the context of a request still outstanding.
void release_tutorials(Tutorial_List& list);

// [SECTION] File lists

// The card name of a recent project: its last path element (trailing
// separators ignored) cut before the last '.', as written ("t.mrv" -> "t").
std::string home_file_name(std::string_view fullpath);
// The card name of a preset: that name in title case ("big_fire-test.mrv"
// -> "Big Fire Test").
std::string home_display_name(std::string_view fullpath);

// Byte-order name comparison (unsigned bytes, a prefix first).
bool less_by_name(const File_Entry& a, const File_Entry& b);
// Newest first.
bool less_by_date(const File_Entry& a, const File_Entry& b);
// Sorts in place unless the list is already in order for the field.
void sort_file_list(std::vector<File_Entry>& list, Sort_Field field);

// Every entry of the folder but "." and ".." (files and folders alike) in
// listing order; a missing or unreadable folder gives none.
std::vector<File_Entry> list_preset_folder(std::string_view folder);
// The recent projects, newest (the list's last) first, left out when empty
// or when their status cannot be read.
std::vector<File_Entry> list_recent_projects(const std::vector<std::string>& recent_projects);

// [SECTION] Card grid

// Cards per row of a body W pixels wide with a minimum card width of
// `min_cell` pixels and `spacing` pixels between cards, and the width of
// each card but the last (which takes the rest of the line); at least one
// card per row, at most as many as a layout row holds.
struct Home_Grid {
    int32_t columns = 1;
    int32_t cell_width = 0; // 0: the single card fills the line
};
Home_Grid home_grid(int32_t body_width, int32_t min_cell, int32_t spacing);

// [SECTION] The screen

struct Home_Screen_State {
    Home_Tab current_tab = Home_Tab::My_Projects;
    Sort_Field sort_field = Sort_Field::Date;
    std::string search_text;
    bool tab_changed = false;
    bool file_lists_built = false;
    std::vector<File_Entry> my_projects_list;
    std::vector<File_Entry> presets_list;
    Tutorial_List tutorials;
    // The recent projects the lists were built from, and the last frame the
    // screen was drawn: the lists are built again when the screen is shown
    // anew and when the recent projects change (a save adds one).
    std::vector<std::string> listed_recent_projects;
    int64_t last_shown_frame = 0;
};

Home_Screen_State& home_screen_state();

// Builds both file lists from the "presets" folder beside the executable and
// the configuration's recent projects.
void update_file_lists(Home_Screen_State& state);
// The presets folder the Presets tab lists.
std::string presets_folder();

// Draws the whole home screen into the next layout cell. A tab without a
// card to show says why (nothing there yet, nothing matching the search,
// the tutorial list still loading or not available).
void ui_home_screen(qui2::Context& ctx);
void ui_home_screen(qui2::Context& ctx, Home_Screen_State& state);

} // namespace app
