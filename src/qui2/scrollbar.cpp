#include "qui2/scrollbar.h"

#include <algorithm>
#include <cmath>

namespace qui2 {

Scrollbar_Rects get_scrollbar_rects(const Context& ctx, const Panel& panel, int32_t max_scroll, Rect body,
                                    std::array<int32_t, 2> content_size, bool vertical) {
    const int32_t sb = ctx.style.size(Size_Id::Scrollbar_Size);
    const int32_t div = ctx.style.size(Size_Id::Divider);
    const int32_t d = sb - div;
    const auto [x, y, w, h] = body;
    Scrollbar_Rects r;
    if (vertical) {
        r.bar = {x + w + div, y, d, h};
        r.thumb = {x + w + div, y + d, d, h - 2 * d};
        r.decrement = {x + w + div, y, d, d};
        r.increment = {x + w + div, y + h - d, d, d};
        r.divider = {x + w, y, div, h + sb};
    } else {
        r.bar = {x, y + h + div, w, d};
        r.thumb = {x + d, y + h + div, w - 2 * d, d};
        r.decrement = {x, y + h + div, d, d};
        r.increment = {x + w - d, y + h + div, d, d};
        r.divider = {x, y + h, w + sb, div};
    }

    // The thumb starts as the whole track and is shortened along the axis.
    const int axis = vertical ? 1 : 0;
    const int64_t length = vertical ? h : w;
    const int64_t content = content_size[axis];
    const int64_t track = length - 2 * d;
    const int64_t proportional = content > 0 ? track * length / content : track;
    const int64_t minimum = std::min<int64_t>(length - 2 * sb, 60);
    const int64_t thumb = std::max(proportional, minimum);
    const int64_t offset = max_scroll > 0 ? (track - thumb) * panel.scroll[axis] / max_scroll : 0;
    if (vertical) {
        r.thumb.y += int32_t(offset);
        r.thumb.h = int32_t(thumb);
    } else {
        r.thumb.x += int32_t(offset);
        r.thumb.w = int32_t(thumb);
    }
    return r;
}

Scroll_Step ease_scroll(int32_t scroll, int32_t target, int32_t max_scroll) {
    const int32_t hi = std::max(max_scroll, 0);
    Scroll_Step s;
    s.target = std::clamp(target, 0, hi);
    const int32_t current = std::clamp(scroll, 0, hi);
    const int32_t next = int32_t(std::trunc(double(current) * 0.7 + double(s.target) * 0.3));
    s.scroll = std::abs(next - current) <= 1 ? s.target : next;
    return s;
}

} // namespace qui2
