/*
 * Holds the built-in key bindings as a constant table and adds to a shortcut registry those whose
 * chord is not yet claimed. The table is published read-only through a span, and registration
 * walks that same span, so other code sees the very rows that are offered for binding. The user's
 * own bindings have to be in the registry first, because a chord already bound is the one thing
 * that holds a default back.
 */
#include "app/default_shortcuts.h"

#include "qui2/shortcuts.h"

namespace app {

namespace {

// A chord stands once in the table, while a command may stand twice: "cut" has both ctrl+x and
// shift+delete. The numbers at the row ends count from 1, so the row marked 1 is
// default_shortcuts[0], and a row put in the middle shifts the numbers of those after it.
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
// Stops the build when a row is added or lost without this count being changed too, which also
// keeps it equal to the number beside the last row.
static_assert(std::size(table) == 99);

} // namespace

// The header's extern declaration gives this object external linkage; without it a const at
// namespace scope would be private to this source file. The span copies nothing, which works
// because the table and the literals its views point to last as long as the program.
const std::span<const Default_Shortcut> default_shortcuts = table;

void register_default_shortcuts(qui2::Shortcuts& shortcuts) {
    for (const Default_Shortcut& row : default_shortcuts) {
        // Tests the chord alone, not the command. If the user gives ctrl+x to another command, row
        // 10 is skipped but row 11 still binds shift+delete to "cut"; if the user gives "cut" a
        // further chord, both default chords are bound as well.
        if (qui2::shortcut_bound(shortcuts, row.chord)) continue;
        qui2::add_shortcut(shortcuts, row.chord, row.command);
    }
}

} // namespace app
