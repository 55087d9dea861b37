#pragma once
// Node_Export_Image node record (kind 31, "Export: Image").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Export_Image_Sizes {
    Integer flipbook_columns{}; // 1 "Flipbook Columns"
    Integer flipbook_rows{}; // 2 "Flipbook Rows"
    Image_Dimensions sprite_size{}; // 3 "Image Size"
    Image_Dimensions flipbook_size{}; // 4 "Flipbook Size"
};
MV_RECORD(Node_Export_Image_Sizes, flipbook_columns, flipbook_rows, sprite_size, flipbook_size)

struct Node_Export_Image {
    static constexpr Node_Kind kind = Node_Kind::Export_Image;
    Node node;

    // Parameters (descriptor index and label)
    bool use_absolute_frames{}; // 0 "Use Absolute Frames"
    Node_Export_Image_Sizes sizes{};
    Color_Rgba fill_color{}; // 5 "Disconnected Pin Color"
    bool scale_to_fit{}; // 6 "Display Scale to Fit"
    f64 display_scale_multiplier{}; // 7 "Display Scale"
    Export_Image_Mode export_mode{}; // 8 "Export Mode"
    Export_Component_Mode export_component_mode{}; // 9 "Component Mode"
    bool auto_frames{}; // 10 "Automatic Frames"
    Integer first_frame{}; // 11 "First Frame"
    Integer unbounded_num_frames{}; // 12 "Num Frames"
    Integer stride_frames{}; // 13 "Frame Stride"
    Integer flipbook_playback_rate{}; // 14 "Playback Frame Rate"
    bool outline_sprites{}; // 15 "Outline Sprites"
    std::string filepath{}; // 16 "Filepath"

    // Run-time fields of an export run (the exporter keeps them; never saved).
    Node_Export_Image_Sizes cached_sizes{}; // the sizes of the current or last run
    bool ready_for_export = false;          // the simulation has reached the start frame
    i64 num_exported_frames = 0;            // frames written in the current run
};
MV_RECORD(Node_Export_Image, use_absolute_frames, sizes, fill_color, scale_to_fit,
          display_scale_multiplier, export_mode, export_component_mode, auto_frames, first_frame,
          unbounded_num_frames, stride_frames, flipbook_playback_rate, outline_sprites, filepath)

// The frames the node exports: the whole number of `unbounded_num_frames`,
// in Flipbook mode at most the whole columns times the whole rows. Never
// negative. The exporter ends the node's run with the same count.
i64 node_export_image_frame_count(const Node_Export_Image* node);

// The node type's procedures (node_export_image.cpp).
void node_export_image_init(Node* node);
void node_export_image_update(Node* node);
void node_export_image_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_export_image_read_metadata(Node* node, Metadata_Handler* handler);
void node_export_image_write_metadata(Node* node, Metadata_Handler* handler);

} // namespace graph
