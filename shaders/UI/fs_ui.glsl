#version 450 core
// The UI fragment shader: every shape kind by signed distances, clipped by
// its clip record (bit 31: rounded), times the texture of its run.

// The texture of the draw's run (every primitive of a draw has the same).
uniform sampler2D u_texture;

in vec2 v_pos;
in vec2 v_uv;
in vec4 v_color;
flat in int v_kind;
flat in uint v_clip;
flat in vec4 v_clip_rect;
flat in uint v_clip_shape;
flat in vec2 v_origin;
flat in vec2 v_size;
flat in vec4 v_radii;
flat in float v_thickness;

out vec4 out_color;

const float PI = 3.14159265358979;

float round_box(vec2 p, vec2 b, vec4 radii) {
    radii = max(radii, vec4(0.0));
    b = max(b - 0.5, vec2(0.0));
    // radii: top-left, top-right, bottom-right, bottom-left; y grows down.
    float r = p.x > 0.0 ? (p.y > 0.0 ? radii.z : radii.y) : (p.y > 0.0 ? radii.w : radii.x);
    vec2 q = r + abs(p) - b;
    return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}

vec3 hsv_to_rgb(float h, float s, float v) {
    const vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);
    vec3 t = abs(fract(vec3(h) + K.xyz) * 6.0 - K.www);
    return v * mix(vec3(1.0), clamp(t - 1.0, 0.0, 1.0), s);
}

float fall(float x) {
    float t = clamp(1.0 - x, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// What the program draws: bit k for shape kind k, and KINDS_ROUNDED_CLIP
// for rounded clips. The back end builds one program per set it meets
// (UI_DRAW_KINDS given ahead of this text), so the code of the shapes a
// draw lacks is left out rather than run masked at every pixel by a
// software rasterizer.
#ifndef UI_DRAW_KINDS
#define UI_DRAW_KINDS 0xFFFFFFFFu
#endif
const uint DRAW_KINDS = UI_DRAW_KINDS;
const uint KINDS_ROUNDED_CLIP = 0x80000000u;

bool draw_has(uint kind) { return (DRAW_KINDS & (1u << kind)) != 0u; }

void main() {
    vec4 color = v_color;
    vec2 p = v_pos;
    vec2 uv = v_uv;

    if (v_clip != 0u) {
        vec2 cmin = v_clip_rect.xy;
        vec2 csize = v_clip_rect.zw;
        vec2 cmax = cmin + csize;
        if (p.x < cmin.x || p.y < cmin.y || cmax.x <= p.x || cmax.y <= p.y) {
            color.a = 0.0;
        } else if ((DRAW_KINDS & KINDS_ROUNDED_CLIP) != 0u) {
            if ((v_clip & 0x80000000u) != 0u) {
                uint w = v_clip_shape;
                float radius = min(csize.x, csize.y) * 0.5 * clamp(float(w & 255u) / 255.0, 0.0, 1.0);
                uint corners = (w >> 8) & 255u;
                vec4 radii = vec4((corners & 1u) != 0u ? radius : 0.0, (corners & 2u) != 0u ? radius : 0.0,
                                  (corners & 4u) != 0u ? radius : 0.0, (corners & 8u) != 0u ? radius : 0.0);
                float d = round_box(p - (cmin + csize * 0.5), csize * 0.5, radii);
                color.a *= clamp(1.0 - d, 0.0, 1.0);
            }
        }
    }

    // One kind per primitive: at most one of these applies.
    if (draw_has(3u)) {
        if (v_kind == 3) {
            float d = round_box(p - v_origin, v_size * 0.5, v_radii);
            color.a *= clamp(1.0 - d, 0.0, 1.0);
        }
    }
    if (draw_has(4u)) {
        if (v_kind == 4) {
            float d_out = round_box(p - v_origin, v_size * 0.5, v_radii);
            float d_in = round_box(p - v_origin, v_size * 0.5 - v_thickness, v_radii - v_thickness);
            color.a *= clamp(1.0 - d_out, 0.0, 1.0) - clamp(1.0 - d_in, 0.0, 1.0);
        }
    }
    if (draw_has(5u)) {
        if (v_kind == 5) {
            float d = distance(v_origin, p);
            color.a *= clamp(d - v_radii.x, 0.0, 1.0) * (1.0 - clamp(d - v_radii.y, 0.0, 1.0));
        }
    }
    if (draw_has(8u)) {
        if (v_kind == 8) color.rgb = hsv_to_rgb(color.x, color.y, color.z);
    }
    if (draw_has(16u)) {
        if (v_kind == 16) {
            vec2 ring_uv = vec2(uv.x, 1.0 - uv.y);
            vec2 q = 2.0 * ring_uv - 1.0;
            float inner = v_radii.x / v_radii.y;
            float outer = 1.0;
            float A = mod(v_radii.z, 2.0 * PI);
            float hue = (2.0 * PI + atan(q.y, q.x) - A) / (2.0 * PI);
            float r = length(q);
            float feather = fwidth(r) * 1.5;
            float a = min(smoothstep(inner, inner + feather, r), 1.0 - smoothstep(outer - feather, outer, r));
            vec4 ring = vec4(hsv_to_rgb(hue, 1.0, 1.0), a);
            color = color * (1.0 - a) + ring * a;
        }
    }
    if (draw_has(17u)) {
        if (v_kind == 17) color.a *= fract(uv.x) <= v_thickness ? 1.0 : 0.0;
    }
    if (draw_has(18u)) {
        if (v_kind == 18) {
            float r = v_thickness * 0.5;
            float e = max(abs(uv.y) - r, 0.0);
            float k = e == 0.0 ? 1.0 : clamp(fall(e * 0.707), 0.0, 1.0);
            if (uv.x < 0.0 || uv.x > length(v_size)) {
                float end = min(distance(p, v_origin), distance(p, v_origin + v_size));
                k *= fall(max(end, 0.0) - r);
            }
            color.a *= k;
        }
    }

    out_color = color * texture(u_texture, uv);
}
