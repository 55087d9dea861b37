#pragma once
// A headless driver for toolkit frames in tests: a real Context and draw
// list, input scripted frame by frame and fed through the platform layer's
// own event handling (so presses count clicks and set drag protection as
// in the program), a clock the test sets, and the frame's draw list read
// back as rectangles, text runs, icons and clip rectangles.
//
//   frame_script::Driver d;                       // 800 x 600
//   d.frame(Input().at(10, 10).press());          // body-less frame
//   auto f = d.frame(Input().release(), [&](Context& ctx) {
//       Control c = get_control(ctx, "OK");
//       EXPECT_TRUE(has(c.result, Control_Result::Click));
//   });
//   EXPECT_EQ(f.rects().size(), 0u);
//
// `frame` runs the body inside a test surface: one window covering the
// whole platform window, under the mouse, its clip rectangle, a panel
// record (focus numbering from 2, wrapped at the end like a panel does) and
// a layout over the window. `frame_raw` runs the body between `begin` and
// `end` only, for tests that open their own windows and panels.
//
// Header only; the test binary links mv_qui2 and SDL2.

#include <cstdlib>
#include <SDL2/SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"
#include "qui2/sdl/io_map.h"
#include "qui2/sdl/main.h"
#include "support/draw_list_decoder.h"

namespace frame_script {

using qui2::Context;
using qui2::Key;
using qui2::Modifier_Key;
using qui2::Mouse_Button;
using qui2::Vec2i;

// [SECTION] Scripted input

// One frame's input, applied in this order: key presses (modifiers first,
// so a stroke sees them), mouse move, button presses and releases in the
// order given, typed text, wheel, key releases. Every setter returns the input, so a
// frame reads as one chain.
struct Input {
    std::optional<Vec2i> mouse;             // new mouse position; unchanged when absent
    struct Button_Event {
        Mouse_Button button;
        bool down;
    };
    std::vector<Button_Event> buttons;      // presses and releases, in the order given
    std::vector<Key> keys_pressed;          // keys going down (a held key stays down)
    std::vector<Key> keys_released;
    std::string text;                       // typed UTF-8
    std::array<int32_t, 2> wheel{};         // wheel notches, x and y
    double dt = 1.0 / 60.0;                 // clock advance before this frame

    Input& at(int32_t x, int32_t y) { mouse = Vec2i{x, y}; return *this; }
    Input& press(Mouse_Button b = Mouse_Button::Left) { buttons.push_back({b, true}); return *this; }
    Input& release(Mouse_Button b = Mouse_Button::Left) { buttons.push_back({b, false}); return *this; }
    // Press and release within the frame.
    Input& click(Mouse_Button b = Mouse_Button::Left) { press(b); return release(b); }
    Input& key_down(Key k) { keys_pressed.push_back(k); return *this; }
    Input& key_up(Key k) { keys_released.push_back(k); return *this; }
    // Down and up within the frame, the modifiers held for it only.
    Input& key(Key k, std::initializer_list<Key> modifiers = {}) {
        for (Key m : modifiers) key_down(m);
        key_down(k);
        key_up(k);
        for (Key m : modifiers) key_up(m);
        return *this;
    }
    Input& type(std::string_view utf8) { text += utf8; return *this; }
    Input& scroll(int32_t x, int32_t y) { wheel = {x, y}; return *this; }
    Input& after(double seconds) { dt = seconds; return *this; }
};

// [SECTION] Decoded frame

// Consecutive glyph quads of one font texture and colour.
struct Text_Run {
    qui2::Texture_Id texture{};
    qui2::Color color;
    qui2::Rect_F bounds; // union of the glyph quads
    int32_t glyphs = 0;
    uint32_t clip = 0;
};

struct Icon_Quad {
    std::string name; // empty when no baked icon has these texture coordinates
    qui2::Rect_F rect;
    qui2::Color color;
    uint32_t clip = 0;
};

struct Frame {
    test_support::Decoded_Frame decoded; // every shape in writing order
    std::vector<std::string> errors;     // of the decoder
    qui2::Draw_List* list = nullptr;

    // Untextured rectangles (plain and rounded), in writing order.
    std::vector<test_support::Decoded_Prim> rects() const {
        std::vector<test_support::Decoded_Prim> out;
        for (const auto& p : decoded.prims)
            if (p.kind == qui2::Prim_Kind::Rect || p.kind == qui2::Prim_Kind::Rect_Rounded ||
                p.kind == qui2::Prim_Kind::Rect_Rounded_Outline)
                out.push_back(p);
        return out;
    }
    std::vector<test_support::Decoded_Prim> of_kind(qui2::Prim_Kind kind) const {
        std::vector<test_support::Decoded_Prim> out;
        for (const auto& p : decoded.prims)
            if (p.kind == kind) out.push_back(p);
        return out;
    }
    // Glyph quads: textured rectangles of a font atlas (a slot past the
    // four fixed textures).
    std::vector<Text_Run> text_runs() const {
        std::vector<Text_Run> out;
        for (const auto& p : decoded.prims) {
            if (p.kind != qui2::Prim_Kind::Rect_Textured || uint32_t(p.texture_field) <= 3) continue;
            bool joins = !out.empty() && out.back().texture == qui2::Texture_Id(p.texture_field) &&
                         out.back().color == p.color && out.back().clip == p.clip;
            if (!joins) out.push_back({qui2::Texture_Id(p.texture_field), p.color, p.rect, 0, p.clip});
            Text_Run& run = out.back();
            float x0 = std::min(run.bounds.x, p.rect.x), y0 = std::min(run.bounds.y, p.rect.y);
            float x1 = std::max(run.bounds.x + run.bounds.w, p.rect.x + p.rect.w);
            float y1 = std::max(run.bounds.y + run.bounds.h, p.rect.y + p.rect.h);
            run.bounds = {x0, y0, x1 - x0, y1 - y0};
            run.glyphs += 1;
        }
        return out;
    }
    // Icon quads, named by the context's baked icon table when given.
    std::vector<Icon_Quad> icons(const qui2::Icons* table = nullptr) const {
        std::vector<Icon_Quad> out;
        for (const auto& p : decoded.prims) {
            if (p.kind != qui2::Prim_Kind::Rect_Textured || p.texture_field != uint32_t(qui2::Texture_Id::Icons))
                continue;
            Icon_Quad q{{}, p.rect, p.color, p.clip};
            if (table)
                for (const auto& set : table->texture_data)
                    for (const auto& [name, icon] : set)
                        if (float(icon.uv1[0]) == p.uv0.x && float(icon.uv1[1]) == p.uv0.y &&
                            float(icon.uv2[0]) == p.uv1.x && float(icon.uv2[1]) == p.uv1.y)
                            q.name = name;
            out.push_back(q);
        }
        return out;
    }
    // The clip rectangle a shape was written under (zero size: not clipped).
    qui2::Rect_F clip_of(const test_support::Decoded_Prim& p) const {
        uint32_t offset = p.clip & ~qui2::CLIP_ROUNDED_BIT;
        if (offset == 0 || !list) return {};
        return {test_support::read_f32(*list, offset, 0), test_support::read_f32(*list, offset, 4),
                test_support::read_f32(*list, offset, 8), test_support::read_f32(*list, offset, 12)};
    }
};

// [SECTION] Driver

struct Driver {
    Context* ctx = nullptr;
    qui2::Draw_List* draw_list = nullptr;
    qui2::Platform_State platform; // only `ctx` is used: the event handling needs no window
    qui2::Window window{};         // the test surface's window (depth 0)
    qui2::Panel panel{};           // and its panel record
    double time = 1'000'000.0;     // the clock of the next frame, seconds

    explicit Driver(Vec2i window_size = {800, 600}) {
        ctx = qui2::create_context(base::heap_allocator());
        draw_list = qui2::create_draw_list(base::heap_allocator());
        ctx->draw_list = draw_list;
        ctx->io.window_size = window_size;
        ctx->current_time = time;
        platform.ctx = ctx;
    }
    ~Driver() {
        ctx->draw_list = nullptr;
        qui2::destroy_draw_list(draw_list);
        qui2::destroy_context(ctx);
        base::free_temp();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Loads every style font at its style size from `library` (a test's
    // font library, e.g. test_fonts::Font_Test's), so widgets can draw text.
    void load_fonts(qui2::Font_Library& library) { qui2::update_style_fonts(library, ctx->style); }

    // The whole-window rectangle of the test surface.
    qui2::Rect surface() const { return {0, 0, ctx->io.window_size.x, ctx->io.window_size.y}; }

    // Applies the input as the event pump would, before the frame begins.
    void apply(const Input& in) {
        qui2::Io& io = ctx->io;
        time += in.dt;
        for (Key k : in.keys_pressed) send_key(k, true);
        if (in.mouse) {
            io.mouse_pos = *in.mouse;
            // The pump's rule: more than 4 px from the press on either axis.
            if (std::abs(io.mouse_pos.x - io.mouse_pressed_pos.x) > 4 || std::abs(io.mouse_pos.y - io.mouse_pressed_pos.y) > 4)
                io.mouse_drag_protection = false;
        }
        for (const Input::Button_Event& b : in.buttons) send_button(b.button, b.down);
        if (!in.text.empty()) qui2::input_text(io, in.text);
        if (in.wheel[0] != 0 || in.wheel[1] != 0) {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.x = in.wheel[0];
            e.wheel.y = in.wheel[1];
            qui2::handle_event(platform, e);
        }
        for (Key k : in.keys_released) send_key(k, false);
    }

    // One frame with the test surface around the body.
    Frame frame(const Input& in, const std::function<void(Context&)>& body = {}) {
        return frame_raw(in, [&](Context& c) {
            open_surface();
            if (body) body(c);
            close_surface();
        });
    }

    // One frame with nothing between begin and end but the body.
    Frame frame_raw(const Input& in, const std::function<void(Context&)>& body = {}) {
        apply(in);
        qui2::begin(*ctx);
        ctx->current_time = time; // the injected clock
        if (body) body(*ctx);
        Frame out;
        // Read the words before `end` sorts them: they are in writing order.
        out.decoded = test_support::decode_frame(*draw_list);
        out.errors = out.decoded.errors;
        out.list = draw_list;
        qui2::end(*ctx);
        return out;
    }

    // The surface's parts, for bodies of `frame_raw` that want them in a
    // different order.
    void open_surface() {
        ctx->window_stack.push_back(&window);
        ctx->hover_window = &window; // the test window is always under the mouse
        ctx->pending_hover_window = &window;
        qui2::push_clip_rect(*ctx, surface());
        ctx->panel_stack.push_back(&panel);
        panel.focus_counter = 2;
        if (panel.pending_focus != 0) {
            ctx->active_id = qui2::FOCUS_MOVING_ID;
            ctx->updated_active = true;
        }
        qui2::push_layout(*ctx, surface());
    }
    void close_surface() {
        // The panel's focus wrap: past the last to the first, before the
        // first to the last; dropped when nothing focusable was drawn.
        if (panel.pending_focus != 0) {
            if (panel.focus_counter == 2) panel.pending_focus = 0;
            else if (panel.pending_focus >= panel.focus_counter) panel.pending_focus = 2;
            else if (panel.pending_focus == 1) panel.pending_focus = panel.focus_counter - 1;
        }
        ctx->layout_stack.pop_back();
        ctx->panel_stack.pop_back();
        qui2::pop_clip_rect(*ctx);
        ctx->window_stack.pop_back();
    }

  private:
    void send_button(Mouse_Button b, bool down) {
        for (const qui2::Sdl_Mouse_Button_Entry& entry : qui2::sdl_mouse_button_map) {
            if (entry.button != b) continue;
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = entry.sdl_button;
            e.button.x = ctx->io.mouse_pos.x; // button events carry the pointer
            e.button.y = ctx->io.mouse_pos.y;
            qui2::handle_event(platform, e);
            return;
        }
    }
    void send_key(Key k, bool down) {
        for (const qui2::Sdl_Key_Entry& entry : qui2::sdl_key_map) {
            if (entry.key != k) continue;
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.keysym.sym = entry.sdl_keycode;
            qui2::handle_event(platform, e);
            return;
        }
        // Keys the SDL map leaves out: set the state directly.
        qui2::Io& io = ctx->io;
        if (down) {
            io.key_down.set(size_t(k));
            io.key_pressed.set(size_t(k));
        } else {
            io.key_down.reset(size_t(k));
            io.key_released.set(size_t(k));
        }
    }
};

} // namespace frame_script
