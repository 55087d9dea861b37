#include "qui2/popup.h"

#include <algorithm>

#include "qui2/window.h"

namespace qui2 {

// [SECTION] Placement

Tooltip_Place place_tooltip(Rect w, Vec2i size, int32_t gap, Rect bounds, bool right) {
    Tooltip_Place place;
    if (right) {
        place.pos = {w.x + w.w + gap, w.y + (w.h - size.y) / 2};
        place.tail = Widget_Opt::Tail_Left;
        if (place.pos.x + size.x > bounds.x + bounds.w) {
            place.pos.x = w.x - gap - size.x;
            place.tail = Widget_Opt::Tail_Right;
        }
    } else {
        place.pos = {w.x + (w.w - size.x) / 2, w.y - size.y - gap};
        place.tail = Widget_Opt::Tail_Bottom;
        if (place.pos.y < bounds.y) {
            place.pos.y = w.y + w.h + gap;
            place.tail = Widget_Opt::Tail_Top;
        }
    }
    return place;
}

int32_t place_drop_down_y(Rect w, int32_t height, int32_t divider, Rect bounds) {
    int32_t y = w.y + w.h + divider;
    if (y + height > bounds.h) y = std::max(w.y - height - divider, bounds.y);
    return y;
}

int32_t tooltip_wrap_units(size_t text_bytes) { return text_bytes > 380 ? 400 : 200; }

bool submenu_keeps_open(const Submenu_Input& in) {
    bool keep = in.hovered;
    const Window* sub = in.submenu;
    if (sub && sub->open) {
        bool on_its_side = in.open_left ? in.mouse.x <= sub->rect.x + sub->rect.w : in.mouse.x >= sub->rect.x - in.divider;
        if (on_its_side) {
            auto inside = [&](Rect r) {
                return r.x <= in.mouse.x && in.mouse.x < r.x + r.w && r.y <= in.mouse.y && in.mouse.y < r.y + r.h;
            };
            keep = in.pressed ? inside(in.entry) || inside(sub->rect) : true;
        }
    }
    if (in.released) keep = false;
    return keep;
}

} // namespace qui2
