#version 450 core
// The UI vertex shader: no attributes. Each index word names a primitive
// record in the storage buffer (bits 8-31, in floats), a corner of its
// quad (bits 6-7) and its kind (bits 0-5); the record gives the shape.

layout(std430, binding = 0) readonly buffer Primitives { float f[]; };

uniform mat4 u_proj;

out vec2 v_pos;   // pixels
out vec2 v_uv;
out vec4 v_color;
flat out int v_kind;
flat out uint v_clip;
flat out vec4 v_clip_rect;  // the clip record's rectangle, when clipped
flat out uint v_clip_shape; // its rounding word, when the clip is rounded
flat out vec2 v_origin;
flat out vec2 v_size;
flat out vec4 v_radii;
flat out float v_thickness;

// The shaped kinds (bit k for kind k) this program draws: as in the
// fragment shader, the back end gives UI_DRAW_KINDS ahead of this text and
// the code of the others is left out. Rectangles and vertices are always in.
#ifndef UI_DRAW_KINDS
#define UI_DRAW_KINDS 0xFFFFFFFFu
#endif
const uint DRAW_KINDS = UI_DRAW_KINDS;

bool draw_has(uint kind) { return (DRAW_KINDS & (1u << kind)) != 0u; }

uint word_at(uint i) { return floatBitsToUint(f[i]); }
vec4 color_at(uint i) { return unpackUnorm4x8(word_at(i)); }

vec4 corner_radii(float radius, uint corners) {
    return vec4((corners & 1u) != 0u ? radius : 0.0, (corners & 2u) != 0u ? radius : 0.0,
                (corners & 4u) != 0u ? radius : 0.0, (corners & 8u) != 0u ? radius : 0.0);
}

void main() {
    uint word = uint(gl_VertexID);
    int kind = int(word & 63u);
    uint corner = (word >> 6) & 3u;
    uint d = word >> 8;
    vec2 c = round(fract(float(corner) * 0.25 + vec2(0.125, 0.375)));

    vec2 position = vec2(0.0);
    vec4 color = vec4(1.0);
    vec2 uv = vec2(0.0);
    uint clip = 0u;
    vec2 origin = vec2(0.0), size = vec2(0.0);
    vec4 radii = vec4(0.0);
    float thickness = 0.0;

    if (kind == 1 || kind == 2) { // Rect, Rect_Textured
        vec2 pos = vec2(f[d], f[d + 1u]);
        size = vec2(f[d + 2u], f[d + 3u]);
        position = pos + c * size;
        origin = pos;
        if (kind == 1) {
            color = color_at(d + 4u);
            clip = word_at(d + 5u);
        } else {
            uv = mix(vec2(f[d + 4u], f[d + 5u]), vec2(f[d + 6u], f[d + 7u]), c);
            color = color_at(d + 8u);
            // f[9], the texture slot, is the draw's: its run binds it.
            clip = word_at(d + 10u);
        }
    } else if ((draw_has(3u) && kind == 3) || (draw_has(4u) && kind == 4)) { // Rect_Rounded, Rect_Rounded_Outline
        vec2 pos = vec2(f[d], f[d + 1u]);
        size = vec2(f[d + 2u], f[d + 3u]);
        color = color_at(d + 4u);
        uint rounding_word = kind == 3 ? word_at(d + 5u) : word_at(d + 6u);
        float radius = min(size.x, size.y) * 0.5 * float(rounding_word & 255u) / 255.0;
        radius = max(radius - 0.5, 0.0);
        radii = corner_radii(radius, (rounding_word >> 8) & 255u);
        origin = pos + size * 0.5;
        position = pos + c * size;
        if (kind == 3) {
            clip = word_at(d + 6u);
        } else {
            thickness = f[d + 5u];
            clip = word_at(d + 7u);
        }
    } else if (draw_has(5u) && kind == 5) { // Circle
        vec2 centre = vec2(f[d], f[d + 1u]);
        float outer = f[d + 3u];
        radii.x = max(f[d + 2u], 0.0) - 0.5;
        radii.y = max(outer - 0.5, 0.0);
        position = centre + (2.0 * c - 1.0) * outer;
        origin = centre;
        size = vec2(2.0 * outer);
        color = color_at(d + 4u);
        clip = word_at(d + 5u);
    } else if (kind == 6) { // Vertex
        position = vec2(f[d], f[d + 1u]);
        color = color_at(d + 2u);
        clip = word_at(d + 3u);
    } else if (kind == 7) { // Vertex_Textured
        position = vec2(f[d], f[d + 1u]);
        uv = vec2(f[d + 2u], f[d + 3u]);
        color = color_at(d + 4u);
        clip = word_at(d + 6u);
    } else if (draw_has(8u) && kind == 8) { // Vertex_HSV: the colour is hue, saturation, value, alpha
        position = vec2(f[d], f[d + 1u]);
        color = vec4(f[d + 2u], f[d + 3u], f[d + 4u], f[d + 5u]);
        clip = word_at(d + 6u);
    } else if (draw_has(16u) && kind == 16) { // Color_Ring
        vec2 centre = vec2(f[d], f[d + 1u]);
        float outer = f[d + 3u];
        radii.xyz = vec3(f[d + 2u], outer, f[d + 4u]);
        color = vec4(0.0);
        position = centre + (2.0 * c - 1.0) * outer;
        uv = c;
        origin = centre;
        size = vec2(outer);
        clip = word_at(d + 5u);
    } else if (draw_has(17u) && kind == 17) { // Dashed_Line
        vec2 p0 = vec2(f[d], f[d + 1u]), p1 = vec2(f[d + 2u], f[d + 3u]);
        float line_thickness = f[d + 4u], dash = f[d + 5u], gap = f[d + 6u];
        vec2 dp = p1 - p0;
        float len = length(dp);
        vec2 dx = dp / len;
        vec2 dy = vec2(-dx.y, dx.x);
        float period = max(ceil(dash + gap), 1.0);
        position = p0 - 0.5 * dx - 0.5 * line_thickness * dy + c.x * len * dx + c.y * line_thickness * dy;
        uv = c;
        uv.x = c.x * (ceil(len) + 0.5) / period;
        origin = p0;
        size = vec2(dash, gap);
        thickness = dash / period;
        color = color_at(d + 7u);
        clip = word_at(d + 8u);
    } else if (draw_has(18u) && kind == 18) { // Line_AA
        vec2 p0 = vec2(f[d], f[d + 1u]), p1 = vec2(f[d + 2u], f[d + 3u]);
        thickness = f[d + 4u];
        float width = thickness + 2.0 * 1.1;
        float r = width * 0.5;
        vec2 dp = p1 - p0;
        vec2 dx = dp / length(dp);
        vec2 dy = vec2(-dx.y, dx.x);
        float n = length(dp) + width;
        position = p0 - r * dx - r * dy + c.x * n * dx + c.y * width * dy;
        uv = vec2(c.x * n - width * 0.5, (2.0 * c.y - 1.0) * width);
        origin = p0;
        size = dp;
        color = color_at(d + 5u);
        clip = word_at(d + 6u);
    }

    v_pos = position;
    v_uv = uv;
    v_color = color;
    v_kind = kind;
    v_clip = clip;
    // The clip record once per vertex rather than at every pixel.
    v_clip_rect = vec4(0.0);
    v_clip_shape = 0u;
    if (clip != 0u) {
        uint o = clip & 0x7FFFFFFFu;
        v_clip_rect = vec4(f[o], f[o + 1u], f[o + 2u], f[o + 3u]);
        if ((clip & 0x80000000u) != 0u) v_clip_shape = word_at(o + 4u);
    }
    v_origin = origin;
    v_size = size;
    v_radii = radii;
    v_thickness = thickness;
    gl_Position = u_proj * vec4(position, 0.0, 1.0);
}
