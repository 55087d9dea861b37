#pragma once
// The UI style: every size, colour and font size the toolkit and the widgets
// draw with, by name. Sizes are pixels already multiplied by the UI scale.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qui2 {

enum class Size_Id : int32_t {
    Padding_X, // 0
    Padding_Y, // 1
    Spacing_X, // 2
    Spacing_Y, // 3
    Divider, // 4
    Content_Padding_X, // 5
    Content_Padding_Y, // 6
    Corner_Radius, // 7
    Corner_Radius2, // 8
    Height, // 9
    Menu_Item_Height, // 10
    Header_Height, // 11
    Title_Height, // 12
    Title_Padding_X, // 13
    Width, // 14
    Min_Tab_Width, // 15
    Max_Tab_Width, // 16
    Node_Width, // 17
    Label_Width, // 18
    Param_Width, // 19
    Param_Width2, // 20
    Scrollbar_Size, // 21
    Checkbox_Size, // 22
    Window_Resize_Size, // 23
    Treenode_Indent, // 24
    Tool_Button_Size, // 25
    Count
};
inline constexpr size_t size_id_count = size_t(Size_Id::Count);
static_assert(size_id_count == 26);

enum class Color_Id : int32_t {
    Text, // 0
    Text_Header, // 1
    Text_Dim, // 2
    Text_Highlight, // 3
    Dimmer, // 4
    Background, // 5
    Background2, // 6
    Background3, // 7
    Background4, // 8
    Node_Background, // 9
    Disabled_Node_Background, // 10
    Group_Header, // 11
    Header_Background, // 12
    Tooltip_Background, // 13
    Treenode_Background, // 14
    Modal_Background, // 15
    Selection_Background, // 16
    Selection_Border, // 17
    Selected, // 18
    Divider, // 19
    Widget, // 20
    Textbox_Background, // 21
    Widget_Highlight, // 22
    Widget_Highlight2, // 23
    Widget_Selected, // 24
    Viewport_Widget, // 25
    Grid_Line, // 26
    Grid_Dot, // 27
    Accent, // 28
    Dynamic_Accent, // 29
    Locked, // 30
    Favorite, // 31
    Settings_Icon, // 32
    Record, // 33
    Error, // 34
    Attention, // 35
    Success, // 36
    White, // 37
    Axis_X, // 38
    Axis_Y, // 39
    Axis_Z, // 40
    Icon1, // 41
    Icon2, // 42
    Icon3, // 43
    Icon_Disk, // 44
    Icon_Twitter, // 45
    Icon_Facebook, // 46
    Icon_Youtube, // 47
    Icon_Linkedin, // 48
    Panel_Icon, // 49
    Node_Primitive1, // 50
    Node_Primitive2, // 51
    Node_Primitive3, // 52
    Node_Forces, // 53
    Node_Camera, // 54
    Node_Collider_Red, // 55
    Node_Collider_Green, // 56
    Node_Collider_Blue, // 57
    Node_Light1, // 58
    Node_Light2, // 59
    Node_Light3, // 60
    Node_Emitter, // 61
    Node_Volume, // 62
    Node_Render, // 63
    Node_Ground, // 64
    Node_Sky, // 65
    Node_Simulation, // 66
    Node_Gradient, // 67
    Node_Curve, // 68
    Node_Export, // 69
    Count
};
inline constexpr size_t color_id_count = size_t(Color_Id::Count);
static_assert(color_id_count == 70);

enum class Font_Id : int32_t {
    Font, // 0
    Font_Bold, // 1
    Font2, // 2
    Font2_Bold, // 3
    Font_Small, // 4
    Font_Small_Bold, // 5
    Font_Large, // 6
    Font_Large_Bold, // 7
    Font_Huge, // 8
    Font_Huge_Bold, // 9
    Font_Mono, // 10
    Count
};
inline constexpr size_t font_id_count = size_t(Font_Id::Count);
static_assert(font_id_count == 11);

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color&) const = default;
};

struct Font;

// The UI renderer's per-frame texture slots. Slots 0 to 3 always hold these
// four textures; any other texture of a frame gets a slot from 4 to 31 from
// the renderer's texture session (Texture_Id(n)).
enum class Texture_Id : uint32_t { White = 0, Error = 1, Icons = 2, Shadow = 3 };

struct Style {
    std::array<int32_t, size_id_count> sizes{};
    std::array<Color, color_id_count> colors{};
    double scale = 1.0;
    double line_height = 1.4;
    std::array<int64_t, font_id_count> font_sizes{};
    std::array<Font*, font_id_count> fonts{}; // loaded by the UI renderer

    int32_t size(Size_Id id) const { return sizes[size_t(id)]; }
    Color color(Color_Id id) const { return colors[size_t(id)]; }
};

inline constexpr Style default_style = {
    .sizes = {{
        8, // Padding_X
        8, // Padding_Y
        8, // Spacing_X
        8, // Spacing_Y
        1, // Divider
        24, // Content_Padding_X
        24, // Content_Padding_Y
        4, // Corner_Radius
        8, // Corner_Radius2
        22, // Height
        26, // Menu_Item_Height
        62, // Header_Height
        32, // Title_Height
        16, // Title_Padding_X
        145, // Width
        100, // Min_Tab_Width
        160, // Max_Tab_Width
        125, // Node_Width
        90, // Label_Width
        120, // Param_Width
        0, // Param_Width2
        17, // Scrollbar_Size
        13, // Checkbox_Size
        4, // Window_Resize_Size
        6, // Treenode_Indent
        36, // Tool_Button_Size
    }},
    .colors = {{
        {255, 255, 255, 190}, // Text
        {255, 255, 255, 255}, // Text_Header
        {255, 255, 255, 96}, // Text_Dim
        {112, 191, 255, 255}, // Text_Highlight
        {255, 255, 255, 48}, // Dimmer
        {37, 40, 41, 255}, // Background
        {32, 34, 35, 255}, // Background2
        {28, 30, 32, 255}, // Background3
        {14, 15, 15, 255}, // Background4
        {26, 27, 29, 255}, // Node_Background
        {31, 33, 34, 255}, // Disabled_Node_Background
        {54, 57, 58, 255}, // Group_Header
        {0, 0, 0, 0}, // Header_Background
        {17, 17, 18, 255}, // Tooltip_Background
        {0, 0, 0, 0}, // Treenode_Background
        {0, 0, 0, 180}, // Modal_Background
        {0, 0, 0, 40}, // Selection_Background
        {112, 191, 255, 150}, // Selection_Border
        {34, 70, 104, 255}, // Selected
        {24, 26, 28, 255}, // Divider
        {50, 52, 53, 255}, // Widget
        {29, 31, 33, 255}, // Textbox_Background
        {255, 255, 255, 18}, // Widget_Highlight
        {255, 255, 255, 28}, // Widget_Highlight2
        {0, 120, 215, 30}, // Widget_Selected
        {0, 0, 0, 180}, // Viewport_Widget
        {44, 46, 47, 255}, // Grid_Line
        {47, 50, 51, 255}, // Grid_Dot
        {0, 120, 215, 255}, // Accent
        {226, 113, 194, 255}, // Dynamic_Accent
        {137, 146, 151, 77}, // Locked
        {244, 195, 85, 255}, // Favorite
        {55, 167, 255, 255}, // Settings_Icon
        {240, 146, 143, 255}, // Record
        {255, 85, 85, 255}, // Error
        {254, 197, 69, 255}, // Attention
        {99, 194, 112, 255}, // Success
        {255, 255, 255, 255}, // White
        {255, 15, 0, 255}, // Axis_X
        {0, 230, 0, 255}, // Axis_Y
        {0, 137, 255, 255}, // Axis_Z
        {137, 146, 151, 255}, // Icon1
        {221, 230, 235, 255}, // Icon2
        {137, 146, 151, 128}, // Icon3
        {227, 227, 227, 255}, // Icon_Disk
        {0, 170, 236, 255}, // Icon_Twitter
        {59, 89, 152, 255}, // Icon_Facebook
        {236, 90, 83, 255}, // Icon_Youtube
        {52, 125, 182, 255}, // Icon_Linkedin
        {225, 120, 120, 255}, // Panel_Icon
        {137, 146, 151, 255}, // Node_Primitive1
        {255, 151, 102, 255}, // Node_Primitive2
        {255, 103, 150, 255}, // Node_Primitive3
        {115, 192, 254, 255}, // Node_Forces
        {140, 226, 235, 255}, // Node_Camera
        {226, 81, 81, 255}, // Node_Collider_Red
        {99, 193, 111, 255}, // Node_Collider_Green
        {69, 136, 229, 255}, // Node_Collider_Blue
        {255, 228, 167, 255}, // Node_Light1
        {108, 108, 108, 255}, // Node_Light2
        {196, 196, 196, 255}, // Node_Light3
        {89, 255, 200, 255}, // Node_Emitter
        {139, 139, 144, 255}, // Node_Volume
        {255, 126, 166, 255}, // Node_Render
        {214, 142, 102, 255}, // Node_Ground
        {46, 205, 255, 255}, // Node_Sky
        {226, 113, 194, 255}, // Node_Simulation
        {171, 131, 238, 255}, // Node_Gradient
        {128, 128, 128, 255}, // Node_Curve
        {138, 155, 254, 255}, // Node_Export
    }},
    .scale = 1.0,
    .line_height = 1.4,
    .font_sizes = {{
        12, // Font
        12, // Font_Bold
        14, // Font2
        14, // Font2_Bold
        11, // Font_Small
        11, // Font_Small_Bold
        18, // Font_Large
        18, // Font_Large_Bold
        24, // Font_Huge
        24, // Font_Huge_Bold
        12, // Font_Mono
    }},
    .fonts = {},
};

} // namespace qui2
