#pragma once
// Key strokes, key bindings and the command map. Commands are lower-case
// names ("project-save-as"); whoever wants one done posts it
// (`perform_shortcut`), the code that owns it asks for it during the frame
// (`shortcut_performed`) and the first asker consumes it. A posted command
// lives for the posting frame and the two after it.

#include <string>
#include <string_view>

#include "qui2/io.h"

namespace qui2 {

struct Context;

// The chord text "Ctrl+Shift+S" (any case, parts in any order before the
// key). `found` is false when no part names a key; parts after the key are
// not read and unknown parts are skipped.
struct Parsed_Key_Stroke {
    Key_Stroke stroke;
    bool found = false;
};
Parsed_Key_Stroke parse_key_stroke(std::string_view text);

// The display form: "Ctrl+", "Alt+", "Super+", "Shift+" in that order, then
// the key's name with its first character upper-cased ("Ctrl+Shift+S",
// "Alt+Keypad_1", "Ctrl+="). Parsing it gives back the same stroke.
std::string key_stroke_to_string(Key_Stroke stroke);

// The display form of the first binding of `command` in binding order (what
// menus, tooltips and the palette show beside it); empty when none.
std::string command_chord_text(const Shortcuts& shortcuts, std::string_view command);

// Binds the stroke written in `chord` to `command`; a stroke already bound
// changes its command in place. A chord without a key binds nothing.
void add_shortcut(Shortcuts& shortcuts, std::string_view chord, std::string_view command);
// True when `chord` parses and its stroke is bound.
bool shortcut_bound(const Shortcuts& shortcuts, std::string_view chord);

// Posts `command` in the context's current frame.
void perform_shortcut(Context& ctx, std::string_view command);
// True once per posting; consumes it.
bool shortcut_performed(Context& ctx, std::string_view command);

// The frame-start step: drops commands posted three or more frames ago, then
// (no active widget, no key repeat) posts the command of every binding whose
// stroke was pressed this frame (`Io::key_strokes`: each key with the
// modifiers held at its own press, exactly). While a text box is being
// edited only the bindings of `Shortcuts::window_level_commands` whose
// strokes the box does not keep fire, and the first takes the keyboard from
// the box (its edit is kept).
void init_shortcuts(Context& ctx);
// Every command still posted counts as posted in the current frame again:
// frames that may not serve commands (run from inside long work) do not
// use up their lifetime.
void hold_posted_commands(Context& ctx);
// The label shown for a command: the application's own label when it set
// one, else the command in title case ("project-save-as": "Project Save As").
std::string get_command_label(const Context& ctx, std::string_view command);
void delete_shortcuts(Shortcuts& shortcuts);

} // namespace qui2
