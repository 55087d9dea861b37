/*
 * Registration files PNG bytes per scale, plus colours and a second layer shared by both scales.
 * `bake_icons` then turns those bytes into atlas positions and texture coordinates in
 * `texture_data`, the table that lookups read. Baking must therefore come before drawing: until
 * then even the placeholder is not found. Drawing runs from widget state to style colour to a
 * scaled icon, which ends as one textured rectangle per layer.
 */
#include "qui2/icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qui2/qui.h"
#include "qui2/renderer/draw.h"

namespace qui2 {

// Built into the program (see the package's CMakeLists.txt).
extern const unsigned char icon_placeholder_png[];
extern const size_t icon_placeholder_png_size;

// `index` holds positions in `entries`, not pointers, so growth of the vector does not disturb it.
// Replacing a picture keeps its position, and with it the packing order among icons of equal
// height.
void Icon_Png_Map::set(std::string_view name, std::span<const uint8_t> png) {
    auto found = index.find(std::string(name));
    if (found != index.end()) {
        entries[found->second].second = png;
        return;
    }
    index.emplace(std::string(name), entries.size());
    entries.push_back({std::string(name), png});
}

// The pointer leads into `entries`, so a later `set` of a new name can invalidate it.
const std::span<const uint8_t>* Icon_Png_Map::find(std::string_view name) const {
    auto found = index.find(std::string(name));
    return found == index.end() ? nullptr : &entries[found->second].second;
}

// Only the picture is kept per scale. Colours and second layer go by name alone, so registering
// the x250 picture after the x100 one also overwrites those for both.
void register_icon(Icons& icons, Icon_Scale scale, std::string_view name, std::span<const uint8_t> png,
                   std::array<Color_Id, 3> colors, std::string_view layer2) {
    icons.png_data[size_t(scale)].set(name, png);
    icons.colors[std::string(name)] = colors;
    icons.layer2[std::string(name)] = std::string(layer2);
}

Image bake_icons(Icons& icons, base::Allocator allocator, bool pixels) {
    const std::span<const uint8_t> placeholder(icon_placeholder_png, icon_placeholder_png_size);
    // Both sets get the placeholder, so the fallback in `draw_icon` finds it whichever set the UI
    // scale selects.
    for (Icon_Png_Map& set : icons.png_data) set.set(ICON_PLACEHOLDER, placeholder);

    struct Entry {
        Icon icon;
        Icon_Scale scale;
        uint8_t* pixels;
    };
    std::vector<Entry> work;
    for (size_t s = 0; s < 2; s++)
        for (const auto& [name, png] : icons.png_data[s].entries) {
            int32_t w = 0, h = 0, channels = 0;
            uint8_t* decoded = pixels ? decode_rgba(png, &w, &h, &channels) : nullptr;
            const bool read = pixels ? decoded != nullptr : read_image_size(png, &w, &h, &channels);
            MV_ASSERT(read && channels == 4, "icon '%s' is not a four-channel picture", name.c_str());
            work.push_back({{name, png, {0, 0}, {w, h}, {}, {}}, Icon_Scale(s), decoded});
        }
    LOG_DEBUG("Total icons: %d", int(work.size()));

    // Tallest first; icons of one height keep their registration order.
    std::stable_sort(work.begin(), work.end(),
                     [](const Entry& a, const Entry& b) { return a.icon.size[1] > b.icon.size[1]; });
    // Rows fill left to right with a one-pixel gap. With widths 1000, 1000 and 100, the first two
    // land at columns 1 and 1002, leaving x at 2003; 2003 + 100 + 1 exceeds 2048, so the third
    // opens a new row at column 0.
    const int32_t row_width = ICON_ATLAS_WIDTH - 1;
    int32_t x = 1, y = 1, row_height = 0;
    for (Entry& e : work) {
        int32_t w = e.icon.size[0], h = e.icon.size[1];
        if (x + w + 1 > row_width) {
            x = 0;
            y += row_height + 1;
            row_height = 0;
        }
        e.icon.offset = {x, y};
        x += w + 1;
        row_height = std::max(row_height, h);
    }
    // The height is known only once everything is placed, so creating the atlas and computing
    // texture coordinates have to wait for this point.
    const int32_t height = y + row_height + 1;
    Image atlas = pixels ? create_image_blank(ICON_ATLAS_WIDTH, height, Channel_Kind::RGBA, allocator) : Image{};
    for (Entry& e : work) {
        int32_t w = e.icon.size[0], h = e.icon.size[1];
        for (int32_t r = 0; r < h && e.pixels; r++)
            std::memcpy(atlas.data + (size_t(e.icon.offset[1] + r) * ICON_ATLAS_WIDTH + e.icon.offset[0]) * 4,
                        e.pixels + size_t(r) * w * 4, size_t(w) * 4);
        // The decoded buffer is held from the first loop until its rows are copied, and is
        // released here exactly once.
        if (e.pixels) free_decoded_pixels(e.pixels);
        // `operator[]` copies the id as its key before the assignment moves the icon, so the key
        // stays intact.
        icons.texture_data[size_t(e.scale)][e.icon.id] = std::move(e.icon);
    }
    const double W = ICON_ATLAS_WIDTH, H = height;
    for (auto& set : icons.texture_data)
        for (auto& [name, icon] : set) {
            double ix = icon.offset[0], iy = icon.offset[1], iw = icon.size[0], ih = icon.size[1];
            // Rows arrived bottom first: row y holds the icon's bottom row.
            icon.uv1 = {ix / W, (iy + ih) / H};
            icon.uv2 = {(ix + iw) / W, iy / H};
        }
    return atlas;
}

// Scales above 1 use the x250 set, whose pictures are already 2.5 times larger, hence the
// division. At scale 2 the factor is 0.8 and a width of 61 becomes 48. The size is changed on a
// copy; the texture coordinates still span the whole picture.
Icon get_icon(const Icons& icons, double scale, std::string_view name) {
    const auto& set = icons.texture_data[scale > 1 ? 1 : 0];
    auto found = set.find(std::string(name));
    if (found == set.end()) return {};
    Icon icon = found->second;
    if (scale != 1) {
        double factor = scale > 1 ? scale / 2.5 : scale;
        icon.size = {int32_t(std::trunc(icon.size[0] * factor)), int32_t(std::trunc(icon.size[1] * factor))};
    }
    return icon;
}

Icon get_icon(const Context& ctx, std::string_view name) { return get_icon(ctx.icons, ctx.style.scale, name); }

void draw_icon(Context& ctx, Rect rect, std::string_view name, Color color) {
    Icon icon = get_icon(ctx, name);
    if (icon.id.empty()) {
        icon = get_icon(ctx, ICON_PLACEHOLDER);
        color = ICON_PLACEHOLDER_TINT;
    }
    // Each half is truncated separately: a width of 25 and an icon of 16 give 12 - 8 = 4 pixels on
    // the left.
    int32_t left = rect.x + rect.w / 2 - icon.size[0] / 2;
    int32_t top = rect.y + rect.h / 2 - icon.size[1] / 2;
    draw_rect_textured(ctx, {left, top, icon.size[0], icon.size[1]}, Texture_Id::Icons, icon.uv1, icon.uv2, color);
}

void draw_icon_state(Context& ctx, Rect rect, std::string_view name, Icon_State state) {
    Color color;
    // Locked has to be handled first: its value 3 would index past the three registered colours.
    if (state == Icon_State::Locked) {
        color = ctx.style.color(Color_Id::Dimmer);
    } else {
        auto found = ctx.icons.colors.find(std::string(name));
        color = found == ctx.icons.colors.end() ? ctx.style.color(Color_Id::Text)
                                                : ctx.style.color(found->second[size_t(state)]);
    }
    draw_icon(ctx, rect, name, color);
}

void draw_control_icon(Context& ctx, uint64_t id, Rect rect, std::string_view name, Widget_Opt opts) {
    // The order sets the priority: No_Interact wins over active, active over hover. An id of 0 is
    // excluded so that a widget without one never matches an `active_id` or `hover_id` of 0.
    Icon_State state = has(opts, Widget_Opt::No_Interact)      ? Icon_State::Locked
                       : id != 0 && id == ctx.active_id ? Icon_State::Active
                       : id != 0 && id == ctx.hover_id  ? Icon_State::Hover
                                                        : Icon_State::Normal;
    draw_icon_state(ctx, rect, name, state);
    auto layer = ctx.icons.layer2.find(std::string(name));
    // Registration stores an entry for every name, with an empty string when there is no second
    // layer, so finding the entry is not enough.
    if (layer != ctx.icons.layer2.end() && !layer->second.empty()) draw_icon_state(ctx, rect, layer->second, state);
}

} // namespace qui2
