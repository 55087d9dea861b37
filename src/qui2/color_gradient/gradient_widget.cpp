/*
 * Draws a colour gradient as a textured bar and edits its stops in place, once per frame, with the
 * selected stop's index kept in the context between frames. The bar, the preset thumbnails and the
 * handles read the gradient directly; pictures are found by a hash of its content, so an edit
 * shows up as a new key with nothing to invalidate. Positions and colours are parallel arrays in
 * insertion order, and operations that need position order sort a list of indices instead, which
 * keeps a stored index valid. Changes that would empty or shift the stops wait until the handles
 * have been drawn. File dialogs run last, after the layout and id scopes are closed.
 */
#include "qui2/color_gradient/gradient_widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "base/context.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"

// [SECTION] Texture cache
// [SECTION] Stops
// [SECTION] Widget
// [SECTION] Files

namespace qui2 {

namespace cg = color_gradient;

// [SECTION] Texture cache

Gradient_Texture_Cache& gradient_texture_cache(Context& ctx) {
    const uint64_t last = ctx.last_id;
    // Hashing from the plain offset basis gives the same id whatever id scope the caller is in, so
    // the widgets share one cache. The caller's last id is put back afterwards, because this
    // lookup is not a widget of its own.
    push_id_raw(ctx, FNV_OFFSET_BASIS);
    Gradient_Texture_Cache* cache =
        get_state_object<Gradient_Texture_Cache>(ctx, get_id(ctx, "#color_gradient_tex_cache")).first;
    pop_id(ctx);
    ctx.last_id = last;
    return *cache;
}

// Works on the raw bytes, so two gradients share a key when their stops are bitwise equal and in
// the same index order. The same stops stored in another order, or -0.0 in place of 0.0, give
// another key and a second picture.
uint64_t gradient_hash(const cg::Color_Gradient& g) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](const void* bytes, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < n; i++) h = (h * 0x100000001b3ull) ^ p[i];
    };
    const uint8_t space = uint8_t(g.color_space);
    mix(&space, 1);
    mix(g.key_positions.data(), g.key_positions.size() * sizeof(double));
    mix(g.key_colors.data(), g.key_colors.size() * sizeof(cg::Color));
    return h;
}

Image make_gradient_image(const cg::Color_Gradient& g, base::Allocator allocator) {
    Image image;
    image.width = GRADIENT_TEXELS, image.height = 1, image.channels = Channel_Kind::RGBA;
    const size_t bytes = size_t(GRADIENT_TEXELS) * 4;
    image.data = static_cast<uint8_t*>(base::mem_alloc(allocator, bytes, 1));
    // The size is set after this check, so a failed allocation does not claim bytes it does not
    // have.
    if (!image.data) return image;
    image.size = bytes;
    // The sampling position is a running sum of 1/511 steps, not i / 511 worked out anew.
    // add_stop_at repeats the same sum to arrive at the same double, so change both together.
    double x = 0;
    for (int32_t i = 0; i < GRADIENT_TEXELS; i++) {
        const cg::Color c = cg::get_color(g, x);
        for (int k = 0; k < 4; k++) image.data[size_t(i) * 4 + size_t(k)] = color_byte(c[size_t(k)]);
        x += 1.0 / (GRADIENT_TEXELS - 1);
    }
    return image;
}

// Looks through the entries once, finding either the matching picture or the entry to fill. A hit
// leaves the tick alone, so replacement follows the order of filling, not of use: with ticks 1 to
// 32 taken, a new gradient replaces tick 1 and gets tick 33.
uint32_t get_texture_from_cache(Context& ctx, const cg::Color_Gradient& g) {
    Gradient_Texture_Cache& cache = gradient_texture_cache(ctx);
    const uint64_t key = gradient_hash(g);
    Gradient_Texture_Cache_Entry* oldest = &cache.entries[0];
    for (Gradient_Texture_Cache_Entry& e : cache.entries) {
        // The tick test keeps an entry that was never filled from matching a gradient whose hash
        // happens to be 0.
        if (e.tick != 0 && e.hash == key) return e.texture;
        if (e.tick < oldest->tick) oldest = &e;
    }
    // The pixels live in temporary memory, so the backend callbacks must take what they need from
    // them before that memory is reused.
    const Image image = make_gradient_image(g, base::context().temp_allocator);
    MV_ASSERT(image.data != nullptr, "out of temporary memory for a gradient picture");
    const Gradient_Texture_Backend& b = cache.backend;
    // A filled entry keeps its texture handle and gets new pixels; a texture is created just for
    // an entry used for the first time.
    if (oldest->tick != 0) {
        if (b.update) b.update(oldest->texture, image, b.data);
    } else {
        oldest->texture = b.create ? b.create(image, b.data) : 0;
    }
    // Counting up before storing makes the first tick 1, which leaves 0 to mean an empty entry.
    // Empty entries therefore compare as the oldest and are filled first.
    cache.fill_counter += 1;
    oldest->tick = cache.fill_counter;
    oldest->hash = key;
    return oldest->texture;
}

void draw_gradient_texture(Context& ctx, Rect r, uint32_t texture) {
    Draw_List& list = window_layer(ctx);
    const Gradient_Texture_Backend& b = gradient_texture_cache(ctx).backend;
    const Texture_Id slot = b.slot ? b.slot(texture, b.data) : Texture_Id::Error;
    // The checkerboard is clipped one pixel narrower on the left and right than the texture drawn
    // over it, so the outermost columns hold the texture alone.
    push_clip_rect(ctx, {r.x + 1, r.y, r.w - 2, r.h}, true, Widget_Opt::None);
    add_rect_checkerboard(list, {float(r.x), float(r.y), float(r.w), float(r.h)}, Color{0, 0, 0, 0}, float(r.h) / 3, {});
    pop_clip_rect(ctx);
    push_clip_rect(ctx, r, true, Widget_Opt::None);
    add_rect_textured(list, slot, {float(r.x), float(r.y), float(r.w), float(r.h)}, {0, 1}, {1, 0},
                      Color{255, 255, 255, 255});
    pop_clip_rect(ctx);
}

namespace {

// Stop indices in position order.
std::vector<size_t> by_position(const cg::Color_Gradient& g) {
    std::vector<size_t> order(std::min(g.key_positions.size(), g.key_colors.size()));
    std::iota(order.begin(), order.end(), size_t(0));
    // A stable sort keeps stops at equal positions in index order, so ties come out the same way
    // each time. Positions {0.8, 0.1, 0.5} give the indices {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return g.key_positions[a] < g.key_positions[b]; });
    return order;
}

// The shorter array decides, so an index below this count is valid in both arrays.
size_t stop_count(const cg::Color_Gradient& g) { return std::min(g.key_positions.size(), g.key_colors.size()); }

} // namespace

// [SECTION] Stops

void ensure_default_stops(cg::Color_Gradient& g) {
    // The editor calls this before it reads a stop, so Reset can simply empty the arrays and the
    // defaults appear in the next frame.
    if (!g.key_positions.empty()) return;
    g.key_colors.clear();
    g.key_positions = {0.0, 1.0};
    g.key_colors = {cg::Color{0, 0, 0, 1}, cg::Color{1, 1, 1, 1}};
}

// Just an exactly equal position is refused; stops a hair apart are allowed. The new stop goes to
// the end, so the caller finds it at the last index.
bool add_stop_at(cg::Color_Gradient& g, double p) {
    for (double q : g.key_positions)
        if (q == p) return false;
    double x = 0;
    // Picks the texel under p: 0.5 gives texel 256, and 1.0 would give 512, which the clamp brings
    // back to 511. The loop then adds up that texel's sampling position, about 0.501 for texel
    // 256.
    const int64_t texel = std::clamp<int64_t>(int64_t(p * GRADIENT_TEXELS), 0, GRADIENT_TEXELS - 1);
    for (int64_t i = 0; i < texel; i++) x += 1.0 / (GRADIENT_TEXELS - 1);
    g.key_positions.push_back(p);
    g.key_colors.push_back(cg::get_color(g, x));
    return true;
}

void equally_distribute(cg::Color_Gradient& g) {
    const std::vector<size_t> order = by_position(g);
    // A lone stop has no spacing, and dividing by size - 1 would divide by zero. Otherwise
    // positions {0.9, 0.2, 0.3} become {1, 0, 0.5}: ranks are spread, while colours and indices
    // stay put.
    if (order.size() < 2) return;
    for (size_t j = 0; j < order.size(); j++) g.key_positions[order[j]] = double(j) / double(order.size() - 1);
}

void reverse_stops(cg::Color_Gradient& g) {
    const std::vector<size_t> order = by_position(g);
    const size_t n = order.size();
    // Positions are exchanged, not mirrored to 1 - p. Black at 0, red at 0.2 and white at 1 become
    // white at 0, red still at 0.2 and black at 1; with an odd count the middle stop does not
    // move.
    for (size_t j = 0; j < n / 2; j++) std::swap(g.key_positions[order[j]], g.key_positions[order[n - 1 - j]]);
}

bool delete_stop(cg::Color_Gradient& g, int64_t k) {
    const size_t n = stop_count(g);
    if (k < 0 || size_t(k) >= n) return false;
    // Filling the gap with the last stop avoids shifting the others, but whoever holds the index n
    // - 1 now points past the end. Deleting index 1 of 4 moves stop 3 to index 1. When k is the
    // last index the copy changes nothing.
    g.key_positions[size_t(k)] = g.key_positions[n - 1];
    g.key_colors[size_t(k)] = g.key_colors[n - 1];
    g.key_positions.resize(n - 1);
    g.key_colors.resize(n - 1);
    return true;
}

// [SECTION] Widget

namespace {

// Runs one frame of the bar, its menu, the handles, their menu and the colour picker. The bar is
// drawn before input is handled, so an edit made here reaches the bar's picture in the next frame.
void color_gradient_editor(Context& ctx, std::string_view label, cg::Color_Gradient& g, const Gradient_Widget_Env& env) {
    push_id(ctx, label);
    ensure_default_stops(g);
    const uint64_t selection_id = [&] {
        const uint64_t last = ctx.last_id;
        const uint64_t id = get_id(ctx, "##color_gradient_ctx");
        ctx.last_id = last;
        return id;
    }();
    int64_t selected = get_state_int(ctx, selection_id, -1);
    // A preset or a loaded file may have replaced the gradient with a shorter one since the index
    // was stored; -1 means that nothing is selected.
    if (selected >= int64_t(stop_count(g))) selected = -1;

    Rect r = layout_next(ctx, false);
    // The cell is doubled in height and pushed back, so the next layout call hands out two rows:
    // the bar above, the handles below.
    r.h *= 2;
    layout_push_rect(get_layout(ctx), r);
    r = layout_next(ctx);
    const Rect bar{r.x, r.y, r.w, r.h / 2};
    const Rect handles{r.x, r.y + r.h / 2, r.w, r.h / 2};
    const Io& io = ctx.io;

    draw_gradient_texture(ctx, bar, get_texture_from_cache(ctx, g));
    const Control_Result box = update_control(ctx, get_id(ctx, "gradient_box"), bar, Widget_Opt::None);
    // Records that this frame's press belonged to the bar, a handle or the handle menu. Without it
    // the test near the end would drop the selection the press has just made.
    bool used = has(box, Control_Result::Activate);
    if (has(box, Control_Result::Click) && r.w > 0 && add_stop_at(g, double(io.mouse_pos.x - r.x) / double(r.w)))
        selected = int64_t(stop_count(g)) - 1;
    if (has(box, Control_Result::Right_Click)) open_popup_at_mouse(ctx, "#gradient_context_menu");

    const Widget_Opt item_opts = Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;
    // Reset is carried out at the end, since the handles and the picker below still index the
    // stops in this frame. The other two entries keep the count, so they can act at once.
    bool reset = false;
    const bool menu = begin_popup(ctx, "#gradient_context_menu");
    if (menu) {
        if (has(menu_item(ctx, "Reset", {}, {}, item_opts), Control_Result::Submit)) reset = true;
        if (stop_count(g) > 1) {
            if (has(menu_item(ctx, "Equally Distribute", {}, {}, item_opts), Control_Result::Submit)) equally_distribute(g);
            if (has(menu_item(ctx, "Reverse", {}, {}, item_opts), Control_Result::Submit)) reverse_stops(g);
        }
    }
    end_popup(ctx, menu);

    const int32_t height = ctx.style.size(Size_Id::Height), d = resolve_unit(ctx, 4);
    bool delete_selected = false;
    for (size_t i = 0; i < stop_count(g); i++) {
        // The id follows the index, and a dragged stop keeps its index, so the drag stays with the
        // same handle even when it passes another stop.
        const std::string name = "gradient_handle" + std::to_string(i);
        const uint64_t id = get_id(ctx, name);
        Rect h{r.x + int32_t(std::trunc(double(r.w) * g.key_positions[i])) - height / 2, handles.y - d, height, r.h / 2};
        const Control_Result hr = update_control(ctx, id, h, Widget_Opt::None);
        if (has(hr, Control_Result::Activate)) selected = int64_t(i), used = true;
        if (has(hr, Control_Result::Held) && r.w > 0) {
            // The rectangle is moved as well as the stop, so the handle is drawn under the mouse
            // in this same frame. With a 200 pixel bar, a mouse 250 pixels from its left edge
            // gives position 1.
            h.x = std::clamp(io.mouse_pos.x, r.x, r.x + r.w) - height / 2;
            g.key_positions[i] = std::clamp(double(io.mouse_pos.x - r.x) / double(r.w), 0.0, 1.0);
        }
        if (has(hr, Control_Result::Right_Click)) open_popup_at_mouse(ctx, "#handle_context_menu");
        if (ctx.hover_id == id && io.mouse_pressed == bit(Mouse_Button::Left) && io.click_count == 2)
            open_popup_at_mouse(ctx, "Color Picker");
        const cg::Color& c = g.key_colors[i];
        // The handle takes the stop's colour at full opacity, so a fully transparent stop still
        // has a handle to grab.
        push_color(ctx, Color_Id::Text, Color{color_byte(c[0]), color_byte(c[1]), color_byte(c[2]), 255});
        draw_control_icon(ctx, id, h, "gradient_handle", Widget_Opt::None);
        if (int64_t(i) == selected) {
            draw_control_icon(ctx, id, h, "gradient_handle_border", Widget_Opt::None);
            // Deleting here would move the last stop into this index while the loop is still
            // running, so the request is just noted.
            if (io.modifiers == 0 && io.key_pressed.test(size_t(Key::Delete))) delete_selected = true;
        }
        pop_color(ctx);
    }

    const bool handle_menu = begin_popup(ctx, "#handle_context_menu");
    if (handle_menu) {
        used = true;
        if (has(menu_item(ctx, "Change Color", {}, {}, item_opts), Control_Result::Submit))
            open_popup_at_mouse(ctx, "Color Picker");
        if (has(menu_item_command(ctx, "delete", get_command_label(ctx, "delete"), {}, item_opts), Control_Result::Submit))
            delete_selected = true;
    }
    end_popup(ctx, handle_menu);

    // Deletion comes before the picker, which is skipped in that frame. The selection is cleared
    // because index k may by now hold a different stop.
    if (delete_selected && selected >= 0) {
        delete_stop(g, selected);
        selected = -1;
    } else if (selected >= 0 && size_t(selected) < stop_count(g)) {
        cg::Color& c = g.key_colors[size_t(selected)];
        // The picker wants the three colour components apart from alpha: they go through a copy
        // and are written back, while alpha is edited in place. The call is made in each frame
        // with a selected stop, and returns early while its window is closed.
        std::array<double, 3> rgb{c[0], c[1], c[2]};
        color_picker_window_alpha(ctx, "Color Picker", &rgb, &c[3], env.colors);
        c[0] = rgb[0], c[1] = rgb[1], c[2] = rgb[2];
    }
    // A press on an empty part of this window clears the selection. The window test keeps a press
    // in the picker, which is a window of its own, from doing so.
    if (io.mouse_pressed != 0 && !used && ctx.hover_window == &get_current_window(ctx)) selected = -1;
    if (reset) {
        g.key_positions.clear();
        g.key_colors.clear();
    }
    set_state(ctx, selection_id, basic_int(selected));
    pop_id(ctx);
}

} // namespace

void color_gradient_with_presets(Context& ctx, std::string_view label, cg::Color_Gradient* gradient,
                                 const Gradient_Widget_Env& env) {
    MV_ASSERT(gradient != nullptr, "color_gradient_with_presets: no gradient");
    push_id(ctx, label);
    push_layout(ctx, layout_next(ctx));
    color_gradient_editor(ctx, label, *gradient, env);

    layout_row(ctx, {0, 60, 60}, {}, true);
    push_layout(ctx, layout_next(ctx));
    push_size(ctx, Size_Id::Spacing_X, 4);
    push_size(ctx, Size_Id::Spacing_Y, 4);
    const Unit h = Unit(-ctx.style.size(Size_Id::Height));
    layout_row(ctx, {h, h, h, h, h, h, h, h, h, h}, {}, true);
    std::vector<cg::Color_Gradient>* presets = env.presets;
    if (presets) {
        // The erase waits until the loop is over, because it shifts the presets behind it and
        // would leave the loop's reference pointing at another one.
        int64_t remove = -1;
        for (size_t i = 0; i < presets->size(); i++) {
            push_id_raw(ctx, (uint64_t(i) ^ id_seed(ctx)) * FNV_PRIME);
            const cg::Color_Gradient& preset = (*presets)[i];
            // The address is part of the thumbnail's id alone. It is popped before the menu opens,
            // so the menu's id rests on the index.
            push_id_ptr(ctx, &preset);
            const Control thumb = get_control(ctx, "#gradient_preview", Widget_Opt::Hand_Cursor);
            draw_gradient_texture(ctx, thumb.rect, get_texture_from_cache(ctx, preset));
            pop_id(ctx);
            // The preset is written as text and parsed into the edited gradient, so later edits do
            // not reach the preset. The editor checks its selected index against the new stops in
            // the next frame.
            if (has(thumb.result, Control_Result::Click)) cg::from_string(*gradient, cg::to_string(preset));
            if (has(thumb.result, Control_Result::Right_Click)) open_popup_at_mouse(ctx, "#gradient_context_menu");
            const bool menu = begin_popup(ctx, "#gradient_context_menu");
            if (menu && has(menu_item(ctx, "Delete", {}, {}, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor),
                            Control_Result::Submit))
                remove = int64_t(i);
            end_popup(ctx, menu);
            pop_id(ctx);
        }
        if (remove >= 0) presets->erase(presets->begin() + remove);
        // The button disappears once the list is full. A preset deleted just above already counts,
        // so the button is back in the same frame.
        if (presets->size() < MAX_GRADIENT_PRESETS) {
            if (has(button(ctx, "", "add_button", Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor),
                    Control_Result::Submit)) {
                cg::Color_Gradient copy;
                cg::from_string(copy, cg::to_string(*gradient));
                presets->push_back(std::move(copy));
            }
            tooltip(ctx, "Save the current color gradient as a preset", {}, false, false);
        }
    }
    pop_layout(ctx);
    const Widget_Opt file_opts = Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor;
    const bool load = has(button(ctx, "Load", {}, file_opts), Control_Result::Submit);
    const bool save = has(button(ctx, "Save", {}, file_opts), Control_Result::Submit);
    pop_size(ctx);
    pop_size(ctx);
    pop_layout(ctx);
    pop_id(ctx);
    // Load may replace the whole gradient, so it runs when no widget of this frame reads it any
    // more. Save wins if both buttons report a press.
    if (save) save_gradient_with_dialog(*gradient, env.last_directory);
    else if (load) load_gradient_with_dialog(*gradient, env.last_directory);
}

// [SECTION] Files

namespace {

const std::vector<std::string>& gradient_filters() {
    static const std::vector<std::string> filters{"Mirevale Color Gradient (*.mrvcg)", "*.mrvcg"};
    return filters;
}

std::string initial_directory(const std::string* last) {
    if (last && !last->empty()) return *last;
    // With an error code the call does not throw when the working directory cannot be read; the
    // dialog then gets an empty start directory.
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

void remember_directory(std::string* last, const std::string& path) {
    // A null pointer means that the caller keeps no directory. Otherwise "/a/b/c.mrvcg" stores
    // "/a/b".
    if (!last) return;
    std::error_code error;
    *last = std::filesystem::path(path).parent_path().string();
    (void)error;
}

} // namespace

bool save_gradient_with_dialog(const cg::Color_Gradient& gradient, std::string* last_directory) {
    const platform::File_Dialog_Result r =
        platform::file_dialog("Save Color Gradient", initial_directory(last_directory), "", ".mrvcg",
                              gradient_filters(), nullptr, platform::File_Dialog_Mode::Save);
    if (!r.ok) return false;
    remember_directory(last_directory, r.path);
    // The writer logs the failure with the path.
    return cg::save_color_gradient_file(r.path, gradient);
}

bool load_gradient_with_dialog(cg::Color_Gradient& gradient, std::string* last_directory) {
    const platform::File_Dialog_Result r =
        platform::file_dialog("Load Color Gradient", initial_directory(last_directory), "", "", gradient_filters(),
                              nullptr, platform::File_Dialog_Mode::Open);
    if (!r.ok) return false;
    remember_directory(last_directory, r.path);
    std::string head;
    // Asking for one byte more than the limit tells a file of exactly 65536 bytes, which passes,
    // from a larger one. If the prefix cannot be read, the loader below meets the failure and
    // returns false.
    if (platform::read_file_prefix(r.path, MAX_GRADIENT_FILE_BYTES + 1, head) && head.size() > MAX_GRADIENT_FILE_BYTES) {
        LOG_ERROR("The color gradient file '%s' is larger than %zu bytes; it is not loaded", r.path.c_str(),
                  MAX_GRADIENT_FILE_BYTES);
        return false;
    }
    // Decoded into a temporary: the edited gradient changes only when the
    // whole file is a gradient.
    cg::Color_Gradient loaded;
    if (!cg::load_color_gradient_file(r.path, loaded)) return false;
    // A file within the byte limit can still hold too many stops, so the count is checked after
    // decoding and before the edited gradient is touched.
    if (loaded.key_positions.size() > cg::MAX_TEXT_KEYS) {
        LOG_ERROR("The color gradient file '%s' holds %zu stops, more than %zu; it is not loaded", r.path.c_str(),
                  loaded.key_positions.size(), cg::MAX_TEXT_KEYS);
        return false;
    }
    gradient = std::move(loaded);
    return true;
}

} // namespace qui2
