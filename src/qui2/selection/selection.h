#pragma once
// Which items of an editor are selected, for any key type: plain and Ctrl
// clicks, the rubber-band box (replacing, or toggling with Ctrl), and
// dropping items that were not drawn this frame. The editor drives it once
// per frame:
//
//   begin_items(ctx, sel);
//   for each item: its own control, then update_item(ctx, sel, key);
//   selection_box(ctx, &sel.box, &sel.box_active);   // qui2/split_view.h
//   purge_untouched_items(sel);
//
// A press on an item, by modifiers (exactly {Ctrl} counts as Ctrl; Ctrl
// with Shift, Alt or Super counts as none):
//
//   item        none                    Ctrl
//   unselected  select it alone         add it
//   selected    keep the selection      remove it
//
// A box drag selects exactly the items it overlaps with positive area; a
// box begun with Ctrl toggles them against the selection at its start.

#include <functional>
#include <unordered_map>
#include <vector>

#include "qui2/qui.h"

namespace qui2 {

template <typename K, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>> struct Item_Selection {
    using Map = std::unordered_map<K, bool, Hash, Eq>;
    Map box_base;          // the selection a Ctrl box drag started from; empty otherwise
    Map selected;          // present = selected
    Map touched;           // updated this frame
    bool box_was_active = false;
    bool box_active = false; // written by selection_box
    bool item_clicked = false;
    bool item_drag = false;  // set and cleared by the editor with item_clicked
    Rect box;                // written by selection_box, screen pixels
    Modifiers press_modifiers = 0; // at the last left press
};

template <typename K, typename H, typename E> void select(Item_Selection<K, H, E>& sel, const K& key) {
    sel.selected[key] = true;
}

template <typename K, typename H, typename E> void begin_items(Context& ctx, Item_Selection<K, H, E>& sel) {
    const Io& io = ctx.io;
    if (io.mouse_pressed & bit(Mouse_Button::Left)) sel.press_modifiers = io.modifiers;
    if (sel.box_active && !sel.box_was_active) {
        sel.box_base.clear();
        if (io.modifiers == bit(Modifier_Key::Ctrl)) sel.box_base = sel.selected;
    }
    // The items of this frame rebuild the selection under the box.
    if (sel.box_active) sel.selected.clear();
    sel.box_was_active = sel.box_active;
    sel.touched.clear();
}

// Whether two rectangles overlap with positive area (touching edges do not).
inline bool rects_overlap(Rect a, Rect b) {
    const int64_t left = std::max<int64_t>(a.x, b.x), right = std::min<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    const int64_t top = std::max<int64_t>(a.y, b.y), bottom = std::min<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    return right > left && bottom > top;
}

// Right after the item's own control: its id is `last_id`, its rectangle
// `last_rect`.
template <typename K, typename H, typename E>
void update_item(Context& ctx, Item_Selection<K, H, E>& sel, const K& key) {
    const Io& io = ctx.io;
    sel.touched[key] = true;
    const bool ctrl = io.modifiers == bit(Modifier_Key::Ctrl);
    const Mouse_Buttons either = bit(Mouse_Button::Left) | bit(Mouse_Button::Right);
    if (ctx.active_id == ctx.last_id && (io.mouse_pressed & either)) {
        if (!sel.selected.contains(key)) {
            if (!ctrl) sel.selected.clear();
            select(sel, key);
        } else if (ctrl) {
            sel.selected.erase(key);
        }
        sel.item_clicked = true;
    }
    if (sel.box_active) {
        const bool inside = rects_overlap(sel.box, ctx.last_rect);
        if (sel.box_base.contains(key) != inside) select(sel, key);
        else sel.selected.erase(key);
    }
}

// Items not updated this frame (deleted, filtered out, not drawn) leave the
// selection.
template <typename K, typename H, typename E> void purge_untouched_items(Item_Selection<K, H, E>& sel) {
    std::vector<K> gone;
    for (const auto& [key, _] : sel.selected)
        if (!sel.touched.contains(key)) gone.push_back(key);
    for (const K& key : gone) sel.selected.erase(key);
}

} // namespace qui2
