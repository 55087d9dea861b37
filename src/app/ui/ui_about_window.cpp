/*
 * Draws the "About" window from top to bottom in layout rows: title and version, tagline and
 * paragraphs, then the close button, with the picture painted first so that the text lies over it.
 * The picture's texture is made when the window is first shown and kept in a static state for
 * later frames. Fonts, colours and sizes are pushed on the context's stacks and popped in reverse,
 * so an early exit added between them would leave the stacks unbalanced.
 */
#include "app/ui/ui_about_window.h"

#include <span>
#include <string>

#include "app/core/app.h"
#include "app/ui/widgets/ui_window_parts.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/gl/renderer.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

// The embedded background picture (1282 x 706 PNG).
extern const unsigned char about_background_png[];
// The array above is declared without a length, so sizeof can't measure it here; the span over the
// picture needs this value.
extern const size_t about_background_png_size;

using qui2::Color_Id;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

constexpr const char* TAGLINE = "Real-time volumetric fluid simulation for games and film.";
constexpr const char* VISION_TEXT =
    "We believe simulation should be as immediate as painting: every change seen at once, every idea tried in "
    "seconds instead of hours, so that artists spend their time on the look and not on waiting.";
constexpr const char* PRODUCT_TEXT =
    "Mirevale simulates fire, smoke and explosions on the GPU, renders them with lighting and shadows in its "
    "viewport, and exports flipbooks, image sequences and VDB volumes ready for your engine or renderer.";
constexpr const char* LEGAL_TEXT = "\u00a9 2021-2026 Mirevale Labs. All rights reserved.";

} // namespace

About_Window_State& about_window_state() {
    static About_Window_State state;
    return state;
}

uint32_t ensure_about_background(About_Window_State& state, Texture_Maker make) {
    if (!state.creation_attempted) {
        // Set apart from the texture name, as a failed attempt also leaves 0 and would otherwise
        // be repeated in each frame.
        state.creation_attempted = true;
        state.background_texture = make ? make() : 0;
    }
    return state.background_texture;
}

uint32_t make_about_background_texture() {
    return qui2::create_texture_from_image_data(std::span<const uint8_t>(about_background_png, about_background_png_size));
}

void ui_about_window(qui2::Context& ctx, qui2::Texture_Session* session) {
    // Returns before the texture is asked for, so a start of the program that never shows this
    // window doesn't decode the picture.
    if (!qui2::begin_window(ctx, "About", {}, Widget_Opt::Closed | Widget_Opt::Size_To_Content)) return;
    qprofiler::Cpu_Zone zone("UI: About Window", MV_HERE);
    const uint32_t texture = ensure_about_background(about_window_state(), make_about_background_texture);

    // The upper two thirds of the picture fill the lower two thirds of the window.
    const Rect clip = qui2::get_clip_rect(ctx);
    // Without a texture or a session the picture is left out and the text is drawn all the same.
    // In a clip 300 px high the rect starts at 100 and runs to 400, so the picture's upper 200 px
    // are seen.
    if (texture != 0 && session) {
        const qui2::Texture_Lookup slot = qui2::get_texture_id(*session, texture);
        // Toned down, so that the text over it stays readable.
        qui2::draw_rect_textured(ctx, {clip.x, clip.y + clip.h / 3, clip.w, clip.h}, slot.id, {0, 1}, {1, 0},
                                 qui2::Color{150, 150, 150, 255});
    }

    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(16));
    qui2::layout_row(ctx, {Unit(350), Unit(80)}, {Unit(40)});
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Large_Bold);
    Rect title = qui2::layout_next(ctx);
    // The title's cell is taken out of the layout, moved left by 8 units and pushed back, so that
    // the label uses the moved rect.
    title.x -= qui2::resolve_unit(ctx, Unit(8));
    qui2::layout_push_rect(qui2::get_layout(ctx), title);
    qui2::label(ctx, "Mirevale\u2122", "logo");
    qui2::pop_font(ctx);
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Small);
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    const std::string version = std::string("v") + VERSION_TEXT;
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), version, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                            Widget_Opt::Text_Align_Right);
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);

    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    push_style_font(ctx, Font_Id::Font, Font_Id::Font2_Bold);
    qui2::text_wrapped(ctx, TAGLINE, Font_Id::Font);
    qui2::pop_font(ctx);
    // The paragraphs lie over the picture: in the full text colour, not the
    // dim one, which the picture's bright parts would swallow.
    push_style_font(ctx, Font_Id::Font, Font_Id::Font2);
    qui2::text_wrapped(ctx, VISION_TEXT, Font_Id::Font);
    qui2::text_wrapped(ctx, PRODUCT_TEXT, Font_Id::Font);
    qui2::pop_font(ctx);
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Small);
    qui2::text_wrapped(ctx, LEGAL_TEXT, Font_Id::Font);
    qui2::pop_font(ctx);

    qui2::layout_row(ctx, {Unit(0), Unit(124)}, {Unit(33)});
    // Uses up the row's first cell, which puts the close button in the 124 unit column on the
    // right.
    qui2::layout_next(ctx);
    accent_close_button(ctx);
    qui2::pop_size(ctx);
    qui2::end_window(ctx);
}

} // namespace app
