#pragma once
// The panel tree: how the main window's work area is divided into docked
// panels. Each leaf names one panel; each inner node splits its area in two,
// side by side or one above the other, at a ratio the user drags.
//
// The tree is a fixed array of 64 five-byte nodes addressed by one-byte
// handles. Its first 321 bytes (the root handle, then the nodes) are the
// stored layout the application keeps per layout slot; the rest is per
// frame (which leaf is hovered, where every leaf was laid out).
//
// Node bytes (4 payload bytes, then the tag):
//   tag 0  empty slot            payload all 0
//   tag 1  Horizontal_Split      [0] left  [1] right   [2..3] split, half float LE
//   tag 2  Vertical_Split        [0] top   [1] bottom  [2..3] split, half float LE
//   tag 3  Leaf                  [0..3] panel id, u32 LE
// `split` is the share of the first child (left or top); 0x3800 is 0.5.
//
// Slot 0 is never allocated, so handle 0 means "no node" in `dragged_leaf`
// and `hovered_leaf` and as a result of `find_parent`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qui2/qui.h"

namespace qui2::panel_tree {

// The FNV-1 32-bit hash of a panel name.
using Id = uint32_t;
using Handle = uint8_t;

inline constexpr size_t NODE_COUNT = 64;
inline constexpr size_t NODE_SIZE = 5;
inline constexpr size_t STORED_LAYOUT_SIZE = 1 + NODE_COUNT * NODE_SIZE; // 321
inline constexpr uint16_t HALF_ONE_HALF = 0x3800;                        // 0.5 as a half float

enum class Node_Tag : uint8_t { Empty = 0, Horizontal_Split = 1, Vertical_Split = 2, Leaf = 3 };

// One node as it is stored: the payload bytes, then the tag byte.
struct Node {
    std::array<uint8_t, 4> payload{};
    Node_Tag tag = Node_Tag::Empty;
    bool operator==(const Node&) const = default;
};
static_assert(sizeof(Node) == NODE_SIZE);
static_assert(offsetof(Node, payload) == 0 && offsetof(Node, tag) == 4);

// The side of a node on which `new_node` puts the new leaf.
enum class Dock_Side : uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };

struct Panel_Tree {
    Handle root = 0;
    std::array<Node, NODE_COUNT> nodes{};
    Handle dragged_leaf = 0; // the leaf whose header is being dragged for docking; 0: none
    Handle hovered_leaf = 0; // the leaf under the mouse this frame; 0: none
    std::unordered_map<Handle, Rect> leaf_rects;   // every leaf laid out this frame
    std::unordered_map<Id, Handle> leaf_handles;   // the leaf of every panel laid out this frame
};

// The id of a panel name ("viewport", "graph", "timeline", "parameters").
Id panel_id(std::string_view name);

// [SECTION] Nodes

Node make_leaf(Id id);
// A split of the given tag (Horizontal_Split or Vertical_Split).
Node make_split(Node_Tag tag, Handle first, Handle second, uint16_t split_half = HALF_ONE_HALF);
Id leaf_id(const Node& node);
// The left or top child, and the right or bottom child, of a split.
inline Handle first_child(const Node& node) { return node.payload[0]; }
inline Handle second_child(const Node& node) { return node.payload[1]; }
uint16_t split_half(const Node& node);
void set_split_half(Node& node, uint16_t half);
inline bool is_split(const Node& node) {
    return node.tag == Node_Tag::Horizontal_Split || node.tag == Node_Tag::Vertical_Split;
}

// [SECTION] The stored layout

// The first 321 bytes of the tree: the root handle, then each node's
// payload and tag.
std::array<uint8_t, STORED_LAYOUT_SIZE> stored_layout(const Panel_Tree& tree);
// Whether the bytes form a tree that can be laid out and edited: the root
// and every child reached from it in 1..63, on a non-empty node, each node
// reached once (no cycle, no shared subtree), every tag known. Otherwise
// false with the reason in `why`.
bool check_stored_layout(std::span<const uint8_t, STORED_LAYOUT_SIZE> bytes, std::string* why);
// Replaces the stored part of the tree by `bytes` when they pass the check;
// the tree is left untouched otherwise.
bool load_stored_layout(Panel_Tree& tree, std::span<const uint8_t, STORED_LAYOUT_SIZE> bytes, std::string* why);
// Empties the whole tree, stored part and per-frame fields.
void clear_tree(Panel_Tree& tree);

// [SECTION] Editing

// Puts a new leaf for `id` beside the node `existing`, on `side`. The node
// that stood at `existing` moves to a free slot and `existing` becomes the
// split, so every handle that pointed to it (the root too) now points to
// the split. False, the tree unchanged, when fewer than two slots are free,
// `existing` is not a node or `side` is none of the four.
bool new_node(Panel_Tree& tree, Handle existing, Dock_Side side, Id id);
// The split whose first or second child is `target`, searched depth first
// from `node` (the node, its first subtree, then its second); 0 for none.
Handle find_parent(const Panel_Tree& tree, Handle node, Handle target);
// Removes a leaf that has a parent: its sibling's subtree takes the
// parent's place. False, the tree unchanged, for a leaf without a parent.
bool remove_leaf(Panel_Tree& tree, Handle root, Handle leaf);
// The side of `rect` whose edge line is nearest to `point`; ties go to
// Top, then Bottom, then Left, then Right.
Dock_Side get_nearest_rect_edge(Rect rect, Vec2i point);

// Docks the dragged panel where the mouse was released: a new leaf for it
// beside the hovered leaf, on the side nearest to `mouse` in that leaf's
// rectangle of this frame, then its old leaf removed; `dragged_leaf` is
// cleared either way. False, the tree unchanged, when no other leaf is
// hovered or the move cannot be made (no two free slots).
bool drop_dragged_leaf(Panel_Tree& tree, Vec2i mouse);

// [SECTION] Frame

// Empties the per-frame fields; called before `process_node` on the root.
void begin_frame(Panel_Tree& tree);
// Lays out the subtree at `handle` in the next cell of the current layout:
// each split divides its cell with a draggable bar (its ratio stored back
// into the node), each leaf records its cell and whether it is hovered.
void process_node(Context& ctx, Panel_Tree& tree, Handle handle);

} // namespace qui2::panel_tree
