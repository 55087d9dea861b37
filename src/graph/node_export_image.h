#pragma once
// Node_Export_Image node record (kind 31, "Export: Image").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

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
};
MV_RECORD(Node_Export_Image, use_absolute_frames, sizes, fill_color, scale_to_fit,
          display_scale_multiplier, export_mode, export_component_mode, auto_frames, first_frame,
          unbounded_num_frames, stride_frames, flipbook_playback_rate, outline_sprites, filepath)

} // namespace graph
