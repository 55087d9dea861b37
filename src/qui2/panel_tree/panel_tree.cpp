/*
 * Keeps docked panels as a binary tree in a fixed array, where leaves hold panel ids and splits
 * hold two child handles and a ratio. Handles are array indices and 0 means none, so edits move
 * node values between slots instead of allocating. In a frame, begin_frame clears the hover and
 * the leaf maps, process_node walks the tree and refills them, and drop_dragged_leaf then reads
 * them to re-dock a leaf through new_node and remove_leaf. The stored form is a flat byte image,
 * checked before it replaces the tree.
 */
#include "qui2/panel_tree/panel_tree.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>

#include "base/half.h"
#include "base/hash.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/split_view.h"

namespace qui2::panel_tree {

namespace {

bool is_node_handle(Handle h) { return h != 0 && h < NODE_COUNT; }

// The first empty slot among 1..63 other than `taken`; 0 when none.
Handle free_slot(const Panel_Tree& tree, Handle taken) {
    for (size_t i = 1; i < NODE_COUNT; i++)
        if (i != taken && tree.nodes[i].tag == Node_Tag::Empty) return Handle(i);
    return 0;
}

// A sound tree is at most 63 nodes deep; the bound keeps a tree edited by
// hand from recursing without end.
constexpr int MAX_DEPTH = int(NODE_COUNT);

// Searches depth first, first child before second. Slot 0 is no node, so 0 can mean "not found";
// the root gets it too, since no split names it.
Handle find_parent_at(const Panel_Tree& tree, Handle node, Handle target, int depth) {
    if (node >= NODE_COUNT || depth > MAX_DEPTH) return 0;
    const Node& n = tree.nodes[node];
    if (!is_split(n)) return 0;
    if (first_child(n) == target || second_child(n) == target) return node;
    if (Handle h = find_parent_at(tree, first_child(n), target, depth + 1)) return h;
    return find_parent_at(tree, second_child(n), target, depth + 1);
}

void process_node_at(Context& ctx, Panel_Tree& tree, Handle handle, int depth) {
    if (handle >= NODE_COUNT || depth > MAX_DEPTH) return;
    // The split bar's identity is tied to the node's handle.
    push_id_raw(ctx, (uint64_t(handle) ^ id_seed(ctx)) * base::FNV64_PRIME);
    Node& node = tree.nodes[handle];
    switch (node.tag) {
    case Node_Tag::Leaf: {
        Rect cell = layout_next(ctx, true);
        tree.leaf_rects[handle] = cell;
        tree.leaf_handles[leaf_id(node)] = handle;
        if (mouse_over(ctx, cell)) tree.hovered_leaf = handle;
        break;
    }
    case Node_Tag::Horizontal_Split:
    case Node_Tag::Vertical_Split: {
        Split_Axis axis = node.tag == Node_Tag::Horizontal_Split ? Split_Axis::Horizontal : Split_Axis::Vertical;
        // The ratio is kept as a 16-bit half in the payload. split_view gets a pointer to the
        // widened copy, and the result is written back, so a ratio changed there lasts into the
        // next frame.
        double ratio = base::f16_to_f64(split_half(node));
        split_view(ctx, "", 0.5, false, &ratio, axis);
        set_split_half(node, base::f64_to_f16(ratio));
        Handle first = first_child(node), second = second_child(node);
        process_node_at(ctx, tree, first, depth + 1);
        process_node_at(ctx, tree, second, depth + 1);
        break;
    }
    case Node_Tag::Empty:
    default:
        break;
    }
    pop_id(ctx);
}

} // namespace

// Stored layouts hold this hash and not the name, so renaming a panel makes its old leaves refer
// to an unknown id.
Id panel_id(std::string_view name) { return base::fnv1_32(name); }

// [SECTION] Nodes

Node make_leaf(Id id) {
    Node n;
    // Lowest byte first whatever the machine's byte order: 0x11223344 is kept as 44 33 22 11, and
    // leaf_id reverses it.
    for (int k = 0; k < 4; k++) n.payload[k] = uint8_t(id >> (8 * k));
    n.tag = Node_Tag::Leaf;
    return n;
}

Node make_split(Node_Tag tag, Handle first, Handle second, uint16_t half) {
    Node n;
    n.payload = {first, second, uint8_t(half & 0xff), uint8_t(half >> 8)};
    n.tag = tag;
    return n;
}

Id leaf_id(const Node& node) {
    return Id(node.payload[0]) | Id(node.payload[1]) << 8 | Id(node.payload[2]) << 16 | Id(node.payload[3]) << 24;
}

// Payload bytes 2 and 3, low byte first: a ratio of 0.5 is the half 0x3800, kept as 00 38. In a
// leaf the same bytes are part of the id.
uint16_t split_half(const Node& node) { return uint16_t(node.payload[2] | node.payload[3] << 8); }

void set_split_half(Node& node, uint16_t half) {
    node.payload[2] = uint8_t(half & 0xff);
    node.payload[3] = uint8_t(half >> 8);
}

// [SECTION] The stored layout

std::array<uint8_t, STORED_LAYOUT_SIZE> stored_layout(const Panel_Tree& tree) {
    std::array<uint8_t, STORED_LAYOUT_SIZE> bytes{};
    // Byte 0 is the root, then come the node records, four payload bytes followed by the tag.
    // node_from_bytes reads the same offsets, so the two must change together.
    bytes[0] = tree.root;
    for (size_t k = 0; k < NODE_COUNT; k++) {
        const Node& n = tree.nodes[k];
        std::copy(n.payload.begin(), n.payload.end(), bytes.begin() + 1 + NODE_SIZE * k);
        bytes[5 + NODE_SIZE * k] = uint8_t(n.tag);
    }
    return bytes;
}

namespace {

Node node_from_bytes(std::span<const uint8_t, STORED_LAYOUT_SIZE> bytes, size_t k) {
    Node n;
    std::copy_n(bytes.begin() + 1 + NODE_SIZE * k, 4, n.payload.begin());
    n.tag = Node_Tag(bytes[5 + NODE_SIZE * k]);
    return n;
}

bool refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

} // namespace

bool check_stored_layout(std::span<const uint8_t, STORED_LAYOUT_SIZE> bytes, std::string* why) {
    std::array<Node, NODE_COUNT> nodes;
    for (size_t k = 0; k < NODE_COUNT; k++) {
        nodes[k] = node_from_bytes(bytes, k);
        // Tags are checked in unreachable slots as well, because loading copies the whole array.
        if (uint8_t(nodes[k].tag) > uint8_t(Node_Tag::Leaf))
            return refuse(why, "node " + std::to_string(k) + " has the unknown tag " +
                                   std::to_string(unsigned(nodes[k].tag)));
    }
    // Walk from the root with an explicit stack; a node reached twice is a
    // cycle or a shared subtree, and either would corrupt the tree when it
    // is edited.
    std::bitset<NODE_COUNT> seen;
    std::array<Id, NODE_COUNT> leaf_ids{};
    size_t leaf_count = 0;
    // Cannot overflow: a visit pops one handle and pushes at most two, and no node is visited
    // twice, so 63 nodes leave at most 64 entries.
    Handle stack[NODE_COUNT + 1];
    size_t top = 0;
    stack[top++] = bytes[0];
    while (top > 0) {
        Handle h = stack[--top];
        if (!is_node_handle(h)) return refuse(why, "the handle " + std::to_string(h) + " is outside the nodes 1 to 63");
        if (seen[h]) return refuse(why, "node " + std::to_string(h) + " is reached twice");
        seen[h] = true;
        const Node& n = nodes[h];
        if (n.tag == Node_Tag::Empty) return refuse(why, "node " + std::to_string(h) + " is reached but empty");
        if (n.tag == Node_Tag::Leaf) {
            // A panel is drawn once: a second leaf of it would be laid out
            // over the first and fight over its hover and drag.
            for (size_t k = 0; k < leaf_count; k++)
                if (leaf_ids[k] == leaf_id(n))
                    return refuse(why, base::format("the panel %08x is docked twice", unsigned(leaf_ids[k])));
            leaf_ids[leaf_count++] = leaf_id(n);
        }
        if (is_split(n)) {
            // Pushed in reverse so that the first child is popped first.
            stack[top++] = second_child(n);
            stack[top++] = first_child(n);
        }
    }
    return true;
}

bool load_stored_layout(Panel_Tree& tree, std::span<const uint8_t, STORED_LAYOUT_SIZE> bytes, std::string* why) {
    // Nothing is written until the check has passed, so a refused layout leaves the current tree
    // as it was.
    if (!check_stored_layout(bytes, why)) return false;
    tree.root = bytes[0];
    for (size_t k = 0; k < NODE_COUNT; k++) tree.nodes[k] = node_from_bytes(bytes, k);
    return true;
}

void clear_tree(Panel_Tree& tree) {
    tree.root = 0;
    tree.nodes.fill(Node{});
    // The handle would otherwise outlive the node it names and could later match an unrelated leaf
    // placed in that slot.
    tree.dragged_leaf = 0;
    begin_frame(tree);
}

// [SECTION] Editing

bool new_node(Panel_Tree& tree, Handle existing, Dock_Side side, Id id) {
    if (!is_node_handle(existing) || tree.nodes[existing].tag == Node_Tag::Empty) return false;
    if (uint8_t(side) > uint8_t(Dock_Side::Bottom)) return false; // no split to write: the leaf would be lost
    // Both slots are found before anything is written, so a full tree is refused unchanged.
    // Docking to the right of node 1 with 2 and 3 free puts the new leaf in 2 and a split of (3,
    // 2) in 3; the swap then leaves the split in 1 and the old node in 3. Whatever named node 1, a
    // parent or the root, stays valid.
    Handle i = free_slot(tree, 0);
    Handle j = free_slot(tree, i);
    if (i == 0 || j == 0) return false;
    tree.nodes[i] = make_leaf(id);
    switch (side) {
    case Dock_Side::Left: tree.nodes[j] = make_split(Node_Tag::Horizontal_Split, i, j); break;
    case Dock_Side::Top: tree.nodes[j] = make_split(Node_Tag::Vertical_Split, i, j); break;
    case Dock_Side::Right: tree.nodes[j] = make_split(Node_Tag::Horizontal_Split, j, i); break;
    case Dock_Side::Bottom: tree.nodes[j] = make_split(Node_Tag::Vertical_Split, j, i); break;
    }
    // The old node moves to j, which the split names; the split takes its slot.
    std::swap(tree.nodes[existing], tree.nodes[j]);
    return true;
}

Handle find_parent(const Panel_Tree& tree, Handle node, Handle target) { return find_parent_at(tree, node, target, 0); }

bool remove_leaf(Panel_Tree& tree, Handle root, Handle leaf) {
    if (!is_node_handle(leaf) || tree.nodes[leaf].tag != Node_Tag::Leaf) return false;
    Handle parent = find_parent(tree, root, leaf);
    // A leaf that is itself the root has no parent, so the last panel cannot be removed this way.
    if (parent == 0) return false;
    const Node& p = tree.nodes[parent];
    Handle sibling = first_child(p) == leaf ? second_child(p) : first_child(p);
    if (!is_node_handle(sibling) || sibling == leaf) return false;
    // The sibling takes over the parent's slot, which keeps links from above valid, but its own
    // handle changes: removing 2 from node 1 = (3, 2) copies 3 into 1 and frees 2 and 3. If the
    // sibling is a split, its children keep their handles.
    tree.nodes[parent] = tree.nodes[sibling];
    tree.nodes[leaf] = Node{};
    tree.nodes[sibling] = Node{};
    return true;
}

Dock_Side get_nearest_rect_edge(Rect rect, Vec2i point) {
    struct Pair {
        Dock_Side side;
        int64_t distance;
    };
    // In tie order: the first of equal distances wins.
    const Pair pairs[] = {
        {Dock_Side::Top, std::llabs(int64_t(rect.y) - point.y)},
        {Dock_Side::Bottom, std::llabs(int64_t(rect.y) + rect.h - point.y)},
        {Dock_Side::Left, std::llabs(int64_t(rect.x) - point.x)},
        {Dock_Side::Right, std::llabs(int64_t(rect.x) + rect.w - point.x)},
    };
    // For a 100 by 50 rectangle at the origin and the point (10, 25), the distances are 25, 25, 10
    // and 90, so Left wins.
    const Pair* best = &pairs[0];
    for (const Pair& p : pairs)
        if (p.distance < best->distance) best = &p;
    return best->side;
}

bool drop_dragged_leaf(Panel_Tree& tree, Vec2i mouse) {
    Handle dragged = tree.dragged_leaf, target = tree.hovered_leaf;
    // Cleared before the checks, so the drag ends even when the drop is refused.
    tree.dragged_leaf = 0;
    if (!is_node_handle(dragged) || !is_node_handle(target) || dragged == target) return false;
    if (tree.nodes[dragged].tag != Node_Tag::Leaf || tree.nodes[target].tag != Node_Tag::Leaf) return false;
    // The rectangle comes from this frame's process_node walk, so a drop has to run after it and
    // before the next begin_frame.
    auto rect = tree.leaf_rects.find(target);
    if (rect == tree.leaf_rects.end()) return false;
    // Checked first, so that a move that could not be finished is not begun.
    if (find_parent(tree, tree.root, dragged) == 0) return false;
    // The leaf is added at its new place before the old one is removed, so a move needs two free
    // slots for a moment. With root 1 = (2, 3), dropping 2 on the right edge of 3 turns 3 into (5,
    // 4); removing 2 then lifts that split into 1.
    if (!new_node(tree, target, get_nearest_rect_edge(rect->second, mouse), leaf_id(tree.nodes[dragged]))) return false;
    // new_node moved only the target's node, so `dragged` still names the old leaf.
    return remove_leaf(tree, tree.root, dragged);
}

// [SECTION] Frame

void begin_frame(Panel_Tree& tree) {
    // The dragged leaf is not reset here, because a drag lasts over several frames.
    tree.hovered_leaf = 0;
    tree.leaf_rects.clear();
    tree.leaf_handles.clear();
}

void process_node(Context& ctx, Panel_Tree& tree, Handle handle) { process_node_at(ctx, tree, handle, 0); }

} // namespace qui2::panel_tree
