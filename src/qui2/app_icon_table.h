/*
 * Holds the application's icons as one compile-time table and declares the built-in pictures that
 * go with it. Each row names an icon, gives its sizes and colours, and says whether its picture
 * comes from a font code point or a drawn shape. The two arrays run in parallel: a row's index is
 * the first index into the pictures, so adding, removing or moving a row calls for building the
 * pictures again. A row may name a second icon as its other layer, and that icon is an ordinary
 * row of the same table. The table is constexpr, so it needs no setup and can be read from any
 * thread without a lock.
 */
#pragma once
// The application's icon set: one row per registration (the 443 names,
// then the five names the set registers a second time), with the base and
// large sizes, the Normal / Hover / Active colours, the second layer and the
// picture: a glyph of the Material Icons font (code point), or a drawn shape.
// Generated once from the icon list; read by register_application_icons and
// by the build-time generator of the pictures.

#include <cstddef>
#include <cstdint>

#include "qui2/style.h"

namespace qui2 {

// Says how a row's picture is made. Glyph uses the row's code point; rows of the other shapes have
// none and carry 0x0000. In the table, Blank serves just the row named blank, Disc and Ring the
// small handles of the timeline and the gradient, Diamond the 10-pixel keyframe marks, and Badge
// the rows that another row names as its second layer. Glyph has the value zero, so a
// zero-initialised row would pass for a Glyph row with code point 0.
enum class App_Icon_Shape : uint8_t { Glyph, Blank, Disc, Ring, Diamond, Badge };

// A plain aggregate that the table fills by position. Swapping two members of the same type, such
// as hover and active or base_w and base_h, would still compile but change the meaning of every
// row. A member added anywhere but at the end shifts the values after it; one added at the end
// without a default is zero in all the existing rows. The braces reject a constant too large for
// its member, such as a width of 70000.
struct App_Icon_Row {
    // Text that is the same in two places need not have the same address, so names must be
    // compared by their characters and not by pointer. Nor is a name unique: five of them occur
    // twice, so a search from the front finds the earlier row, and code that builds a map from the
    // table must accept a repeated key. The names are string literals, which live as long as the
    // program and are never freed.
    const char* name;
    // Both sizes are stored because neither follows exactly from the other. Large is usually 2.5
    // times base, as 16 gives 40 and 22 gives 55, but blank stays at 16, light_ambient_node_small
    // goes from 16 to 45, and popup_error from 68 by 68 to 170 by 171. Width and height are
    // separate because some pictures are not square: logo is 24 by 27, and 60 by 68 when large. A
    // row used as a second layer has the same four numbers as the row that names it, so the two
    // cover each other.
    uint16_t base_w, base_h, large_w, large_h;
    // These are ids of style colours and not colour values. An icon that looks the same in all
    // three states repeats one id, as folder_large does with Icon1; info goes through Icon1, Icon2
    // and Icon3. A second layer has its own three ids in its own row, which is how one icon shows
    // two colours: disk_large is Icon1 and its layer disk_large2 is Icon_Disk.
    Color_Id normal, hover, active;
    // The name of another row, in this table always the icon's own name followed by 2:
    // mesh_node_large names mesh_node_large2. The target may stand before or after the row that
    // names it, as key_to_linear2 comes well before key_to_linear, so it can be resolved only once
    // the whole table is known. Targets have the shape Badge and an empty layer2 of their own, so
    // layers never form a chain. Rows without a layer hold an empty string and not null. Renaming
    // a target means changing this field too, as the compiler does not check it.
    const char* layer2; // "": none
    // Has to agree with glyph: a Glyph row needs a code point other than zero, and a row of any
    // other shape has zero there. The compiler does not check the pair.
    App_Icon_Shape shape;
    // The font's name for the picture stands in the comment at the end of each Glyph row; nothing
    // reads it, so it must be changed by hand with the number. Several icons may share a code
    // point: 0xe5cd draws close, close_comment, close_comment_small and close_white, which differ
    // in size or colour. The number belongs to the font and not to the icon's name, so a different
    // font would need new values throughout.
    uint32_t glyph; // Material Icons code point of a Glyph row
};

// The PNG pictures of each row, base set then large set; made at build time
// (tools/make_app_icons.cpp) and built into the program.
struct App_Icon_Image {
    // The encoded bytes of one PNG file, not decoded pixels, so they must go through a PNG decoder
    // before they can be drawn. They are part of the program, so whoever reads them must neither
    // change nor free them.
    const unsigned char* data;
    // The length in bytes of the encoded data, not a width or a pixel count. It cannot be found by
    // looking for a terminating zero, since a PNG file contains zero bytes from its first chunk
    // header on.
    size_t size;
};
// The first index is the row in app_icon_rows, the second the size: 0 for base, 1 for large. Row 1
// is folder_large, so app_icon_images[1][0] is its 62 by 62 picture and app_icon_images[1][1] the
// 155 by 155 one. Rows with equal sizes, such as blank, still take two entries. The number of rows
// is left open here, so sizeof cannot give it and a loop must take its limit from app_icon_rows.
// An entry carries no name, so only its position ties a picture to its icon.
extern const App_Icon_Image app_icon_images[][2];

// The bound is checked in one direction only. A 449th row fails to compile, but taking a row out
// without lowering the number leaves a zeroed row at the end, whose name and layer2 are null. The
// last five rows repeat delete and the large and small modifier_node and noise_node with the same
// values as before, which makes 443 + 5 = 448; a change to one of these icons has to be made in
// both places. Being inline, the table is one object shared by all the files that include it.
inline constexpr App_Icon_Row app_icon_rows[448] = {
    {"blank", 16, 16, 16, 16, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Blank, 0x0000},
    {"folder_large", 62, 62, 155, 155, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe2c7}, // folder
    {"folder_not_editable_large", 62, 62, 155, 155, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xeb83}, // folder_off
    {"system_disk_large", 62, 62, 155, 155, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "system_disk_large2", App_Icon_Shape::Glyph, 0xe1db}, // storage
    {"disk_large", 62, 62, 155, 155, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "disk_large2", App_Icon_Shape::Glyph, 0xe161}, // save
    {"file", 62, 62, 155, 155, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe24d}, // insert_drive_file
    {"file_logo_large", 62, 62, 155, 155, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "file_logo_large2", App_Icon_Shape::Glyph, 0xe873}, // description
    {"file_logo_large2", 62, 62, 155, 155, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Badge, 0x0000},
    {"key_to_linear2", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Badge, 0x0000},
    {"key_to_bezier2", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Badge, 0x0000},
    {"ease_out2", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Badge, 0x0000},
    {"ease_in2", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Badge, 0x0000},
    {"ease2", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Badge, 0x0000},
    {"folder_small", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe2c7}, // folder
    {"folder_not_editable_small", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xeb83}, // folder_off
    {"system_disk_small", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "system_disk_small2", App_Icon_Shape::Glyph, 0xe1db}, // storage
    {"disk_small", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "disk_small2", App_Icon_Shape::Glyph, 0xe161}, // save
    {"file_small", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe24d}, // insert_drive_file
    {"file_logo_small", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "file_logo_small2", App_Icon_Shape::Glyph, 0xe873}, // description
    {"file_logo_small2", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Badge, 0x0000},
    {"keyframe_minus", 10, 10, 25, 25, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe15b}, // remove
    {"checkbox_uncheck", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe835}, // check_box_outline_blank
    {"minimize", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe931}, // minimize
    {"maximize", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe3c6}, // crop_square
    {"restore", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe3e0}, // filter_none
    {"close", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5cd}, // close
    {"edit_comment", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe3c9}, // edit
    {"close_comment", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5cd}, // close
    {"scroll_up", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe316}, // keyboard_arrow_up
    {"scroll_down", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe313}, // keyboard_arrow_down
    {"scroll_left", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5cb}, // chevron_left
    {"scroll_right", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5cc}, // chevron_right
    {"close_comment_small", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5cd}, // close
    {"viewport_camera_menu", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe04b}, // videocam
    {"viewport_view_menu", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe8f4}, // visibility
    {"step_minus", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe15b}, // remove
    {"step_plus", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe145}, // add
    {"profiler_cpu", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe24d}, // insert_drive_file
    {"profiler_gpu", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe24d}, // insert_drive_file
    {"align_top", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe25a}, // vertical_align_top
    {"align_right", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe010}, // align_horizontal_right
    {"align_left", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe00d}, // align_horizontal_left
    {"align_bottom", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe258}, // vertical_align_bottom
    {"fitview_horizontally", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xea10}, // fit_screen
    {"fitview_vertically", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xea10}, // fit_screen
    {"fitview_both", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xea10}, // fit_screen
    {"home_my_projects", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe2c8}, // folder_open
    {"home_presets", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe871}, // dashboard
    {"home_tutorials", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe80c}, // school
    {"home_discord", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe0bf}, // forum
    {"home_forums", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe0bf}, // forum
    {"home_quick_help_chat", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe0b7}, // chat
    {"home_search", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe8b6}, // search
    {"home_arrow", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5c8}, // arrow_forward
    {"home_drop", 20, 20, 50, 50, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe2c4}, // file_download
    {"animation_curve_mode", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe6e1}, // show_chart
    {"value_reset", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe042}, // replay
    {"value_random", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xeb40}, // casino
    {"logo", 24, 27, 60, 68, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xef55}, // local_fire_department
    {"move_tool", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe89f}, // open_with
    {"rotate_tool", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe41a}, // rotate_right
    {"crop_tool", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe3be}, // crop
    {"back_to_start", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe045}, // skip_previous
    {"move_back", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe020}, // fast_rewind
    {"move_forward", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe01f}, // fast_forward
    {"go_to_end", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe044}, // skip_next
    {"reset_timeline", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe042}, // replay
    {"loop_timeline", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe028}, // loop
    {"curves_mode", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe6e1}, // show_chart
    {"play", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe037}, // play_arrow
    {"step_left", 12, 12, 30, 30, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5cb}, // chevron_left
    {"step_right", 12, 12, 30, 30, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5cc}, // chevron_right
    {"fit_curves", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe56b}, // zoom_out_map
    {"fit_selection", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe3b4}, // center_focus_strong
    {"delete_comment", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe872}, // delete
    {"check_comment", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5ca}, // check
    {"arrow_button_left", 12, 12, 30, 30, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5c4}, // arrow_back
    {"arrow_button_right", 12, 12, 30, 30, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5c8}, // arrow_forward
    {"check_button", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5ca}, // check
    {"viewport_move", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe89f}, // open_with
    {"viewport_rotate", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe84d}, // 3d_rotation
    {"viewport_scale", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe85b}, // aspect_ratio
    {"camera_crop", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe3be}, // crop
    {"select_downstream", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe0b6}, // call_split
    {"select_upstream", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe0b3}, // call_merge
    {"select_multiple", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe162}, // select_all
    {"home_youtube_play2", 42, 42, 105, 105, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Badge, 0x0000},
    {"home_plus", 20, 20, 50, 50, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe145}, // add
    {"timeline_prev_key", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe045}, // skip_previous
    {"timeline_next_key", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe044}, // skip_next
    {"follow_playhead", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe037}, // play_arrow
    {"sync_sim", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe627}, // sync
    {"export_all", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe2c6}, // file_upload
    {"release_notes_logo", 68, 68, 170, 170, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe922}, // timeline
    {"close_white", 16, 16, 40, 40, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe5cd}, // close
    {"sky_node_small2", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"sky_atmosphere_node_small", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "sky_atmosphere_node_small2", App_Icon_Shape::Glyph, 0xef4a}, // circle
    {"sky_atmosphere_node_small2", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"sky_shades_node_small2", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"sky_color_node_small2", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"ground_checkboard_node_small2", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"ground_noise_node_small2", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"ground_color_node_small2", 18, 18, 45, 45, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"sky_node_large2", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"sky_atmosphere_node_large", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "sky_atmosphere_node_large2", App_Icon_Shape::Glyph, 0xef4a}, // circle
    {"sky_atmosphere_node_large2", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"sky_shades_node_large2", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"sky_color_node_large2", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"ground_checkboard_node_large2", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"ground_noise_node_large2", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"ground_color_node_large2", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"light_point_viewport_active", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "light_point_viewport_active2", App_Icon_Shape::Glyph, 0xe0f0}, // lightbulb
    {"light_ambient_viewport_active", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "light_ambient_viewport_active2", App_Icon_Shape::Glyph, 0xe3aa}, // brightness_5
    {"light_dir_viewport_active", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe430}, // wb_sunny
    {"light_dir_target_viewport_active", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe430}, // wb_sunny
    {"light_spot_viewport_active", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"light_spot_viewport_active_mirror", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"light_spot_target_viewport_active", 22, 22, 55, 55, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"software_cursor", 16, 16, 40, 40, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe569}, // near_me
    {"tutorial", 62, 62, 155, 155, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe80c}, // school
    {"tutorial_basic_overview", 62, 62, 155, 155, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe80c}, // school
    {"tutorial_export_image", 62, 62, 155, 155, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe80c}, // school
    {"popup_error2", 68, 68, 170, 171, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Badge, 0x0000},
    {"popup_file_warning", 68, 68, 170, 170, Color_Id::White, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe24d}, // insert_drive_file
    {"info", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe88e}, // info
    {"reset", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe042}, // replay
    {"random", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xeb40}, // casino
    {"delete", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe872}, // delete
    {"add_to_node", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe148}, // add_circle_outline
    {"open_finder", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe2c8}, // folder_open
    {"attention_small", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe002}, // warning
    {"add_button", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe145}, // add
    {"star_filled", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe838}, // star
    {"timeline_disabled", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe426}, // timer_off
    {"timeline_enabled", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe425}, // timer
    {"timeline_visible", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe8f4}, // visibility
    {"timeline_hidden", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe8f5}, // visibility_off
    {"loop_mode_play_once", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe037}, // play_arrow
    {"loop_mode_loop", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe028}, // loop
    {"loop_mode_ping_pong", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe8d4}, // swap_horiz
    {"loop_mode_offset", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe15a}, // redo
    {"loop_mode_continue", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe8e4}, // trending_neutral
    {"bounds_override", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe5d7}, // unfold_more
    {"back", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5c4}, // arrow_back
    {"computer", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe30a}, // computer
    {"presets", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe042}, // replay
    {"favorites", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe87d}, // favorite
    {"recent", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe889}, // history
    {"home", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe88a}, // home
    {"system_disk_large2", 62, 62, 155, 155, Color_Id::Icon_Disk, Color_Id::Icon_Disk, Color_Id::Icon_Disk, "", App_Icon_Shape::Badge, 0x0000},
    {"disk_large2", 62, 62, 155, 155, Color_Id::Icon_Disk, Color_Id::Icon_Disk, Color_Id::Icon_Disk, "", App_Icon_Shape::Badge, 0x0000},
    {"system_disk_small2", 20, 20, 50, 50, Color_Id::Icon_Disk, Color_Id::Icon_Disk, Color_Id::Icon_Disk, "", App_Icon_Shape::Badge, 0x0000},
    {"disk_small2", 20, 20, 50, 50, Color_Id::Icon_Disk, Color_Id::Icon_Disk, Color_Id::Icon_Disk, "", App_Icon_Shape::Badge, 0x0000},
    {"pause_timeline", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe034}, // pause
    {"play_timeline", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe037}, // play_arrow
    {"loop_timeline_active", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe028}, // loop
    {"curves_mode_active", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe6e1}, // show_chart
    {"selected_dot_active", 12, 12, 30, 30, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe061}, // fiber_manual_record
    {"checkbox_true", 14, 14, 35, 35, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe834}, // check_box
    {"filter_solid", 12, 12, 30, 30, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xef4f}, // filter_alt
    {"keyframe_solid", 10, 10, 25, 25, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"pin_active", 12, 12, 30, 30, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xf10d}, // push_pin
    {"keyframe_linear_selected", 10, 10, 25, 25, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_auto_bezier_selected", 10, 10, 25, 25, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_easy_ease_in_selected", 10, 10, 25, 25, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_easy_ease_out_selected", 10, 10, 25, 25, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_easy_ease_selected", 10, 10, 25, 25, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"timeline_handle", 10, 10, 25, 25, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Disc, 0x0000},
    {"animation_curve_mode_active", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe6e1}, // show_chart
    {"graph_tree_active", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe97a}, // account_tree
    {"follow_playhead_active", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe037}, // play_arrow
    {"sync_sim_active", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe627}, // sync
    {"empty_difference2", 124, 124, 311, 311, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Badge, 0x0000},
    {"empty_node_details", 124, 124, 310, 310, Color_Id::Accent, Color_Id::Accent, Color_Id::Accent, "empty_node_details2", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"attention_color", 16, 16, 40, 40, Color_Id::Attention, Color_Id::Attention, Color_Id::Attention, "", App_Icon_Shape::Glyph, 0xe002}, // warning
    {"alert", 16, 16, 40, 40, Color_Id::Attention, Color_Id::Attention, Color_Id::Attention, "", App_Icon_Shape::Glyph, 0xe004}, // notification_important
    {"users", 16, 16, 40, 40, Color_Id::Accent, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe7fb}, // people
    {"facebook", 16, 16, 40, 40, Color_Id::Icon_Facebook, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe80b}, // public
    {"home_facebook", 20, 20, 50, 50, Color_Id::Icon_Facebook, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe80b}, // public
    {"twitter", 16, 16, 40, 40, Color_Id::Icon_Twitter, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe80b}, // public
    {"home_twitter", 20, 20, 50, 50, Color_Id::Icon_Twitter, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe80b}, // public
    {"key_to_linear", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Accent, "key_to_linear2", App_Icon_Shape::Glyph, 0xe6e1}, // show_chart
    {"key_to_bezier", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Accent, "key_to_bezier2", App_Icon_Shape::Glyph, 0xe155}, // gesture
    {"ease_out", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Accent, "ease_out2", App_Icon_Shape::Glyph, 0xe8e3}, // trending_down
    {"ease_in", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Accent, "ease_in2", App_Icon_Shape::Glyph, 0xe8e5}, // trending_up
    {"ease", 16, 16, 40, 40, Color_Id::Icon2, Color_Id::Icon2, Color_Id::Accent, "ease2", App_Icon_Shape::Glyph, 0xe922}, // timeline
    {"circle", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe836}, // radio_button_unchecked
    {"info_small", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe88e}, // info
    {"selected_dot", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe061}, // fiber_manual_record
    {"notes", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe26c}, // notes
    {"section_drag", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe945}, // drag_indicator
    {"more", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5d3}, // more_horiz
    {"crosshair", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe1b3}, // gps_fixed
    {"free_move", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe925}, // pan_tool
    {"zoom", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe8ff}, // zoom_in
    {"rotate", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe41a}, // rotate_right
    {"search", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe8b6}, // search
    {"camera_view_off", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe04c}, // videocam_off
    {"camera_view_on", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe04b}, // videocam
    {"star_outlined", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe83a}, // star_border
    {"fitview", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xea10}, // fit_screen
    {"enter_fullscreen", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5d0}, // fullscreen
    {"exit_fullscreen", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe5d1}, // fullscreen_exit
    {"default_zoom", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe8ff}, // zoom_in
    {"center_view", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe3b5}, // center_focus_weak
    {"center_view_selection", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe3b4}, // center_focus_strong
    {"graph_tree", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe97a}, // account_tree
    {"visibility_on", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe8f4}, // visibility
    {"visibility_off", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe8f5}, // visibility_off
    {"node_on", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe9f6}, // toggle_on
    {"node_off", 16, 16, 40, 40, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe9f5}, // toggle_off
    {"keyframe_tiny", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_active", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"node_graph", 16, 16, 40, 40, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Glyph, 0xe97a}, // account_tree
    {"keyframe_linear", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_bezier", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_easy_ease_in", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_easy_ease_out", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"keyframe_easy_ease", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Diamond, 0x0000},
    {"animation_curve_point", 10, 10, 25, 25, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, Color_Id::Dynamic_Accent, "", App_Icon_Shape::Glyph, 0xe061}, // fiber_manual_record
    {"checkbox_false", 14, 14, 35, 35, Color_Id::Icon1, Color_Id::Accent, Color_Id::Accent, "", App_Icon_Shape::Glyph, 0xe835}, // check_box_outline_blank
    {"gallery_switcher", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe8f0}, // view_module
    {"list_switcher", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon2, "", App_Icon_Shape::Glyph, 0xe8ef}, // view_list
    {"filter_outline", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Locked, "", App_Icon_Shape::Glyph, 0xe152}, // filter_list
    {"keyframe_outline", 10, 10, 25, 25, Color_Id::Icon3, Color_Id::Icon1, Color_Id::Locked, "", App_Icon_Shape::Diamond, 0x0000},
    {"expand_cell", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe5d7}, // unfold_more
    {"minimize_cell", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe5d6}, // unfold_less
    {"pin", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xf10d}, // push_pin
    {"home_external_link", 20, 20, 50, 50, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe89e}, // open_in_new
    {"external_link_small", 12, 12, 30, 30, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe89e}, // open_in_new
    {"no_search_results", 124, 124, 310, 310, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe8b6}, // search
    {"empty_export_view", 124, 124, 310, 310, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe3f4}, // image
    {"empty_capture_view", 124, 124, 310, 310, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe412}, // photo_camera
    {"poor_robot", 125, 124, 311, 310, Color_Id::Icon3, Color_Id::Icon3, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xf06c}, // smart_toy
    {"arrow_left", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5cb}, // chevron_left
    {"arrow_right", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe5cc}, // chevron_right
    {"arrow_up", 12, 12, 30, 30, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe316}, // keyboard_arrow_up
    {"pin_error", 12, 12, 30, 30, Color_Id::Error, Color_Id::Error, Color_Id::Error, "", App_Icon_Shape::Glyph, 0xf10d}, // push_pin
    {"popup_error", 68, 68, 170, 171, Color_Id::Error, Color_Id::Error, Color_Id::Error, "popup_error2", App_Icon_Shape::Glyph, 0xe000}, // error
    {"gradient_handle", 10, 10, 25, 25, Color_Id::Text, Color_Id::Text, Color_Id::Text, "", App_Icon_Shape::Disc, 0x0000},
    {"gradient_handle_border", 10, 10, 25, 25, Color_Id::Text, Color_Id::Text, Color_Id::Text, "", App_Icon_Shape::Ring, 0x0000},
    {"color", 16, 16, 40, 40, Color_Id::Node_Gradient, Color_Id::Node_Gradient, Color_Id::Node_Gradient, "", App_Icon_Shape::Glyph, 0xe40a}, // palette
    {"color_gradient_node_large", 22, 22, 55, 55, Color_Id::Node_Gradient, Color_Id::Node_Gradient, Color_Id::Node_Gradient, "", App_Icon_Shape::Glyph, 0xe3e9}, // gradient
    {"color_selector_node_large", 22, 22, 55, 55, Color_Id::Node_Gradient, Color_Id::Node_Gradient, Color_Id::Node_Gradient, "", App_Icon_Shape::Glyph, 0xe3b8}, // colorize
    {"color_node_large", 22, 22, 55, 55, Color_Id::Node_Gradient, Color_Id::Node_Gradient, Color_Id::Node_Gradient, "", App_Icon_Shape::Glyph, 0xe40a}, // palette
    {"color_gradient_node_small", 18, 18, 45, 45, Color_Id::Node_Gradient, Color_Id::Node_Gradient, Color_Id::Node_Gradient, "", App_Icon_Shape::Glyph, 0xe3e9}, // gradient
    {"color_selector_node_small", 18, 18, 45, 45, Color_Id::Node_Gradient, Color_Id::Node_Gradient, Color_Id::Node_Gradient, "", App_Icon_Shape::Glyph, 0xe3b8}, // colorize
    {"color_node_small", 18, 18, 45, 45, Color_Id::Node_Gradient, Color_Id::Node_Gradient, Color_Id::Node_Gradient, "", App_Icon_Shape::Glyph, 0xe40a}, // palette
    {"primitive_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe574}, // category
    {"cone_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe86b}, // change_history
    {"cylinder_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe8e9}, // view_agenda
    {"ellipsoid_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3fa}, // lens
    {"tube_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe836}, // radio_button_unchecked
    {"capsule_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe9f5}, // toggle_off
    {"cube_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe9fe}, // view_in_ar
    {"modifier_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"noise_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"particles_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe6dd}, // bubble_chart
    {"sphere_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xef4a}, // circle
    {"torus_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe917}, // donut_large
    {"mesh_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "mesh_node_large2", App_Icon_Shape::Glyph, 0xe574}, // category
    {"particle_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe268}, // scatter_plot
    {"blend_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe53b}, // layers
    {"exclude_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaf2}, // join_left
    {"intersect_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaf4}, // join_inner
    {"subtract_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaea}, // join_right
    {"union_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaeb}, // join_full
    {"blend_add_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe147}, // add_circle
    {"blend_morph_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe71c}, // animation
    {"burst_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3e4}, // flare
    {"burst_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3e4}, // flare
    {"import_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "import_node_small2", App_Icon_Shape::Glyph, 0xe2c4}, // file_download
    {"import_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "import_node_large2", App_Icon_Shape::Glyph, 0xe2c4}, // file_download
    {"renderer_node_large2", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"scene_node_large2", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"export_vdb_node_large2", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"export_image_node_large2", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"shape_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe574}, // category
    {"primitive_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe574}, // category
    {"cone_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe86b}, // change_history
    {"cylinder_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe8e9}, // view_agenda
    {"ellipsoid_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3fa}, // lens
    {"tube_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe836}, // radio_button_unchecked
    {"capsule_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe9f5}, // toggle_off
    {"cube_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe9fe}, // view_in_ar
    {"modifier_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"noise_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"particles_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe6dd}, // bubble_chart
    {"sphere_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xef4a}, // circle
    {"torus_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe917}, // donut_large
    {"mesh_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "mesh_node_small2", App_Icon_Shape::Glyph, 0xe574}, // category
    {"particle_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe268}, // scatter_plot
    {"blend_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe53b}, // layers
    {"exclude_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaf2}, // join_left
    {"intersect_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaf4}, // join_inner
    {"subtract_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaea}, // join_right
    {"union_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xeaeb}, // join_full
    {"blend_add_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe147}, // add_circle
    {"blend_morph_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe71c}, // animation
    {"renderer_scene_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"renderer_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"scene_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"export_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"export_image_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"export_vdb_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Badge, 0x0000},
    {"mesh_node_large2", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Badge, 0x0000},
    {"oscillator_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe1b8}, // multitrack_audio
    {"cycle_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe028}, // loop
    {"cycle_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe028}, // loop
    {"oscillator_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe1b8}, // multitrack_audio
    {"combine_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe0b3}, // call_merge
    {"combine_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe0b3}, // call_merge
    {"math_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe24a}, // functions
    {"math_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe24a}, // functions
    {"constant_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xf108}, // horizontal_rule
    {"constant_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xf108}, // horizontal_rule
    {"time_shift_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe8b5}, // schedule
    {"time_shift_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe8b5}, // schedule
    {"volume_node_large2", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Badge, 0x0000},
    {"mesh_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Badge, 0x0000},
    {"volume_node_small2", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Badge, 0x0000},
    {"modulator_constant_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xf108}, // horizontal_rule
    {"modulator_combinator_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe0b3}, // call_merge
    {"modulator_oscillator_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe1b8}, // multitrack_audio
    {"modulator_constant_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xf108}, // horizontal_rule
    {"modulator_combinator_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe0b3}, // call_merge
    {"modulator_oscillator_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, Color_Id::Node_Primitive2, "", App_Icon_Shape::Glyph, 0xe1b8}, // multitrack_audio
    {"vector_field_node_large", 22, 22, 55, 55, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"point_node_large", 22, 22, 55, 55, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe39e}, // adjust
    {"line_node_large", 22, 22, 55, 55, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xf108}, // horizontal_rule
    {"force_noise_node_large", 22, 22, 55, 55, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"vorticles_node_large", 22, 22, 55, 55, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xebd5}, // cyclone
    {"wind_node_large", 22, 22, 55, 55, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xefd8}, // air
    {"toroidal_node_large", 22, 22, 55, 55, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe917}, // donut_large
    {"toroidal_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe917}, // donut_large
    {"force_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xefd8}, // air
    {"vector_field_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"point_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe39e}, // adjust
    {"line_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xf108}, // horizontal_rule
    {"force_noise_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"vorticles_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xebd5}, // cyclone
    {"wind_node_small", 18, 18, 45, 45, Color_Id::Node_Forces, Color_Id::Node_Forces, Color_Id::Node_Forces, "", App_Icon_Shape::Glyph, 0xefd8}, // air
    {"camera_node_large", 22, 22, 55, 55, Color_Id::Node_Camera, Color_Id::Node_Camera, Color_Id::Node_Camera, "", App_Icon_Shape::Glyph, 0xe04b}, // videocam
    {"camera_node_small", 18, 18, 45, 45, Color_Id::Node_Camera, Color_Id::Node_Camera, Color_Id::Node_Camera, "", App_Icon_Shape::Glyph, 0xe04b}, // videocam
    {"emitter_node_large", 22, 22, 55, 55, Color_Id::Node_Emitter, Color_Id::Node_Emitter, Color_Id::Node_Emitter, "", App_Icon_Shape::Glyph, 0xef55}, // local_fire_department
    {"emitter_node_small", 18, 18, 45, 45, Color_Id::Node_Emitter, Color_Id::Node_Emitter, Color_Id::Node_Emitter, "", App_Icon_Shape::Glyph, 0xef55}, // local_fire_department
    {"collider_node_red_large", 22, 22, 55, 55, Color_Id::Node_Collider_Red, Color_Id::Node_Collider_Red, Color_Id::Node_Collider_Red, "", App_Icon_Shape::Glyph, 0xe9e0}, // shield
    {"collider_node_red_small", 18, 18, 45, 45, Color_Id::Node_Collider_Red, Color_Id::Node_Collider_Red, Color_Id::Node_Collider_Red, "", App_Icon_Shape::Glyph, 0xe9e0}, // shield
    {"collider_node_blue_large", 22, 22, 55, 55, Color_Id::Node_Collider_Green, Color_Id::Node_Collider_Green, Color_Id::Node_Collider_Green, "", App_Icon_Shape::Glyph, 0xe9e0}, // shield
    {"collider_node_green_small", 18, 18, 45, 45, Color_Id::Node_Collider_Green, Color_Id::Node_Collider_Green, Color_Id::Node_Collider_Green, "", App_Icon_Shape::Glyph, 0xe9e0}, // shield
    {"collider_node_green_large", 22, 22, 55, 55, Color_Id::Node_Collider_Blue, Color_Id::Node_Collider_Blue, Color_Id::Node_Collider_Blue, "", App_Icon_Shape::Glyph, 0xe9e0}, // shield
    {"collider_node_blue_small", 18, 18, 45, 45, Color_Id::Node_Collider_Blue, Color_Id::Node_Collider_Blue, Color_Id::Node_Collider_Blue, "", App_Icon_Shape::Glyph, 0xe9e0}, // shield
    {"shading_node_large", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe427}, // tonality
    {"shading_node_small", 18, 18, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe427}, // tonality
    {"light_node_small", 18, 18, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe0f0}, // lightbulb
    {"light_directional_node_small", 18, 18, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe430}, // wb_sunny
    {"light_spot_node_small", 18, 18, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"light_point_node_small", 18, 18, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "light_point_node_small2", App_Icon_Shape::Glyph, 0xe39e}, // adjust
    {"light_point_node_small2", 18, 18, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Badge, 0x0000},
    {"light_ambient_node_small", 16, 16, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "light_ambient_node_small2", App_Icon_Shape::Glyph, 0xe3aa}, // brightness_5
    {"light_ambient_node_small2", 16, 16, 45, 45, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Badge, 0x0000},
    {"light_node_large", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe0f0}, // lightbulb
    {"light_directional_node_large", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe430}, // wb_sunny
    {"light_spot_node_large", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"light_point_node_large", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "light_point_node_large2", App_Icon_Shape::Glyph, 0xe39e}, // adjust
    {"light_point_node_large2", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Badge, 0x0000},
    {"light_ambient_node_large", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "light_ambient_node_large2", App_Icon_Shape::Glyph, 0xe3aa}, // brightness_5
    {"light_ambient_node_large2", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::Node_Light1, Color_Id::Node_Light1, "", App_Icon_Shape::Badge, 0x0000},
    {"midi_knob_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, "", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"midi_keyboard_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, "", App_Icon_Shape::Glyph, 0xe521}, // piano
    {"midi_knob_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, "", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"midi_keyboard_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, Color_Id::Node_Primitive3, "", App_Icon_Shape::Glyph, 0xe521}, // piano
    {"animation_node_small", 18, 18, 45, 45, Color_Id::Record, Color_Id::Record, Color_Id::Record, "", App_Icon_Shape::Glyph, 0xe43a}, // movie_filter
    {"animation_node_large", 22, 22, 55, 55, Color_Id::Record, Color_Id::Record, Color_Id::Record, "", App_Icon_Shape::Glyph, 0xe43a}, // movie_filter
    {"autokey_on", 16, 16, 40, 40, Color_Id::Record, Color_Id::Record, Color_Id::Record, "", App_Icon_Shape::Glyph, 0xe061}, // fiber_manual_record
    {"autokey_off", 16, 16, 40, 40, Color_Id::Record, Color_Id::Record, Color_Id::Record, "", App_Icon_Shape::Glyph, 0xe836}, // radio_button_unchecked
    {"import_node_small2", 18, 18, 45, 45, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "", App_Icon_Shape::Badge, 0x0000},
    {"import_node_large2", 22, 22, 55, 55, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "", App_Icon_Shape::Badge, 0x0000},
    {"capture_node_large", 22, 22, 55, 55, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "", App_Icon_Shape::Glyph, 0xe412}, // photo_camera
    {"export_vdb_node_large", 22, 22, 55, 55, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "export_vdb_node_large2", App_Icon_Shape::Glyph, 0xe9fe}, // view_in_ar
    {"export_image_node_large", 22, 22, 55, 55, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "export_image_node_large2", App_Icon_Shape::Glyph, 0xe3f4}, // image
    {"export_node_small", 18, 18, 45, 45, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "export_node_small2", App_Icon_Shape::Glyph, 0xe2c6}, // file_upload
    {"capture_node_small", 18, 18, 45, 45, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "", App_Icon_Shape::Glyph, 0xe412}, // photo_camera
    {"export_image_node_small", 18, 18, 45, 45, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "export_image_node_small2", App_Icon_Shape::Glyph, 0xe3f4}, // image
    {"export_vdb_node_small", 18, 18, 45, 45, Color_Id::Node_Export, Color_Id::Node_Export, Color_Id::Node_Export, "export_vdb_node_small2", App_Icon_Shape::Glyph, 0xe9fe}, // view_in_ar
    {"volume_node_large", 22, 22, 55, 55, Color_Id::Node_Volume, Color_Id::Node_Volume, Color_Id::Node_Volume, "volume_node_large2", App_Icon_Shape::Glyph, 0xe91c}, // opacity
    {"volume_node_small", 18, 18, 45, 45, Color_Id::Node_Volume, Color_Id::Node_Volume, Color_Id::Node_Volume, "volume_node_small2", App_Icon_Shape::Glyph, 0xe91c}, // opacity
    {"debug_node_small", 18, 18, 45, 45, Color_Id::Node_Volume, Color_Id::Node_Volume, Color_Id::Node_Volume, "", App_Icon_Shape::Glyph, 0xe868}, // bug_report
    {"renderer_node_large", 22, 22, 55, 55, Color_Id::Node_Render, Color_Id::Node_Render, Color_Id::Node_Render, "renderer_node_large2", App_Icon_Shape::Glyph, 0xe02c}, // movie
    {"scene_node_large", 22, 22, 55, 55, Color_Id::Node_Render, Color_Id::Node_Render, Color_Id::Node_Render, "scene_node_large2", App_Icon_Shape::Glyph, 0xe3f7}, // landscape
    {"renderer_scene_node_small", 18, 18, 45, 45, Color_Id::Node_Render, Color_Id::Node_Render, Color_Id::Node_Render, "renderer_scene_node_small2", App_Icon_Shape::Glyph, 0xe02c}, // movie
    {"renderer_node_small", 18, 18, 45, 45, Color_Id::Node_Render, Color_Id::Node_Render, Color_Id::Node_Render, "renderer_node_small2", App_Icon_Shape::Glyph, 0xe02c}, // movie
    {"scene_node_small", 18, 18, 45, 45, Color_Id::Node_Render, Color_Id::Node_Render, Color_Id::Node_Render, "scene_node_small2", App_Icon_Shape::Glyph, 0xe3f7}, // landscape
    {"simulation_node_large", 22, 22, 55, 55, Color_Id::Node_Simulation, Color_Id::Node_Simulation, Color_Id::Node_Simulation, "", App_Icon_Shape::Glyph, 0xe176}, // waves
    {"simulation_node_small", 18, 18, 45, 45, Color_Id::Node_Simulation, Color_Id::Node_Simulation, Color_Id::Node_Simulation, "", App_Icon_Shape::Glyph, 0xe176}, // waves
    {"sky_node_small", 18, 18, 45, 45, Color_Id::Node_Sky, Color_Id::Node_Sky, Color_Id::Node_Sky, "sky_node_small2", App_Icon_Shape::Glyph, 0xe2bd}, // cloud
    {"sky_shades_node_small", 18, 18, 45, 45, Color_Id::Node_Sky, Color_Id::Node_Sky, Color_Id::Node_Sky, "sky_shades_node_small2", App_Icon_Shape::Glyph, 0xe3e9}, // gradient
    {"sky_color_node_small", 18, 18, 45, 45, Color_Id::Node_Sky, Color_Id::Node_Sky, Color_Id::Node_Sky, "sky_color_node_small2", App_Icon_Shape::Glyph, 0xe40a}, // palette
    {"sky_node_large", 22, 22, 55, 55, Color_Id::Node_Sky, Color_Id::Node_Sky, Color_Id::Node_Sky, "sky_node_large2", App_Icon_Shape::Glyph, 0xe2bd}, // cloud
    {"sky_shades_node_large", 22, 22, 55, 55, Color_Id::Node_Sky, Color_Id::Node_Sky, Color_Id::Node_Sky, "sky_shades_node_large2", App_Icon_Shape::Glyph, 0xe3e9}, // gradient
    {"sky_color_node_large", 22, 22, 55, 55, Color_Id::Node_Sky, Color_Id::Node_Sky, Color_Id::Node_Sky, "sky_color_node_large2", App_Icon_Shape::Glyph, 0xe40a}, // palette
    {"ground_node_small", 18, 18, 45, 45, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "", App_Icon_Shape::Glyph, 0xe3f7}, // landscape
    {"ground_checkboard_node_small", 18, 18, 45, 45, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "ground_checkboard_node_small2", App_Icon_Shape::Glyph, 0xe3ec}, // grid_on
    {"ground_noise_node_small", 18, 18, 45, 45, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "ground_noise_node_small2", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"ground_color_node_small", 18, 18, 45, 45, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "ground_color_node_small2", App_Icon_Shape::Glyph, 0xe40a}, // palette
    {"ground_node_large", 22, 22, 55, 55, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "", App_Icon_Shape::Glyph, 0xe3f7}, // landscape
    {"ground_checkboard_node_large", 22, 22, 55, 55, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "ground_checkboard_node_large2", App_Icon_Shape::Glyph, 0xe3ec}, // grid_on
    {"ground_noise_node_large", 22, 22, 55, 55, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "ground_noise_node_large2", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"ground_color_node_large", 22, 22, 55, 55, Color_Id::Node_Ground, Color_Id::Node_Ground, Color_Id::Node_Ground, "ground_color_node_large2", App_Icon_Shape::Glyph, 0xe40a}, // palette
    {"light_point_viewport", 22, 22, 55, 56, Color_Id::Node_Light1, Color_Id::White, Color_Id::White, "light_point_viewport2", App_Icon_Shape::Glyph, 0xe0f0}, // lightbulb
    {"light_ambient_viewport", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::White, Color_Id::White, "light_ambient_viewport2", App_Icon_Shape::Glyph, 0xe3aa}, // brightness_5
    {"light_dir_viewport", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe430}, // wb_sunny
    {"light_dir_target_viewport", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe430}, // wb_sunny
    {"light_spot_viewport", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"light_spot_viewport_mirror", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"light_spot_target_viewport", 22, 22, 55, 55, Color_Id::Node_Light1, Color_Id::White, Color_Id::White, "", App_Icon_Shape::Glyph, 0xe25f}, // highlight
    {"light_point_viewport2", 22, 22, 55, 56, Color_Id::Node_Light3, Color_Id::Node_Light3, Color_Id::Node_Light3, "", App_Icon_Shape::Badge, 0x0000},
    {"light_point_viewport_active2", 22, 22, 55, 55, Color_Id::Node_Light3, Color_Id::Node_Light3, Color_Id::Node_Light3, "", App_Icon_Shape::Badge, 0x0000},
    {"light_ambient_viewport2", 22, 22, 55, 55, Color_Id::Node_Light3, Color_Id::Node_Light3, Color_Id::Node_Light3, "", App_Icon_Shape::Badge, 0x0000},
    {"light_ambient_viewport_active2", 22, 22, 55, 55, Color_Id::Node_Light3, Color_Id::Node_Light3, Color_Id::Node_Light3, "", App_Icon_Shape::Badge, 0x0000},
    {"settings_interface", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe051}, // web
    {"settings_performance", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe9e4}, // speed
    {"settings_viewport", 22, 22, 55, 55, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe3c2}, // crop_free
    {"settings_node_graph", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe97a}, // account_tree
    {"settings_general", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe8b8}, // settings
    {"settings_timeline", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe922}, // timeline
    {"settings_renderer", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe02c}, // movie
    {"settings_node_details", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"settings_notes", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe26c}, // notes
    {"settings_thumbnail", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe3f4}, // image
    {"settings_camera", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe04b}, // videocam
    {"settings_shortcuts", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe312}, // keyboard
    {"settings_variables", 16, 16, 40, 40, Color_Id::Settings_Icon, Color_Id::Settings_Icon, Color_Id::Settings_Icon, "", App_Icon_Shape::Glyph, 0xe86f}, // code
    {"star", 16, 16, 40, 40, Color_Id::Favorite, Color_Id::Favorite, Color_Id::Favorite, "", App_Icon_Shape::Glyph, 0xe838}, // star
    {"popup_warning", 68, 68, 170, 170, Color_Id::Favorite, Color_Id::Favorite, Color_Id::Favorite, "", App_Icon_Shape::Glyph, 0xe002}, // warning
    {"home_youtube_play", 42, 42, 105, 105, Color_Id::Icon_Youtube, Color_Id::Icon_Youtube, Color_Id::Icon_Youtube, "home_youtube_play2", App_Icon_Shape::Glyph, 0xe037}, // play_arrow
    {"home_youtube", 20, 20, 50, 50, Color_Id::Icon_Youtube, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe63a}, // ondemand_video
    {"home_linkedin", 20, 20, 50, 50, Color_Id::Icon_Linkedin, Color_Id::Icon2, Color_Id::Icon1, "", App_Icon_Shape::Glyph, 0xe7fb}, // people
    {"keyframed", 10, 10, 25, 25, Color_Id::Panel_Icon, Color_Id::Panel_Icon, Color_Id::Panel_Icon, "", App_Icon_Shape::Glyph, 0xe0da}, // vpn_key
    {"empty_difference", 124, 124, 311, 311, Color_Id::Text_Dim, Color_Id::Text_Dim, Color_Id::Text_Dim, "empty_difference2", App_Icon_Shape::Glyph, 0xe3b9}, // compare
    {"empty_favorites", 124, 124, 310, 310, Color_Id::Text_Dim, Color_Id::Text_Dim, Color_Id::Text_Dim, "", App_Icon_Shape::Glyph, 0xe87d}, // favorite
    {"empty_keyframes", 124, 124, 310, 310, Color_Id::Text_Dim, Color_Id::Text_Dim, Color_Id::Text_Dim, "", App_Icon_Shape::Glyph, 0xe0da}, // vpn_key
    {"empty_node_details2", 124, 124, 310, 310, Color_Id::Text_Dim, Color_Id::Text_Dim, Color_Id::Text_Dim, "", App_Icon_Shape::Badge, 0x0000},
    {"delete", 16, 16, 40, 40, Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3, "", App_Icon_Shape::Glyph, 0xe872}, // delete
    {"modifier_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"noise_node_large", 22, 22, 55, 55, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
    {"modifier_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe429}, // tune
    {"noise_node_small", 18, 18, 45, 45, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, Color_Id::Node_Primitive1, "", App_Icon_Shape::Glyph, 0xe3ea}, // grain
};

} // namespace qui2
