/*
 * Turns chord text into key strokes, binds strokes to command names and passes posted commands
 * from whoever triggers them to whoever serves them. `init_shortcuts` ages the `performed` map at
 * frame start and posts the commands of pressed strokes through `perform_shortcut`;
 * `shortcut_performed` later takes them out. The map holds the frame of each command's last
 * posting, which decides when an unserved one expires.
 */
#include "qui2/shortcuts.h"

#include "ini/ini.h"
#include "qui2/common.h"
#include "qui2/qui.h"
#include "qui2/text_edit.h"

namespace qui2 {

// Each part between plus signs is lower-cased, then tried as a modifier and after that as a key
// name. "Ctrl+S" sets Ctrl and returns at "s", while "S+Ctrl" returns at "s" without Ctrl. Without
// a key the collected modifiers remain in the stroke, so callers must check `found`.
Parsed_Key_Stroke parse_key_stroke(std::string_view text) {
    Parsed_Key_Stroke result;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string_view::npos) end = text.size();
        std::string part = ini::to_lower(text.substr(start, end - start));
        if (part == "ctrl") result.stroke.modifiers |= bit(Modifier_Key::Ctrl);
        else if (part == "alt") result.stroke.modifiers |= bit(Modifier_Key::Alt);
        else if (part == "shift") result.stroke.modifiers |= bit(Modifier_Key::Shift);
        else if (part == "super") result.stroke.modifiers |= bit(Modifier_Key::Super);
        else {
            for (size_t k = 0; k < key_count; k++) {
                if (key_name(Key(k)) == part) {
                    result.stroke.key = Key(k);
                    result.found = true;
                    return result;
                }
            }
        }
        // After the last part this lies past the text's size, which ends the loop.
        start = end + 1;
    }
    return result;
}

std::string key_stroke_to_string(Key_Stroke stroke) {
    std::string out;
    if (stroke.modifiers & bit(Modifier_Key::Ctrl)) out += "Ctrl+";
    if (stroke.modifiers & bit(Modifier_Key::Alt)) out += "Alt+";
    if (stroke.modifiers & bit(Modifier_Key::Super)) out += "Super+";
    if (stroke.modifiers & bit(Modifier_Key::Shift)) out += "Shift+";
    std::string name(key_name(stroke.key));
    // Only the display changes: parsing lower-cases the name again.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
    return out + name;
}

std::string command_chord_text(const Shortcuts& shortcuts, std::string_view command) {
    for (const Shortcut_Item& item : shortcuts.registered)
        if (item.command == command) return key_stroke_to_string(item.key_stroke);
    return {};
}

void add_shortcut(Shortcuts& shortcuts, std::string_view chord, std::string_view command) {
    Parsed_Key_Stroke parsed = parse_key_stroke(chord);
    if (!parsed.found) return;
    for (Shortcut_Item& item : shortcuts.registered) {
        // Keeps one command per stroke. Rebinding holds the entry's position, which
        // `command_chord_text` depends on when a command has several strokes.
        if (item.key_stroke == parsed.stroke) {
            item.command = std::string(command);
            return;
        }
    }
    shortcuts.registered.push_back({parsed.stroke, std::string(command)});
}

// Compares strokes, not text: "shift+ctrl+s" finds a binding made as "Ctrl+Shift+S".
bool shortcut_bound(const Shortcuts& shortcuts, std::string_view chord) {
    Parsed_Key_Stroke parsed = parse_key_stroke(chord);
    if (!parsed.found) return false;
    for (const Shortcut_Item& item : shortcuts.registered)
        if (item.key_stroke == parsed.stroke) return true;
    return false;
}

void perform_shortcut(Context& ctx, std::string_view command) {
    // Posting a command that is still waiting only renews its frame, so one `shortcut_performed`
    // answers both postings. The optional log records each of them.
    ctx.io.shortcuts.performed[std::string(command)] = ctx.current_frame;
    if (ctx.io.shortcuts.post_log) ctx.io.shortcuts.post_log->emplace_back(command);
}

bool shortcut_performed(Context& ctx, std::string_view command) {
    auto& performed = ctx.io.shortcuts.performed;
    auto it = performed.find(std::string(command));
    if (it == performed.end()) return false;
    performed.erase(it);
    return true;
}

void init_shortcuts(Context& ctx) {
    Shortcuts& shortcuts = ctx.io.shortcuts;
    // A command posted in frame 10 is still there in frame 12 and goes in frame 13, where the
    // difference is 3.
    std::erase_if(shortcuts.performed, [&](const auto& entry) { return ctx.current_frame - entry.second > 2; });
    // A text box being edited keeps the strokes it edits with; the chord of
    // a window-level command (Ctrl+Q, Ctrl+S ...) takes the keyboard from it,
    // as a click elsewhere would (the box commits its edit when it is drawn
    // next), and is posted. No other binding fires while a widget is active.
    const bool editing = ctx.active_id != 0 && ctx.active_id == ctx.text_edit_state.id;
    // Expiry above has to come before this return, or commands would outlive their frames while a
    // widget is active or a key repeats.
    if ((ctx.active_id != 0 && !editing) || ctx.io.key_repeat.any()) return;
    for (const Shortcut_Item& item : shortcuts.registered) {
        if (!stroke_pressed(ctx.io, item.key_stroke)) continue;
        if (editing && (text_box_keeps_stroke(item.key_stroke) || !shortcuts.window_level_commands.contains(item.command)))
            continue;
        // `editing` keeps its value for the rest of the loop, so further strokes of this frame
        // still have to pass the window-level test.
        if (editing) ctx.active_id = 0;
        perform_shortcut(ctx, item.command);
    }
}

// Restarts the age `init_shortcuts` measures: a command held in frame 50 lasts through frame 52.
void hold_posted_commands(Context& ctx) {
    for (auto& entry : ctx.io.shortcuts.performed) entry.second = ctx.current_frame;
}

void delete_shortcuts(Shortcuts& shortcuts) {
    shortcuts.registered.clear();
    shortcuts.registered.shrink_to_fit();
    shortcuts.performed.clear();
    shortcuts.labels.clear();
    shortcuts.window_level_commands.clear();
}

std::string get_command_label(const Context& ctx, std::string_view command) {
    auto found = ctx.io.shortcuts.labels.find(std::string(command));
    // A label that was set wins even when it is empty.
    if (found != ctx.io.shortcuts.labels.end()) return found->second;
    return title_case(command);
}

} // namespace qui2
