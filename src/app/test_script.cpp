// The scripted run (see test_script.h).
//
// [SECTION] Reading the script
// [SECTION] Events
// [SECTION] Playing
// [SECTION] Screenshots and dumps

#include "app/test_script.h"

#include <SDL2/SDL.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <epoxy/gl.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "app/core/dialog.h"
#include "app/core/ui_state.h"
#include "app/shell.h"
#include "app/ui/viewport/ui_viewport.h"
#include "base/context.h"
#include "base/random.h"
#include "graph/graph.h"
#include "graph/node_camera.h"
#include "overlay/overlay_manipulate.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/sdl/io_map.h"
#include "qui2/sdl/main.h"
#include "qui2/shortcuts.h"
#include "renderer/render.h"
#include "simulator/context.h"

namespace app {

namespace {

using json = nlohmann::json;

// [SECTION] Reading the script

constexpr int64_t DEFAULT_WAIT_FRAMES = 120;
constexpr size_t MAX_TEXT_EVENT_BYTES = 31; // SDL_TextInputEvent holds 32 bytes with the terminator

// The script words that stand for one action of their own kind. "key", "tap", "click" and "wait"
// are not in the table: parse_action handles them before it looks here, since they become several
// actions or pick their kind from another field.
struct Action_Name {
    std::string_view name;
    Script_Action_Kind kind;
};
constexpr Action_Name simple_actions[] = {
    {"frames", Script_Action_Kind::Frames},         {"key_down", Script_Action_Kind::Key_Down},
    {"key_up", Script_Action_Kind::Key_Up},         {"text", Script_Action_Kind::Text},
    {"mouse_move", Script_Action_Kind::Mouse_Move}, {"mouse_down", Script_Action_Kind::Mouse_Down},
    {"mouse_up", Script_Action_Kind::Mouse_Up},     {"click_text", Script_Action_Kind::Click_Text},
    {"hover_text", Script_Action_Kind::Hover_Text},
    {"wheel", Script_Action_Kind::Wheel},           {"drop", Script_Action_Kind::Drop},
    {"command", Script_Action_Kind::Command},       {"quit", Script_Action_Kind::Quit},
    {"screenshot", Script_Action_Kind::Screenshot}, {"dump", Script_Action_Kind::Dump},
    {"edit_project", Script_Action_Kind::Edit_Project}, {"end", Script_Action_Kind::End},
    {"select_node", Script_Action_Kind::Select_Node}, {"simulate", Script_Action_Kind::Simulate},
    {"close_window", Script_Action_Kind::Close_Window}, {"crash", Script_Action_Kind::Crash},
};

// An item without "button" means the left one. An unknown name returns false and leaves `out` as
// it was, so the caller words the error.
bool read_button(const json& item, uint8_t& out) {
    std::string name = item.value("button", std::string("left"));
    if (name == "left") out = SDL_BUTTON_LEFT;
    else if (name == "middle") out = SDL_BUTTON_MIDDLE;
    else if (name == "right") out = SDL_BUTTON_RIGHT;
    else return false;
    return true;
}

// The SDL key code of a toolkit key name ("s", "ctrl", "keypad_add").
bool sdl_key_of(std::string_view name, int32_t& out) {
    // Where a key is found, modifiers written with it are not looked at: a chord has to go through
    // chord_keys first, which turns it into one name per key.
    qui2::Parsed_Key_Stroke parsed = qui2::parse_key_stroke(name);
    qui2::Key key = parsed.stroke.key;
    if (!parsed.found) {
        // A lone modifier parses as a modifier set.
        qui2::Modifiers m = parsed.stroke.modifiers;
        // The set is compared whole, not bit by bit, so one modifier alone becomes its left-hand
        // key and two of them without a key are refused.
        if (m == qui2::bit(qui2::Modifier_Key::Ctrl)) key = qui2::Key::Left_Ctrl;
        else if (m == qui2::bit(qui2::Modifier_Key::Shift)) key = qui2::Key::Left_Shift;
        else if (m == qui2::bit(qui2::Modifier_Key::Alt)) key = qui2::Key::Left_Alt;
        else if (m == qui2::bit(qui2::Modifier_Key::Super)) key = qui2::Key::Left_Super;
        else return false;
    }
    // Several entries may share a toolkit key; the first one in the map decides the SDL code. A
    // key the map does not list makes the name unknown.
    for (const qui2::Sdl_Key_Entry& entry : qui2::sdl_key_map)
        if (entry.key == key) {
            out = entry.sdl_keycode;
            return true;
        }
    return false;
}

// "Ctrl+Shift+S" as key names: the modifiers in the toolkit's order, then the key.
bool chord_keys(std::string_view chord, std::vector<std::string>& keys) {
    qui2::Parsed_Key_Stroke parsed = qui2::parse_key_stroke(chord);
    // A chord of modifiers alone has no key to press and is refused here, though sdl_key_of
    // accepts a single one of them as a key.
    if (!parsed.found) return false;
    struct Modifier_Name {
        qui2::Modifier_Key modifier;
        const char* name;
    };
    // This table sets the order of the presses, whatever the order in the chord. Its names are
    // read back by sdl_key_of when the events are pushed, so they must be words that parse as a
    // lone modifier.
    constexpr Modifier_Name names[] = {{qui2::Modifier_Key::Ctrl, "ctrl"},
                                       {qui2::Modifier_Key::Alt, "alt"},
                                       {qui2::Modifier_Key::Super, "super"},
                                       {qui2::Modifier_Key::Shift, "shift"}};
    for (const Modifier_Name& m : names)
        if (parsed.stroke.modifiers & qui2::bit(m.modifier)) keys.emplace_back(m.name);
    keys.emplace_back(qui2::key_name(parsed.stroke.key));
    return true;
}

// A click at the action's place: the move, the rest, the press, the hold,
// the release and a frame after it. Rests and holds of no frames leave
// their two events to one pump.
std::vector<Script_Action> click_steps(const Script_Action& at) {
    // With a rest of 2 and a hold of 0 the steps are move, 2 frames, press, release, 1 frame. The
    // press and the release carry no place of their own to the event: push_mouse_button takes it
    // from the pointer that the move has set, so the move has to come first.
    std::vector<Script_Action> steps;
    auto step = [&](Script_Action_Kind kind, int64_t count = 1) {
        if (kind == Script_Action_Kind::Frames && count == 0) return;
        // A copy of the whole action, so that the button and the place reach the steps that need
        // them; the kind and the count are replaced.
        Script_Action s = at;
        s.kind = kind;
        s.count = count;
        steps.push_back(s);
    };
    step(Script_Action_Kind::Mouse_Move);
    step(Script_Action_Kind::Frames, at.rest);
    step(Script_Action_Kind::Mouse_Down);
    step(Script_Action_Kind::Frames, at.hold);
    step(Script_Action_Kind::Mouse_Up);
    step(Script_Action_Kind::Frames);
    return steps;
}

// Appends the actions one script item stands for: one for most words, several for a chord or a
// click. The checks come before the first append, so a false return has added nothing to `out` and
// has set `error`. Fields the action does not use are ignored, except where a shared branch reads
// them anyway.
bool parse_action(const json& item, Test_Script& out, std::string& error) {
    if (!item.is_object() || !item.contains("do") || !item["do"].is_string()) {
        error = "an action must be an object with a \"do\" text";
        return false;
    }
    const std::string what = item["do"].get<std::string>();
    auto text_field = [&](const char* field, std::string& to) {
        if (!item.contains(field) || !item[field].is_string()) {
            error = "\"" + what + "\" needs the text \"" + field + "\"";
            return false;
        }
        to = item[field].get<std::string>();
        return true;
    };
    // A missing optional field returns true and leaves `to` alone, so the caller's default holds.
    // The test is on the JSON type: 3 passes, while 3.0 and "3" are refused.
    auto int_field = [&](const char* field, auto& to, bool required) {
        if (!item.contains(field)) {
            if (!required) return true;
            error = "\"" + what + "\" needs the number \"" + field + "\"";
            return false;
        }
        if (!item[field].is_number_integer()) {
            error = "\"" + what + "\": \"" + field + "\" must be a whole number";
            return false;
        }
        // `to` is a reference, and the type it refers to is what the value is read as. This lets
        // one lambda fill the coordinates as well as the frame counts.
        to = item[field].get<std::remove_reference_t<decltype(to)>>();
        return true;
    };
    Script_Action action;
    // Starts from the shared `action`, so fields already read into it carry over. An empty `text`
    // keeps the text of `action` instead of clearing it.
    auto push = [&](Script_Action_Kind kind, std::string text = {}, int64_t count = 1) {
        Script_Action a = action;
        a.kind = kind;
        if (!text.empty()) a.text = std::move(text);
        a.count = count;
        out.actions.push_back(a);
    };

    // How long a click rests before its press and holds its button.
    auto click_timing = [&]() {
        // Both fields are optional and keep the defaults of Script_Action. 0 is allowed, since
        // click_steps then leaves the wait out; a negative count has no meaning and is refused.
        for (auto [field, to] : {std::pair{"rest", &action.rest}, std::pair{"hold", &action.hold}}) {
            if (!int_field(field, *to, false)) return false;
            if (*to < 0) {
                error = "\"" + what + "\": \"" + field + "\" must be at least 0";
                return false;
            }
        }
        return true;
    };
    // The two words differ in where the frame falls. "key" with Ctrl+S gives ctrl down, s down, 1
    // frame, s up, ctrl up, so a frame sees the keys held. "tap" gives ctrl down, s down, s up,
    // ctrl up, 1 frame, so press and release reach the program in the same pump.
    if (what == "key" || what == "tap") {
        std::string chord;
        std::vector<std::string> keys;
        if (!text_field("chord", chord)) return false;
        if (!chord_keys(chord, keys)) {
            error = "\"" + what + "\": no key in the chord \"" + chord + "\"";
            return false;
        }
        for (const std::string& k : keys) push(Script_Action_Kind::Key_Down, k);
        if (what == "key") push(Script_Action_Kind::Frames, {}, 1);
        // Released in reverse, so the modifiers are still held when the key itself goes up and its
        // event carries them. The decrement inside the condition lets the unsigned index reach 0
        // without wrapping below it.
        for (size_t i = keys.size(); i-- > 0;) push(Script_Action_Kind::Key_Up, keys[i]);
        if (what == "tap") push(Script_Action_Kind::Frames, {}, 1);
        return true;
    }
    // The place is known while reading, so the click is split into its steps here. "click_text"
    // has to wait for the text to be drawn and is split by play instead.
    if (what == "click") {
        if (!int_field("x", action.x, true) || !int_field("y", action.y, true)) return false;
        if (!read_button(item, action.button)) {
            error = "\"click\": the button is \"left\", \"middle\" or \"right\"";
            return false;
        }
        if (!click_timing()) return false;
        for (const Script_Action& step : click_steps(action)) out.actions.push_back(step);
        return true;
    }
    if (what == "wait") {
        // The limit after which the wait fails the run, not a time it takes: play goes on as soon
        // as the condition is met.
        int64_t frames = DEFAULT_WAIT_FRAMES;
        if (!int_field("frames", frames, false)) return false;
        if (frames < 1) {
            error = "\"wait\": \"frames\" must be at least 1";
            return false;
        }
        static constexpr std::pair<const char*, Script_Action_Kind> targets[] = {
            {"text", Script_Action_Kind::Wait_Text},
            {"window", Script_Action_Kind::Wait_Window},
            {"dialog", Script_Action_Kind::Wait_Dialog},
            {"yield", Script_Action_Kind::Wait_Yield},
        };
        // An item that names several targets waits for the first one in the table's order: "text"
        // before "window", "dialog" and "yield".
        for (const auto& [field, kind] : targets)
            if (item.contains(field)) {
                if (!text_field(field, action.text)) return false;
                push(kind, action.text, frames);
                return true;
            }
        error = "\"wait\" needs \"text\", \"window\", \"dialog\" or \"yield\"";
        return false;
    }

    const Action_Name* found = nullptr;
    for (const Action_Name& a : simple_actions)
        if (a.name == what) found = &a;
    if (!found) {
        error = "unknown action \"" + what + "\"";
        return false;
    }
    action.kind = found->kind;
    switch (action.kind) {
    case Script_Action_Kind::Frames:
        if (!int_field("count", action.count, true)) return false;
        if (action.count < 1) {
            error = "\"frames\": \"count\" must be at least 1";
            return false;
        }
        break;
    case Script_Action_Kind::Key_Down:
    case Script_Action_Kind::Key_Up: {
        if (!text_field("key", action.text)) return false;
        // The code itself is thrown away; the look-up is made to refuse an unknown name now.
        // push_key drops such a name without a word, so the script would otherwise run on without
        // its key.
        int32_t code = 0;
        if (!sdl_key_of(action.text, code)) {
            error = "\"" + what + "\": unknown key \"" + action.text + "\"";
            return false;
        }
        break;
    }
    case Script_Action_Kind::Select_Node:
        if (!text_field("text", action.text)) return false;
        break;
    case Script_Action_Kind::Simulate:
        if (!item.contains("on") || !item["on"].is_boolean()) {
            error = "\"simulate\" needs \"on\": true or false";
            return false;
        }
        // `last` doubles as the on/off switch of a "simulate" action; play reads it there.
        action.last = item["on"].get<bool>();
        break;
    case Script_Action_Kind::Close_Window:
        if (!text_field("window", action.text)) return false;
        // The default goes in before the read, which leaves it alone when the item has no
        // "frames".
        action.count = DEFAULT_WAIT_FRAMES;
        if (!int_field("frames", action.count, false)) return false;
        break;
    case Script_Action_Kind::Text:
    case Script_Action_Kind::Click_Text:
    case Script_Action_Kind::Hover_Text: {
        if (!text_field("text", action.text)) return false;
        // "click_text" and "hover_text" look for a drawn text and may wait for it, while "text"
        // types one. The fields "frames", "last" and "prefix" are therefore passed over for
        // "text".
        const bool found_text = action.kind != Script_Action_Kind::Text;
        if (found_text && !int_field("frames", action.count, false)) return false;
        if (found_text && !item.contains("frames")) action.count = DEFAULT_WAIT_FRAMES;
        for (auto [field, flag] : {std::pair{"last", &action.last}, std::pair{"prefix", &action.prefix}}) {
            if (!found_text || !item.contains(field)) continue;
            if (!item[field].is_boolean()) {
                error = "\"" + what + "\": \"" + field + "\" is true or false";
                return false;
            }
            *flag = item[field].get<bool>();
        }
        // Read for the three words of this branch, though a press follows just for "click_text"; a
        // wrong button name is refused for the other two as well.
        if (!read_button(item, action.button)) {
            error = "\"" + what + "\": the button is \"left\", \"middle\" or \"right\"";
            return false;
        }
        if (action.kind == Script_Action_Kind::Click_Text && !click_timing()) return false;
        break;
    }
    case Script_Action_Kind::Mouse_Move:
    case Script_Action_Kind::Wheel:
        if (!int_field("x", action.x, true) || !int_field("y", action.y, true)) return false;
        break;
    case Script_Action_Kind::Mouse_Down:
    case Script_Action_Kind::Mouse_Up:
        if (!read_button(item, action.button)) {
            error = "\"" + what + "\": the button is \"left\", \"middle\" or \"right\"";
            return false;
        }
        break;
    case Script_Action_Kind::Drop:
    case Script_Action_Kind::Screenshot:
    case Script_Action_Kind::Dump:
        if (!text_field("path", action.text)) return false;
        break;
    case Script_Action_Kind::Command:
        if (!text_field("name", action.text)) return false;
        break;
    // The kinds without fields, such as "quit", "end", "edit_project" and "crash", go into the
    // list as they are.
    default: break;
    }
    out.actions.push_back(action);
    return true;
}

} // namespace

// Fills a local script and moves it to `out` at the very end, so a script that does not read
// leaves `out` untouched. Settings the document does not name keep the defaults of Test_Script;
// "actions" is the one member it must have. The first problem found ends the reading.
bool parse_test_script(std::string_view text, Test_Script& out, std::string& error) {
    // The last argument turns exceptions off: text that is not JSON comes back as a discarded
    // value, which the next line tests.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the script is not a JSON object";
        return false;
    }
    Test_Script script;
    if (doc.contains("app_folder")) {
        if (!doc["app_folder"].is_string()) {
            error = "\"app_folder\" must be a text";
            return false;
        }
        script.app_folder = doc["app_folder"].get<std::string>();
    }
    if (doc.contains("frame_seconds")) {
        // scripted_clock multiplies this by the frame number, so zero would stop the program's
        // time and a negative value would run it backwards.
        if (!doc["frame_seconds"].is_number() || !(doc["frame_seconds"].get<double>() > 0)) {
            error = "\"frame_seconds\" must be a positive number";
            return false;
        }
        script.frame_seconds = doc["frame_seconds"].get<double>();
    }
    if (doc.contains("start_time")) {
        if (!doc["start_time"].is_number()) {
            error = "\"start_time\" must be a number";
            return false;
        }
        script.start_time = doc["start_time"].get<double>();
    }
    if (doc.contains("seed")) {
        // A number written with a minus sign or a fraction is not of the unsigned type, so this
        // one test covers the sign and the wholeness, and lets the full 64-bit range through.
        if (!doc["seed"].is_number_unsigned()) {
            error = "\"seed\" must be a whole number of at least 0";
            return false;
        }
        script.seed = doc["seed"].get<uint64_t>();
    }
    if (doc.contains("max_frames")) {
        // The limit is compared with the frame number before the first frame too; a limit of 0
        // would end the run before an action is played.
        if (!doc["max_frames"].is_number_integer() || doc["max_frames"].get<int64_t>() < 1) {
            error = "\"max_frames\" must be a whole number of at least 1";
            return false;
        }
        script.max_frames = doc["max_frames"].get<int64_t>();
    }
    if (doc.contains("simulate")) {
        if (!doc["simulate"].is_boolean()) {
            error = "\"simulate\" must be true or false";
            return false;
        }
        script.simulate = doc["simulate"].get<bool>();
    }
    if (doc.contains("wall_clock")) {
        if (!doc["wall_clock"].is_boolean()) {
            error = "\"wall_clock\" must be true or false";
            return false;
        }
        script.wall_clock = doc["wall_clock"].get<bool>();
    }
    if (doc.contains("real_mouse")) {
        if (!doc["real_mouse"].is_boolean()) {
            error = "\"real_mouse\" must be true or false";
            return false;
        }
        script.real_mouse = doc["real_mouse"].get<bool>();
    }
    if (doc.contains("system_file_dialog")) {
        if (!doc["system_file_dialog"].is_boolean()) {
            error = "\"system_file_dialog\" must be true or false";
            return false;
        }
        script.system_file_dialog = doc["system_file_dialog"].get<bool>();
    }
    if (doc.contains("file_dialog")) {
        if (!doc["file_dialog"].is_array()) {
            error = "\"file_dialog\" must be a list of paths";
            return false;
        }
        for (const json& p : doc["file_dialog"]) {
            if (!p.is_string()) {
                error = "\"file_dialog\" must be a list of paths";
                return false;
            }
            script.file_dialog_answers.push_back(p.get<std::string>());
        }
    }
    if (!doc.contains("actions") || !doc["actions"].is_array()) {
        error = "the script needs a list \"actions\"";
        return false;
    }
    // Counts the items as written in the file, from 0. The number in fail_run counts the played
    // list instead, where chords and clicks are already several actions, so the two can differ for
    // the same item.
    size_t index = 0;
    for (const json& item : doc["actions"]) {
        std::string why;
        if (!parse_action(item, script, why)) {
            error = "actions[" + std::to_string(index) + "]: " + why;
            return false;
        }
        index++;
    }
    out = std::move(script);
    return true;
}

namespace {

// The run in progress, or null when the program is not scripted. The hooks that get no run as an
// argument find it here, and they do nothing while it is null.
Test_Script_Run* g_run = nullptr;

// [SECTION] Events

// The mouse the script plays. The real pointer of the display still sends
// motion (the window mapping or moving under it, for one), at times the
// X server decides: such an event landing between a scripted move and a
// press would move the press. Only the script's mouse events are let in.
constexpr uint32_t SCRIPT_MOUSE_ID = 0x5c21e7;

// SDL's event filter: 0 drops the event and 1 keeps it. SDL_PushEvent passes its events through
// the filter as well, so each scripted mouse event must carry SCRIPT_MOUSE_ID in `which` or it is
// dropped like the real pointer's. Other kinds of event, the real keyboard's among them, pass.
int keep_only_scripted_mouse(void*, SDL_Event* e) {
    switch (e->type) {
    case SDL_MOUSEMOTION: return e->motion.which == SCRIPT_MOUSE_ID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.which == SCRIPT_MOUSE_ID;
    case SDL_MOUSEWHEEL: return e->wheel.which == SCRIPT_MOUSE_ID;
    default: return 1;
    }
}

// 0 for a key that is no modifier. push_key can then set or clear the bit without asking: or-ing
// 0, or and-ing with its complement, leaves the held set as it is.
uint16_t modifier_bit(int32_t keycode) {
    switch (keycode) {
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    case SDLK_LGUI: return KMOD_LGUI;
    case SDLK_RGUI: return KMOD_RGUI;
    default: return 0;
    }
}

uint32_t window_id(qui2::Platform_State& state) { return state.window ? SDL_GetWindowID(state.window) : 0; }

// Pushed events do not change SDL's own keyboard state, so the run keeps the held modifiers itself
// and writes them into each key event. After "ctrl" goes down, the event for "s" carries
// KMOD_LCTRL until "ctrl" goes up.
void push_key(qui2::Platform_State& state, Test_Script_Run& run, std::string_view name, bool down) {
    int32_t code = 0;
    if (!sdl_key_of(name, code)) return;
    uint16_t bit = modifier_bit(code);
    // The set changes before the event is filled in: a modifier's own press already carries its
    // bit, and its release no longer does.
    if (down) run.held_modifiers |= bit;
    else run.held_modifiers &= uint16_t(~bit);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id(state);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = code;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    e.key.keysym.mod = run.held_modifiers;
    SDL_PushEvent(&e);
}

void push_text(qui2::Platform_State& state, std::string_view text) {
    // Pieces that fit the event, cut between code points.
    size_t start = 0;
    while (start < text.size()) {
        // 40 ASCII bytes go out as 31 and 9. If byte 31 lies inside a code point, the loop below
        // steps back to where that point starts: after 30 ASCII bytes, a two-byte letter moves
        // whole to the second piece. The bound of `start + 1` keeps at least one byte in the
        // piece, so even a run of stray continuation bytes moves forward.
        size_t end = std::min(text.size(), start + MAX_TEXT_EVENT_BYTES);
        while (end > start + 1 && end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80) end--;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id(state);
        std::memcpy(e.text.text, text.data() + start, end - start);
        e.text.text[end - start] = '\0';
        SDL_PushEvent(&e);
        start = end;
    }
}

uint32_t button_mask(uint8_t button) { return SDL_BUTTON(button); }

// run.mouse_x and run.mouse_y hold the place as the script gives it. The event adds the offset a
// pointer warp has left, so the program sees the pointer go on from where it put it. The relative
// motion has no offset in it: a warp is not a movement.
void push_mouse_move(qui2::Platform_State& state, Test_Script_Run& run, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = SCRIPT_MOUSE_ID;
    e.motion.windowID = window_id(state);
    e.motion.state = run.mouse_buttons;
    e.motion.x = x + run.pointer_offset_x;
    e.motion.y = y + run.pointer_offset_y;
    // Measured from the previous place, so it must be taken before mouse_x and mouse_y are
    // overwritten below.
    e.motion.xrel = x - run.mouse_x;
    e.motion.yrel = y - run.mouse_y;
    run.mouse_x = x;
    run.mouse_y = y;
    SDL_PushEvent(&e);
}

// The program's pointer warps (camera drags hold the pointer at the press).
void scripted_set_mouse_pos(void* udata, int32_t x, int32_t y) {
    auto* state = static_cast<qui2::Platform_State*>(udata);
    // With no run there is no offset to keep, and a warp is ignored while the mouse is a pen.
    if (!g_run || state->ctx->io.is_mouse_pen) return;
    // The script goes on in its own coordinates and the difference is kept aside. A drag at 130
    // that is warped back to 100 gives an offset of -30; a scripted move to 150 then arrives at
    // 120, with a relative motion of 20, which is also the distance from the warped place.
    g_run->pointer_offset_x = x - g_run->mouse_x;
    g_run->pointer_offset_y = y - g_run->mouse_y;
}

// Placed where the last motion left the pointer, offset included. The click count is a fixed 1, so
// two quick scripted clicks are not marked as a double click in the event.
void push_mouse_button_event(qui2::Platform_State& state, const Test_Script_Run& run, uint8_t button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = SCRIPT_MOUSE_ID;
    e.button.windowID = window_id(state);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = run.mouse_x + run.pointer_offset_x;
    e.button.y = run.mouse_y + run.pointer_offset_y;
    SDL_PushEvent(&e);
}

// SDL's X11 backend asks the window's hit test at a left press and hands a
// press it answers with a drag or a resize to the window manager: the
// program sees neither that press nor its release.
bool left_press_goes_to_window_manager(qui2::Platform_State& state, const Test_Script_Run& run) {
    // Without a window there is no hit test to ask, and the press goes to the program.
    if (!state.window) return false;
    const SDL_Point at{run.mouse_x + run.pointer_offset_x, run.mouse_y + run.pointer_offset_y};
    return qui2::hit_test(state.window, &at, &state) != int(qui2::Hit::Normal);
}

// `hit_test` false: a press that stands for input inside the window (the
// drag `edit_project` stands for), wherever the scripted pointer is.
void push_mouse_button(qui2::Platform_State& state, Test_Script_Run& run, uint8_t button, bool down,
                       bool hit_test = true) {
    // The mask changes before the event and also for a press the window manager takes, so that the
    // matching release finds its bit to clear.
    if (down) run.mouse_buttons |= button_mask(button);
    else run.mouse_buttons &= ~button_mask(button);
    bool to_window_manager = false;
    if (button == SDL_BUTTON_LEFT) {
        // Decided at the press and remembered until the release. The pointer may have moved in
        // between, and asking again at the release could give the program a release without its
        // press, or a press without its release.
        if (down) run.left_press_to_window_manager = hit_test && left_press_goes_to_window_manager(state, run);
        to_window_manager = run.left_press_to_window_manager;
        if (!down) run.left_press_to_window_manager = false;
    }
    // Sent before the offset is cleared below: the release of a drag belongs at the warped place,
    // where the program believes the pointer to be.
    if (!to_window_manager) push_mouse_button_event(state, run, button, down);
    // With every button up the script places the pointer again.
    if (run.mouse_buttons == 0) run.pointer_offset_x = run.pointer_offset_y = 0;
}

// `x` and `y` are wheel steps, not a place; the wheel acts where earlier moves have left the
// pointer.
void push_wheel(qui2::Platform_State& state, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.which = SCRIPT_MOUSE_ID;
    e.wheel.windowID = window_id(state);
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void push_drop(qui2::Platform_State& state, const std::string& path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.windowID = window_id(state);
    e.drop.file = SDL_strdup(path.c_str()); // the event pump frees it
    SDL_PushEvent(&e);
}

// Asks to quit through the event queue, as closing the program would, so the program can still
// answer with a dialog. The "end" action sets the quit flag directly instead.
void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// The scripted pointer as the event pump's global mouse source.
uint32_t scripted_global_mouse(void* data, int32_t* x, int32_t* y) {
    // A global position is the window's corner plus the place inside it. Without a window the
    // corner counts as 0, 0. The return value is the button mask, in the form
    // SDL_GetGlobalMouseState gives it.
    auto* state = static_cast<qui2::Platform_State*>(data);
    int wx = 0, wy = 0;
    if (state->window) SDL_GetWindowPosition(state->window, &wx, &wy);
    *x = wx + (g_run ? g_run->mouse_x + g_run->pointer_offset_x : 0);
    *y = wy + (g_run ? g_run->mouse_y + g_run->pointer_offset_y : 0);
    return g_run ? g_run->mouse_buttons : 0;
}

double scripted_clock(void* data) {
    auto* run = static_cast<Test_Script_Run*>(data);
    // Time depends on the frame number alone: with a start of 10 and frames of 0.5 seconds, frame
    // 4 is at 12, however long the drawing took. The product is formed anew each time, so no
    // rounding error adds up over a long run. Reads within one frame agree, since the number moves
    // on at the swap.
    return run->script.start_time + double(run->frame) * run->script.frame_seconds;
}

// [SECTION] Playing

void fail_run(qui2::Platform_State& state, Test_Script_Run& run, const std::string& why) {
    // Reports the failure and asks the program to quit; it does not stop the caller, which has to
    // return by itself. The number is the position in the played list, where clicks and chords are
    // already spread into their steps. The exit code stays set for test_script_exit_code to hand
    // on.
    std::string message = "Test script: action " + std::to_string(run.next) + ": " + why;
    LOG_ERROR("%s", message.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    run.exit_code = TEST_SCRIPT_FAILED;
    state.quit = true;
}

// Searches the texts of the last finished frame for an exact match. The pointer leads into that
// list and holds until the next swap exchanges the lists.
const qui2::Drawn_Text* find_text(const Test_Script_Run& run, std::string_view text) {
    for (const qui2::Drawn_Text& t : run.last_texts)
        if (t.text == text) return &t;
    return nullptr;
}

// The text where the last two frames both drew it: the first one drawn, or
// with `last` the last one; with `prefix` a text that begins with `text`.
const qui2::Drawn_Text* find_still_text(const Test_Script_Run& run, std::string_view text, bool last = false,
                                        bool prefix = false) {
    auto matches = [&](const std::string& drawn) { return prefix ? drawn.starts_with(text) : drawn == text; };
    // Place and size must be equal to the last bit in both frames. A text that still slides or
    // scrolls is passed over, because a click aimed at its old place could miss. It therefore
    // takes two drawn frames before a new text can be found.
    const qui2::Drawn_Text* found = nullptr;
    for (const qui2::Drawn_Text& t : run.last_texts)
        if (matches(t.text))
            for (const qui2::Drawn_Text& o : run.older_texts)
                if (o.text == t.text && o.x == t.x && o.y == t.y && o.w == t.w && o.h == t.h) {
                    if (!last) return &t;
                    found = &t;
                    // Leaves just the inner loop. The outer one goes on, so a later still text
                    // replaces this one and the last one drawn remains.
                    break;
                }
    return found;
}

// Open and updated in the context's current frame, as a window may stay in the table after it is
// no longer drawn. The label needs to contain the given text, not equal it, unlike texts and
// dialog titles; with several matches the first in the table's order is taken.
const qui2::Window* shown_window(const qui2::Context& ctx, std::string_view label) {
    for (const auto& [id, window] : ctx.window_state)
        if (window->open && window->last_update_frame == ctx.current_frame &&
            window->label.find(label) != std::string::npos)
            return window;
    return nullptr;
}

bool window_shown(const qui2::Context& ctx, std::string_view label) { return shown_window(ctx, label) != nullptr; }

// Where a click_text or close_window action presses, once its target is
// shown: the centre of the text, or the window's close button (the title
// bar's last square, with the left button). False while it is not there.
bool click_target(qui2::Platform_State& state, const Test_Script_Run& run, Script_Action& press) {
    // Fills the place into `press`, which the caller passes as a copy, so a failed try leaves the
    // action in the list as it was.
    if (press.kind == Script_Action_Kind::Click_Text || press.kind == Script_Action_Kind::Hover_Text) {
        const qui2::Drawn_Text* t = find_still_text(run, press.text, press.last, press.prefix);
        if (!t) return false;
        press.x = int32_t(t->x + t->w / 2);
        press.y = int32_t(t->y + t->h / 2);
        return true;
    }
    const qui2::Window* w = shown_window(*state.ctx, press.text);
    if (!w) return false;
    // The close button is taken as a square as wide as the title bar is high. A window at x 100
    // and 300 wide with a title of 24 is pressed at x 388, 12 in from its right edge and 12 down
    // from its top.
    const int32_t title = state.ctx->style.size(qui2::Size_Id::Title_Height);
    press.button = SDL_BUTTON_LEFT;
    press.x = w->rect.x + w->rect.w - title / 2;
    press.y = w->rect.y + title / 2;
    return true;
}


// Tests the condition without changing anything, so play can ask again before each frame. A text
// counts as soon as one frame has drawn it; there is no need for it to lie still, as there is for
// a click.
bool wait_met(qui2::Platform_State& state, const Test_Script_Run& run, const Script_Action& a) {
    switch (a.kind) {
    case Script_Action_Kind::Wait_Text: return find_text(run, a.text) != nullptr;
    case Script_Action_Kind::Wait_Window: return window_shown(*state.ctx, a.text);
    case Script_Action_Kind::Wait_Dialog: {
        const Dialog& d = pending_dialog();
        // A dialog that was asked for but is not open yet counts too. The title must match
        // exactly.
        return (d.pending || d.open) && d.title == a.text;
    }
    case Script_Action_Kind::Wait_Yield: {
        const App_State& app = app_state();
        // Both parts are needed: the place name is compared just while the program is inside a
        // yield of the simulator.
        return app.in_simulator_yield && app.simulator && app.simulator->yield_place == a.text;
    }
    default: return true;
    }
}

// Moves the first node as a drag in the graph editor would.
void edit_project(App_State& app) {
    // Without a project, a graph or a node this changes nothing, and the action still goes on to
    // its press and release.
    if (!app.project || !app.project->graph || app.project->graph->nodes.empty()) return;
    app.project->graph->nodes.front()->pos[0] += 10;
}

// Makes the node of that title the active one, as a click in the graph would.
bool select_node(App_State& app, std::string_view title) {
    if (!app.project || !app.project->graph) return false;
    for (graph::Node* node : app.project->graph->nodes) {
        // A node without a label of its own goes by the label of its kind. If several nodes share
        // a title, the first in the graph's order is selected.
        const std::string_view shown = node->label.empty() ? std::string_view(node->info->label) : node->label;
        if (shown != title) continue;
        // The graph's active node and the editor's list of selected nodes are separate; they are
        // set together, so that they name the same node, and an earlier selection of several nodes
        // is replaced.
        app.project->graph->selected_node_id = node->id;
        ui_state().graph_selected_node_ids = {node->id};
        return true;
    }
    return false;
}

// Plays actions until one takes the coming frame. True when the frame
// should run.
void play(qui2::Platform_State& state, Test_Script_Run& run) {
    App_State& app = app_state();
    std::vector<Script_Action>& actions = run.script.actions;
    // What an action does decides how the loop goes on. A break steps to the next action within
    // the same frame, a return gives the frame to the program, and a continue plays what has just
    // been put in the action's place. Events pushed between two returns therefore reach the
    // program together.
    while (run.next < actions.size()) {
        Script_Action& a = actions[run.next];
        switch (a.kind) {
        case Script_Action_Kind::Frames:
            // `waiting` tells the first visit from the later ones, as the same action is met again
            // before each frame. With a count of 2 the visits find 2, 1 and 0 frames left: the
            // first two return and let a frame run, the third goes on to the next action.
            if (!run.waiting) {
                run.waiting = true;
                run.frames_left = a.count;
            }
            if (run.frames_left-- > 0) return;
            run.waiting = false;
            break;
        case Script_Action_Kind::Wait_Text:
        case Script_Action_Kind::Wait_Window:
        case Script_Action_Kind::Wait_Dialog:
        case Script_Action_Kind::Wait_Yield:
            // Shares `waiting` and `frames_left` with the other waiting kinds. Each way out has to
            // clear `waiting`, or the next action that waits would go on with this one's remaining
            // frames.
            if (!run.waiting) {
                run.waiting = true;
                run.frames_left = a.count;
            }
            // Asked before a frame is spent, so a condition that already holds costs none. A limit
            // of 120 lets 120 frames run and asks once more after the last of them before the run
            // fails.
            if (!wait_met(state, run, a)) {
                if (run.frames_left-- > 0) return;
                run.waiting = false;
                fail_run(state, run, "waited " + std::to_string(a.count) + " frames for \"" + a.text + "\"");
                return;
            }
            run.waiting = false;
            break;
        case Script_Action_Kind::Click_Text:
        case Script_Action_Kind::Hover_Text:
        case Script_Action_Kind::Close_Window: {
            // A copy: the target's place goes into it while the action keeps its text, for the
            // next try and for the message.
            Script_Action press = a;
            if (!click_target(state, run, press)) {
                if (!run.waiting) {
                    run.waiting = true;
                    run.frames_left = a.count;
                }
                if (run.frames_left-- > 0) return;
                run.waiting = false;
                fail_run(state, run,
                         a.kind == Script_Action_Kind::Close_Window ? "no window \"" + a.text + "\" to close"
                         : a.kind == Script_Action_Kind::Click_Text ? "no text \"" + a.text + "\" to click on"
                                                                    : "no text \"" + a.text + "\" to point at");
                return;
            }
            run.waiting = false;
            std::vector<Script_Action> steps = click_steps(press);
            // Pointing needs no press, so the move is kept, followed by one frame in which the
            // program can react to the pointer.
            if (a.kind == Script_Action_Kind::Hover_Text) {
                Script_Action frame = press;
                frame.kind = Script_Action_Kind::Frames;
                frame.count = 1;
                steps = {steps.front(), frame};
            }
            // The action is replaced in the list by its steps, and the loop continues without
            // moving `run.next`, so the move is played at once, before the text can shift. `a`
            // refers into this list: nothing may read it once the erase is done.
            actions.erase(actions.begin() + std::ptrdiff_t(run.next));
            actions.insert(actions.begin() + std::ptrdiff_t(run.next), steps.begin(), steps.end());
            continue;
        }
        case Script_Action_Kind::Key_Down: push_key(state, run, a.text, true); break;
        case Script_Action_Kind::Key_Up: push_key(state, run, a.text, false); break;
        case Script_Action_Kind::Text: push_text(state, a.text); break;
        case Script_Action_Kind::Mouse_Move: push_mouse_move(state, run, a.x, a.y); break;
        case Script_Action_Kind::Mouse_Down: push_mouse_button(state, run, a.button, true); break;
        case Script_Action_Kind::Mouse_Up: push_mouse_button(state, run, a.button, false); break;
        case Script_Action_Kind::Wheel: push_wheel(state, a.x, a.y); break;
        case Script_Action_Kind::Drop: push_drop(state, a.text); break;
        // Runs the command by its name, directly and not through key events, so it takes effect
        // before the frame's events are handled.
        case Script_Action_Kind::Command: qui2::perform_shortcut(*state.ctx, a.text); break;
        case Script_Action_Kind::Quit: push_quit(); break;
        case Script_Action_Kind::Edit_Project: {
            // The edit stands for a drag in the graph: the button is held
            // for a frame, which is the input the undo step waits to settle.
            edit_project(app);
            // The hit test is left out, as the press stands for one inside the graph. Otherwise a
            // pointer resting on the title bar would hand it to the window manager, and the
            // program would see no button held.
            push_mouse_button(state, run, SDL_BUTTON_LEFT, true, false);
            Script_Action release = a;
            release.kind = Script_Action_Kind::Mouse_Up;
            release.button = SDL_BUTTON_LEFT;
            Script_Action frame = a;
            frame.kind = Script_Action_Kind::Frames;
            frame.count = 1;
            // The frame and the release go right behind this action, so they play before the rest
            // of the script. Both are finished copies by now, because the insert may move the list
            // and leave `a` without its element.
            actions.insert(actions.begin() + std::ptrdiff_t(run.next) + 1, {frame, release});
            break;
        }
        case Script_Action_Kind::Simulate:
            // Switches back to the stages that install_test_script saved. Null is how a stage is
            // turned off, for "simulate": false at the start as well.
            app.stages.simulation_setup = a.last ? run.simulation_setup : nullptr;
            app.stages.simulator_run = a.last ? run.simulator_run : nullptr;
            break;
        case Script_Action_Kind::Select_Node:
            if (!select_node(app, a.text)) {
                fail_run(state, run, "no node \"" + a.text + "\" to select");
                return;
            }
            break;
        case Script_Action_Kind::Screenshot:
            // Nothing is captured yet: the frame has to be drawn first, and
            // test_script_before_swap then writes the file. The return lets that frame run, so
            // `run.next` is moved here, as the step below the switch is not reached. Events pushed
            // earlier in this call belong to the captured frame.
            run.pending_screenshot = a.text;
            run.next++;
            return;
        case Script_Action_Kind::Dump:
            run.pending_dump = a.text;
            run.next++;
            return;
        // Leaves `run.next` on this action: the actions behind it are not played.
        case Script_Action_Kind::End: state.quit = true; return;
        case Script_Action_Kind::Crash:
            // _Exit ends the process without destructors or exit handlers and need not write out
            // buffered streams, so they are flushed by hand. Nothing the program does at a normal
            // exit takes place, and the exit code is 0 all the same.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(0);
        }
        run.next++;
    }
    // Every action done: the run ends as a normal exit.
    state.quit = true;
}

// [SECTION] Screenshots and dumps

void write_screenshot(qui2::Platform_State& state, const std::string& path, Test_Script_Run& run) {
    // Has to run after the frame is drawn and before the buffers are swapped, since the contents
    // of the back buffer are undefined after a swap.
    const int32_t w = state.renderer_window_size.x, h = state.renderer_window_size.y;
    if (w <= 0 || h <= 0) {
        fail_run(state, run, "no window to take a screenshot of");
        return;
    }
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    // The renderer may have left another framebuffer bound for reading; 0 is the window's own.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows are to be packed without gaps, as the vector is sized for. With an alignment of 8 set
    // elsewhere, a width of 3 would take 16 bytes a row in place of 12 and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom up; the picture's top down.
    std::vector<uint8_t> flipped(pixels.size());
    const size_t row = size_t(w) * 4;
    for (int32_t y = 0; y < h; y++)
        std::memcpy(flipped.data() + size_t(y) * row, pixels.data() + size_t(h - 1 - y) * row, row);
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(flipped.data(), int(row), w, h, 4, &length);
    bool ok = png && platform::write_file_atomic(path, {png, size_t(length)});
    // stb allocates the picture with malloc, so it is released with free, which accepts the null
    // of a failed encoding too.
    std::free(png);
    if (!ok) fail_run(state, run, "could not write the screenshot " + path);
}

json rect_json(float x, float y, float w, float h) { return json::array({x, y, w, h}); }

// The frame's drawn texts as a JSON array of {"rect", "text"} objects (and
// "cut": true for a text its clip rectangle cuts at a side),
// written out directly: a window draws hundreds of texts and a scripted run
// may dump every frame, where building them as json values was about a
// third of the dump's cost. The numbers read back as the json values would
// give them.
void append_texts_json(std::string& out, const std::vector<qui2::Drawn_Text>& texts) {
    out += '[';
    char number[32];
    for (size_t i = 0; i < texts.size(); i++) {
        const qui2::Drawn_Text& t = texts[i];
        out += i ? ",{\"rect\":[" : "{\"rect\":[";
        const float rect[4] = {t.x, t.y, t.w, t.h};
        for (size_t k = 0; k < 4; k++) {
            if (k) out += ',';
            // Widened to double first, as the json type holds it. 0.1f is written as
            // 0.10000000149011612; printed as a float it would be 0.1, which reads back as another
            // number.
            const double v = rect[k];
            if (!std::isfinite(v)) {
                out += "null"; // as json writes a number that is not finite
                continue;
            }
            // Gives the shortest digits that read back to the same double, at most 24 characters,
            // so 32 are enough. It writes no terminator, hence the append up to `r.ptr`.
            const std::to_chars_result r = std::to_chars(number, number + sizeof number, v);
            out.append(number, r.ptr);
        }
        out += "],\"text\":";
        out += json(t.text).dump(); // quoted and escaped as the rest of the dump
        if (t.cut) out += ",\"cut\":true";
        out += '}';
    }
    out += ']';
}

void add_zone_times(const qprofiler::Profile_Node* node, json& zones) {
    // Goes along the siblings in the loop and into the children by recursion. Zones of one name
    // are added up wherever they stand in the tree: durations of 2000000 and 500000 under the same
    // name give 2.5. `zones` has to be an object already, as value() throws on a null.
    for (; node; node = node->next_sibling) {
        const std::string name(node->event.name);
        zones[name] = zones.value(name, 0.0) + double(node->duration) / 1e6;
        add_zone_times(node->first_child, zones);
    }
}

} // namespace

// Meant for a frame that is drawn but not yet swapped: `run.texts` then holds this frame's texts,
// and the windows are those of the current frame. Without a platform the members read from the
// context are left out, and the time is 0.
std::string test_script_state_json(App_State& app, const Test_Script_Run& run) {
    json doc;
    qui2::Context* ctx = app.platform ? app.platform->ctx : nullptr;
    doc["frame"] = run.frame;
    doc["time"] = ctx ? ctx->current_time : 0.0;
    // The real time, beside the context's time above, which is the scripted one unless
    // "wall_clock" is set. It differs from run to run, so it is no use for comparing dumps.
    doc["wall_time"] = platform::unix_time_seconds();
    doc["render_frames"] = app.render_frames;
    doc["skipped_renders"] = app.skipped_renders;
    doc["nested"] = app.in_simulator_yield;
    doc["setups"] = app.setups_begun;
    doc["camera_reads"] = app.camera_reads;
    doc["shown_camera_read"] = app.shown_camera_read;
    doc["in_simulator_work"] = app.in_simulator_work;
    doc["yield_place"] = app.in_simulator_yield && app.simulator ? std::string(app.simulator->yield_place) : std::string();
    if (ctx) doc["window_size"] = json::array({ctx->io.window_size.x, ctx->io.window_size.y});
    json windows = json::array();
    if (ctx)
        for (const auto& [id, window] : ctx->window_state)
            if (window->open && window->last_update_frame == ctx->current_frame)
                windows.push_back({{"label", window->label},
                                   {"rect", rect_json(float(window->rect.x), float(window->rect.y),
                                                      float(window->rect.w), float(window->rect.h))},
                                   {"z", window->z_index}});
    doc["windows"] = windows;
    doc["posted_commands"] = run.posted_commands;
    const qprofiler::Profiler_State& profiler = qprofiler::profiler_state();
    // The frames lie in a ring and `last` is a running number; the remainder gives its slot.
    const qprofiler::Profiler_Frame& newest = profiler.frames[profiler.last % qprofiler::FRAME_RING_SIZE];
    json zones = json::object();
    // The threads are merged into one table. Their root nodes are left out by starting at the
    // first child.
    for (const qprofiler::Thread_Root* t = newest.roots; t; t = t->next) add_zone_times(t->root.first_child, zones);
    doc["profile_frame"] = newest.number;
    doc["zones"] = zones;
    if (app.project)
        if (const graph::Node_Camera* c = viewport_camera(*app.project))
            doc["camera"] = {{"position", c->exposed.position}, {"yaw", c->exposed.yaw}, {"pitch", c->exposed.pitch},
                             {"roll", c->exposed.roll}, {"distance", c->distance},
                             {"field_of_view", c->exposed.field_of_view}};
    {
        const renderer::Image_Rect r = renderer::viewport_image_rect;
        doc["viewport"] = json::array({r.x, r.y, r.width, r.height});
    }
    if (app.project) {
        doc["project"] = {{"path", app.project->path},
                          {"name", get_project_short_name(*app.project)},
                          {"dirty", project_has_unsaved_changes(*app.project)},
                          {"time", app.project->time},
                          {"playing", app.project->playing}};
    }
    // The viewport's manipulators: where they are and where on the window
    // their centre and the middle of their x shaft lie.
    json manipulators = json::array(), gizmos = json::array();
    if (const overlay::Overlay_State* o = overlay::global_overlay_state) {
        const renderer::Image_Rect r = renderer::viewport_image_rect;
        auto window_pixel = [&](std::array<double, 3> q) {
            const overlay::Vec4d n = overlay::project_point(overlay::mat4(o->view_projection), overlay::vec3(q));
            // The projection gives -1 to 1 with y upwards, while window pixels count downwards.
            // For an image at 100, 50 of 800 by 600, the point 0, 0 lands on 500, 350, and a y of
            // 1 on the top edge at 50. A script can use these pixels for its mouse moves.
            return json::array({r.x + (n.x * 0.5 + 0.5) * r.width, r.y + r.height - (n.y * 0.5 + 0.5) * r.height});
        };
        for (const overlay::Manipulator& m : o->manipulators) {
            // A point on the x shaft, 0.6 of the manipulator's on-screen scale away from its
            // centre, where a press can take hold of the axis and not the middle.
            const std::array<double, 3> shaft = {m.position[0] + 0.6 * m.screen_scale, m.position[1], m.position[2]};
            manipulators.push_back({{"position", m.position},
                                    {"dragging", m.dragging},
                                    {"hover", m.hover},
                                    {"hover_center", m.hover_center},
                                    {"centre_pixel", window_pixel(m.position)},
                                    {"x_shaft_pixel", window_pixel(shaft)}});
        }
        // Gizmos, and the window pixels of the toroidal force's arrow points.
        for (const overlay::Manipulator& g : o->gizmos) {
            json item = {{"kind", int64_t(g.kind)}, {"params", g.params}, {"hover", g.hover}, {"dragging", g.dragging}};
            if (g.kind == overlay::Manip_Kind::Torus_Force) {
                json arrows = json::array();
                for (int64_t k = 0; k < 4; k++) {
                    const overlay::Vec3d p = overlay::torus_arrow_point(g, k);
                    arrows.push_back(window_pixel({p.x, p.y, p.z}));
                }
                item["arrow_pixels"] = arrows;
                item["hover_index"] = g.hover_index;
            }
            gizmos.push_back(item);
        }
        doc["manipulator_mode"] = int64_t(o->mode);
    }
    doc["manipulators"] = manipulators;
    doc["gizmos"] = gizmos;
    const Dialog& d = pending_dialog();
    if (d.pending || d.open)
        doc["dialog"] = {{"title", d.title}, {"message", d.message}, {"detail", d.detail}, {"buttons", d.buttons}};
    else
        doc["dialog"] = nullptr;
    if (ctx) {
        doc["ui_scale"] = ctx->style.scale;
        doc["shortcut_count"] = ctx->io.shortcuts.registered.size();
        doc["active_id"] = ctx->active_id;
        doc["hover_id"] = ctx->hover_id;
        doc["hover_window"] = ctx->hover_window ? json(ctx->hover_window->label) : json(nullptr);
        doc["mouse"] = json::array({ctx->io.mouse_pos.x, ctx->io.mouse_pos.y});
    }
    // The texts go in last, written directly, before the object's closing
    // brace (the object has members, so a comma leads).
    std::string out = doc.dump(1);
    // An indent of 1 puts the closing brace on a line of its own. The lines below depend on that:
    // they cut off these two characters, add a comma and the "texts" member, and close the object
    // again. Another indent setting would need the same ending.
    MV_ASSERT(out.ends_with("\n}"), "the dump's object ends its own line");
    out.resize(out.size() - 2);
    out += ",\n \"texts\": ";
    append_texts_json(out, run.texts);
    out += "\n}";
    return out;
}

// Reads the script at the first call; later calls return the same run, or null if there is none.
// The run is static, so the pointers to it that install_test_script hands out stay valid as long
// as the program runs.
Test_Script_Run* test_script_from_environment() {
    static bool read = false;
    static Test_Script_Run run;
    if (read) return g_run;
    read = true;
    const char* path = std::getenv(TEST_SCRIPT_VARIABLE);
    // An unset variable and an empty one both mean a normal, unscripted run.
    if (!path || !*path) return nullptr;
    std::string text, error;
    if (!platform::read_entire_file(path, text)) error = "cannot be read";
    else if (!parse_test_script(text, run.script, error)) error = "does not read: " + error;
    if (!error.empty()) {
        // A script that cannot be used ends the program at once with the failure code. Going on
        // unscripted would leave whoever started the run waiting for a program that does not end
        // by itself.
        std::fprintf(stderr, "mirevale: the test script %s %s\n", path, error.c_str());
        std::fflush(stderr);
        std::_Exit(TEST_SCRIPT_FAILED);
    }
    g_run = &run;
    return g_run;
}

// Must come after the program has set its simulation stages and its platform, as it saves the
// first and hooks into the second. `run` has to outlive both: the clock, the command log and the
// file dialog keep working on it.
void install_test_script(App_State& app, Test_Script_Run& run) {
    g_run = &run;
    // The same script starts from the same random numbers on each run, whatever was drawn from the
    // generator before this point.
    base::pcg32_seed(base::global_random, run.script.seed, run.script.seed);
    app.idle_wait = [](App_State&) {};
    for (const std::string& p : run.script.file_dialog_answers) run.file_dialog.answers.push_back({p, true, 0});
    if (!run.script.system_file_dialog)
        platform::set_file_dialog_backend(platform::scripted_file_dialog_backend(run.file_dialog));
    // Saved before the block below may clear them. A later "simulate" action puts these back, so
    // saving after the clearing would leave nothing to switch on.
    run.simulation_setup = app.stages.simulation_setup;
    run.simulator_run = app.stages.simulator_run;
    if (!run.script.simulate) {
        app.stages.simulation_setup = nullptr;
        app.stages.simulator_run = nullptr;
    }
    if (!app.platform) return;
    qui2::Platform_State& state = *app.platform;
    if (!run.script.wall_clock) {
        state.ctx->clock = scripted_clock;
        state.ctx->clock_data = &run;
    }
    state.ctx->io.shortcuts.post_log = &run.posted_commands;
    state.before_events = test_script_before_events;
    state.before_swap = test_script_before_swap;
    // With the real mouse let in, the warps, the global position and the filter stay the program's
    // own. Scripted mouse events are still pushed and mix with the real ones.
    if (run.script.real_mouse) return;
    state.ctx->io.set_mouse_pos = scripted_set_mouse_pos;
    state.global_mouse = scripted_global_mouse;
    state.global_mouse_data = &state;
    SDL_SetEventFilter(keep_only_scripted_mouse, nullptr);
}

void test_script_before_events(qui2::Platform_State& state, base::Context&) {
    Test_Script_Run* run = g_run;
    if (!run) return;
    // `frame` counts the finished frames, so a limit of 100 lets frames 0 to 99 run. This ends a
    // script whose waits add up to more than expected, even when no single wait fails.
    if (run->frame >= run->script.max_frames) {
        fail_run(state, *run, "the script ran " + std::to_string(run->frame) + " frames without ending");
        return;
    }
    // The recording is set up before play and before the frame draws, so `texts` holds exactly
    // this frame's texts. play itself looks at the two earlier lists, which the last swap left in
    // place.
    run->texts.clear();
    if (state.ctx->draw_list) state.ctx->draw_list->text_record = &run->texts;
    play(state, *run);
}

// Captures the drawn frame, then closes its books. The dump has to come before the lists are
// exchanged and the number goes up, as it reports this frame's texts, number and time.
void test_script_before_swap(qui2::Platform_State& state, base::Context&) {
    Test_Script_Run* run = g_run;
    if (!run) return;
    if (!run->pending_screenshot.empty()) {
        write_screenshot(state, run->pending_screenshot, *run);
        run->pending_screenshot.clear();
    }
    if (!run->pending_dump.empty()) {
        std::string text = test_script_state_json(app_state(), *run);
        if (!platform::write_file_atomic(run->pending_dump, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}))
            fail_run(state, *run, "could not write the dump " + run->pending_dump);
        run->pending_dump.clear();
    }
    // With lists A, B and C from oldest to newest, the first swap puts B into `older_texts` and
    // the second puts C into `last_texts`. A ends up in `texts` and is cleared, so its memory
    // serves the next frame.
    run->older_texts.swap(run->last_texts);
    run->last_texts.swap(run->texts);
    run->texts.clear();
    run->frame += 1;
}

// 0 without a script and for a run that did not fail; fail_run sets the other value.
int test_script_exit_code() { return g_run ? g_run->exit_code : 0; }

// True from the moment play meets a "screenshot" until the swap hook has dealt with it, which is
// the span in which the frame to be captured is drawn.
bool test_script_screenshot_pending() { return g_run && !g_run->pending_screenshot.empty(); }

} // namespace app
