/*
 * Holds the built-in key chords and the sorted index of the commands with the parts of the program
 * that own them, and fills a qui2::Shortcuts from both. Registration walks the chord table first,
 * adding the chords that are still free, then walks the index to collect the commands that count
 * as window level. A full reset empties the registered list and goes through that same
 * registration; a reset of one command replaces just its own chords. Both tables are compile-time
 * constants, so the shared state that changes is the caller's Shortcuts.
 */
#include "app/ui/default_shortcuts.h"

#include <algorithm>
#include <iterator>

#include "qui2/shortcuts.h"

namespace app {

namespace {

// Each row is one chord and the command it posts. A command may have several rows: "redo" has
// "ctrl+shift+z" and "ctrl+y", and "zoom-in" needs two because the keypad's plus is a key of its
// own. A chord should appear once, since registration skips one that is already bound and the
// earlier row would win. The modifiers are part of the chord, so "q", "shift+q" and "ctrl+q" lead
// to three different commands.
constexpr Default_Shortcut table[] = {
    {"ctrl+q", "quit"}, // 1
    {"ctrl+=", "zoom-in"}, // 2
    {"ctrl+keypad_add", "zoom-in"}, // 3
    {"ctrl+-", "zoom-out"}, // 4
    {"ctrl+keypad_subtract", "zoom-out"}, // 5
    {"ctrl+0", "reset-zoom"}, // 6
    {"ctrl+shift+0", "reset-graph-zoom"}, // 7
    {"ctrl+shift+g", "center-graph"}, // 8
    {"ctrl+shift+h", "center-graph-on-selection"}, // 9
    {"ctrl+x", "cut"}, // 10
    {"shift+delete", "cut"}, // 11
    {"ctrl+c", "copy"}, // 12
    {"ctrl+insert", "copy"}, // 13
    {"ctrl+v", "paste"}, // 14
    {"shift+insert", "paste"}, // 15
    {"ctrl+d", "duplicate"}, // 16
    {"ctrl+a", "select-all"}, // 17
    {"ctrl+u", "select-upstream"}, // 18
    {"ctrl+shift+u", "select-downstream"}, // 19
    {"ctrl+e", "edit-parameters"}, // 20
    {"ctrl+z", "undo"}, // 21
    {"ctrl+shift+z", "redo"}, // 22
    {"ctrl+y", "redo"}, // 23
    {"ctrl+f", "search"}, // 24
    {"ctrl+g", "create-comment"}, // 25
    {"c", "create-comment"}, // 26
    {"d", "toggle-timeline-sync"}, // 27
    {"delete", "delete"}, // 28
    {"backspace", "delete"}, // 29
    {"f2", "rename"}, // 30
    {"space", "pause"}, // 31
    {"r", "reset"}, // 32
    {"ctrl+r", "hard-reset"}, // 33
    {"shift+t", "toggle-node-graph-tree"}, // 34
    {"`", "toggle-curve-editor"}, // 35
    {"l", "toggle-loop"}, // 36
    {"g", "reset-camera"}, // 37
    {"z", "step-once"}, // 38
    {"ctrl+,", "open-preferences"}, // 39
    {"ctrl+shift+,", "open-project-settings"}, // 40
    {"ctrl+t", "tidy-up"}, // 41
    {"ctrl+l", "autolink"}, // 42
    {"ctrl+shift+l", "unlink"}, // 43
    {"tab", "switch-to-previous-node"}, // 44
    {"right", "go-to-next-key"}, // 45
    {"left", "go-to-previous-key"}, // 46
    {"ctrl+return", "open-command-palette"}, // 47
    {"ctrl+p", "open-parameter-palette"}, // 48
    {"ctrl+shift+o", "open-project-palette"}, // 49
    {"f", "toggle-follow-playhead"}, // 50
    {"a", "toggle-timeline-autokey"}, // 51
    {"shift+f", "toggle-timeline-frame-units"}, // 52
    {"ctrl+shift+v", "toggle-floating-viewport"}, // 53
    {"ctrl+space", "toggle-fullscreen-under-mouse"}, // 54
    {"alt+1", "toggle-fullscreen-viewport"}, // 55
    {"alt+2", "toggle-fullscreen-graph"}, // 56
    {"alt+3", "toggle-fullscreen-timeline"}, // 57
    {"alt+4", "toggle-fullscreen-node-details"}, // 58
    {"ctrl+f1", "switch-to-layout-1"}, // 59
    {"ctrl+f2", "switch-to-layout-2"}, // 60
    {"ctrl+f3", "switch-to-layout-3"}, // 61
    {"ctrl+f4", "switch-to-layout-4"}, // 62
    {"ctrl+1", "set-viewport-quality-low"}, // 63
    {"ctrl+2", "set-viewport-quality-medium"}, // 64
    {"ctrl+3", "set-viewport-quality-high"}, // 65
    {"alt+return", "toggle-application-fullscreen"}, // 66
    {"b", "toggle-viewport-bounding-box"}, // 67
    {"u", "toggle-viewport-unlit-mode"}, // 68
    {"m", "toggle-viewport-simulation"}, // 69
    {"shift+s", "toggle-viewport-stats"}, // 70
    {"h", "toggle-viewport-shapes"}, // 71
    {"shift+b", "toggle-viewport-backplates"}, // 72
    {"shift+q", "toggle-viewport-manipulators"}, // 73
    {"ctrl+n", "project-new"}, // 74
    {"ctrl+s", "project-save"}, // 75
    {"ctrl+shift+s", "project-save-as"}, // 76
    {"alt+shift+s", "project-increment-and-save"}, // 77
    {"ctrl+o", "project-open"}, // 78
    {"ctrl+shift+e", "export-selected"}, // 79
    {"q", "switch-to-manipulator-move"}, // 80
    {"w", "switch-to-manipulator-rotate"}, // 81
    {"e", "switch-to-manipulator-scale"}, // 82
    {"t", "focus-camera-on-active"}, // 83
    {"keypad_1", "camera-front"}, // 84
    {"keypad_2", "camera-orbit-down"}, // 85
    {"keypad_3", "camera-right"}, // 86
    {"keypad_4", "camera-orbit-left"}, // 87
    {"keypad_6", "camera-orbit-right"}, // 88
    {"keypad_7", "camera-top"}, // 89
    {"keypad_8", "camera-orbit-up"}, // 90
    {"keypad_9", "camera-roll-right"}, // 91
    {"keypad_add", "camera-zoom-in"}, // 92
    {"keypad_subtract", "camera-zoom-out"}, // 93
    {"shift+keypad_4", "camera-roll-ccw"}, // 94
    {"shift+keypad_6", "camera-roll-cw"}, // 95
    {"ctrl+keypad_2", "camera-pan-down"}, // 96
    {"ctrl+keypad_4", "camera-pan-left"}, // 97
    {"ctrl+keypad_6", "camera-pan-right"}, // 98
    {"ctrl+keypad_8", "camera-pan-up"}, // 99
};
// A row added or removed has to change this number too, so an accidental loss or a stray extra row
// stops the build. The trailing number on each row is its position and should be kept in step.
static_assert(std::size(table) == 99);

// Gives a name to the third value of an entry, so that a marked row doesn't end in a bare true.
// The marked commands, such as "force-quit", have no default chord. The lookup and the
// window-level test below pay no attention to the mark.
constexpr bool INTERNAL = true;

// Must stay in ascending byte order of the names, because find_command searches it by halving. In
// that order '-' comes before '_', so "camera-zoom-out" precedes "camera_move_backward", and a
// name comes before its own extensions: "reset", then "reset-camera". A misplaced entry could make
// lookups of it or of its neighbours return null. Owners are combined with | when several parts
// handle the same command, as with "copy" in the graph editor and the timeline.
constexpr Command_Entry commands[] = {
    {"autolink", Command_Owner::Graph_Editor},
    {"camera-front", Command_Owner::Viewport},
    {"camera-orbit-down", Command_Owner::Viewport},
    {"camera-orbit-left", Command_Owner::Viewport},
    {"camera-orbit-right", Command_Owner::Viewport},
    {"camera-orbit-up", Command_Owner::Viewport},
    {"camera-pan-down", Command_Owner::Viewport},
    {"camera-pan-left", Command_Owner::Viewport},
    {"camera-pan-right", Command_Owner::Viewport},
    {"camera-pan-up", Command_Owner::Viewport},
    {"camera-right", Command_Owner::Viewport},
    {"camera-roll-ccw", Command_Owner::Viewport},
    {"camera-roll-cw", Command_Owner::Viewport},
    {"camera-roll-right", Command_Owner::Viewport},
    {"camera-top", Command_Owner::Viewport},
    {"camera-zoom-in", Command_Owner::Viewport},
    {"camera-zoom-out", Command_Owner::Viewport},
    {"camera_move_backward", Command_Owner::Viewport},
    {"camera_move_down", Command_Owner::Viewport},
    {"camera_move_forward", Command_Owner::Viewport},
    {"camera_move_left", Command_Owner::Viewport},
    {"camera_move_right", Command_Owner::Viewport},
    {"camera_move_up", Command_Owner::Viewport},
    {"center-graph", Command_Owner::Graph_Editor},
    {"center-graph-on-selection", Command_Owner::Graph_Editor},
    {"copy", Command_Owner::Graph_Editor | Command_Owner::Timeline},
    {"create-comment", Command_Owner::Graph_Editor},
    {"cut", Command_Owner::Graph_Editor | Command_Owner::Timeline},
    {"delete", Command_Owner::Graph_Editor | Command_Owner::Timeline},
    {"duplicate", Command_Owner::Graph_Editor},
    {"edit-parameters", Command_Owner::Graph_Editor},
    {"export-selected", Command_Owner::Graph_Editor},
    {"fit-timeline-view-to-all", Command_Owner::Timeline},
    {"fit-timeline-view-to-selected", Command_Owner::Timeline},
    {"focus-camera-on-active", Command_Owner::Viewport},
    {"force-play", Command_Owner::Main_Window, INTERNAL},
    {"force-quit", Command_Owner::Main_Window, INTERNAL},
    {"go-to-next-key", Command_Owner::Timeline},
    {"go-to-previous-key", Command_Owner::Timeline},
    {"hard-reset", Command_Owner::Main_Window},
    {"open-command-palette", Command_Owner::Main_Window},
    {"open-parameter-palette", Command_Owner::Main_Window},
    {"open-preferences", Command_Owner::Main_Window},
    {"open-project-palette", Command_Owner::Main_Window},
    {"open-project-settings", Command_Owner::Main_Window},
    {"paste", Command_Owner::Graph_Editor | Command_Owner::Timeline},
    {"pause", Command_Owner::Main_Window},
    {"project-increment-and-save", Command_Owner::Shell},
    {"project-new", Command_Owner::Shell},
    {"project-open", Command_Owner::Shell},
    {"project-save", Command_Owner::Shell},
    {"project-save-as", Command_Owner::Shell},
    {"quit", Command_Owner::Main_Window},
    {"redo", Command_Owner::Shell},
    {"rename", Command_Owner::Graph_Editor},
    {"render-preview-default-zoom", Command_Owner::Viewport},
    {"reset", Command_Owner::Main_Window},
    {"reset-camera", Command_Owner::Main_Window},
    {"reset-curve-editor-zoom", Command_Owner::Timeline},
    {"reset-graph-zoom", Command_Owner::Graph_Editor},
    {"reset-timeline-zoom", Command_Owner::Timeline},
    {"reset-zoom", Command_Owner::Main_Window},
    {"search", Command_Owner::Home_Screen | Command_Owner::Graph_Editor | Command_Owner::Parameter_Editor | Command_Owner::Timeline},
    {"search-node-details", Command_Owner::Parameter_Editor},
    {"search-node-graph", Command_Owner::Graph_Editor},
    {"search-section", Command_Owner::Widgets, INTERNAL},
    {"search-timeline", Command_Owner::Timeline},
    {"select-all", Command_Owner::Graph_Editor | Command_Owner::Timeline},
    {"select-downstream", Command_Owner::Graph_Editor},
    {"select-upstream", Command_Owner::Graph_Editor},
    {"set-viewport-quality-high", Command_Owner::Main_Window},
    {"set-viewport-quality-low", Command_Owner::Main_Window},
    {"set-viewport-quality-medium", Command_Owner::Main_Window},
    {"show-onboarding", Command_Owner::Main_Window},
    {"start-onboarding", Command_Owner::Project_Notes},
    {"step-once", Command_Owner::Main_Window},
    {"switch-tab-to-export", Command_Owner::Viewport},
    {"switch-tab-to-favorites", Command_Owner::Parameter_Editor},
    {"switch-tab-to-parameters", Command_Owner::Parameter_Editor},
    {"switch-tab-to-render", Command_Owner::Viewport},
    {"switch-tab-to-viewport", Command_Owner::Viewport},
    {"switch-to-layout-1", Command_Owner::Main_Window},
    {"switch-to-layout-2", Command_Owner::Main_Window},
    {"switch-to-layout-3", Command_Owner::Main_Window},
    {"switch-to-layout-4", Command_Owner::Main_Window},
    {"switch-to-manipulator-move", Command_Owner::Viewport},
    {"switch-to-manipulator-rotate", Command_Owner::Viewport},
    {"switch-to-manipulator-scale", Command_Owner::Viewport},
    {"switch-to-previous-node", Command_Owner::Main_Window},
    {"tidy-up", Command_Owner::Graph_Editor},
    {"toggle-application-fullscreen", Command_Owner::Main_Window},
    {"toggle-curve-editor", Command_Owner::Timeline},
    {"toggle-debug", Command_Owner::Main_Window},
    {"toggle-floating-viewport", Command_Owner::Main_Window},
    {"toggle-follow-playhead", Command_Owner::Main_Window},
    {"toggle-fullscreen-graph", Command_Owner::Main_Window},
    {"toggle-fullscreen-node-details", Command_Owner::Main_Window},
    {"toggle-fullscreen-timeline", Command_Owner::Main_Window},
    {"toggle-fullscreen-under-mouse", Command_Owner::Panel_Layout},
    {"toggle-fullscreen-viewport", Command_Owner::Main_Window},
    {"toggle-input-feedback", Command_Owner::Main_Window},
    {"toggle-loop", Command_Owner::Timeline},
    {"toggle-node-graph-tree", Command_Owner::Main_Window},
    {"toggle-profiler", Command_Owner::Main_Window},
    {"toggle-quorvel-sharex-mode", Command_Owner::Main_Window},
    {"toggle-software-cursor", Command_Owner::Main_Window},
    {"toggle-timeline-autokey", Command_Owner::Main_Window},
    {"toggle-timeline-frame-units", Command_Owner::Timeline},
    {"toggle-timeline-sync", Command_Owner::Timeline},
    {"toggle-viewport-backplates", Command_Owner::Main_Window},
    {"toggle-viewport-bounding-box", Command_Owner::Main_Window},
    {"toggle-viewport-manipulators", Command_Owner::Viewport},
    {"toggle-viewport-shapes", Command_Owner::Main_Window},
    {"toggle-viewport-simulation", Command_Owner::Main_Window},
    {"toggle-viewport-stats", Command_Owner::Main_Window},
    {"toggle-viewport-unlit-mode", Command_Owner::Main_Window},
    {"ui-profiler-up-parent", Command_Owner::Profiler, INTERNAL},
    {"undo", Command_Owner::Shell},
    {"unlink", Command_Owner::Graph_Editor},
    {"zoom-in", Command_Owner::Main_Window},
    {"zoom-out", Command_Owner::Main_Window},
};
// Only the number of entries is checked at compile time; their order has to be kept by whoever
// edits the list.
static_assert(std::size(commands) == 121);

} // namespace

// The spans view the arrays above without copying them. The arrays live as long as the program, so
// a row or entry reached through a span can be kept by pointer.
const std::span<const Default_Shortcut> default_shortcuts = table;
const std::span<const Command_Entry> command_index = commands;

// Returns the entry with exactly this name, or null for an unknown one. The pointer leads into the
// constant table, so the caller neither frees it nor has to worry about its lifetime. The match is
// case-sensitive and takes no prefixes: an empty name finds nothing.
const Command_Entry* find_command(std::string_view command) {
    // Finds the first entry whose name is not less than the wanted one, in about seven comparisons
    // for 121 entries. The lambda compares an entry with a bare name, so no temporary entry has to
    // be built for the search.
    auto found = std::lower_bound(command_index.begin(), command_index.end(), command,
                                  [](const Command_Entry& e, std::string_view c) { return e.command < c; });
    // A lower bound is only the place where the name would stand, so the name itself still has to
    // be compared. "copy-x" lands on "create-comment" and gives null; "zz" lands past the last
    // entry, which is why the end test must come before the dereference.
    return found != command_index.end() && found->command == command ? &*found : nullptr;
}

// Brings every command back to its built-in chords and drops all the others, including chords for
// commands that have no default.
void reset_all_shortcuts(qui2::Shortcuts& shortcuts) {
    // Has to come before the registration, which leaves bound chords alone: an old binding still
    // in the list would keep its chord from returning to the default command. The window-level
    // names are not cleared; registering inserts the same ones again.
    shortcuts.registered.clear();
    register_default_shortcuts(shortcuts);
}

// Resets one command and leaves the items of the others in place. A command without a row in the
// table, such as "toggle-debug", ends up with no chord at all. The name is read again after the
// erase, so it must not view text owned by an item of the registered list.
void reset_command_shortcuts(qui2::Shortcuts& shortcuts, std::string_view command) {
    // Removes all of the command's items, custom and default alike, so the loop below doesn't add
    // a default chord a second time.
    std::erase_if(shortcuts.registered, [&](const qui2::Shortcut_Item& item) { return item.command == command; });
    // Goes through the whole table because a command's rows need not be adjacent or single.
    // Resetting "cut" adds "ctrl+x" and then "shift+delete". Unlike the full registration, this
    // doesn't ask first whether the chord is bound.
    for (const Default_Shortcut& row : default_shortcuts)
        if (row.command == command) qui2::add_shortcut(shortcuts, row.chord, row.command);
}

// Adds the defaults around whatever is registered already, so bindings made before the call take
// precedence over the table.
void register_default_shortcuts(qui2::Shortcuts& shortcuts) {
    for (const Default_Shortcut& row : default_shortcuts) {
        // The test is on the chord, not on the command. If "ctrl+d" is already bound to something
        // else, "duplicate" gets no default chord, while a command with a second free chord still
        // receives that one.
        if (qui2::shortcut_bound(shortcuts, row.chord)) continue;
        qui2::add_shortcut(shortcuts, row.chord, row.command);
    }
    // Runs over the command index rather than the chord table, so commands without a default chord
    // are listed too. "toggle-debug" is then already known as window level when a chord is bound
    // to it later.
    for (const Command_Entry& entry : command_index)
        if (is_window_level_command(entry)) shortcuts.window_level_commands.insert(std::string(entry.command));
}

// Decides by ownership whether a command belongs to the window as a whole rather than to one
// panel. "quit" does; "copy", owned by the graph editor and the timeline, does not.
bool is_window_level_command(const Command_Entry& entry) {
    // Undo and redo stay with the box: its own history is what they step.
    if (entry.command == "undo" || entry.command == "redo") return false;
    // One of the two owners is enough. Undo and redo are owned by the shell and would pass here,
    // so their exception has to be tested first. "toggle-fullscreen-under-mouse" fails, because
    // the panel layout is its only owner.
    return has_owner(entry.owners, Command_Owner::Shell) || has_owner(entry.owners, Command_Owner::Main_Window);
}

} // namespace app
