// Export: Image — one input pin per exported channel ("R", "G", "B", "A"
// as the component mode asks), the frame count with the flipbook limit,
// and the parameter lists of its tabs.

#include "graph/node_export_image.h"

#include <algorithm>
#include <vector>

#include "graph/node_support.h"
#include "graph/registry.h"

namespace graph {

i64 node_export_image_frame_count(const Node_Export_Image* node) {
    i64 frames = std::max<i64>(0, whole_number(node->unbounded_num_frames));
    if (node->export_mode == Export_Image_Mode::Flipbook) {
        const i64 columns = std::max<i64>(0, whole_number(node->sizes.flipbook_columns));
        const i64 rows = std::max<i64>(0, whole_number(node->sizes.flipbook_rows));
        // Both are at most 2^53, so the product is checked before it is formed.
        const i64 cells = rows != 0 && columns > INT64_MAX / rows ? INT64_MAX : columns * rows;
        frames = std::min(frames, cells);
    }
    return frames;
}

void node_export_image_init(Node* node) {
    Node_Export_Image* image = node_cast<Node_Export_Image>(node);
    image->cached_sizes = image->sizes;
}

// The channel pins come first, channel k on pin k: the first n keep their
// places and links, the others go; a raised mode brings the missing channels
// back without links. Other inputs (a parameter pin a file asked for) are
// not channels: they stay, behind the channels.
void node_export_image_update(Node* node) {
    const Node_Export_Image* image = node_cast<Node_Export_Image>(node);
    const std::array<Pin_Info, 4>& channels = export_channel_pins();
    // A stored mode outside R..RGBA counts as RGBA rather than asking for a fifth channel.
    const size_t n = std::min<size_t>(size_t(image->export_component_mode) + 1, channels.size());
    auto is_channel = [&](const Input_Pin* pin) {
        return pin->info >= channels.data() && pin->info < channels.data() + channels.size();
    };
    std::vector<Input_Pin*> kept, others;
    for (Input_Pin* pin : node->inputs) {
        if (!is_channel(pin)) others.push_back(pin);
        else if (kept.size() < n && pin->info == &channels[kept.size()]) kept.push_back(pin);
        else delete_pin(pin);
    }
    node->inputs = kept;
    while (node->inputs.size() < n) add_input_pin(node, &channels[node->inputs.size()]);
    node->inputs.insert(node->inputs.end(), others.begin(), others.end());
}

void node_export_image_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    const Node_Export_Image* image = node_cast<Node_Export_Image>(node);
    const bool flipbook = image->export_mode == Export_Image_Mode::Flipbook;
    const bool sequence = image->export_mode == Export_Image_Mode::Sequence;
    if (tab == "Export") {
        append(out, {"export_mode", "#generate", "export_component_mode"});
        if (sequence) append(out, "use_absolute_frames");
        append(out, {"fill_color", "auto_frames", "first_frame"});
        if (flipbook && whole_number(image->unbounded_num_frames) > node_export_image_frame_count(image))
            append(out, "#attention unbounded_num_frames the number of frames exceeds the maximum number of frames and "
                        "will be truncated -- increase the rows or columns to fix this instead of the number of frames");
        else
            append(out, "unbounded_num_frames");
        append(out, "stride_frames");
        if (sequence) append(out, "sizes.sprite_size");
        else if (flipbook) append(out, {"sizes.flipbook_columns", "sizes.flipbook_rows", "sizes.flipbook_size"});
    } else if (tab == "Playback Control") {
        append(out, "scale_to_fit");
        if (!image->scale_to_fit) append(out, "display_scale_multiplier");
    } else if (tab == "Info") {
        append(out, "#info");
    }
}

// The node stores nothing beside its parameters.
void node_export_image_read_metadata(Node* node, Metadata_Handler*) { node_cast<Node_Export_Image>(node); }
void node_export_image_write_metadata(Node* node, Metadata_Handler*) { node_cast<Node_Export_Image>(node); }

} // namespace graph
