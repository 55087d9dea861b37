#pragma once
// Window-level drawing: integer-pixel procedures that draw into the layer of
// the window being built (the top of the context's window stack; drawing
// with no window open is fatal). Each makes sure the draw list's last
// command belongs to the window's depth, then calls the primitive writers.

#include <string_view>
#include <utility>

#include "qui2/qui.h"
#include "qui2/renderer/font.h"

namespace qui2 {

struct Draw_List;

// The draw list with its last command at the depth of the window being
// built, for drawing with the list's own primitive writers.
Draw_List& window_layer(Context& ctx);
// One line's pen travel: the glyph advances plus the kerning between each
// glyph and the one before it, not truncated.
float text_line_width(Font& font, std::string_view line);

void draw_rect(Context& ctx, Rect rect, Color color);
// A rounded rectangle; rounding as the draw list takes it (2 x radius /
// min(w, h)), corners a Rounded_Corners mask.
void draw_rect_rounded(Context& ctx, Rect rect, Color color, float rounding, uint8_t corners);
// uv0 and uv1: texture coordinates of the top-left and bottom-right corners;
// the colour multiplies the texture.
void draw_rect_textured(Context& ctx, Rect rect, Texture_Id texture, std::array<double, 2> uv0,
                        std::array<double, 2> uv1, Color color);
// An outline one scale unit thick (1.25 at 125 %), no pixel covered twice.
void draw_box(Context& ctx, Rect rect, Color color);
// One dashed straight line from a to b; dash and gap in unscaled pixels.
void draw_dashed_rect(Context& ctx, Vec2i a, Vec2i b, Color color, int32_t dash, int32_t gap);
// Returns the pen travel of the text, truncated.
int32_t draw_text(Context& ctx, Vec2i position, std::string_view text, Color color, Font_Id font);
// The inner control points of a node link from a to b (drawn as a Bezier
// curve through a, both points and b): a horizontal tangent of length
// `link_tangent_length` at each end.
std::pair<Vec2i, Vec2i> link_control_points(const Context& ctx, Vec2i a, Vec2i b);
// The tangent length of a link from a to b, with `base` the scaled length
// of 30 and `scale` the style scale: 0 for level ends, up to `base` for a
// forward link, up to 2.8 x `base` for one looping back; ends closer than
// that shrink it smoothly to the distance between them.
int32_t link_tangent_length(Vec2i a, Vec2i b, double base, double scale);
// Width in pixels; several lines give the widest plus the line break's own
// width.
int32_t get_text_width(std::string_view text, Font& font);

} // namespace qui2
