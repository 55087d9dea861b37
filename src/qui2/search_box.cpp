/*
 * Places a window's search field in its title bar and runs the text box there, stepping outside
 * the panel's clip for the duration.
 */
#include "qui2/search_box.h"

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/textbox.h"

namespace qui2 {

// At scale 1, a window at x 100, 600 wide, with a title height of 24 puts the field at x 100 + 600
// - 170 - 24 = 406 + 100 = 506, 2 pixels below the window's top.
Rect search_box_rect(const Context& ctx, Rect window_rect) {
    const int32_t w = resolve_unit(ctx, Unit(SEARCH_BOX_WIDTH));
    const int32_t h = resolve_unit(ctx, Unit(SEARCH_BOX_HEIGHT));
    const int32_t title = ctx.style.size(Size_Id::Title_Height);
    return {window_rect.x + window_rect.w - w - title, window_rect.y + (title - h) / 2, w, h};
}

void search_textbox(Context& ctx, std::string* text) {
    // The field lies in the title bar, outside the panel's clip.
    const Rect clip = get_clip_rect(ctx);
    pop_clip_rect(ctx);

    layout_push_rect(get_layout(ctx), search_box_rect(ctx, get_current_window(ctx).rect));
    // The id comes from the address, so the string must stay in place between frames to keep its
    // editing state.
    const uint64_t id = get_id_ptr(ctx, text);
    const Rect rect = layout_next(ctx, true);
    textbox_raw(ctx, id, rect, text, "Search",
                Widget_Opt::Priority | Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon |
                    Widget_Opt::Clear_Icon);

    // Puts the saved clip back, which keeps the caller's clip stack balanced.
    push_clip_rect(ctx, clip, true, Widget_Opt::No_Round_Corners);
}

} // namespace qui2
