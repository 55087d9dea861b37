#pragma once
// The platform layer: binds the toolkit to SDL2 and OpenGL 4.5. It owns the
// one application window and its GL context, runs the main loop, and turns
// each loop iteration into one UI frame: pump the input events, begin a
// toolkit frame, call the application's step callback, end the frame, swap,
// then call the application's render callback.
//
// [SECTION] Options and state
// [SECTION] Main loop
// [SECTION] Event pump
// [SECTION] Window

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/qui.h"

struct SDL_Window;
struct SDL_Cursor;
struct SDL_Point;
union SDL_Event;

namespace qui2 {

// [SECTION] Options and state

struct Platform_State;
struct Gl_Renderer;

using Frame_Callback = void (*)(Platform_State& state, base::Context& thread_context);
using Keep_Running_Callback = bool (*)(Platform_State& state, base::Context& thread_context);
using Present_Callback = bool (*)(Platform_State& state, base::Context& thread_context);
using File_Drop_Callback = void (*)(Platform_State& state, std::string_view path, base::Context& thread_context);

// Initial flags of the profiler.
enum Profiler_Flags : uint8_t {
    Profiler_Gl_Debug_Groups = qprofiler::Flag_Gl_Debug_Groups,
    Profiler_Event_Recording = qprofiler::Flag_Event_Recording,
    Profiler_Gpu_Queries = qprofiler::Flag_Gpu_Queries,
};

// The display's pace for frames that draw nothing new (60 a second).
inline constexpr int64_t UNDRAWN_FRAME_NS = 16'666'667;

struct Platform_Options {
    std::string title = "Mirevale";
    Vec2i size = {1700, 900};
    Frame_Callback step_callback = nullptr;   // required
    Frame_Callback render_callback = nullptr; // after every step, that is after the swap
    Keep_Running_Callback keep_running_callback = nullptr; // asked while minimised
    File_Drop_Callback file_drop_callback = nullptr;
    bool vsync = true;
    uint8_t profiler_flags = 0;
    // A debug context instead of the no-error one (tests, GL debugging).
    bool debug_context = false;
    void* user_data = nullptr; // the application's, kept in the state
};

// The screen position of the pointer and the held SDL buttons (bit 0 left,
// 1 middle, 2 right), as SDL_GetGlobalMouseState gives them.
using Global_Mouse_Proc = uint32_t (*)(void* data, int32_t* x, int32_t* y);

// The title bar as the last frame drew it (window pixels). SDL asks the
// hit test at a press, before any frame has seen that press, and a press it
// answers with a drag never reaches the program: so the answer is made for
// the point pressed, not for the pointer's place at the last frame (a
// pointer that has just come from an empty part of the bar onto a button
// presses the button). The drag area is the bar less its widgets' places,
// where no other window lies.
struct Title_Bar_Area {
    Rect bar;                       // empty: no drag area (the bar was not drawn)
    std::vector<Rect> widgets;      // the places of the bar's widgets
    const Window* window = nullptr; // the window the bar is drawn in
};

struct Platform_State {
    Context* ctx = nullptr;
    bool quit = false; // set by the application; ends the loop after the frame
    double sleep_seconds = 0; // slept after every frame when positive
    SDL_Window* window = nullptr;
    void* gl_context = nullptr;
    std::array<SDL_Cursor*, mouse_cursor_count> cursors{};
    Mouse_Cursor current_cursor = Mouse_Cursor::Default;
    bool maximized = false;
    Title_Bar_Area title_bar; // set every frame by the title bar, for the hit test
    bool pen_message_seen = false;
    // SDL's events as they came, not yet given to the toolkit (see
    // `process_events`): each one's bytes, oldest first.
    std::deque<std::array<uint8_t, 56>> queued_events;
    bool queued_front_moved = false; // the first one's pointer move was made
    Frame_Callback step_callback = nullptr;
    Frame_Callback render_callback = nullptr;
    File_Drop_Callback file_drop_callback = nullptr;
    Keep_Running_Callback keep_running_callback = nullptr;
    // Asked before each frame but the first (which shows the window):
    // whether its UI is drawn into the window and swapped. The frame runs
    // either way (input, the step callback, the toolkit's frame end); a
    // frame not presented only leaves the window's pixels as they were.
    // Null: every frame is presented.
    Present_Callback present_callback = nullptr;
    int64_t frames_run = 0;       // frames `step` ran, nested ones included
    int64_t frames_presented = 0; // of those, the ones drawn and swapped
    int64_t frames_unchanged = 0; // of those not presented, the ones `present_only_changes` left out
    bool in_step_callback = false; // `step` does nothing while set
    bool renderer_initialised = false;
    // Set before the first frame when no frame of the run will ever be
    // seen (a command-line run on a video driver that shows no windows):
    // no frame is presented, the window is never shown, and the UI
    // renderer makes no glyph or icon textures (`Gl_Renderer::draws_nothing`).
    bool never_presents = false;
    Gl_Renderer* renderer = nullptr; // the UI back end, made with the GL context
    bool window_shown = false;
    // Set by the step callback: this frame is not presented either (as
    // `present_callback` refusing it, decided after the callback; `before_swap`
    // still runs). `step` clears it.
    bool skip_present = false;
    // Set by the step callback: this frame is presented only when it draws
    // something else than the window shows (`draws_as_presented`: the same
    // draw list, textures and `picture_writes` as the last frame presented
    // leave the window as it is, and cost neither the drawing nor the swap).
    // `step` clears it. A frame so left out is followed, on the wall clock,
    // by a wait of the rest of UNDRAWN_FRAME_NS from its start, ended by any
    // input.
    bool present_only_changes = false;
    // Raised by the application whenever it renders into a texture the UI
    // draws (the viewport's picture): the UI back end does not see those.
    int64_t picture_writes = 0;
    Vec2i renderer_window_size; // the viewport the UI is drawn into: the drawable, in pixels
    // Drawable pixels per window coordinate (above 1 on high-DPI back ends):
    // events' window coordinates are scaled by it into the UI's pixels.
    double pixel_scale_x = 1, pixel_scale_y = 1;
    std::array<int32_t, 4> text_input_rect{}; // last given to SDL_SetTextInputRect
    // Read only while a held button drags the pointer outside the window,
    // where the window must still follow it; inside, the pointer is the
    // one the motion and button events give.
    Global_Mouse_Proc global_mouse = nullptr;
    void* global_mouse_data = nullptr;
    void* user_data = nullptr;
    // Test seams of a scripted run: called by `step` before the frame's
    // event pump and before the swap (the back buffer holds the finished
    // frame when it is presented). Null: nothing.
    Frame_Callback before_events = nullptr;
    Frame_Callback before_swap = nullptr;
    // Called once, right after the window was first shown and its first
    // frame swapped into it (start-up takes its splash away there). Null:
    // nothing.
    Frame_Callback first_shown_callback = nullptr;
};

// Creates the toolkit context, SDL, the hidden borderless resizable window
// (minimum 800 x 600) and its OpenGL 4.5 core, forward-compatible context
// (no-error, or debug when asked; a refused no-error context is retried
// without it), the swap interval, the Io procedures and the cursors. Null,
// with the reason in `error`, when the window or the context cannot be
// made; nothing is left behind then. A missing step callback is fatal.
Platform_State* init(const Platform_Options& options, base::Context& thread_context, std::string* error);
// The main loop; returns after the frame in which `quit` was set.
void run(Platform_State& state, base::Context& thread_context);
// One frame without the render callback. Does nothing once `quit` is set,
// and nothing when reached from inside the step callback.
void step(Platform_State& state, base::Context& thread_context);
void fini(Platform_State* state, base::Context& thread_context);

// Shows a variable in the debug-variables window of this frame (called
// before the frame ends, every frame it should stay). The field drags and
// types values from 0 to 500; integers are truncated back.
void add_debug_variable(Context& ctx, std::string_view label, double* value);
void add_debug_variable(Context& ctx, std::string_view label, float* value);
void add_debug_variable(Context& ctx, std::string_view label, int64_t* value);
void add_debug_variable(Context& ctx, std::string_view label, int32_t* value);
// The "Debug Variables" window over this frame's registered variables, a
// labelled field each, then the list is emptied. Nothing at all (no window,
// no style change) when none were registered. Run by `step` after the step
// callback.
void debug_variables_window(Context& ctx);

// [SECTION] Event pump

// Moves SDL's events to the platform state's queue and gives the toolkit
// this frame's share of them, in their order (the pointer from the motion
// and button events): the queue trickles, handing over events until one
// would change what the frame has already seen (`event_waits_for_next_frame`),
// so every press and release of a button, and every tap of a key, is seen
// by a frame of its own however many of them one slow frame gathered. Then
// it follows the global mouse during a drag outside the window and
// releases buttons whose release never came there, refreshes `maximized`
// and applies the requested cursor. A quit request (window close, SIGTERM,
// SIGINT) posts the command "quit".
void process_events(Platform_State& state, base::Context& thread_context);
// Whether the event is input or a window event of another window of the
// process (the splash screen, up until the first frame is shown): the pump
// drops it, so a click on the splash clicks nothing in the main window.
bool event_of_other_window(const Platform_State& state, const SDL_Event& event);
// True while events wait in the queue for the frames that follow.
bool has_queued_events(const Platform_State& state);

// What the next frame would be handed, in the queue and in SDL's (pumped
// here, nothing taken): `Events` for a key press, typed text, a button, the
// wheel, a dropped file, a close request or a change of the window's size
// or state; `Passive` when the pointer only moved or keys went up (nothing
// acts on those at once); `None` otherwise.
enum class Waiting_Input : uint8_t { None, Passive, Events };
Waiting_Input waiting_input(Platform_State& state);

// What one frame was handed of the queue so far.
struct Frame_Input_Changes {
    bool moved = false;         // the pointer moved
    uint32_t buttons = 0;       // SDL buttons pressed or released (bit = SDL_BUTTON(n))
    bool wheel = false;
    bool text = false;          // text typed
    Key_Set keys;               // keys pressed or released (repeats are no change)
};
// Whether the event must wait for the next frame: a button event once that
// button went down or up in this frame, once the pointer moved (a press
// sees the hover of the place it was made at, a release ends the drag the
// frame saw) or the wheel turned; a motion once a button changed or the
// wheel turned; the wheel once the pointer moved or a button changed; a key
// press or release once that key changed (a repeat changes nothing) or a
// button changed, and a key press once text was typed (the keys act after
// the text they followed); text once a button changed. Other events never
// wait.
bool event_waits_for_next_frame(const Frame_Input_Changes& changes, const SDL_Event& event);
// Records what the event, handed to the frame, changed.
void note_frame_input_change(Frame_Input_Changes& changes, const SDL_Event& event);
// The handling of one event (the first part of `process_events`).
void handle_event(Platform_State& state, const SDL_Event& event);
// Clipboard, pointer warping and the system cursors.
void init_io(Platform_State& state);
// Appends the code points of UTF-8 text; a malformed sequence gives one
// U+FFFD and decoding resumes at the next byte.
void input_text(Io& io, std::string_view utf8);

// [SECTION] Window

// Decodes a PNG held in memory and makes it the window icon; false when it
// does not decode.
bool set_window_icon(Platform_State& state, std::span<const uint8_t> png);
Rect get_window_rect(const Platform_State& state);
void set_window_rect(Platform_State& state, Rect rect);

// The answers of the borderless window's hit test, in SDL's numbering
// (SDL_HitTestResult).
enum class Hit : int {
    Normal, Draggable, Resize_Top_Left, Resize_Top, Resize_Top_Right, Resize_Right, Resize_Bottom_Right,
    Resize_Bottom, Resize_Bottom_Left, Resize_Left,
};
// Where the point (x, y) of a w x h window lies for a resize border of
// `border` pixels; a maximised window has no borders.
Hit hit_test_point(int32_t x, int32_t y, int32_t w, int32_t h, int32_t border, bool maximized,
                   bool on_drag_area);
// Whether a press at `point` (window pixels) lands on the title bar's drag
// area (see `Title_Bar_Area`).
bool title_bar_drags_at(const Platform_State& state, Vec2i point);
// SDL's hit-test callback; `data` is the platform state.
int hit_test(SDL_Window* window, const SDL_Point* point, void* data);

// The display-layout fingerprint: Adler-32 over each display's current mode
// width and height (little-endian 32-bit), in display order; 1 without a
// display. Positions and refresh rates do not enter it.
struct Display_Size {
    int32_t width = 0, height = 0;
};
uint32_t display_layout_hash_of(std::span<const Display_Size> displays);
uint32_t display_layout_hash();
// The current modes of every display, in display order.
std::vector<Display_Size> display_sizes();

} // namespace qui2
