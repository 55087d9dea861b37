#pragma once
// Named icons: each name has a PNG in the base set (x100) and in the large
// set (x250, 2.5 times larger), three state colours and optionally a second
// layer drawn over it. `bake_icons` decodes every registered picture once,
// during the UI renderer's first frame, and packs both sets into one RGBA
// atlas 2,049 pixels wide; the toolkit then draws icons as textured
// rectangles of the Icons texture, tinted by a style colour.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qui2/renderer/image.h"
#include "qui2/style.h"

namespace qui2 {

struct Context;
struct Rect;
enum class Widget_Opt : uint64_t; // qui.h

enum class Icon_Scale : int32_t { x100 = 0, x250 = 1 };
enum class Icon_State : int32_t { Normal = 0, Hover = 1, Active = 2, Locked = 3 };

struct Icon {
    std::string id; // empty for an unregistered name
    std::span<const uint8_t> png_data;
    std::array<int32_t, 2> offset{}; // atlas column and row of its top-left pixel
    std::array<int32_t, 2> size{};
    std::array<double, 2> uv1{}; // the icon's top-left corner on screen
    std::array<double, 2> uv2{}; // its bottom-right corner
};

// Name to PNG, visited in the order names were first entered.
struct Icon_Png_Map {
    std::vector<std::pair<std::string, std::span<const uint8_t>>> entries;
    std::unordered_map<std::string, size_t> index;
    void set(std::string_view name, std::span<const uint8_t> png);
    const std::span<const uint8_t>* find(std::string_view name) const;
};

struct Icons {
    std::array<std::unordered_map<std::string, Icon>, 2> texture_data; // by Icon_Scale
    std::array<Icon_Png_Map, 2> png_data;                             // by Icon_Scale
    std::unordered_map<std::string, std::string> layer2;
    std::unordered_map<std::string, std::array<Color_Id, 3>> colors; // Normal, Hover, Active
};

inline constexpr int32_t ICON_ATLAS_WIDTH = 2049;
inline constexpr const char* ICON_PLACEHOLDER = "qui_placeholder";
inline constexpr Color ICON_PLACEHOLDER_TINT{255, 40, 127, 70};

// Files one registration; a later one of the same name replaces it.
void register_icon(Icons& icons, Icon_Scale scale, std::string_view name, std::span<const uint8_t> png,
                   std::array<Color_Id, 3> colors, std::string_view layer2);
// Decodes and packs every registered picture (with the placeholder) and
// fills `texture_data`; returns the atlas image (the caller uploads and
// destroys it). Without `pixels` only the sizes are read and packed, and
// the image is empty: for a run that never draws.
Image bake_icons(Icons& icons, base::Allocator allocator = base::context().allocator, bool pixels = true);
// The icon of the set that suits the UI scale, at its scaled size; all
// zero for an unregistered name.
Icon get_icon(const Icons& icons, double scale, std::string_view name);
// The same, for the context's icons at its style's scale.
Icon get_icon(const Context& ctx, std::string_view name);
// Centred in the rectangle (halves truncated) at the icon's scaled size,
// tinted; an unregistered name draws the placeholder in its warning tint.
void draw_icon(Context& ctx, Rect rect, std::string_view name, Color color);
void draw_icon_state(Context& ctx, Rect rect, std::string_view name, Icon_State state);
// Locked (Dimmer) with No_Interact, else Active or Hover when the widget
// holds that id, else Normal; the second layer is drawn over it in the same
// state with its own colours.
void draw_control_icon(Context& ctx, uint64_t id, Rect rect, std::string_view name, Widget_Opt opts);

// The application's icon set (generated table), registered at start-up.
void register_application_icons(Icons& icons);

} // namespace qui2
