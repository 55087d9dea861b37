// The toolkit frame (begin / end), the command map and key strokes, the
// borderless window's hit test and the display-layout fingerprint.

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <functional>
#include <string>

#include "qui2/layout.h"
#include "qui2/qui.h"
#include "qui2/sdl/main.h"
#include "qui2/shortcuts.h"

namespace {

using namespace qui2;

// Drives a toolkit context by hand, without a window: a test fills the input state, runs one or
// more begin / end pairs and checks what the frame left behind. The fixture owns a fresh context
// per test, and its frame helper wraps a body in one complete frame; tests that query commands
// call begin and end themselves. Input has to be in place before begin, and an active widget has
// to set updated_active before end, or end lets go of it. The chord parsing, hit test and display
// hash tests call free functions and need no context.
struct Context_Fixture : testing::Test {
    Context* ctx = create_context(base::heap_allocator());
    // Runs after a failed ASSERT as well, since that only returns from the test body, so the
    // context is released either way.
    ~Context_Fixture() override { destroy_context(ctx); }
    // Without an argument this is a frame in which no widget is drawn, which is how the tests let
    // state expire.
    void frame(const std::function<void()>& body = [] {}) {
        begin(*ctx);
        body();
        end(*ctx);
    }
};

using Frame = Context_Fixture;

TEST_F(Frame, StartsWithTheDefaultStyleAndAnEmptyClipboard) {
    EXPECT_EQ(ctx->style.size(Size_Id::Window_Resize_Size), 4);
    EXPECT_EQ(ctx->style.color(Color_Id::Background), (Color{37, 40, 41, 255}));
    EXPECT_EQ(ctx->io.get_clipboard(ctx->io.udata), "");
    // The stack already has room for 64 layouts before the first frame.
    EXPECT_EQ(ctx->layout_stack.capacity(), 64u);
    void* a = base::mem_alloc(ctx->arena_allocator, 100, 8);
    // The two requests together exceed CONTEXT_ARENA_SIZE, so they cannot share one block of that
    // size and the arena has to grow.
    void* b = base::mem_alloc(ctx->arena_allocator, CONTEXT_ARENA_SIZE, 8); // a whole block more
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
}

TEST_F(Frame, HoverAndFocusLastOnlyWhileTheWidgetIsDrawn) {
    frame([&] {
        ctx->hover_id = 7;
        ctx->active_id = 7;
        // A drawn widget raises these flags to claim its ids for one more frame. They have to be
        // raised again in each frame; the next frame here does not, and both ids fall back to 0.
        ctx->updated_hover = ctx->updated_active = true;
    });
    EXPECT_EQ(ctx->hover_id, 7u);
    EXPECT_EQ(ctx->active_id, 7u);
    frame(); // the widget is not drawn
    EXPECT_EQ(ctx->hover_id, 0u);
    EXPECT_EQ(ctx->active_id, 0u);
    EXPECT_EQ(ctx->hover_priority, -1);
    // last_active_id trails active_id by one frame, so a widget that has just lost activity can
    // still be recognised. It needs a second empty frame to reach 0.
    EXPECT_EQ(ctx->last_active_id, 7u); // one more frame
    frame();
    EXPECT_EQ(ctx->last_active_id, 0u);
}

TEST_F(Frame, AModifierReleasedInAFrameIsSeenInThatFrameOnly) {
    // A key that went down and up between two frames is still set in modifiers and is marked in
    // modifiers_released too. The body sees it as held, and the released bits are taken out
    // afterwards; dropping them before the body would lose a quick tap.
    ctx->io.modifiers = bit(Modifier_Key::Ctrl);
    ctx->io.modifiers_released = bit(Modifier_Key::Ctrl);
    Modifiers seen = 0;
    frame([&] { seen = ctx->io.modifiers; });
    EXPECT_EQ(seen, bit(Modifier_Key::Ctrl));
    EXPECT_EQ(ctx->io.modifiers, 0u);
}

TEST_F(Frame, PerFrameInputIsClearedAndMouseDeltaComputed) {
    // The delta is the current position minus the last one, 13 - 10 and 6 - 10. It must be ready
    // when the body runs, so it is captured there. Afterwards the current position becomes the
    // last one, and the next frame starts from a delta of zero.
    ctx->io.last_mouse_pos = {10, 10};
    ctx->io.mouse_pos = {13, 6};
    ctx->io.mouse_pressed = bit(Mouse_Button::Right);
    ctx->io.key_pressed.set(size_t(Key::A));
    ctx->io.scroll_delta = {0, 40};
    ctx->io.text = {U'x'};
    Vec2i delta;
    frame([&] { delta = ctx->io.mouse_delta; });
    EXPECT_EQ(delta, (Vec2i{3, -4}));
    EXPECT_EQ(ctx->io.mouse_pressed, 0u);
    EXPECT_FALSE(ctx->io.key_pressed.any());
    EXPECT_EQ(ctx->io.scroll_delta, (Vec2i{}));
    EXPECT_TRUE(ctx->io.text.empty());
    EXPECT_EQ(ctx->io.last_mouse_pos, (Vec2i{13, 6}));
    EXPECT_EQ(ctx->io.mouse_cursor, Mouse_Cursor::Default);
}

TEST_F(Frame, OnlyRealInputUpdatesTheLastInputTime) {
    struct Case {
        const char* what;
        std::function<void(Io&)> held;
        bool updates;
    };
    // A case counts as input if anything but a modifier key is held, was released, or came in as
    // text, a click or scrolling during the frame. Looking only at what is still held would miss a
    // tap that is over by then.
    const Case cases[] = {
        {"nothing held", [](Io&) {}, false},
        {"only modifier keys", [](Io& io) { io.key_down.set(size_t(Key::Left_Ctrl)).set(size_t(Key::Right_Shift)); }, false},
        {"a letter key", [](Io& io) { io.key_down.set(size_t(Key::A)); }, true},
        {"a mouse button", [](Io& io) { io.mouse_down = bit(Mouse_Button::Middle); }, true},
        // Pressed and released within the frame: nothing is held at its end.
        {"a key tapped",
         [](Io& io) {
             io.key_strokes.push_back({bit(Modifier_Key::Ctrl), Key::D});
             io.key_released.set(size_t(Key::D));
         },
         true},
        {"a key released", [](Io& io) { io.key_released.set(size_t(Key::Delete)); }, true},
        {"a click", [](Io& io) { io.mouse_pressed = io.mouse_released = bit(Mouse_Button::Left); }, true},
        {"typed text", [](Io& io) { io.text.push_back(U'x'); }, true},
        {"the wheel", [](Io& io) { io.scroll_delta = {0, 40}; }, true},
        {"only a modifier tapped", [](Io& io) { io.key_released.set(size_t(Key::Left_Ctrl)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Io drops the keys and buttons that the case before left held; otherwise the
        // letter key would make the later rows update the time as well.
        ctx->io = Io{};
        // -1 serves as a mark that a real update replaces, so a changed value shows that the frame
        // recorded input.
        ctx->io.last_input_time = -1;
        c.held(ctx->io);
        frame();
        EXPECT_EQ(ctx->io.last_input_time != -1, c.updates);
    }
    ctx->io = Io{};
    ctx->io.last_input_time = -1;
    // No key or button is touched here. The active widget alone moves the time, and it has to
    // raise updated_active as a drawn widget would.
    frame([&] {
        ctx->active_id = 3;
        ctx->updated_active = true;
    });
    EXPECT_EQ(ctx->io.last_input_time, ctx->current_time) << "an active widget counts as input";
}

TEST_F(Frame, PushAndPopRestoreTheStyle) {
    // Both pushes are undone inside the same frame because end refuses a stack that is not empty.
    // The values checked afterwards are the defaults, so a pop restores what was there before the
    // push.
    frame([&] {
        push_size(*ctx, Size_Id::Padding_X, 0);
        push_color(*ctx, Color_Id::Text, {1, 2, 3, 4});
        EXPECT_EQ(ctx->style.size(Size_Id::Padding_X), 0);
        EXPECT_EQ(ctx->style.color(Color_Id::Text), (Color{1, 2, 3, 4}));
        pop_color(*ctx);
        pop_size(*ctx);
    });
    EXPECT_EQ(ctx->style.size(Size_Id::Padding_X), 8);
    EXPECT_EQ(ctx->style.color(Color_Id::Text), (Color{255, 255, 255, 190}));
}

using Frame_Death = Context_Fixture;

TEST_F(Frame_Death, APushWithoutItsPopEndsTheProgramNamingTheStack) {
    struct Case {
        const char* message;
        std::function<void(Context&)> push;
    };
    // Some rows push straight onto the vectors and others go through the push functions; both must
    // be caught, since end looks at what is left on the stack. Each row leaves a single stack
    // unbalanced, so the message can name only that one.
    const Case cases[] = {
        {"id stack push with missing pop", [](Context& c) { push_id_raw(c, 1); }},
        {"window stack push with missing pop", [](Context& c) { c.window_stack.push_back(nullptr); }},
        {"panel stack push with missing pop", [](Context& c) { c.panel_stack.push_back(nullptr); }},
        {"layout stack push with missing pop", [](Context& c) { c.layout_stack.push_back({}); }},
        {"clip stack push with missing pop", [](Context& c) { push_clip_rect(c, {0, 0, 4, 4}, false, Widget_Opt::None); }},
        {"size stack push with missing pop", [](Context& c) { push_size(c, Size_Id::Height, 1); }},
        {"color stack push with missing pop", [](Context& c) { push_color(c, Color_Id::Accent, {}); }},
        {"font stack push with missing pop", [](Context& c) { push_font(c, Font_Id::Font_Bold, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The statement runs in a child process, so the aborted frame never touches this process's
        // context and the next row starts from the same clean one. The message is matched as a
        // pattern against the child's error output.
        EXPECT_DEATH(
            {
                begin(*ctx);
                c.push(*ctx);
                end(*ctx);
            },
            c.message);
    }
    // No frame has been started in this process, so these stacks are still empty. Reading or
    // popping an empty stack ends the program instead of returning a default.
    EXPECT_DEATH(get_clip_rect(*ctx), "clip stack is empty");
    EXPECT_DEATH(get_layout(*ctx), "layout stack is empty");
    EXPECT_DEATH(pop_id(*ctx), "id stack pop with no push");
}

// [SECTION] Key strokes and the command map

TEST(Key_Stroke, ChordTextsParseAndPrint) {
    const Modifiers ctrl = bit(Modifier_Key::Ctrl), shift = bit(Modifier_Key::Shift), alt = bit(Modifier_Key::Alt);
    struct Case {
        const char* text;
        bool found;
        Key_Stroke stroke;
        const char* printed;
    };
    // Names are matched without regard to case, and modifiers may come in any order; printing
    // always puts Ctrl before Shift. An unknown part such as "foo" is passed over. The first key
    // ends the parse, so "s+ctrl" is a plain S. A text that names no key is not found, whereas
    // "invalid" is itself the name of a key.
    const Case cases[] = {
        {"ctrl+shift+s", true, {ctrl | shift, Key::S}, "Ctrl+Shift+S"},
        {"CTRL+Shift+S", true, {ctrl | shift, Key::S}, "Ctrl+Shift+S"},
        {"Shift+Ctrl+s", true, {ctrl | shift, Key::S}, "Ctrl+Shift+S"},
        {"ctrl+=", true, {ctrl, Key::Equal}, "Ctrl+="},
        {"ctrl+keypad_add", true, {ctrl, Key::Kp_Add}, "Ctrl+Keypad_add"},
        {"alt+keypad_1", true, {alt, Key::Kp_1}, "Alt+Keypad_1"},
        {"ctrl+foo+s", true, {ctrl, Key::S}, "Ctrl+S"},
        {"s+ctrl", true, {0, Key::S}, "S"},
        {"f2", true, {0, Key::F2}, "F2"},
        {"invalid", true, {0, Key::Invalid}, "Invalid"},
        {"ctrl+shift", false, {}, nullptr},
        {"", false, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed_Key_Stroke parsed = parse_key_stroke(c.text);
        EXPECT_EQ(parsed.found, c.found);
        // Rows without a key have no printed form, and their null pointer must not reach the
        // comparison below.
        if (!c.found) continue;
        EXPECT_EQ(parsed.stroke, c.stroke);
        EXPECT_EQ(key_stroke_to_string(parsed.stroke), c.printed);
    }
}

TEST(Key_Stroke, PrintingThenParsingGivesTheSameStrokeForEveryStroke) {
    // The inner loop runs through all 16 combinations of the four lowest modifier bits for each
    // key. Two keys with the same printed name, or a key name that reads as a modifier, would fail
    // here, so a new key needs a name of its own.
    for (size_t k = 0; k < key_count; k++)
        for (Modifiers m = 0; m < 16; m++) {
            Key_Stroke stroke{m, Key(k)};
            Parsed_Key_Stroke back = parse_key_stroke(key_stroke_to_string(stroke));
            ASSERT_TRUE(back.found) << key_stroke_to_string(stroke);
            ASSERT_EQ(back.stroke, stroke) << key_stroke_to_string(stroke);
        }
}

using Command_Map = Context_Fixture;

TEST_F(Command_Map, APostedCommandLivesThreeFramesAndIsConsumedOnce) {
    // The frame numbers in the comments below count from the creation of the context, so these
    // nine come first.
    for (int i = 0; i < 9; i++) frame();
    begin(*ctx); // frame 10
    // A command posted again while it is still waiting does not queue twice. Posted in frame 10,
    // it can be picked up in 10, 11 and 12.
    perform_shortcut(*ctx, "pause");
    perform_shortcut(*ctx, "pause");
    end(*ctx);
    frame(); // 11
    begin(*ctx); // 12
    // Asking consumes the entry, so the first caller in a frame gets the command and a later one
    // does not.
    EXPECT_TRUE(shortcut_performed(*ctx, "pause"));
    EXPECT_FALSE(shortcut_performed(*ctx, "pause")) << "one entry for two postings";
    // Posting works again after the entry was consumed and starts a new life of three frames: 12,
    // 13 and 14.
    perform_shortcut(*ctx, "pause");
    end(*ctx);
    frame();
    frame();
    frame(); // 15: posted in 12, expired
    // This is frame 16; the command was not asked for while it lived, so it has to vanish by age
    // alone.
    begin(*ctx);
    EXPECT_FALSE(shortcut_performed(*ctx, "pause"));
    end(*ctx);
}

TEST_F(Command_Map, BindingsFireOnExactModifiersOnlyWhileNoWidgetIsActive) {
    add_shortcut(ctx->io.shortcuts, "delete", "delete");
    add_shortcut(ctx->io.shortcuts, "shift+delete", "cut");
    add_shortcut(ctx->io.shortcuts, "ctrl+z", "undo");
    add_shortcut(ctx->io.shortcuts, "ctrl+s", "project-save");
    add_shortcut(ctx->io.shortcuts, "CTRL+S", "project-save-as"); // same stroke: replaced in place
    add_shortcut(ctx->io.shortcuts, "ctrl+shift", "nothing");      // no key: not bound
    // Six calls leave four bindings: "CTRL+S" takes over the entry of "ctrl+s", and the chord
    // without a key adds none. The assertion stops the test before index 3 could be out of range.
    ASSERT_EQ(ctx->io.shortcuts.registered.size(), 4u);
    EXPECT_EQ(ctx->io.shortcuts.registered[3].command, "project-save-as");

    // Runs one frame with a single key press and returns the commands that fired. It fills both
    // key_pressed and key_strokes, as a real press does. Asking for all five commands also shows
    // one that fires by mistake: Shift+Delete must give "cut" and not "delete" too.
    auto press = [&](Modifiers modifiers, Key key, uint64_t active = 0) {
        ctx->io.modifiers = modifiers;
        ctx->io.key_pressed.set(size_t(key));
        ctx->io.key_strokes = {{modifiers, key}};
        ctx->active_id = active;
        begin(*ctx);
        std::vector<std::string> fired;
        for (const char* command : {"delete", "cut", "undo", "project-save", "project-save-as"})
            if (shortcut_performed(*ctx, command)) fired.push_back(command);
        // Without this, end would drop the active widget because nothing claimed it in this frame.
        ctx->updated_active = active != 0;
        end(*ctx);
        return fired;
    };
    const Modifiers shift = bit(Modifier_Key::Shift), ctrl = bit(Modifier_Key::Ctrl);
    EXPECT_EQ(press(shift, Key::Delete), std::vector<std::string>{"cut"});
    EXPECT_EQ(press(0, Key::Delete), std::vector<std::string>{"delete"});
    // Extra modifiers prevent a match: Ctrl+Shift+Z does not count as Ctrl+Z.
    EXPECT_EQ(press(ctrl | shift, Key::Z), std::vector<std::string>{});
    EXPECT_EQ(press(ctrl, Key::Z), std::vector<std::string>{"undo"});
    EXPECT_EQ(press(ctrl, Key::Z, 42), std::vector<std::string>{}) << "a text box is being edited";
    EXPECT_EQ(press(ctrl, Key::S), std::vector<std::string>{"project-save-as"});
}

// While a text box is being edited it keeps every stroke it edits with;
// the chord of a window-level command it does not edit fires and takes the
// keyboard from the box. Other active widgets (a drag, a capture) hold
// every binding back.
TEST_F(Command_Map, WhileATextBoxIsEditedTheWindowLevelChordsItDoesNotEditFire) {
    Shortcuts& shortcuts = ctx->io.shortcuts;
    for (auto [chord, command] : {std::pair{"ctrl+q", "quit"}, {"ctrl+s", "project-save"}, {"ctrl+z", "undo"},
                                  {"ctrl+shift+z", "redo"}, {"ctrl+return", "open-command-palette"},
                                  {"shift+s", "toggle-viewport-stats"}, {"ctrl+d", "duplicate"}, {"f2", "rename"},
                                  {"alt+return", "toggle-application-fullscreen"}})
        add_shortcut(shortcuts, chord, command);
    // Being listed here is necessary but not sufficient for a command to fire during editing.
    // Three of the five listed commands stay silent in the rows below, because the box uses their
    // chords itself: Return with Ctrl or Alt, and Shift+S, which types a letter.
    shortcuts.window_level_commands = {"quit", "project-save", "open-command-palette", "toggle-viewport-stats",
                                       "toggle-application-fullscreen"};
    const Modifiers shift = bit(Modifier_Key::Shift), ctrl = bit(Modifier_Key::Ctrl), alt = bit(Modifier_Key::Alt);
    struct Case {
        const char* what;
        Key_Stroke stroke;
        bool text_box; // the active widget edits text
        const char* fired; // null: none
    };
    // The rows cover three reasons to stay silent: the box edits with the chord, the command is
    // not window-level, or the active widget is no text box. Ctrl+Q appears twice, with and
    // without a text box, to show that the last condition alone decides.
    const Case cases[] = {
        {"Ctrl+Q", {ctrl, Key::Q}, true, "quit"},
        {"Ctrl+S", {ctrl, Key::S}, true, "project-save"},
        {"Alt+Return", {alt, Key::Return}, true, nullptr},
        {"Ctrl+Return submits and keeps the box", {ctrl, Key::Return}, true, nullptr},
        {"Ctrl+Z steps the box's own undo", {ctrl, Key::Z}, true, nullptr},
        {"Ctrl+Shift+Z is no window-level command", {ctrl | shift, Key::Z}, true, nullptr},
        {"Shift+S types an S", {shift, Key::S}, true, nullptr},
        {"Ctrl+D is the graph's", {ctrl, Key::D}, true, nullptr},
        {"F2 is the graph's", {0, Key::F2}, true, nullptr},
        {"Ctrl+Q during a drag", {ctrl, Key::Q}, false, nullptr},
    };
    const uint64_t widget = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx->io.modifiers = c.stroke.modifiers;
        ctx->io.key_pressed.reset();
        ctx->io.key_pressed.set(size_t(c.stroke.key));
        ctx->io.key_strokes = {c.stroke};
        ctx->active_id = widget;
        // A text box is being edited when the id in the text edit state equals the active id. With
        // 0 the widget is active but not a text box, as in a drag.
        ctx->text_edit_state.id = c.text_box ? widget : 0;
        begin(*ctx);
        std::vector<std::string> fired;
        // All registered commands are asked for, so a second command firing on the same stroke
        // would show up in the list.
        for (const Shortcut_Item& item : shortcuts.registered)
            if (shortcut_performed(*ctx, item.command)) fired.push_back(item.command);
        EXPECT_EQ(fired, c.fired ? std::vector<std::string>{c.fired} : std::vector<std::string>{});
        EXPECT_EQ(ctx->active_id, c.fired ? 0u : widget) << "a chord that fires takes the keyboard";
        // After a chord fired the active id is 0 and nothing is claimed; otherwise the widget
        // stays claimed as if it had been drawn.
        ctx->updated_active = ctx->active_id != 0;
        ctx->text_edit_state.id = 0;
        end(*ctx);
    }
}

// Several strokes in one frame through the event pump: each key is matched
// with the modifiers of its own press, not with those held at frame end.
TEST_F(Command_Map, EachKeyOfAFrameMatchesTheModifiersOfItsOwnStroke) {
    add_shortcut(ctx->io.shortcuts, "ctrl+q", "quit");
    add_shortcut(ctx->io.shortcuts, "ctrl+n", "project-new");
    add_shortcut(ctx->io.shortcuts, "ctrl+s", "project-save-as");
    add_shortcut(ctx->io.shortcuts, "s", "scale");
    // mod is what the event itself says about modifiers. Most events leave it empty, so the
    // modifiers have to come from the Ctrl presses and releases seen before.
    struct Event { bool down; SDL_Keycode sym; uint16_t mod = KMOD_NONE; };
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<std::string> fired;
    };
    // Each of the first three rows would fire something else if the modifiers at the end of the
    // frame were used. In the first, the strokes are a plain Q and then Ctrl+N; with Ctrl still
    // down at the end, the Q would read as Ctrl+Q and quit. In the third, Ctrl is up again by
    // then, so the S would scale and not save.
    const Case cases[] = {
        {"q typed, then Ctrl+N", {{true, SDLK_q}, {false, SDLK_q}, {true, SDLK_LCTRL}, {true, SDLK_n}}, {"project-new"}},
        {"s typed, then Ctrl held", {{true, SDLK_s}, {false, SDLK_s}, {true, SDLK_LCTRL}}, {"scale"}},
        {"Ctrl+S, Ctrl released, n typed",
         {{true, SDLK_LCTRL}, {true, SDLK_s}, {false, SDLK_s}, {false, SDLK_LCTRL}, {true, SDLK_n}},
         {"project-save-as"}},
        {"an injected stroke naming Ctrl only in its event", {{true, SDLK_s, KMOD_LCTRL}}, {"project-save-as"}},
    };
    Platform_State platform;
    platform.ctx = ctx;
    for (const Case& c : cases) {
        // All events of a case are handled before begin, so they land in one frame and their
        // strokes queue up in order.
        for (const Event& e : c.events) {
            SDL_Event event{};
            event.type = e.down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.keysym.sym = e.sym;
            event.key.keysym.mod = e.mod;
            handle_event(platform, event);
        }
        begin(*ctx);
        std::vector<std::string> fired;
        for (const char* command : {"quit", "project-new", "project-save-as", "scale"})
            if (shortcut_performed(*ctx, command)) fired.push_back(command);
        end(*ctx);
        EXPECT_EQ(fired, c.fired) << c.what;
        // Some rows end with keys still down, the first with Ctrl and N. Left that way, Ctrl would
        // turn the plain S of the second row into Ctrl+S.
        ctx->io.key_down.reset(); // every key up before the next case
        ctx->io.modifiers = 0;
    }
}

TEST_F(Command_Map, NoBindingFiresInTheFrameAfterAModalWindow) {
    add_shortcut(ctx->io.shortcuts, "escape", "close");
    // Set before begin, this stands for a modal window shown in the frame before. The Escape that
    // may have closed that window must not also trigger the binding of the window behind it.
    ctx->modal_window_active = true;
    ctx->io.key_pressed.set(size_t(Key::Escape));
    ctx->io.key_strokes = {{0, Key::Escape}};
    begin(*ctx);
    EXPECT_FALSE(shortcut_performed(*ctx, "close"));
    end(*ctx);
}

// [SECTION] Hit test and display fingerprint

TEST(Hit_Test, BordersCornersAndTheTitleBar) {
    struct Case {
        int32_t x, y;
        bool maximized, title_bar;
        Hit expected;
    };
    // The window is 800 by 600 with a border of 6. On the right the band begins at 795 and at the
    // bottom at 595, so x = 794 and y = 594 still count as inside. A point in two bands is a
    // corner. A maximised window has no bands, so its corner is normal, or draggable where the
    // title bar lies.
    const Case cases[] = {
        {3, 3, false, false, Hit::Resize_Top_Left},
        {400, 3, false, false, Hit::Resize_Top},
        {797, 3, false, false, Hit::Resize_Top_Right},
        {3, 597, false, false, Hit::Resize_Bottom_Left},
        {400, 597, false, false, Hit::Resize_Bottom},
        {797, 597, false, false, Hit::Resize_Bottom_Right},
        {3, 300, false, false, Hit::Resize_Left},
        {797, 300, false, false, Hit::Resize_Right},
        {400, 594, false, false, Hit::Normal}, // the bottom band starts above 594
        {794, 300, false, false, Hit::Normal}, // and the right one above 794
        {400, 300, false, true, Hit::Draggable},
        {400, 300, false, false, Hit::Normal},
        {3, 3, true, false, Hit::Normal},
        {3, 3, true, true, Hit::Draggable},
        {797, 597, true, false, Hit::Normal},
    };
    for (const Case& c : cases) {
        // Names the point in a failure message, since the rows share one assertion.
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.maximized ? " maximised" : ""));
        EXPECT_EQ(hit_test_point(c.x, c.y, 800, 600, 6, c.maximized, c.title_bar), c.expected);
    }
}

TEST(Display_Fingerprint, AdlerOverModeSizesInDisplayOrder) {
    const Display_Size full_hd[] = {{1920, 1080}};
    const Display_Size xga[] = {{1024, 768}};
    EXPECT_EQ(display_layout_hash_of(full_hd), 86'311'108u);
    // The hash is Adler-32 over width and then height, each as four little-endian bytes. For 1024
    // by 768 the bytes that are not zero are 4 and 3, so the low half is 1 + 4 + 3 = 8. The high
    // half adds up the running sums 1, 5, 5, 5, 5, 8, 8, 8 to 45, and 45 * 65536 + 8 is 2949128.
    EXPECT_EQ(display_layout_hash_of(xga), 2'949'128u);
    // Without displays the result is Adler's starting value 1, not 0.
    EXPECT_EQ(display_layout_hash_of({}), 1u);
    const Display_Size two[] = {{1920, 1080}, {2560, 1440}};
    const Display_Size swapped[] = {{2560, 1440}, {1920, 1080}};
    const Display_Size changed[] = {{1920, 1080}, {2560, 1600}};
    // Swapping two displays keeps the sum of the bytes, so the low halves agree; the high half,
    // which depends on position, tells the two layouts apart.
    EXPECT_NE(display_layout_hash_of(two), display_layout_hash_of(swapped));
    EXPECT_NE(display_layout_hash_of(two), display_layout_hash_of(changed));
    EXPECT_NE(display_layout_hash_of(two), display_layout_hash_of(full_hd));
}

} // namespace
