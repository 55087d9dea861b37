/*
 * Draws the guided-tour panel with immediate-mode widgets: a banner with a close button and
 * heading, a short text, then one row for each tutorial. ui_onboarding_panel lays these out from
 * top to bottom, and onboarding_tutorial_button turns a click into a request for a new project
 * that runs the lesson. The banner texture is the one thing kept between frames. Closing only
 * clears show_onboarding_panel in the UI state. What is drawn later lies on top, so the banner has
 * to come before its button and heading.
 */
#include "app/ui/ui_onboarding_panel.h"

#include <cmath>
#include <span>

#include "app/core/guided_tour.h"
#include "app/core/project_commands.h"
#include "app/shell.h"
#include "app/core/ui_state.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/formatted_text.h"
#include "qui2/gl/renderer.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"

namespace app {

extern const unsigned char onboarding_banner_png[];
extern const size_t onboarding_banner_png_size;

namespace {

using qui2::Color;
using qui2::Color_Id;
using qui2::Unit;
using qui2::Widget_Opt;

constexpr Color ROW_HOVER{64, 53, 137, 255};
constexpr Color ROW_ICON_SHADE{0, 0, 0, 30};
constexpr Color OPAQUE_WHITE{255, 255, 255, 255};

// Made on the panel's first display and kept for the run.
uint32_t onboarding_banner_texture = 0;

// The texture is made from the embedded image on the first call that finds a renderer. While it is
// still 0, nothing is drawn and the next call tries again, so an early call without a platform
// does no harm.
void draw_banner(qui2::Context& ctx, qui2::Rect cell) {
    App_State& app = app_state();
    if (onboarding_banner_texture == 0 && app.platform && app.platform->renderer)
        onboarding_banner_texture = qui2::create_texture_from_image_data({onboarding_banner_png, onboarding_banner_png_size});
    if (onboarding_banner_texture == 0 || !app.platform || !app.platform->renderer) return;
    const qui2::Texture_Lookup slot = qui2::get_texture_id(app.platform->renderer->session, onboarding_banner_texture);
    qui2::push_clip_rect(ctx, cell, true, Widget_Opt::Wide_Round_Corners);
    // The v coordinate runs from 1 at the first corner to 0 at the opposite one, which turns the
    // picture over vertically. The clip pushed above gives it the rounded corners.
    qui2::draw_rect_textured(ctx, cell, slot.id, {0, 1}, {1, 0}, OPAQUE_WHITE);
    qui2::pop_clip_rect(ctx);
}

} // namespace

void onboarding_tutorial_button(qui2::Context& ctx, std::string_view title, std::string_view icon,
                                std::string_view lesson) {
    // The title is also the control's id, so two rows of one panel need different titles.
    const qui2::Control control = qui2::get_control(ctx, title, Widget_Opt::Hand_Cursor);
    const qui2::Rect rect = control.rect;
    // A held row stays lit even when the mouse has moved off it.
    const bool lit = ctx.hover_id == control.id || ctx.active_id == control.id;
    qui2::push_clip_rect(ctx, rect, true);
    qui2::draw_rect(ctx, rect, lit ? ROW_HOVER : ctx.style.color(Color_Id::Background3));
    // The icon takes a square as wide as the row is high, and the text gets the rest. A row of 300
    // by 50 gives a 50 wide icon and 250 for the title; a row narrower than its height leaves the
    // text a width of 0, not a negative one.
    const qui2::Rect square{rect.x, rect.y, rect.h, rect.h};
    qui2::draw_rect(ctx, square, ROW_ICON_SHADE);
    qui2::draw_icon(ctx, square, icon, ctx.style.color(Color_Id::Text));
    qui2::push_size(ctx, qui2::Size_Id::Padding_X, Unit(16));
    const qui2::Rect text_rect{rect.x + rect.h, rect.y, std::max(0, rect.w - rect.h), rect.h};
    qui2::draw_control_text(ctx, text_rect, title, ctx.style.color(Color_Id::Text), qui2::Font_Id::Font,
                            Widget_Opt::None);
    qui2::pop_size(ctx);
    qui2::pop_clip_rect(ctx);
    if (qui2::has(control.result, qui2::Control_Result::Click)) request_new_project(app_state(), lesson);
}

void ui_onboarding_panel(qui2::Context& ctx) {
    qui2::Rect area = qui2::layout_next(ctx);
    const int32_t pad_x = ctx.style.size(qui2::Size_Id::Content_Padding_X);
    const int32_t pad_y = ctx.style.size(qui2::Size_Id::Content_Padding_Y);
    area = {area.x + pad_x, area.y + pad_y, std::max(0, area.w - 2 * pad_x), std::max(0, area.h - 2 * pad_y)};
    qui2::push_layout(ctx, area);

    // The banner keeps the picture's shape whatever the panel's width.
    qui2::layout_row(ctx, {Unit(0)}, {Unit(90)});
    // The row's 90 units only serve to obtain the position and width. The height is then replaced
    // by 0.4 of the width, and the corrected rectangle is pushed back for the next control to
    // take.
    qui2::Rect banner = qui2::layout_next(ctx);
    banner.h = int32_t(std::trunc(banner.w * 0.4));
    qui2::layout_push_rect(qui2::get_layout(ctx), banner);
    qui2::get_control(ctx, "#header");
    draw_banner(ctx, banner);

    const int32_t close_side = qui2::resolve_unit(ctx, Unit(36));
    qui2::layout_push_rect(qui2::get_layout(ctx), {banner.x + banner.w - close_side, banner.y, close_side, close_side});
    if (qui2::has(qui2::button(ctx, "####close_onboarding", "close_white",
                               Widget_Opt::Text_Align_Center | Widget_Opt::No_Highlight | Widget_Opt::No_Frame |
                                   Widget_Opt::Hand_Cursor),
                  qui2::Control_Result::Click))
        ui_state().show_onboarding_panel = false;
    qui2::tooltip(ctx, "Close Guided Tour Panel", {}, false, false);

    // The icon is drawn in the upper 0.7 of the banner, then the same box moves down by half its
    // height for the title. A banner 310 wide is 124 high, so the box is 86 high and the title's
    // box starts 43 below the top.
    qui2::Rect heading = banner;
    heading.h = int32_t(std::trunc(banner.h * 0.7));
    qui2::draw_icon(ctx, heading, "tutorial", ctx.style.color(Color_Id::White));
    heading.y += heading.h / 2;
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font2_Bold)]);
    qui2::draw_control_text(ctx, heading, "Mirevale Guided Tours", ctx.style.color(Color_Id::White),
                            qui2::Font_Id::Font, Widget_Opt::Text_Align_Center);
    qui2::pop_font(ctx);

    qui2::layout_row(ctx, {Unit(0)}, {Unit(1)});
    qui2::layout_next(ctx);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(qui2::Size_Id::Height)});
    qui2::markup_text(ctx, "The following tutorials are available \xe2\x80\x94 click one to start. Starting a tutorial "
                           "will close your current project.");
    qui2::layout_row(ctx, {Unit(0)}, {Unit(8)});
    qui2::layout_next(ctx);

    qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, Unit(4));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(50)});
    // The lesson constant is both the visible title and the key passed to request_new_project, so
    // changing its text changes both.
    onboarding_tutorial_button(ctx, LESSON_BASIC_OVERVIEW, "tutorial_basic_overview", LESSON_BASIC_OVERVIEW);
    onboarding_tutorial_button(ctx, LESSON_IMAGE_EXPORT, "tutorial_export_image", LESSON_IMAGE_EXPORT);
    qui2::pop_size(ctx);

    qui2::pop_layout(ctx);
}

} // namespace app
