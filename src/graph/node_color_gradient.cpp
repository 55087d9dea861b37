// Color Gradient — its list, and its keys in the node metadata.

#include "graph/node_color_gradient.h"

#include <cstring>

#include "graph/node_support.h"

namespace graph {

namespace {
constexpr std::string_view positions_key = "key_positions";
constexpr std::string_view colors_key = "key_colors";
constexpr size_t color_bytes = sizeof(color_gradient::Color);
// Colours are stored as their raw bytes, so the size of Color is part of the stored format; a
// change of that size stops the build here.
static_assert(color_bytes == 32);
} // namespace

void node_color_gradient_delete(Node* node) {
    Node_Color_Gradient* gradient = node_cast<Node_Color_Gradient>(node);
    // Swapped with empty ones, so the memory goes now (assigning {} keeps the capacity).
    decltype(gradient->color_gradient.key_positions)().swap(gradient->color_gradient.key_positions);
    decltype(gradient->color_gradient.key_colors)().swap(gradient->color_gradient.key_colors);
}

void node_color_gradient_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    (void)node_cast<Node_Color_Gradient>(node);
    // The tab is ignored, so the same two entries are added whichever tab is asked for. The first
    // is a path into the nested record.
    append(out, {"color_gradient.color_space", "#color_gradient"});
}

void node_color_gradient_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Color_Gradient* gradient = node_cast<Node_Color_Gradient>(node);
    write_f64_slice(handler, positions_key, gradient->color_gradient.key_positions);
    add_metadata_entry_for_slice(handler, colors_key, std::span<const color_gradient::Color>(gradient->color_gradient.key_colors));
}

// An array whose key is absent keeps its current contents, and when a key occurs twice the later
// usable entry wins.
void node_color_gradient_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Color_Gradient* gradient = node_cast<Node_Color_Gradient>(node);
    if (!handler || !handler->entries) return;
    // The two arrays are read independently; consumers use the keys both hold.
    for (const Metadata_Entry& entry : *handler->entries) {
        if (entry.key == positions_key) {
            load_f64_slice(entry.value, &gradient->color_gradient.key_positions);
        } else if (entry.key == colors_key) {
            const auto* bytes = std::get_if<std::span<const uint8_t>>(&entry.value);
            // A value that is not a byte span is skipped before the colours are touched.
            if (!bytes) continue;
            std::vector<color_gradient::Color>& colors = gradient->color_gradient.key_colors;
            // Only whole colours are taken: 70 bytes give 70 / 32 = 2 colours, and the last 6
            // bytes are dropped.
            colors.assign(bytes->size() / color_bytes, {});
            // Copied bytewise because a byte span promises no alignment for Color; an empty array
            // has nothing to copy.
            if (!colors.empty()) std::memcpy(colors.data(), bytes->data(), colors.size() * color_bytes);
        }
    }
}

} // namespace graph
