#version 440 core
// Toroidal-force gizmo: the falloff proxy box, the heads and arcs of the
// four arrows around the tube, the sixteen repel arrows, the arc along the
// ring and the dashed ring. Arrow n is arrow 0 turned n quarters (n halves
// for the arc along the ring) about the torus axis.
#define CLIP_ENDS_FIRST
#include "shaders/overlay_common_vs.glinc"

uniform mat4 M;
uniform mat4 M_noscale;
uniform mat4 M_twist;
uniform mat4 M_repel;
uniform mat4 M_push;
uniform mat4 M_detransform;
uniform mat4 M_dedetransform;
uniform mat4 torus_M_ntr;
uniform float light_r3;
uniform int use_ortho;
uniform float twist;
uniform float repel;
uniform float push;
uniform int hover_mask;

flat out vec4 vertex_col;
out vec4 vertex_pos;
out vec2 vertex;
out vec3 model_pos;
out vec2 horizon_ground;
flat out float is_geometry;

const float M_PI = 3.14159265359;
const vec4 COL_SPHERE = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 0.1);
const vec4 COL_ARROW = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 1.0);

mat4 rotationZ(float a) {
    float c = cos(a), s = sin(a);
    return mat4(c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0);
}

// Arrow n turned about the torus axis by `turn`.
mat4 about_axis(float turn) { return M_dedetransform * rotationZ(turn) * M_detransform; }

vec3 through(mat4 m, vec3 p) {
    vec4 c = m * vec4(p, 1.0);
    return c.xyz / c.w;
}

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    int n = (tag & MANIP_TORUS_ARROW_POSITIONS) >> MANIP_TORUS_ARROW_POSITIONS_SHIFT;
    horizon_ground = vec2(-1.0);
    is_geometry = 0.0;
    vertex_pos = vec4(0.0, 0.0, 0.0, 1.0);
    vertex = vec2(0.0);
    model_pos = v.xyz;

    if ((tag & MANIP_TORUS_FORCE_SPHERE) != 0) {
        vertex_col = COL_SPHERE;
        vertex_pos = M * vec4(v.xyz, 1.0);
        gl_Position = PV * vertex_pos;
        return;
    }

    bool twist_hover = (hover_mask & MANIP_TORUS_HOVER_TWIST) != 0 && n == (hover_mask & MANIP_TORUS_HOVER_TWIST_P) >> 5;
    bool repel_hover = (hover_mask & MANIP_TORUS_HOVER_REPEL) != 0 && n == (hover_mask & MANIP_TORUS_HOVER_REPEL_P) >> 2;
    bool push_hover = (hover_mask & MANIP_TORUS_HOVER_PUSH) != 0;
    vec4 twist_col = twist_hover ? COL_WHITE : COL_ARROW;
    vec4 repel_col = repel_hover ? COL_WHITE : COL_ARROW;
    vec4 push_col = push_hover ? COL_WHITE : COL_ARROW;
    float quarter_turn = float(n) * 2.0 * M_PI / 4.0;

    if ((tag & MANIP_TORUS_FORCE_TWIST_ARROW_HEAD) != 0) {
        vertex_col = twist_col;
        gl_Position = PV * about_axis(quarter_turn) * M_twist * vec4(v.xyz, 1.0);
        is_geometry = 1.0;
        return;
    }
    if ((tag & MANIP_TORUS_FORCE_REPEL_ARROW_HEAD) != 0) {
        // The head slides along its shaft with the strength; a negative
        // strength turns it round to point at the ring.
        int d = (tag & MANIP_TORUS_ARROW_POSITIONS2) >> MANIP_TORUS_ARROW_POSITIONS2_SHIFT;
        vec3 q = v.xyz;
        float e = repel < 0.0 ? repel * 0.5 : -1.0 + repel * 0.5;
        float g = 0.0;
        if (repel < 0.0) {
            q.y = -q.y;
            g = 1.0;
        }
        if (d % 2 == 0) {
            q.y = q.y * float(1 - d) + (e + 2.0 * g) * float(d - 1);
        } else {
            q.xy = vec2(q.y * float(2 - d), -q.x);
            q.x = q.x + (e + 2.0 * g) * float(d - 2);
        }
        vertex_col = repel_col;
        gl_Position = PV * about_axis(quarter_turn) * M_repel * vec4(q, 1.0);
        is_geometry = 1.0;
        return;
    }
    if ((tag & MANIP_TORUS_FORCE_PUSH_ARROW_HEAD) != 0) {
        vertex_col = push_col;
        gl_Position = PV * about_axis(float(n) * 2.0 * M_PI / 2.0) * M_push * vec4(v.xyz, 1.0);
        is_geometry = 1.0;
        return;
    }

    vec3 S0, E0;
    vec4 segment_col;
    segment_ends(S0, E0, segment_col);
    vec4 override_col = vec4(0.0);
    bool collapsed = false;
    vec3 S, E;
    if ((tag & MANIP_TORUS_FORCE_TWIST_ARROW) != 0) {
        override_col = twist_col;
        mat4 P = about_axis(quarter_turn) * M_noscale;
        S = through(P, S0);
        E = through(P, E0);
        collapsed = twist == 0.0;
        horizon_ground.y = 3.0;
    } else if ((tag & MANIP_TORUS_FORCE_REPEL_ARROW) != 0) {
        // The shaft keeps |repel| / 2 of its length: the E end for a
        // positive strength, the S end otherwise.
        override_col = repel_col;
        mat4 P = about_axis(quarter_turn) * M_noscale;
        S = through(P, S0);
        E = through(P, E0);
        float rho = repel / 2.0;
        if (rho > 0.0) S = rho * S + (1.0 - rho) * E;
        else E = (1.0 - abs(rho)) * S + abs(rho) * E;
        collapsed = repel == 0.0;
    } else if ((tag & MANIP_TORUS_FORCE_PUSH_ARROW) != 0) {
        override_col = push_col;
        S = through(torus_M_ntr, light_r3 * S0);
        E = through(torus_M_ntr, light_r3 * E0);
        collapsed = push == 0.0;
        horizon_ground.y = 2.0;
    } else {
        S = through(torus_M_ntr, light_r3 * S0);
        E = through(torus_M_ntr, light_r3 * E0);
        horizon_ground.y = 1.0;
    }
    vertex_col = override_col.r > 0.0 ? override_col : segment_col;

    float along, across;
    strip_corner(along, across);
    vertex = vec2(2.0 * along - 1.0, across);
    model_pos = mix(S0, E0, along);
    vec3 s = project(PV, S), e = project(PV, E);
    float depth = mix(s.z, e.z, along);
    if (collapsed || S == E || !get_clipped_line(S, E, s, e, use_ortho != 0)) {
        gl_Position = vec4(0.0);
        return;
    }
    vec2 nrm = screen_normal(s.xy, e.xy);
    float asp = res.y / res.x;
    gl_Position = vec4(mix(s.xy, e.xy, along) + nrm * across * 2.0 / res.y * vec2(asp, 1.0), depth, 1.0);
}
