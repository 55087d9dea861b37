#pragma once
// The main window's panel layouts: the default arrangement of the four
// panels and the four layout slots of config.ini, each the base64 text of
// the panel tree's stored bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qui2/panel_tree/panel_tree.h"

namespace qui2 {
struct Context;
}

namespace app {

struct Config;

// The panel names the main window docks.
inline constexpr std::string_view PANEL_VIEWPORT = "viewport";
inline constexpr std::string_view PANEL_GRAPH = "graph";
inline constexpr std::string_view PANEL_TIMELINE = "timeline";
inline constexpr std::string_view PANEL_PARAMETERS = "parameters";

// The layouts the preferences offer, as slot texts.
struct Layout_Preset {
    std::string_view name;
    std::string_view text;
};
// "Default" (the default layout), "Legacy" (graph over parameters beside
// the viewport, the timeline across the bottom) and "Flipped" (graph over
// parameters on the left, viewport over timeline on the right).
extern const std::span<const Layout_Preset> layout_presets;
// The name of the preset whose text the tree encodes to, or "Custom".
std::string_view layout_preset_name(const qui2::panel_tree::Panel_Tree& tree);

// Fills `tree` with the default layout: the viewport over the timeline on
// the left, the graph over the parameters on the right, all at half.
void make_default_panel_tree(qui2::panel_tree::Panel_Tree& tree);

// Decodes a layout slot's text into `tree`. False, `tree` untouched and the
// reason in `why`, for text that is not base64 or bytes that are not a
// sound tree.
bool load_panel_layout(qui2::panel_tree::Panel_Tree& tree, std::string_view text, std::string* why);

// Stores the current tree into the active slot, makes `index` the active
// slot (an index outside 0..3 means slot 0) and loads it: an empty slot, or
// one whose layout is refused (logged), gives the default layout.
void ui_switch_layout(Config& config, int64_t index);

// The first call of every panel section: queues the panel's rectangle of
// this frame's docked pass as the next layout cell, registers that cell as
// the tour anchor of the panel's name and returns the panel's leaf. With no
// tree (the panel is fullscreen) nothing is queued and the result is 0, so
// the section takes the whole next cell; 0 also for a panel not in the tree
// (then the queued rectangle is empty).
qui2::panel_tree::Handle ui_begin_panel_by_name(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree,
                                                std::string_view name);
// The second call of every panel section: "toggle-fullscreen-under-mouse"
// over the panel shows it alone (`fullscreen_id` 1..4); while a panel is
// shown alone the command, wherever it comes from, returns to the docked
// layout. The panel's cell stays queued for the section.
void ui_panel_fullscreen_under_mouse(qui2::Context& ctx, int64_t fullscreen_id);

} // namespace app
