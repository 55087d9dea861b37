#include "qui2/sdl/main.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "base/hash.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/cheatcode.h"
#include "qui2/control.h"
#include "qui2/gl/renderer.h"
#include "qui2/layout.h"
#include "qui2/sdl/io_map.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace qui2 {

namespace {

// A resize to a height below this is the window being minimised on some
// systems; the previous size stays.
constexpr int32_t MIN_RESIZE_HEIGHT = 101;
constexpr int32_t DRAG_PROTECTION_PIXELS = 4;
constexpr int32_t DOUBLE_CLICK_PIXELS = 2;
constexpr double DOUBLE_CLICK_SECONDS = 0.4;
constexpr int32_t WHEEL_PIXELS = 40;

bool default_keep_running(Platform_State&, base::Context&) { return false; }
void default_file_drop(Platform_State&, std::string_view, base::Context&) {}

uint32_t sdl_global_mouse(void*, int32_t* x, int32_t* y) {
    int gx = 0, gy = 0;
    uint32_t mask = SDL_GetGlobalMouseState(&gx, &gy);
    *x = gx;
    *y = gy;
    return mask;
}

bool far_from(Vec2i a, Vec2i b, int32_t pixels) {
    return std::abs(a.x - b.x) > pixels || std::abs(a.y - b.y) > pixels;
}

void sdl_set_clipboard(void*, std::string_view text) {
    std::string copy(text);
    SDL_SetClipboardText(copy.c_str());
}

std::string sdl_get_clipboard(void*) {
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string copy(text);
    SDL_free(text);
    return copy;
}

// Relative to the window itself, so the display server places the pointer:
// SDL's copy of the window position lags behind moves it has not processed
// yet and, under reparenting window managers, can name the frame rather than
// the client area. A warp from that copy lands off the held point, and a
// drag that holds the pointer in place (camera, number drags) then reads the
// whole offset as movement every frame.
void sdl_set_mouse_pos(void* udata, int32_t x, int32_t y) {
    auto* state = static_cast<Platform_State*>(udata);
    if (state->ctx->io.is_mouse_pen) return;
    SDL_WarpMouseInWindow(state->window, int(std::lround(x / state->pixel_scale_x)),
                          int(std::lround(y / state->pixel_scale_y)));
}

// An event's window coordinates in the UI's drawable pixels.
Vec2i to_pixels(const Platform_State& state, int32_t x, int32_t y) {
    return {int32_t(std::lround(x * state.pixel_scale_x)), int32_t(std::lround(y * state.pixel_scale_y))};
}

// The ratio of the drawable size (the UI's pixels) to the window size;
// false when either is not known.
bool update_pixel_scale(Platform_State& state, Vec2i* drawable = nullptr) {
    if (!state.window) return false;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(state.window, &w, &h);
    SDL_GL_GetDrawableSize(state.window, &dw, &dh);
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return false;
    state.pixel_scale_x = double(dw) / double(w);
    state.pixel_scale_y = double(dh) / double(h);
    if (drawable) *drawable = {dw, dh};
    return true;
}

void move_pointer(Io& io, Vec2i pos) {
    io.mouse_pos = pos;
    if (far_from(io.mouse_pos, io.mouse_pressed_pos, DRAG_PROTECTION_PIXELS)) io.mouse_drag_protection = false;
}

// The modifiers whose keys are down now.
Modifiers held_modifiers(const Io& io) {
    Modifiers held = 0;
    for (Key k : {Key::Left_Ctrl, Key::Left_Shift, Key::Left_Alt, Key::Left_Super, Key::Right_Ctrl, Key::Right_Shift,
                  Key::Right_Alt, Key::Right_Super})
        if (io.key_down.test(size_t(k))) held |= bit(*key_modifier(k));
    return held;
}

Modifiers map_sdl_modifiers(uint16_t mod) {
    Modifiers m = 0;
    if (mod & KMOD_CTRL) m |= bit(Modifier_Key::Ctrl);
    if (mod & KMOD_SHIFT) m |= bit(Modifier_Key::Shift);
    if (mod & KMOD_ALT) m |= bit(Modifier_Key::Alt);
    if (mod & KMOD_GUI) m |= bit(Modifier_Key::Super);
    return m;
}

void release_button(Io& io, uint8_t sdl_button) {
    std::optional<Mouse_Button> button = map_sdl_mouse_button(sdl_button);
    if (!button) return;
    if (*button == Mouse_Button::Left && io.active_alt_press) {
        io.active_alt_press = false;
        button = Mouse_Button::Middle;
    }
    io.mouse_down &= ~bit(*button);
    io.mouse_released |= bit(*button);
}

void press_button(Context& ctx, uint8_t sdl_button) {
    Io& io = ctx.io;
    std::optional<Mouse_Button> button = map_sdl_mouse_button(sdl_button);
    if (!button) return;
    if (*button == Mouse_Button::Left && io.modifiers == bit(Modifier_Key::Alt) && io.use_middle_click_emulation) {
        io.active_alt_press = true;
        button = Mouse_Button::Middle;
    }
    io.mouse_down |= bit(*button);
    io.mouse_pressed |= bit(*button);
    bool repeat = *button == io.last_mouse_button && !far_from(io.mouse_pos, io.mouse_pressed_pos, DOUBLE_CLICK_PIXELS) &&
                  ctx.current_time - io.last_mouse_press_time <= DOUBLE_CLICK_SECONDS;
    io.click_count = repeat ? io.click_count + 1 : 1;
    io.mouse_pressed_pos = io.mouse_pos;
    io.last_mouse_press_time = ctx.current_time;
    io.last_mouse_button = *button;
    io.mouse_drag_protection = true;
}

void request_quit(Platform_State& state) {
    if (state.window) {
        if (SDL_GetWindowFlags(state.window) & SDL_WINDOW_MAXIMIZED) SDL_MaximizeWindow(state.window);
        else SDL_RestoreWindow(state.window);
        SDL_RaiseWindow(state.window);
    }
    perform_shortcut(*state.ctx, "quit");
}

void begin_frame(Platform_State& state, bool present) {
    qprofiler::Cpu_Zone zone("Begin Frame", MV_HERE);
    Gl_Renderer& renderer = *state.renderer;
    if (!state.renderer_initialised) {
        renderer.draws_nothing = state.never_presents;
        init_renderer(renderer);
        state.renderer_initialised = true;
    }
    renderer.width = state.renderer_window_size.x;
    renderer.height = state.renderer_window_size.y;
    // The UI goes to the window, whatever the render callback left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    begin_renderer_frame(renderer, present);
    // The renderer loaded the fonts; a UI-scale change reloads them here.
    update_fonts(*state.ctx);
    begin(*state.ctx);
}

SDL_GLContext create_gl_context(SDL_Window* window, bool debug, std::string* error) {
    // The no-error context skips GL's error checking; a driver that refuses
    // it gets a second request without it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_NO_ERROR, debug ? 0 : 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context && !debug) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_NO_ERROR, 0);
        context = SDL_GL_CreateContext(window);
    }
    if (!context && error) *error = base::format("Could not create an OpenGL 4.5 core context: %s", SDL_GetError());
    return context;
}

} // namespace

Platform_State* init(const Platform_Options& options, base::Context& thread_context, std::string* error) {
    MV_ASSERT(options.step_callback != nullptr, "Expected step callback function");
    void* memory = base::mem_alloc(thread_context.allocator, sizeof(Platform_State), alignof(Platform_State));
    MV_ASSERT(memory != nullptr, "out of memory for the platform state");
    auto* state = new (memory) Platform_State{};
    state->ctx = create_context(thread_context.allocator);
    state->step_callback = options.step_callback;
    state->render_callback = options.render_callback;
    state->keep_running_callback = options.keep_running_callback ? options.keep_running_callback : default_keep_running;
    state->file_drop_callback = options.file_drop_callback ? options.file_drop_callback : default_file_drop;
    state->global_mouse = sdl_global_mouse;
    state->user_data = options.user_data;
    state->in_step_callback = true;

    auto fail = [&](std::string message) -> Platform_State* {
        ::platform::driver_threads_end_capture({});
        if (error) *error = std::move(message);
        if (state->gl_context) SDL_GL_DeleteContext(state->gl_context);
        if (state->window) SDL_DestroyWindow(state->window);
        SDL_Quit();
        destroy_context(state->ctx);
        state->~Platform_State();
        base::mem_free(thread_context.allocator, state);
        return nullptr;
    };

    ::platform::set_sdl_process_hints();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(base::format("Could not initialise SDL: %s", SDL_GetError()));
    // A drag source that closes before its drop is handled must not end the
    // program through Xlib's default error handler.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11")
        platform::install_x_error_handler();

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG |
                                                  (options.debug_context ? SDL_GL_CONTEXT_DEBUG_FLAG : 0));
    SDL_SetHintWithPriority("SDL_BORDERLESS_WINDOWED_STYLE", "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority("SDL_BORDERLESS_RESIZABLE_STYLE", "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_TOUCH_EVENTS, "1", SDL_HINT_OVERRIDE);

    // The GL driver starts its threads while the window and its context are made.
    ::platform::driver_threads_begin_capture();
    state->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     options.size.x, options.size.y,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS |
                                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!state->window) return fail(base::format("Could not create the window: %s", SDL_GetError()));
    SDL_SetWindowMinimumSize(state->window, 800, 600);
    state->gl_context = create_gl_context(state->window, options.debug_context, error);
    if (!state->gl_context) return fail(error ? *error : std::string());
    SDL_GL_MakeCurrent(state->window, state->gl_context);
    if (epoxy_gl_version() < 45)
        return fail(base::format("OpenGL 4.5 is required; the driver offers %d.%d", epoxy_gl_version() / 10,
                                 epoxy_gl_version() % 10));
    const GLubyte* gl_renderer = glGetString(GL_RENDERER);
    ::platform::driver_threads_end_capture(gl_renderer ? reinterpret_cast<const char*>(gl_renderer) : "");
    // Not every video driver has hit testing (the offscreen one has none).
    SDL_SetWindowHitTest(state->window, reinterpret_cast<SDL_HitTest>(hit_test), state);

    // Adaptive vertical sync; a refusal is ignored.
    SDL_GL_SetSwapInterval(options.vsync ? -1 : 0);
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    state->renderer_window_size = options.size;
    state->ctx->io.window_size = options.size;
    // A high-DPI drawable is larger than the window.
    if (Vec2i drawable; update_pixel_scale(*state, &drawable)) state->renderer_window_size = state->ctx->io.window_size = drawable;
    state->renderer = create_renderer(state->ctx, state->renderer_window_size.x, state->renderer_window_size.y);
    init_io(*state);
    qprofiler::init_global_state(options.profiler_flags);
    state->in_step_callback = false;
    return state;
}

void run(Platform_State& state, base::Context& thread_context) {
    bool first_frame = true;
    do {
        const qprofiler::Tick frame_start = qprofiler::now();
        const int64_t frame_start_ns = platform::monotonic_ns();
        const int64_t unchanged = state.frames_unchanged;
        // Each frame draws with the CPU driver's threads too, simulating or not.
        platform::driver_threads_update();
        step(state, thread_context);
        // This frame's own verdict; frames run inside the render callback
        // (smooth UI) do not count.
        const bool undrawn = state.frames_unchanged != unchanged;
        if (state.render_callback) state.render_callback(state, thread_context);
        qprofiler::end_frame(frame_start);
        // A frame left undrawn took next to no time: on the wall clock the
        // next one waits for the display's pace, or for input, whichever
        // comes first, so a window that shows nothing new does not spin.
        if (undrawn && !state.ctx->clock && !state.quit && !has_queued_events(state)) {
            const int64_t left_ms = (frame_start_ns + UNDRAWN_FRAME_NS - platform::monotonic_ns()) / 1'000'000;
            if (left_ms > 0) SDL_WaitEventTimeout(nullptr, int(left_ms));
        }
        if (state.sleep_seconds > 0) platform::sleep_ms(int64_t(state.sleep_seconds * 1'000'000'000.0) / 1'000'000);
        if (first_frame) {
            LOG_INFO("First frame rendered %.3f s after start", platform::seconds_since_start());
            first_frame = false;
        }
    } while (!state.quit);
}

void step(Platform_State& state, base::Context& thread_context) {
    if (state.quit) return;
    while ((SDL_GetWindowFlags(state.window) & SDL_WINDOW_MINIMIZED) &&
           !state.keep_running_callback(state, thread_context)) {
        process_events(state, thread_context);
        // A quit request restores the window, which ends this wait.
        SDL_Delay(10);
    }
    if (state.in_step_callback) return;
    if (state.before_events) state.before_events(state, thread_context);
    process_events(state, thread_context);
    const bool present = !state.never_presents && (!state.window_shown || !state.present_callback ||
                                                   state.present_callback(state, thread_context));
    state.frames_run += 1;
    // The frame's title bar (if it draws one) marks its drag area again.
    state.title_bar.bar = {};
    state.title_bar.widgets.clear();
    begin_frame(state, present);
    state.in_step_callback = true;
    {
        qprofiler::Cpu_Zone zone("Main Loop", MV_HERE);
        state.step_callback(state, thread_context);
    }
    state.in_step_callback = false;
    // The step callback may still leave the frame unshown.
    bool shown = present && !(state.skip_present && state.window_shown);
    state.skip_present = false;
    debug_variables_window(*state.ctx);
    end(*state.ctx);
    if (shown && state.present_only_changes && state.window_shown &&
        draws_as_presented(*state.renderer, state.picture_writes)) {
        shown = false;
        state.frames_unchanged += 1;
    }
    state.present_only_changes = false;
    end_frame(*state.renderer, shown);
    if (shown) remember_presented_frame(*state.renderer, state.picture_writes);
    if (state.before_swap) state.before_swap(state, thread_context);
    if (!shown) return;
    state.frames_presented += 1;
    const bool first_shown = !state.window_shown;
    if (first_shown) {
        // Created hidden, so the user never sees an unpainted window. Shown
        // right before the first UI frame is presented: the simulation's
        // first step and the viewport (whose picture the UI draws from the
        // next frame on) come after it instead of keeping the window away.
        SDL_ShowWindow(state.window);
        state.window_shown = true;
        LOG_INFO("First window frame shown %.3f s after start", platform::seconds_since_start());
    }
    SDL_GL_SwapWindow(state.window);
    if (first_shown && state.first_shown_callback) state.first_shown_callback(state, thread_context);
}

namespace {

void push_debug_variable(Context& ctx, std::string_view label, Debug_Variable_Type type, void* value) {
    MV_ASSERT(value != nullptr, "add_debug_variable: no variable for \"%.*s\"", int(label.size()), label.data());
    ctx.debug_variables.push_back({std::string(label), type, value});
}

// The variable as the field edits it, and back (integers truncated).
double read_debug_variable(const Debug_Variable_Item& item) {
    switch (item.type) {
    case Debug_Variable_Type::F64: return *static_cast<double*>(item.value);
    case Debug_Variable_Type::F32: return double(*static_cast<float*>(item.value));
    case Debug_Variable_Type::I64: return double(*static_cast<int64_t*>(item.value));
    case Debug_Variable_Type::I32: return double(*static_cast<int32_t*>(item.value));
    }
    return 0;
}
void write_debug_variable(const Debug_Variable_Item& item, double v) {
    switch (item.type) {
    case Debug_Variable_Type::F64: *static_cast<double*>(item.value) = v; break;
    case Debug_Variable_Type::F32: *static_cast<float*>(item.value) = float(v); break;
    // A typed value may lie outside the field's range; beyond the integer's
    // range it is held at the limit instead of overflowing.
    case Debug_Variable_Type::I64:
        *static_cast<int64_t*>(item.value) =
            std::isnan(v) ? 0 : v >= 9223372036854775807.0 ? INT64_MAX : v <= -9223372036854775808.0 ? INT64_MIN : int64_t(v);
        break;
    case Debug_Variable_Type::I32:
        *static_cast<int32_t*>(item.value) = std::isnan(v) ? 0 : int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
        break;
    }
}

} // namespace

void add_debug_variable(Context& ctx, std::string_view label, double* value) {
    push_debug_variable(ctx, label, Debug_Variable_Type::F64, value);
}
void add_debug_variable(Context& ctx, std::string_view label, float* value) {
    push_debug_variable(ctx, label, Debug_Variable_Type::F32, value);
}
void add_debug_variable(Context& ctx, std::string_view label, int64_t* value) {
    push_debug_variable(ctx, label, Debug_Variable_Type::I64, value);
}
void add_debug_variable(Context& ctx, std::string_view label, int32_t* value) {
    push_debug_variable(ctx, label, Debug_Variable_Type::I32, value);
}

void debug_variables_window(Context& ctx) {
    if (ctx.debug_variables.empty()) return;
    Style& style = ctx.style;
    push_color(ctx, Color_Id::Background2, Color{0, 0, 0, 0});
    push_color(ctx, Color_Id::Divider, Color{0, 0, 0, 0});
    push_color(ctx, Color_Id::Background, Color{0, 0, 0, 210});
    push_size(ctx, Size_Id::Content_Padding_X, 12);
    push_size(ctx, Size_Id::Content_Padding_Y, 12);
    // Only the title is bold.
    push_font(ctx, Font_Id::Font, style.fonts[size_t(Font_Id::Font_Bold)]);
    const Rect rect{200, 200, int32_t(std::round(300.0 * style.scale)), int32_t(std::round(260.0 * style.scale))};
    if (begin_window(ctx, "Debug Variables", rect, Widget_Opt::No_Close | Widget_Opt::Resizable)) {
        pop_font(ctx);
        for (size_t i = 0; i < ctx.debug_variables.size(); i++) {
            const Debug_Variable_Item& item = ctx.debug_variables[i];
            push_id_raw(ctx, (id_seed(ctx) ^ uint64_t(i)) * FNV_PRIME);
            push_layout(ctx, layout_next(ctx));
            layout_row(ctx, {120, 0}, {});
            push_size(ctx, Size_Id::Padding_X, 0);
            label_with_line(ctx, item.label);
            pop_size(ctx);
            double v = read_debug_variable(item);
            number_drag(ctx, item.label, &v, 0, 500, 1, "", "%v");
            write_debug_variable(item, v);
            pop_layout(ctx);
            pop_id(ctx);
        }
        end_window(ctx);
    } else {
        pop_font(ctx);
    }
    ctx.debug_variables.clear();
    pop_size(ctx);
    pop_size(ctx);
    pop_color(ctx);
    pop_color(ctx);
    pop_color(ctx);
}

void fini(Platform_State* state, base::Context& thread_context) {
    if (!state) return;
    // Fonts and the draw list go before the toolkit and GL contexts.
    destroy_renderer(state->renderer);
    state->renderer = nullptr;
    destroy_context(state->ctx);
    // Its GL queries go before the GL context.
    qprofiler::fini_global_state();
    for (SDL_Cursor*& cursor : state->cursors) {
        // Slots share the default cursor where their own was missing.
        for (SDL_Cursor*& other : state->cursors)
            if (&other != &cursor && other == cursor) other = nullptr;
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    SDL_GL_DeleteContext(state->gl_context);
    SDL_DestroyWindow(state->window);
    SDL_Quit();
    state->~Platform_State();
    base::mem_free(thread_context.allocator, state);
}

// [SECTION] Event pump

void init_io(Platform_State& state) {
    Io& io = state.ctx->io;
    io.udata = &state;
    io.set_clipboard = sdl_set_clipboard;
    io.get_clipboard = sdl_get_clipboard;
    io.set_mouse_pos = sdl_set_mouse_pos;
    static constexpr SDL_SystemCursor system_cursors[mouse_cursor_count] = {
        SDL_NUM_SYSTEM_CURSORS, // None: the pointer is hidden
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW,
    };
    for (size_t i = 1; i < mouse_cursor_count; i++) state.cursors[i] = SDL_CreateSystemCursor(system_cursors[i]);
    SDL_Cursor* fallback = state.cursors[size_t(Mouse_Cursor::Default)];
    // Video drivers without a pointer (offscreen) have no cursors at all;
    // there the cursor calls do nothing.
    if (!fallback) fallback = SDL_GetDefaultCursor();
    for (SDL_Cursor*& cursor : state.cursors)
        if (!cursor) cursor = fallback;
}

void input_text(Io& io, std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        size_t width = 1;
        int32_t cp = base::utf8_decode(utf8, i, &width);
        io.text.push_back(cp == base::UTF8_INVALID ? char32_t(base::REPLACEMENT_CHARACTER) : char32_t(cp));
        i += cp == base::UTF8_INVALID ? 1 : width;
    }
}

void handle_event(Platform_State& state, const SDL_Event& event) {
    Context& ctx = *state.ctx;
    Io& io = ctx.io;
    switch (event.type) {
    case SDL_QUIT: request_quit(state); break;
    case SDL_WINDOWEVENT:
        // Shown, exposed, resized or moved to another display: what the
        // window shows may no longer be what was last drawn into it.
        if (state.renderer) state.renderer->presented.valid = false;
        if (event.window.event == SDL_WINDOWEVENT_RESIZED && event.window.data2 >= MIN_RESIZE_HEIGHT) {
            update_pixel_scale(state);
            state.renderer_window_size = to_pixels(state, event.window.data1, event.window.data2);
            io.window_size = state.renderer_window_size;
        }
        break;
    case SDL_KEYDOWN: {
        std::optional<Key> key = map_sdl_key(event.key.keysym.sym);
        if (!key) break;
        io.key_down.set(size_t(*key));
        io.key_pressed.set(size_t(*key));
        if (std::optional<Modifier_Key> modifier = key_modifier(*key)) {
            io.modifiers |= bit(*modifier);
        } else {
            // The modifiers of this stroke: the modifier keys down at this
            // event (not those held at frame end), and those the event
            // itself names (an injected event may carry only those).
            io.pressed_key_stroke = {held_modifiers(io) | map_sdl_modifiers(event.key.keysym.mod), *key};
            io.key_strokes.push_back(io.pressed_key_stroke);
        }
        cheat_code_key_pressed(io.cheat_code, *key);
        break;
    }
    case SDL_KEYUP: {
        std::optional<Key> key = map_sdl_key(event.key.keysym.sym);
        if (!key) break;
        io.key_down.reset(size_t(*key));
        io.key_released.set(size_t(*key));
        if (std::optional<Modifier_Key> modifier = key_modifier(*key)) io.modifiers_released |= bit(*modifier);
        break;
    }
    case SDL_TEXTINPUT:
        input_text(io, event.text.text);
        io.composition.clear(); // the composition was committed as this text
        break;
    case SDL_TEXTEDITING:
        io.composition = event.edit.text;
        if (!io.composition.empty()) io.composing = true;
        break;
    // The pointer is where the events say, in window coordinates: the
    // global state is not updated for injected events, and on some servers
    // (driven by xdotool, VNC) it stays at the last click.
    case SDL_MOUSEMOTION: move_pointer(io, to_pixels(state, event.motion.x, event.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
        move_pointer(io, to_pixels(state, event.button.x, event.button.y));
        press_button(ctx, event.button.button);
        break;
    case SDL_MOUSEBUTTONUP:
        move_pointer(io, to_pixels(state, event.button.x, event.button.y));
        release_button(io, event.button.button);
        break;
    case SDL_MOUSEWHEEL: {
        int32_t x = int32_t(event.wheel.x * WHEEL_PIXELS * ctx.style.scale);
        int32_t y = int32_t(event.wheel.y * WHEEL_PIXELS * ctx.style.scale);
        if (io.modifiers == bit(Modifier_Key::Shift)) std::swap(x, y);
        io.scroll_delta.x += x;
        io.scroll_delta.y += y;
        break;
    }
    case SDL_FINGERUP: io.is_mouse_pen = false; break;
    case SDL_DROPFILE:
        if (event.drop.file) {
            std::printf("%s\n", event.drop.file);
            std::fflush(stdout);
            state.file_drop_callback(state, event.drop.file, base::context());
            SDL_free(event.drop.file);
        }
        break;
    default: break;
    }
}

namespace {

// More than this many events waiting (a flood nobody can be served at one
// per frame, or frames that stopped coming): the queue is handed over
// whole, untrickled, so it never grows without bound.
constexpr size_t MAX_QUEUED_EVENTS = 4096;

bool is_mapped_button_event(const SDL_Event& e) {
    return (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && map_sdl_mouse_button(e.button.button);
}

std::optional<Key> key_of(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return std::nullopt;
    return map_sdl_key(e.key.keysym.sym);
}

} // namespace

bool event_waits_for_next_frame(const Frame_Input_Changes& c, const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: return c.buttons != 0 || c.wheel;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!is_mapped_button_event(e)) return false;
        return (c.buttons & SDL_BUTTON(e.button.button)) != 0 || c.moved || c.wheel;
    case SDL_MOUSEWHEEL: return c.moved || c.buttons != 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        std::optional<Key> key = key_of(e);
        if (!key) return false;
        const bool repeat = e.type == SDL_KEYDOWN && e.key.repeat != 0;
        if ((!repeat && c.keys.test(size_t(*key))) || c.buttons != 0) return true;
        return e.type == SDL_KEYDOWN && c.text;
    }
    case SDL_TEXTINPUT: return c.buttons != 0;
    default: return false;
    }
}

void note_frame_input_change(Frame_Input_Changes& c, const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: c.moved = true; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (is_mapped_button_event(e)) c.buttons |= SDL_BUTTON(e.button.button);
        break;
    case SDL_MOUSEWHEEL: c.wheel = true; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (std::optional<Key> key = key_of(e); key && !(e.type == SDL_KEYDOWN && e.key.repeat != 0))
            c.keys.set(size_t(*key));
        break;
    case SDL_TEXTINPUT: c.text = true; break;
    default: break;
    }
}

bool event_of_other_window(const Platform_State& state, const SDL_Event& e) {
    if (!state.window) return false;
    uint32_t id = 0;
    switch (e.type) {
    case SDL_WINDOWEVENT: id = e.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = e.key.windowID; break;
    case SDL_TEXTEDITING: id = e.edit.windowID; break;
    case SDL_TEXTINPUT: id = e.text.windowID; break;
    case SDL_MOUSEMOTION: id = e.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
    case SDL_MOUSEWHEEL: id = e.wheel.windowID; break;
    default: return false;
    }
    return id != 0 && id != SDL_GetWindowID(state.window);
}

bool has_queued_events(const Platform_State& state) { return !state.queued_events.empty(); }

namespace {

Waiting_Input input_kind(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION:
    case SDL_KEYUP: return Waiting_Input::Passive;
    case SDL_QUIT:
    case SDL_KEYDOWN:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_DROPFILE: return Waiting_Input::Events;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_CLOSE: return Waiting_Input::Events;
        default: return Waiting_Input::None;
        }
    default: return Waiting_Input::None;
    }
}

} // namespace

Waiting_Input waiting_input(Platform_State& state) {
    Waiting_Input found = Waiting_Input::None;
    auto note = [&](const SDL_Event& e) {
        found = std::max(found, input_kind(e));
        return found == Waiting_Input::Events;
    };
    SDL_Event event;
    for (const auto& bytes : state.queued_events) {
        std::memcpy(&event, bytes.data(), sizeof(event));
        if (note(event)) return found;
    }
    SDL_PumpEvents();
    // SDL's events are only counted by kind, except the window's, whose
    // first few are read.
    auto waiting = [](uint32_t first, uint32_t last) {
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, first, last) > 0;
    };
    if (waiting(SDL_QUIT, SDL_QUIT) || waiting(SDL_KEYDOWN, SDL_KEYDOWN) || waiting(SDL_TEXTEDITING, SDL_TEXTINPUT) ||
        waiting(SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL) || waiting(SDL_DROPFILE, SDL_DROPFILE))
        return Waiting_Input::Events;
    std::array<SDL_Event, 16> window_events;
    const int n = SDL_PeepEvents(window_events.data(), int(window_events.size()), SDL_PEEKEVENT, SDL_WINDOWEVENT,
                                 SDL_WINDOWEVENT);
    for (int i = 0; i < n; i++)
        if (note(window_events[size_t(i)])) return found;
    if (waiting(SDL_MOUSEMOTION, SDL_MOUSEMOTION) || waiting(SDL_KEYUP, SDL_KEYUP)) found = Waiting_Input::Passive;
    return found;
}

void process_events(Platform_State& state, base::Context&) {
    Io& io = state.ctx->io;
    SDL_Event event;
    static_assert(sizeof(SDL_Event) == sizeof(decltype(Platform_State::queued_events)::value_type));
    // Everything SDL has, queued behind what earlier frames left. Motions
    // in a row come to one: only the pointer's last place counts.
    while (SDL_PollEvent(&event)) {
        if (event_of_other_window(state, event)) continue;
        std::array<uint8_t, sizeof(SDL_Event)> bytes;
        std::memcpy(bytes.data(), &event, sizeof(event));
        if (event.type == SDL_MOUSEMOTION && !state.queued_events.empty()) {
            SDL_Event last;
            std::memcpy(&last, state.queued_events.back().data(), sizeof(last));
            if (last.type == SDL_MOUSEMOTION) {
                state.queued_events.back() = bytes;
                continue;
            }
        }
        state.queued_events.push_back(bytes);
    }
    // The widgets see the input once per frame, as the state it left:
    // a press and its release in one frame, or a press where the pointer
    // only just arrived, would reach no widget. This frame takes events in
    // order until one would change what it has seen already; that one and
    // everything after it wait for the next frames.
    const bool trickle = state.queued_events.size() <= MAX_QUEUED_EVENTS;
    Frame_Input_Changes changes;
    while (!state.queued_events.empty()) {
        std::memcpy(&event, state.queued_events.front().data(), sizeof(event));
        if (trickle && is_mapped_button_event(event) && event.type == SDL_MOUSEBUTTONDOWN && !state.queued_front_moved) {
            // A press away from the pointer moves it there first, as a
            // motion would, so what lies there is hovered: the press then
            // waits for the frame after. (A release is taken where it is:
            // a drag that holds the pointer in place has moved it back.)
            const Vec2i at = to_pixels(state, event.button.x, event.button.y);
            if (at != io.mouse_pos) {
                SDL_Event motion{};
                motion.type = SDL_MOUSEMOTION;
                if (event_waits_for_next_frame(changes, motion)) break;
                move_pointer(io, at);
                note_frame_input_change(changes, motion);
                state.queued_front_moved = true;
            }
        }
        if (trickle && event_waits_for_next_frame(changes, event)) break;
        state.queued_events.pop_front();
        state.queued_front_moved = false;
        if (state.pen_message_seen) {
            state.pen_message_seen = false;
            io.is_mouse_pen = true;
        }
        note_frame_input_change(changes, event);
        handle_event(state, event);
    }
    if (platform::take_quit_signal()) request_quit(state);

    // A drag outside the window: the window follows the global pointer, and
    // a button that went up out there (whose release SDL may never deliver)
    // is released.
    const Vec2i size = io.window_size;
    const bool outside = io.mouse_pos.x < 0 || io.mouse_pos.y < 0 || io.mouse_pos.x >= size.x || io.mouse_pos.y >= size.y;
    if (!io.is_mouse_pen && io.mouse_down != 0 && outside && state.global_mouse && state.queued_events.empty()) {
        int32_t gx = 0, gy = 0;
        uint32_t mask = state.global_mouse(state.global_mouse_data, &gx, &gy);
        int wx = 0, wy = 0;
        if (state.window) SDL_GetWindowPosition(state.window, &wx, &wy);
        move_pointer(io, to_pixels(state, gx - wx, gy - wy));
        Mouse_Buttons down = io.mouse_down;
        if (io.active_alt_press && (down & bit(Mouse_Button::Middle))) down = (down & ~bit(Mouse_Button::Middle)) | bit(Mouse_Button::Left);
        struct Release { Mouse_Button button; uint8_t sdl_button; uint32_t mask; };
        constexpr Release releases[] = {{Mouse_Button::Left, SDL_BUTTON_LEFT, SDL_BUTTON_LMASK},
                                        {Mouse_Button::Middle, SDL_BUTTON_MIDDLE, SDL_BUTTON_MMASK},
                                        {Mouse_Button::Right, SDL_BUTTON_RIGHT, SDL_BUTTON_RMASK}};
        for (const Release& r : releases)
            if ((down & bit(r.button)) && !(mask & r.mask)) release_button(io, r.sdl_button);
    }
    if (io.mouse_down == 0) io.is_mouse_pen = false;
    state.maximized = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_MAXIMIZED) != 0;

    // The candidate window goes to the caret the active box reported.
    if (io.text_input_rect != state.text_input_rect) {
        state.text_input_rect = io.text_input_rect;
        const auto& r = io.text_input_rect;
        SDL_Rect rect = {int(r[0] / state.pixel_scale_x), int(r[1] / state.pixel_scale_y), int(r[2] / state.pixel_scale_x),
                         int(r[3] / state.pixel_scale_y)};
        if (r[2] > 0) SDL_SetTextInputRect(&rect);
    }

    if (io.mouse_cursor != state.current_cursor) {
        Mouse_Cursor cursor = io.mouse_cursor;
        if (size_t(cursor) >= mouse_cursor_count) cursor = Mouse_Cursor::Default;
        if (io.is_mouse_pen && cursor == Mouse_Cursor::None) cursor = Mouse_Cursor::Default;
        if (cursor == Mouse_Cursor::None) {
            SDL_ShowCursor(SDL_DISABLE);
        } else {
            if (state.cursors[size_t(cursor)]) SDL_SetCursor(state.cursors[size_t(cursor)]);
            SDL_ShowCursor(SDL_ENABLE);
        }
        state.current_cursor = cursor;
    }
}

// [SECTION] Window

bool set_window_icon(Platform_State& state, std::span<const uint8_t> png) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &channels, 4);
    if (!pixels) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels, width, height, 32, 4 * width, 0xFF, 0xFF00, 0xFF0000,
                                                    0xFF000000);
    MV_ASSERT(surface != nullptr, "Could not create the window icon's surface: %s", SDL_GetError());
    SDL_SetWindowIcon(state.window, surface);
    SDL_FreeSurface(surface);
    stbi_image_free(pixels);
    return true;
}

Rect get_window_rect(const Platform_State& state) {
    MV_ASSERT(state.window != nullptr);
    Rect rect;
    SDL_GetWindowPosition(state.window, &rect.x, &rect.y);
    SDL_GetWindowSize(state.window, &rect.w, &rect.h);
    return rect;
}

void set_window_rect(Platform_State& state, Rect rect) {
    MV_ASSERT(state.window != nullptr);
    SDL_SetWindowPosition(state.window, rect.x, rect.y);
    SDL_SetWindowSize(state.window, rect.w, rect.h);
}

Hit hit_test_point(int32_t x, int32_t y, int32_t w, int32_t h, int32_t border, bool maximized,
                   bool on_drag_area) {
    Hit inside = on_drag_area ? Hit::Draggable : Hit::Normal;
    if (maximized) return inside;
    if (y < border) return x < border ? Hit::Resize_Top_Left : x > w - border ? Hit::Resize_Top_Right : Hit::Resize_Top;
    if (y > h - border)
        return x < border ? Hit::Resize_Bottom_Left : x > w - border ? Hit::Resize_Bottom_Right : Hit::Resize_Bottom;
    if (x < border) return Hit::Resize_Left;
    if (x > w - border) return Hit::Resize_Right;
    return inside;
}

bool title_bar_drags_at(const Platform_State& state, Vec2i point) {
    const Title_Bar_Area& area = state.title_bar;
    if (!point_in_rect(area.bar, point)) return false;
    for (const Rect& widget : area.widgets)
        if (point_in_rect(widget, point)) return false;
    return state.ctx && window_at(*state.ctx, point) == area.window;
}

int hit_test(SDL_Window* window, const SDL_Point* point, void* data) {
    auto* state = static_cast<Platform_State*>(data);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const bool drag = title_bar_drags_at(*state, to_pixels(*state, point->x, point->y));
    return int(hit_test_point(point->x, point->y, w, h, state->ctx->style.size(Size_Id::Window_Resize_Size),
                              state->maximized, drag));
}

uint32_t display_layout_hash_of(std::span<const Display_Size> displays) {
    uint32_t hash = 1;
    for (const Display_Size& d : displays) {
        uint8_t bytes[8];
        for (int i = 0; i < 4; i++) {
            bytes[i] = uint8_t(uint32_t(d.width) >> (8 * i));
            bytes[4 + i] = uint8_t(uint32_t(d.height) >> (8 * i));
        }
        hash = base::adler32(std::span<const uint8_t>(bytes, 8), hash);
    }
    return hash;
}

std::vector<Display_Size> display_sizes() {
    std::vector<Display_Size> sizes;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode{};
        if (SDL_GetCurrentDisplayMode(i, &mode) != 0) continue;
        sizes.push_back({mode.w, mode.h});
    }
    return sizes;
}

uint32_t display_layout_hash() {
    std::vector<Display_Size> sizes = display_sizes();
    return display_layout_hash_of(sizes);
}

} // namespace qui2
