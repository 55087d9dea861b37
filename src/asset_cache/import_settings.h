#pragma once
// The Import node's settings that the imported animation record carries
// (animation_data.h): how a mesh masks the fluid, the file's scale and its
// up axis. The node graph names them as its own parameter enumerations
// (graph/node_enums.h), whose names project files store; the member order
// fixes the codes the simulator compares against.

#include <cstdint>

namespace asset_cache {

enum class Animation_Mask_Mode : std::uint8_t {
    Vertex_Color_Red = 0,
    Vertex_Color_Green = 1,
    Vertex_Color_Blue = 2,
    Vertex_Color_Alpha = 3,
    Skinned_Meshes = 4,
    Transformed_Meshes = 5,
};

enum class Axis_Conversion_Type : std::uint8_t {
    None = 0,
    Y_Up_To_Z_Up = 1,
};

enum class Master_Scale : std::uint8_t {
    X_0_0001 = 0,
    X_0_001 = 1,
    X_0_01 = 2,
    X_0_1 = 3,
    X_1 = 4,
    X_10 = 5,
    X_100 = 6,
    X_1000 = 7,
    X_10000 = 8,
};

} // namespace asset_cache
