#pragma once
// The menu bar, which is also the borderless main window's title bar: the
// logo, the home button, the six menus (or "Return to Project" on the home
// screen), the project title centred over the window, the project-notes
// button, the update notice and the minimize, maximize / restore and close
// buttons. Every part of the bar without a widget drags the window.

#include <string>
#include <string_view>

#include "qui2/qui.h"

struct SDL_Window;

namespace app {

struct App_State;
struct Project;

inline constexpr const char* WEB_SITE_URL = "https://mirevale.app";
inline constexpr const char* WEB_SITE_LABEL = "mirevale.app...";
inline constexpr const char* DOCUMENTATION_URL = "https://docs.mirevale.app/mirevale/";
// The Recent Projects submenu shows at most this many, newest first.
inline constexpr size_t RECENT_MENU_ENTRIES = 11;

// Draws the whole bar into the next layout cell of the current window.
void ui_menu_bar(qui2::Context& ctx);

// The title button of a menu: a press on it opens or closes the popup of
// that title, which the caller then begins with `open_popup`.
void menu_bar_menu(qui2::Context& ctx, std::string_view title);
// A menu item with the external-link icon at its right end; true when chosen.
bool menu_item_link(qui2::Context& ctx, std::string_view label);
// A window button filling the bar's height: the icon, over the hover colour
// while hovered or held; true when clicked.
bool window_control_button(qui2::Context& ctx, std::string_view icon, qui2::Color_Id hover);

// Opens an address of the web in the desktop's browser: `xdg-open` with
// the address as its one argument. Only http and https addresses are
// opened; false (logged) for any other.
bool open_web_page(qui2::Context& ctx, std::string_view url);

// The save prompt's continuation for the update notice: the updater
// starts and the program ends.
void on_run_updater(App_State& app);

// The title the bar shows: "Untitled" or the file name, and whether
// " (Edited)" follows. `shown` is false for a never-saved project without
// changes.
struct Project_Title {
    bool shown = false;
    std::string name;
    bool edited = false;
};
Project_Title project_title(const Project& project);

// What the window buttons do to the main window (tests record them).
struct Window_Controls {
    void (*minimize)(SDL_Window* window);
    void (*maximize)(SDL_Window* window);
    void (*restore)(SDL_Window* window);
};
Window_Controls& window_controls();

} // namespace app
