/*
 * Builds, stores and restores the arrangement of the main window's panels, and opens each panel's
 * section of a frame. A layout travels as text: the tree's stored bytes are encoded into a slot of
 * the configuration and decoded again on a switch, with the default tree as the fallback. Within a
 * frame, a section first queues its rectangle by name and then checks the fullscreen command
 * against that same cell.
 */
#include "app/core/panel_layout.h"

#include "app/core/config.h"
#include "app/core/ui_state.h"
#include "base/context.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/shortcuts.h"

namespace app {

namespace pt = qui2::panel_tree;

namespace {
constexpr Layout_Preset presets[] = {
    {"Default", "AQAAAAAAAwIAOAEHBgA4AgUEADgCbJ1QjAPHafr8A03mDkYDfy09/AM="},
    {"Legacy", "AQAAAAAACAl6OQLHafr8AwcGADgCAAAAAAAAAAAAAE3mDkYDfy09/AMDAno4AWydUIwD"},
    {"Flipped", "BAAAAAAACAmgOQLHafr8AwcGADgCCgUAOAEODQA4Ak3mDkYDfy09/AMDAno4AWydUIwDDxAAOAIAAAAAAAAAAAAAbJ1QjAPHafr8A38tPfwDTeYORgM="},
};
} // namespace

const std::span<const Layout_Preset> layout_presets = presets;

std::string_view layout_preset_name(const pt::Panel_Tree& tree) {
    // The encoded texts are compared whole, so a tree whose stored bytes differ at all from a
    // preset's is "Custom".
    const std::string text = encode_panel_tree(pt::stored_layout(tree));
    for (const Layout_Preset& preset : layout_presets)
        if (preset.text == text) return preset.name;
    return "Custom";
}

void make_default_panel_tree(pt::Panel_Tree& tree) {
    pt::clear_tree(tree);
    tree.root = 1;
    tree.nodes[1] = pt::make_leaf(pt::panel_id(PANEL_VIEWPORT));
    // Seven nodes in an empty tree of 63 slots: none of these can fail.
    pt::new_node(tree, 1, pt::Dock_Side::Right, pt::panel_id(PANEL_GRAPH));
    // The first split left the viewport as the root's first child and the graph as its second.
    // Each is now split in turn, found through the root instead of by an assumed handle.
    pt::new_node(tree, pt::first_child(tree.nodes[tree.root]), pt::Dock_Side::Bottom, pt::panel_id(PANEL_TIMELINE));
    pt::new_node(tree, pt::second_child(tree.nodes[tree.root]), pt::Dock_Side::Bottom, pt::panel_id(PANEL_PARAMETERS));
}

bool load_panel_layout(pt::Panel_Tree& tree, std::string_view text, std::string* why) {
    // Decoding goes into a local buffer, so text that is not base64 never reaches the tree.
    std::array<uint8_t, PANEL_TREE_SIZE> bytes{};
    if (!decode_panel_tree(text, bytes)) {
        if (why) *why = "the text is not base64";
        return false;
    }
    return pt::load_stored_layout(tree, bytes, why);
}

void ui_switch_layout(Config& config, int64_t index) {
    // The outgoing layout must be stored before the index changes. Switching to the slot already
    // active therefore reloads the arrangement just stored.
    if (config.layout_index >= 0 && config.layout_index < int64_t(LAYOUT_SLOT_COUNT))
        config.layouts[size_t(config.layout_index)] = encode_panel_tree(pt::stored_layout(config.panel_tree));
    if (index < 0 || index >= int64_t(LAYOUT_SLOT_COUNT)) index = 0;
    config.layout_index = index;
    // A drag or a hover names handles of the tree being replaced.
    config.panel_tree.dragged_leaf = 0;
    pt::begin_frame(config.panel_tree);
    const std::string& text = config.layouts[size_t(index)];
    if (text.empty()) {
        make_default_panel_tree(config.panel_tree);
        return;
    }
    std::string why;
    if (!load_panel_layout(config.panel_tree, text, &why)) {
        LOG_WARN("Layout %lld is not a usable panel layout (%s); the default layout is used", (long long)index,
                 why.c_str());
        make_default_panel_tree(config.panel_tree);
    }
}

pt::Handle ui_begin_panel_by_name(qui2::Context& ctx, pt::Panel_Tree* tree, std::string_view name) {
    // Returns before a rectangle is pushed, so the section draws in whatever cell comes next.
    if (!tree) return 0;
    auto leaf = tree->leaf_handles.find(pt::panel_id(name));
    const pt::Handle handle = leaf == tree->leaf_handles.end() ? 0 : leaf->second;
    auto rect = tree->leaf_rects.find(handle);
    qui2::layout_push_rect(qui2::get_layout(ctx), rect == tree->leaf_rects.end() ? qui2::Rect{} : rect->second);
    add_onboarding_rect(ctx, name);
    return handle;
}

void ui_panel_fullscreen_under_mouse(qui2::Context& ctx, int64_t fullscreen_id) {
    Ui_State& ui = ui_state();
    if (ui.fullscreen_panel_id != FULLSCREEN_NONE) {
        if (qui2::shortcut_performed(ctx, "toggle-fullscreen-under-mouse")) ui.fullscreen_panel_id = FULLSCREEN_NONE;
        return;
    }
    // Reading the next cell takes it from the layout, so it is pushed back for the section to draw
    // in. This relies on ui_begin_panel_by_name having queued it first.
    const qui2::Rect rect = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), rect);
    // Only the panel under the mouse consumes the command.
    if (qui2::mouse_over(ctx, rect) && qui2::shortcut_performed(ctx, "toggle-fullscreen-under-mouse"))
        ui.fullscreen_panel_id = fullscreen_id;
}

} // namespace app
