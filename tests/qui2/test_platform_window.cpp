// The platform layer on a real window (Xvfb or SDL's offscreen driver): the
// GL context, the frame and the main loop, and the event pump fed with
// pushed SDL events and a scripted global mouse.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <csignal>
#include <epoxy/gl.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/cheatcode.h"
#include "qui2/gl/renderer.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/sdl/main.h"
#include "qui2/shortcuts.h"

#include "x_other_client.h"

namespace {

using namespace qui2;

struct Fake_Mouse {
    int32_t x = 0, y = 0; // window-relative
    uint32_t mask = 0;
};
Fake_Mouse fake_mouse;
std::vector<std::string> dropped;
std::function<void(Platform_State&)> on_step;
std::function<void(Platform_State&)> on_render;
std::vector<std::string> calls;

uint32_t fake_global_mouse(void* data, int32_t* x, int32_t* y) {
    auto* state = static_cast<Platform_State*>(data);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(state->window, &wx, &wy);
    *x = wx + fake_mouse.x;
    *y = wy + fake_mouse.y;
    return fake_mouse.mask;
}

void test_step(Platform_State& state, base::Context&) {
    calls.push_back("step");
    if (on_step) on_step(state);
}
void test_render(Platform_State& state, base::Context&) {
    calls.push_back("render");
    if (on_render) on_render(state);
    qprofiler::Cpu_Zone zone("Test Render", MV_HERE);
}
void test_drop(Platform_State&, std::string_view path, base::Context&) { dropped.emplace_back(path); }

struct Platform_Window : testing::Test {
    static inline Platform_State* state = nullptr;

    static void SetUpTestSuite() {
        Platform_Options options;
        options.size = {900, 700};
        options.step_callback = test_step;
        options.render_callback = test_render;
        options.file_drop_callback = test_drop;
        options.debug_context = true;
        std::string error;
        state = init(options, base::context(), &error);
        ASSERT_NE(state, nullptr) << error;
        state->global_mouse = fake_global_mouse;
        state->global_mouse_data = state;
    }
    static void TearDownTestSuite() {
        fini(state, base::context());
        state = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(state, nullptr);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        state->queued_events.clear();
        state->queued_front_moved = false;
        Io& io = state->ctx->io;
        Io fresh;
        fresh.udata = io.udata;
        fresh.set_clipboard = io.set_clipboard;
        fresh.get_clipboard = io.get_clipboard;
        fresh.set_mouse_pos = io.set_mouse_pos;
        fresh.window_size = io.window_size;
        io = std::move(fresh);
        state->ctx->style.scale = 1.0;
        state->ctx->current_time = 1000.0;
        fake_mouse = {};
        dropped.clear();
        calls.clear();
        on_step = nullptr;
        on_render = nullptr;
        state->quit = false;
    }
    Io& io() { return state->ctx->io; }
    void pump() { process_events(*state, base::context()); }
    // Frames until the pump has handed over every queued event.
    void drain() {
        do {
            pump();
            end_of_frame();
        } while (has_queued_events(*state));
    }
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void key(uint32_t type, SDL_Keycode code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        push(e);
    }
    // At the pointer's last position when no position is given.
    void button(uint32_t type, uint8_t sdl_button, std::optional<Vec2i> at = {}) {
        button_at(type, sdl_button, at ? *at : io().mouse_pos);
    }
    static void button_at(uint32_t type, uint8_t sdl_button, Vec2i at) {
        SDL_Event e{};
        e.type = type;
        e.button.button = sdl_button;
        e.button.x = at.x;
        e.button.y = at.y;
        push(e);
    }
    static void motion(int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    // End of a frame: what the toolkit's `end` clears.
    void end_of_frame() {
        begin(*state->ctx);
        end(*state->ctx);
    }
};

TEST_F(Platform_Window, TheContextIsGl45CoreForwardCompatible) {
    EXPECT_GE(epoxy_gl_version(), 45);
    GLint profile = 0, flags = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT) << "the test mode asks for a debug context";
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(state->window, &min_w, &min_h);
    EXPECT_EQ(min_w, 800);
    EXPECT_EQ(min_h, 600);
}

TEST_F(Platform_Window, KeyStrokesAndModifiers) {
    key(SDL_KEYDOWN, SDLK_LCTRL);
    key(SDL_KEYDOWN, SDLK_s);
    key(SDL_KEYDOWN, SDLK_PAGEUP); // unmapped: ignored
    pump();
    EXPECT_EQ(io().modifiers, bit(Modifier_Key::Ctrl));
    EXPECT_EQ(io().pressed_key_stroke, (Key_Stroke{bit(Modifier_Key::Ctrl), Key::S}));
    EXPECT_TRUE(io().key_down.test(size_t(Key::S)));
    EXPECT_TRUE(io().key_pressed.test(size_t(Key::Left_Ctrl)));
    EXPECT_EQ(io().key_pressed.count(), 2u);

    key(SDL_KEYUP, SDLK_LCTRL);
    key(SDL_KEYUP, SDLK_s);
    pump();
    EXPECT_EQ(io().modifiers, bit(Modifier_Key::Ctrl)) << "a released modifier stays for the frame";
    EXPECT_TRUE(io().key_released.test(size_t(Key::S)));
    EXPECT_FALSE(io().key_down.test(size_t(Key::S)));
    end_of_frame();
    EXPECT_EQ(io().modifiers, 0u);

    key(SDL_KEYDOWN, SDLK_a); // held: SDL repeats it
    pump();
    end_of_frame();
    key(SDL_KEYDOWN, SDLK_a);
    pump();
    EXPECT_TRUE(io().key_pressed.test(size_t(Key::A))) << "a repeat is a new press";
    EXPECT_EQ(io().pressed_key_stroke, (Key_Stroke{0, Key::A}));
}

int sequence_fired = 0;

TEST_F(Platform_Window, KeyPressesFeedTheHiddenSequencesReleasesAndUnmappedKeysDoNot) {
    sequence_fired = 0;
    ASSERT_TRUE(register_cheat_code(*state->ctx, {Key::G, Key::Left_Shift, Key::O}, [] { sequence_fired++; }));
    key(SDL_KEYDOWN, SDLK_g);
    key(SDL_KEYUP, SDLK_g);        // releases do not count
    key(SDL_KEYDOWN, SDLK_PAGEUP); // unmapped: not a press
    key(SDL_KEYDOWN, SDLK_LSHIFT); // a modifier is part of the history
    key(SDL_KEYDOWN, SDLK_o);
    drain();
    EXPECT_EQ(sequence_fired, 1);
    key(SDL_KEYDOWN, SDLK_g);
    key(SDL_KEYDOWN, SDLK_o);
    drain();
    EXPECT_EQ(sequence_fired, 1) << "without the Shift press in between";
}

TEST_F(Platform_Window, AltLeftPressEmulatesTheMiddleButton) {
    struct Case {
        const char* what;
        bool emulation;
        Modifiers modifiers;
        Mouse_Button expected;
    };
    const Case cases[] = {
        {"Alt with emulation", true, bit(Modifier_Key::Alt), Mouse_Button::Middle},
        {"emulation off", false, bit(Modifier_Key::Alt), Mouse_Button::Left},
        {"Ctrl + Alt", true, bit(Modifier_Key::Alt) | bit(Modifier_Key::Ctrl), Mouse_Button::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io().use_middle_click_emulation = c.emulation;
        io().modifiers = c.modifiers;
        fake_mouse.mask = SDL_BUTTON_LMASK; // the physical left button is held
        button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
        pump();
        EXPECT_EQ(io().mouse_pressed, bit(c.expected));
        EXPECT_EQ(io().mouse_down, bit(c.expected));
        EXPECT_EQ(io().active_alt_press, c.expected == Mouse_Button::Middle);
        button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
        fake_mouse.mask = 0;
        pump();
        EXPECT_EQ(io().mouse_released, bit(c.expected)) << "the left release releases what the press pressed";
        EXPECT_EQ(io().mouse_down, 0u);
        EXPECT_FALSE(io().active_alt_press);
        end_of_frame();
    }
}

TEST_F(Platform_Window, ClickCountsNeedTheSameButtonSpotAndPace) {
    struct Press {
        double time;
        int32_t x;
        uint8_t button;
        int64_t expected;
    };
    const Press presses[] = {
        {1000.0, 100, SDL_BUTTON_LEFT, 1},
        {1000.3, 100, SDL_BUTTON_LEFT, 2},
        {1000.65, 102, SDL_BUTTON_LEFT, 3}, // within 0.4 s of the previous one and 2 px
        {1001.0, 105, SDL_BUTTON_LEFT, 1}, // 3 px away
        {1001.2, 105, SDL_BUTTON_RIGHT, 1},
        {1001.4, 105, SDL_BUTTON_LEFT, 1},
        {1001.81, 105, SDL_BUTTON_LEFT, 1}, // 0.41 s later
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(testing::Message() << "press at " << p.time);
        motion(p.x, 50);
        drain();
        state->ctx->current_time = p.time;
        button(SDL_MOUSEBUTTONDOWN, p.button, Vec2i{p.x, 50});
        button(SDL_MOUSEBUTTONUP, p.button, Vec2i{p.x, 50});
        pump();
        EXPECT_EQ(io().click_count, p.expected);
        EXPECT_EQ(io().mouse_pressed_pos, (Vec2i{p.x, 50}));
        drain();
    }
}

// Injected events never change SDL's global mouse state: inside the window
// the pointer and the buttons are the events' alone.
// Input of another window of the process (the splash screen, up during the
// first frame) is not the main window's: a click on it presses nothing.
TEST_F(Platform_Window, InputOfAnotherWindowIsDropped) {
    const uint32_t main_id = SDL_GetWindowID(state->window), other_id = main_id + 1000;
    for (uint32_t id : {other_id, main_id, 0u}) {
        SCOPED_TRACE(id == other_id ? "another window" : id == 0 ? "no window named" : "the main window");
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 40;
        e.button.y = 30;
        push(e);
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.keysym.sym = SDLK_a;
        push(e);
        drain();
        EXPECT_EQ(io().mouse_down != 0, id != other_id);
        EXPECT_EQ(io().key_down.test(size_t(Key::A)), id != other_id);
        button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
        key(SDL_KEYUP, SDLK_a);
        drain();
    }
}

TEST_F(Platform_Window, ThePointerAndHeldButtonsComeFromTheEventsInsideTheWindow) {
    fake_mouse = {700, 600, 0}; // the global state stays at an old click, no button held
    motion(120, 80);
    pump();
    EXPECT_EQ(io().mouse_pos, (Vec2i{120, 80})) << "hover follows the motion events";
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, Vec2i{130, 90});
    pump();
    EXPECT_EQ(io().mouse_pos, (Vec2i{130, 90})) << "a press elsewhere moves the pointer first";
    EXPECT_EQ(io().mouse_down, 0u);
    end_of_frame();
    pump();
    EXPECT_EQ(io().mouse_pressed_pos, (Vec2i{130, 90}));
    end_of_frame();
    pump();
    EXPECT_EQ(io().mouse_down, bit(Mouse_Button::Left)) << "a held press stays held";
    EXPECT_EQ(io().mouse_pos, (Vec2i{130, 90}));
}

// Input gathered by one slow frame reaches the toolkit in its order, at
// most one transition of each button and key per frame: a click inside one
// frame is seen as its press, then its release; a press where the pointer
// has just arrived comes the frame after the move, so what lies there is
// hovered first; a drag is seen as its press, its movement and its release.
TEST_F(Platform_Window, TheQueueHandsEachFrameOneTransitionOfAButtonOrKey) {
    struct Frame_Seen {
        Vec2i pos;
        Mouse_Buttons pressed, released, down;
        bool s_pressed, s_released;
    };
    struct Case {
        const char* what;
        std::function<void()> events;
        std::vector<Frame_Seen> frames;
    };
    const Mouse_Buttons L = bit(Mouse_Button::Left), R = bit(Mouse_Button::Right);
    const Case cases[] = {
        {"a click where the pointer is",
         [] {
             button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {50, 50});
             button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {50, 50});
         },
         {{{50, 50}, L, 0, L, false, false}, {{50, 50}, 0, L, 0, false, false}}},
        {"a move, a click and a key, then a right click",
         [] {
             motion(300, 200);
             button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {300, 200});
             button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {300, 200});
             key(SDL_KEYDOWN, SDLK_s);
             button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, {300, 200});
             button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, {300, 200});
         },
         {{{300, 200}, 0, 0, 0, false, false},
          {{300, 200}, L, 0, L, false, false},
          {{300, 200}, 0, L, 0, false, false},
          {{300, 200}, R, 0, R, true, false}, // the key waits behind the click
          {{300, 200}, 0, R, 0, false, false}}},
        {"a press away from the pointer moves it first",
         [] {
             button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {80, 90});
             button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {80, 90});
         },
         {{{80, 90}, 0, 0, 0, false, false}, {{80, 90}, L, 0, L, false, false}, {{80, 90}, 0, L, 0, false, false}}},
        {"a drag",
         [] {
             button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {50, 50});
             motion(80, 50);
             motion(110, 50);
             button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {110, 50});
         },
         {{{50, 50}, L, 0, L, false, false}, {{110, 50}, 0, 0, L, false, false}, {{110, 50}, 0, L, 0, false, false}}},
        {"a key tapped twice",
         [] {
             key(SDL_KEYDOWN, SDLK_s);
             key(SDL_KEYUP, SDLK_s);
             key(SDL_KEYDOWN, SDLK_s);
             key(SDL_KEYUP, SDLK_s);
         },
         {{{50, 50}, 0, 0, 0, true, false},
          {{50, 50}, 0, 0, 0, false, true},
          {{50, 50}, 0, 0, 0, true, false},
          {{50, 50}, 0, 0, 0, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        motion(50, 50);
        drain();
        c.events();
        for (size_t f = 0; f < c.frames.size(); f++) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const Frame_Seen& want = c.frames[f];
            pump();
            EXPECT_EQ(io().mouse_pos, want.pos);
            EXPECT_EQ(io().mouse_pressed, want.pressed);
            EXPECT_EQ(io().mouse_released, want.released);
            EXPECT_EQ(io().mouse_down, want.down);
            EXPECT_EQ(io().key_pressed.test(size_t(Key::S)), want.s_pressed);
            EXPECT_EQ(io().key_released.test(size_t(Key::S)), want.s_released);
            end_of_frame();
        }
        EXPECT_FALSE(has_queued_events(*state)) << "every event handed over";
        key(SDL_KEYUP, SDLK_s);
        drain();
    }
}

// A drag that holds the pointer in place (the camera's) moves it back every
// frame; the release, made where the hand left the pointer, ends the drag at
// once instead of moving the pointer (and the camera) first.
TEST_F(Platform_Window, AReleaseAwayFromAPointerHeldInPlaceEndsTheDragAtOnce) {
    motion(50, 50);
    drain();
    button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, {50, 50});
    pump();
    end_of_frame();
    motion(80, 50);
    pump();
    EXPECT_EQ(io().mouse_pos, (Vec2i{80, 50}));
    end_of_frame();
    io().mouse_pos = {50, 50}; // moved back by the drag
    button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, {80, 50});
    pump();
    EXPECT_EQ(io().mouse_released, bit(Mouse_Button::Middle));
    EXPECT_EQ(io().mouse_down, 0u);
    EXPECT_FALSE(has_queued_events(*state));
    end_of_frame();
}

// Typing and the keys that edit it keep their order (a Backspace after the
// text it deletes); a key's repeats do not wait behind each other, so a
// held key does not keep acting after its release.
TEST_F(Platform_Window, TextAndKeyRepeatsKeepTheirOrderWithoutPilingUp) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "ab", sizeof(text.text.text));
    push(text);
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    pump();
    EXPECT_EQ(io().text, (std::vector<char32_t>{U'a', U'b'}));
    EXPECT_FALSE(io().key_pressed.test(size_t(Key::Backspace))) << "after the text";
    end_of_frame();
    pump();
    EXPECT_TRUE(io().key_pressed.test(size_t(Key::Backspace)));
    end_of_frame();

    for (int i = 0; i < 5; i++) {
        SDL_Event repeat{};
        repeat.type = SDL_KEYDOWN;
        repeat.key.keysym.sym = SDLK_BACKSPACE;
        repeat.key.repeat = 1;
        push(repeat);
    }
    key(SDL_KEYUP, SDLK_BACKSPACE);
    pump();
    EXPECT_EQ(io().key_strokes.size(), 5u) << "the repeats in one frame";
    EXPECT_TRUE(io().key_released.test(size_t(Key::Backspace))) << "the release goes with them";
    EXPECT_FALSE(has_queued_events(*state));
    end_of_frame();
}

// The queue is bounded: motions in a row take one place (a fast mouse in a
// long frame leaves the clicks after it trickled), and a flood of other
// events (a stuck device, frames that stopped coming) is handed over whole
// rather than kept.
TEST_F(Platform_Window, AFloodOfEventsIsHandedOverWhole) {
    for (int i = 0; i < 10000; i++) motion(50 + i % 7, 50);
    motion(50, 50);
    button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {50, 50});
    button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {50, 50});
    pump();
    EXPECT_EQ(io().mouse_pos, (Vec2i{50, 50}));
    EXPECT_EQ(io().mouse_pressed, 0u) << "the press waits for the frame after the move";
    end_of_frame();
    pump();
    EXPECT_EQ(io().mouse_pressed, bit(Mouse_Button::Left));
    EXPECT_EQ(io().mouse_released, 0u);
    end_of_frame();
    drain();

    for (int i = 0; i < 3000; i++) {
        button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {50, 50});
        button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {50, 50});
    }
    pump();
    EXPECT_FALSE(has_queued_events(*state));
    EXPECT_EQ(io().mouse_down, 0u);
    end_of_frame();
}

// What waits for the next frame, looked at from inside long work: SDL's
// events and those the pump held back, by kind, with nothing taken. A
// button behind many motions is still seen; a focus change is no input.
TEST_F(Platform_Window, WaitingInputIsSeenByKindAndLeftForTheFrame) {
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_Event resized = focus;
    resized.window.event = SDL_WINDOWEVENT_RESIZED;
    resized.window.data1 = 900;
    resized.window.data2 = 700;
    struct Case {
        const char* what;
        std::function<void()> events;
        Waiting_Input want;
    };
    const Case cases[] = {
        {"nothing", [] {}, Waiting_Input::None},
        {"a focus change", [&] { push(focus); }, Waiting_Input::None},
        {"a motion", [] { motion(60, 60); }, Waiting_Input::Passive},
        {"a resize", [&] { push(resized); }, Waiting_Input::Events},
        {"a key release", [] { key(SDL_KEYUP, SDLK_g); }, Waiting_Input::Passive},
        {"a key tap",
         [] {
             key(SDL_KEYDOWN, SDLK_g);
             key(SDL_KEYUP, SDLK_g);
         },
         Waiting_Input::Events},
        {"a button behind many motions",
         [] {
             for (int i = 0; i < 100; i++) motion(10 + i, 20);
             button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {109, 20});
             button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {109, 20});
         },
         Waiting_Input::Events},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.events();
        EXPECT_EQ(waiting_input(*state), c.want);
        EXPECT_EQ(waiting_input(*state), c.want) << "nothing taken";
        drain();
        EXPECT_EQ(waiting_input(*state), Waiting_Input::None);
    }
    // A click quicker than a frame: its release waits in the pump's queue.
    motion(50, 50);
    drain();
    button_at(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {50, 50});
    button_at(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {50, 50});
    pump();
    EXPECT_EQ(io().mouse_pressed, bit(Mouse_Button::Left));
    EXPECT_EQ(waiting_input(*state), Waiting_Input::Events);
    end_of_frame();
    pump();
    EXPECT_EQ(io().mouse_released, bit(Mouse_Button::Left)) << "still handed to the next frame";
    end_of_frame();
    EXPECT_EQ(waiting_input(*state), Waiting_Input::None);
}

TEST_F(Platform_Window, ADragOutsideTheWindowFollowsTheGlobalMouseAndItsMissedRelease) {
    motion(100, 100);
    drain();
    fake_mouse.mask = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, Vec2i{100, 100});
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    pump();
    EXPECT_EQ(io().mouse_down, bit(Mouse_Button::Left) | bit(Mouse_Button::Right));
    end_of_frame();
    motion(-5, 100); // dragged out of the window's left edge
    fake_mouse.x = -40;
    fake_mouse.y = 120;
    pump();
    EXPECT_EQ(io().mouse_pos, (Vec2i{-40, 120})) << "the window follows the drag outside";
    EXPECT_EQ(io().mouse_down, bit(Mouse_Button::Left) | bit(Mouse_Button::Right));
    end_of_frame();
    fake_mouse.mask = SDL_BUTTON_RMASK; // left went up outside the window
    pump();
    EXPECT_EQ(io().mouse_down, bit(Mouse_Button::Right));
    EXPECT_EQ(io().mouse_released, bit(Mouse_Button::Left));
}

TEST_F(Platform_Window, DragProtectionEndsAfterFourPixels) {
    motion(200, 200);
    drain();
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, Vec2i{200, 200});
    pump();
    EXPECT_EQ(io().mouse_pos, (Vec2i{200, 200}));
    EXPECT_TRUE(io().mouse_drag_protection);
    motion(204, 200);
    pump();
    EXPECT_TRUE(io().mouse_drag_protection);
    motion(204, 195);
    pump();
    EXPECT_FALSE(io().mouse_drag_protection);
    EXPECT_EQ(io().mouse_pos, (Vec2i{204, 195}));
}

TEST_F(Platform_Window, WheelNotchesScaleAndShiftTurnsThemSideways) {
    struct Case {
        Modifiers modifiers;
        Vec2i expected;
    };
    const Case cases[] = {
        {0, {0, 60}},
        {bit(Modifier_Key::Shift), {60, 0}},
        {bit(Modifier_Key::Shift) | bit(Modifier_Key::Ctrl), {0, 60}},
    };
    state->ctx->style.scale = 1.5;
    for (const Case& c : cases) {
        io().modifiers = c.modifiers;
        io().scroll_delta = {};
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = 1;
        push(e);
        pump();
        EXPECT_EQ(io().scroll_delta, c.expected) << "modifiers " << c.modifiers;
    }
}

TEST_F(Platform_Window, TypedTextBecomesCodePointsAndBadBytesBecomeReplacementCharacters) {
    struct Case {
        const char* text;
        std::vector<char32_t> expected;
    };
    const Case cases[] = {
        {"\xC3\xA9", {U'\u00E9'}},
        {"a\xFF" "b", {U'a', U'\uFFFD', U'b'}},
        {"\xE2\x82", {U'\uFFFD', U'\uFFFD'}}, // cut short: one per byte
    };
    for (const Case& c : cases) {
        io().text.clear();
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, c.text, sizeof(e.text.text));
        push(e);
        pump();
        EXPECT_EQ(io().text, c.expected) << c.text;
    }
}

TEST_F(Platform_Window, ResizesBelow101PixelsHighAreIgnored) {
    struct Case {
        int32_t w, h;
        Vec2i expected;
    };
    const Case cases[] = {{1000, 100, {900, 700}}, {1000, 101, {1000, 101}}, {1200, 800, {1200, 800}}};
    io().window_size = state->renderer_window_size = {900, 700};
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_RESIZED;
        e.window.data1 = c.w;
        e.window.data2 = c.h;
        push(e);
        pump();
        EXPECT_EQ(io().window_size, c.expected) << c.w << " x " << c.h;
        EXPECT_EQ(state->renderer_window_size, c.expected);
    }
    io().window_size = state->renderer_window_size = {900, 700};
}

TEST_F(Platform_Window, DroppedFilesReachTheCallback) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/tmp/scene.mrv");
    push(e);
    pump();
    EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/scene.mrv"});
}

TEST_F(Platform_Window, CloseRequestsAndQuitSignalsPostQuit) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
    pump();
    EXPECT_TRUE(shortcut_performed(*state->ctx, "quit"));
    EXPECT_FALSE(state->quit) << "the application decides when to stop";

    platform::install_quit_signal_handlers();
    std::raise(SIGTERM);
    pump();
    EXPECT_TRUE(shortcut_performed(*state->ctx, "quit"));
    EXPECT_FALSE(shortcut_performed(*state->ctx, "quit"));
}

TEST_F(Platform_Window, CursorRequestsAreAppliedOnce) {
    io().mouse_cursor = Mouse_Cursor::None;
    pump();
    EXPECT_EQ(state->current_cursor, Mouse_Cursor::None);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    io().mouse_cursor = Mouse_Cursor::Hand;
    pump();
    EXPECT_EQ(state->current_cursor, Mouse_Cursor::Hand);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// Last: the loop shows the window, which the other cases do not need.
TEST_F(Platform_Window, TheLoopDrawsAFrameBeforeTheWindowAppearsAndFinishesTheFrameThatQuits) {
    ASSERT_FALSE(SDL_GetWindowFlags(state->window) & SDL_WINDOW_SHOWN) << "created hidden";
    uint8_t pixel[4] = {};
    bool shown_during_first_step = true;
    on_step = [&](Platform_State& s) {
        shown_during_first_step = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN) != 0;
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        step(s, base::context()); // nested: does nothing
        s.quit = true;
    };
    // The render callback (the simulation's step and the viewport, which
    // can take seconds) comes after the first UI frame is on screen.
    bool shown_during_first_render = false;
    on_render = [&](Platform_State& s) {
        shown_during_first_render = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN) != 0;
    };
    run(*state, base::context());
    EXPECT_EQ(calls, (std::vector<std::string>{"step", "render"}));
    EXPECT_FALSE(shown_during_first_step);
    EXPECT_TRUE(shown_during_first_render);
    EXPECT_TRUE(SDL_GetWindowFlags(state->window) & SDL_WINDOW_SHOWN);
    EXPECT_EQ(pixel[0], 37) << "the frame starts cleared to the style's background";
    EXPECT_EQ(pixel[1], 40);
    EXPECT_EQ(pixel[2], 41);
    calls.clear();
    step(*state, base::context());
    EXPECT_TRUE(calls.empty()) << "no frame once quit is set";
}

// A frame that may be left out when it draws what the window shows is
// drawn again for any change: its shapes, a texture it samples written or
// replaced, the caller's own pictures, the drawable's size; and a frame
// that does not ask is always drawn.
TEST_F(Platform_Window, AFrameDrawingWhatTheWindowShowsIsLeftOutUnlessSomethingChanged) {
    step(*state, base::context()); // the window is shown and a frame presented
    const uint8_t texels[4] = {10, 20, 30, 255};
    Image image{1, 1, Channel_Kind::RGBA, const_cast<uint8_t*>(texels), sizeof texels, {}};
    const uint32_t texture = create_texture_from_image(image, Sampling_Mode::Nearest);
    const uint32_t other = create_texture_from_image(image, Sampling_Mode::Nearest);
    struct Frame {
        Color color = {200, 10, 10, 255};
        uint32_t texture = 0;
    };
    Frame frame;
    bool only_changes = true;
    on_step = [&](Platform_State& s) {
        s.present_only_changes = only_changes;
        add_rect(*s.ctx->draw_list, {10, 10, 50, 40}, frame.color);
        const Texture_Id id = get_texture_id(s.renderer->session, frame.texture).id;
        add_rect_textured(*s.ctx->draw_list, id, {70, 10, 20, 20}, {0, 0}, {1, 1}, {255, 255, 255, 255});
    };
    frame.texture = texture;
    step(*state, base::context()); // first frame with these shapes
    struct Case {
        const char* what;
        std::function<void()> change;
        bool presented;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, false},
        {"nothing changed, again", [] {}, false},
        {"a shape's colour", [&] { frame.color = {10, 200, 10, 255}; }, true},
        {"the same again", [] {}, false},
        {"a texture it draws written", [&] { update_texture_from_image(texture, image); }, true},
        {"another texture in the same slot", [&] { frame.texture = other; }, true},
        {"a picture of the caller's", [&] { state->picture_writes += 1; }, true},
        {"the window exposed", [&] {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             push(e);
         }, true},
        {"the drawable's size", [&] { state->renderer_window_size.x -= 2; }, true},
        {"the size as it was", [&] { state->renderer_window_size.x += 2; }, true},
        {"nothing changed, not asking", [&] { only_changes = false; }, true},
        {"a skipped frame's change still shows", [&] {
             only_changes = true;
             frame.color = {10, 10, 200, 255};
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const int64_t presented = state->frames_presented, unchanged = state->frames_unchanged;
        step(*state, base::context());
        EXPECT_EQ(state->frames_presented - presented, c.presented ? 1 : 0);
        EXPECT_EQ(state->frames_unchanged - unchanged, c.presented ? 0 : 1);
        EXPECT_FALSE(state->present_only_changes) << "the step clears the request";
    }
    // What a presented frame draws is its own, after the frames left out.
    static uint8_t pixel[4] = {};
    state->before_swap = [](Platform_State&, base::Context&) {
        glReadPixels(20, 700 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    };
    on_step = [&](Platform_State& s) {
        s.present_only_changes = true;
        add_rect(*s.ctx->draw_list, {10, 10, 50, 40}, {10, 200, 200, 255});
    };
    step(*state, base::context());
    EXPECT_EQ(pixel[0], 10);
    EXPECT_EQ(pixel[1], 200);
    EXPECT_EQ(pixel[2], 200);
    state->before_swap = nullptr;
    on_step = nullptr;
    GLuint names[2] = {texture, other};
    glDeleteTextures(2, names);
}

// Each loop frame is one profiler frame: the frame's zones (the loop's own,
// the step callback's, the UI draw on the GPU and the render callback's)
// land in one tree, closed by the frame end after the render callback.
TEST_F(Platform_Window, EachLoopFrameBecomesOneProfilerFrame) {
    qprofiler::set_flags(qprofiler::Flag_Event_Recording | qprofiler::Flag_Gl_Debug_Groups);
    int frames = 0;
    on_step = [&](Platform_State& s) {
        qprofiler::Cpu_Zone zone("Test Step", MV_HERE);
        if (++frames == 2) s.quit = true;
    };
    const qprofiler::Profiler_State& p = qprofiler::profiler_state();
    const uint64_t first = p.frames[p.current].number;
    run(*state, base::context());
    qprofiler::set_flags(0);
    ASSERT_EQ(frames, 2);

    const qprofiler::Profiler_Frame& frame = p.frames[p.last];
    EXPECT_EQ(frame.number, first) << "the first loop frame is closed, the second is being filled";
    EXPECT_GT(frame.duration, 0);
    ASSERT_NE(frame.roots, nullptr);
    EXPECT_EQ(frame.roots->next, nullptr) << "one thread";
    std::vector<std::string> names;
    const qprofiler::Profile_Node* main_loop = nullptr;
    const qprofiler::Profile_Node* render_ui = nullptr;
    for (const qprofiler::Profile_Node* n = frame.roots->root.first_child; n; n = n->next_sibling) {
        names.emplace_back(n->event.name);
        if (n->event.name == "Main Loop") main_loop = n;
        if (n->event.name == "Render UI") render_ui = n;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Begin Frame", "Main Loop", "Render UI", "Test Render"}));
    ASSERT_NE(main_loop, nullptr);
    ASSERT_NE(main_loop->first_child, nullptr);
    EXPECT_EQ(main_loop->first_child->event.name, "Test Step");
    ASSERT_NE(render_ui, nullptr);
    EXPECT_EQ(render_ui->kind, qprofiler::Node_Gpu);
    EXPECT_NE(render_ui->gpu_begin_timestamp, nullptr);
    EXPECT_NE(render_ui->gpu_end_timestamp, nullptr);
    GLint depth = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "the UI's debug group was popped";
}

// Another client (a window manager, xdotool) moves the window and the event
// pump has not run since: the toolkit's copy of the window position is old.
// A drag that holds the pointer (the viewport camera) warps it back to the
// press point every frame; the warp must land on that window point, or the
// offset reads as movement on every frame and the camera spins.
TEST_F(Platform_Window, AWarpLandsOnTheWindowPointAfterAnotherClientMovedTheWindow) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") GTEST_SKIP() << "needs an X server (xvfb-run)";
    test_x::Other_Client other;
    ASSERT_TRUE(other.open(state->window));
    SDL_ShowWindow(state->window);
    pump();
    int before_x = 0, before_y = 0;
    SDL_GetWindowPosition(state->window, &before_x, &before_y);

    ASSERT_TRUE(other.move(before_x + 37, before_y + 23));
    int seen_x = 0, seen_y = 0;
    SDL_GetWindowPosition(state->window, &seen_x, &seen_y);
    EXPECT_EQ(seen_x, before_x) << "the move is not known before the next pump";

    io().set_mouse_pos(io().udata, 50, 60);
    const Vec2i origin = other.origin();
    EXPECT_EQ(origin, (Vec2i{before_x + 37, before_y + 23}));
    int pointer_x = 0, pointer_y = 0;
    SDL_GetGlobalMouseState(&pointer_x, &pointer_y);
    EXPECT_EQ(pointer_x, origin.x + 50);
    EXPECT_EQ(pointer_y, origin.y + 60);

    other.move(before_x, before_y);
    pump();
}

} // namespace
