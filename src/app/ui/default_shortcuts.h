#pragma once
// The default key bindings: 99 rows {chord, command} in binding order. A
// chord bound by config.ini keeps the user's command; every other chord of
// the table gets its default.

#include <cstdint>
#include <span>
#include <string_view>

#include "qui2/io.h"

namespace app {

struct Default_Shortcut {
    std::string_view chord;
    std::string_view command;
};

extern const std::span<const Default_Shortcut> default_shortcuts;

// Binds every row whose chord is still free, in table order, and names the
// window-level commands (`is_window_level_command`) to the toolkit.
void register_default_shortcuts(qui2::Shortcuts& shortcuts);
// The bindings become exactly the table's 99, in table order.
void reset_all_shortcuts(qui2::Shortcuts& shortcuts);
// Removes every binding of `command`, then binds each table row of it in
// table order (a default chord another command had taken comes back).
void reset_command_shortcuts(qui2::Shortcuts& shortcuts, std::string_view command);

// The parts of the program that ask for commands (a bit set: some commands
// have several askers, the first to ask in a frame takes the posting).
enum class Command_Owner : uint16_t {
    Shell = 1 << 0,            // the project commands, undo and redo
    Main_Window = 1 << 1,      // the application commands of the main UI frame
    Panel_Layout = 1 << 2,     // the docked panels
    Home_Screen = 1 << 3,
    Profiler = 1 << 4,
    Project_Notes = 1 << 5,    // release notes and project notes
    Widgets = 1 << 6,
    Graph_Editor = 1 << 7,
    Parameter_Editor = 1 << 8,
    Timeline = 1 << 9,
    Viewport = 1 << 10,
};
constexpr Command_Owner operator|(Command_Owner a, Command_Owner b) {
    return Command_Owner(uint16_t(a) | uint16_t(b));
}
constexpr bool has_owner(Command_Owner set, Command_Owner owner) { return (uint16_t(set) & uint16_t(owner)) != 0; }

struct Command_Entry {
    std::string_view command;
    Command_Owner owners;
    // Posted by the program for itself (a widget's own button, a relay to
    // the focused section, an export's resume, the post-export command's
    // quit without asking): no user gives it, so the palette leaves it out.
    bool internal = false;
};

// Every command id the program uses, in byte order of the id: the 91 of
// the default table and 30 that no default chord posts (config.ini may bind
// them).
extern const std::span<const Command_Entry> command_index;
// The entry of `command`, or null for an id the program does not use.
const Command_Entry* find_command(std::string_view command);
// The commands of the shell and the main window (quit, the project
// commands, the palettes, layouts ...) but undo and redo: their chords
// reach them while a text box is being edited, unless the box edits with
// the chord (`qui2::text_box_keeps_stroke`).
bool is_window_level_command(const Command_Entry& entry);

} // namespace app
