#version 440 core
#include "shaders/overlay_common_fs.glinc"

uniform float angle_start;
uniform float angle_end;
uniform float orthographic_width;
uniform float light_r;
uniform int arc_mode; // 0 arc border, 1 arc fill
uniform int cam_ortho;
uniform vec3 cam_pos;
uniform vec3 cam_f;
uniform vec3 cam_r;
uniform vec3 cam_u;
uniform vec3 cam_pos_ortho;
uniform vec3 light_pos;
uniform vec2 ortho_ndc_multiplier;
uniform vec2 res;

in vec4 color;
in vec2 vertex;
in vec4 vertex_pos;
in float vertex_y;
in float horizon;
flat in int is_plane;
flat in int is_axis_line;

layout(location = 0) out vec4 out_color;

const vec4 COL_SPHERE = vec4(0.1, 0.1, 0.1, 0.3);
const float TWO_PI = 6.28318530718;

// p = b (cos a0, sin a0) + c (cos a1, sin a1) with b, c >= 0.
bool in_wedge(vec2 p, float a0, float a1) {
    vec2 u = vec2(cos(a0), sin(a0)), w = vec2(cos(a1), sin(a1));
    float det = u.x * w.y - u.y * w.x;
    if (abs(det) < 1e-6) return dot(p, u) >= 0.0 && abs(u.x * p.y - u.y * p.x) < 1e-6;
    float b = (p.x * w.y - p.y * w.x) / det;
    float c = (u.x * p.y - u.y * p.x) / det;
    return b >= 0.0 && c >= 0.0;
}

void main() {
    vec4 c = color;
    if (c == COL_SPHERE) {
        vec2 ndc = (gl_FragCoord.xy / res * 2.0 - 1.0) * ortho_ndc_multiplier;
        vec3 origin = cam_ortho != 0 ? cam_pos_ortho + cam_r * ndc.x * orthographic_width + cam_u * ndc.y * orthographic_width
                                     : cam_pos;
        vec3 dir = cam_ortho != 0 ? cam_f : normalize(vertex_pos.xyz - origin);
        vec3 C = origin + dir * dot(light_pos - origin, dir);
        c.a *= 1.0 - clamp(100.0 * (length(C - light_pos) - light_r / 1.15) / light_r, 0.0, 1.0);
    } else if (is_plane == 1) {
        vec2 p = vertex_pos.xy;
        float shift = TWO_PI * trunc(angle_start / TWO_PI);
        float a0 = angle_start, a1 = angle_end;
        float m = ((a0 - shift) + (a1 - shift)) / 2.0;
        bool mid = in_wedge(vec2(cos(m), sin(m)), a0, a1);
        float diff = abs(a1 - a0);
        float windings = trunc(diff / TWO_PI);
        bool even = mod(windings, 2.0) == 0.0;
        bool large = (!mid) == even;
        bool inside = in_wedge(p, a0, a1);
        bool outside = (large && inside) || (!large && !inside);
        if (arc_mode == 0) {
            if (outside && windings == 0.0) discard;
        } else {
            if (length(p) > 1.0) discard;
            c.a = outside ? 1.0 - pow(0.5, windings) : 1.0 - pow(0.5, windings + 1.0);
        }
    } else if (is_plane == 2) {
        if (horizon > 0.0) discard;
        float y2 = vertex.y * vertex.y;
        c.a *= 1.0 - y2 * y2;
    } else if (is_axis_line != 0) {
        c.a = 0.9 * smoothstep(1.0, 0.0, abs(vertex_y));
    }
    out_color = overlay_output(c);
}
