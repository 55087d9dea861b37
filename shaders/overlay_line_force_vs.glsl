#version 440 core
// Line-force gizmo: the volume proxy (ray-cast by the fragment program), the
// push and twist arrow heads, and the line parts: the two end rings, the
// push arrow, the axis and the twist arc.
#define CLIP_EPS_T 0.1
#define CLIP_EPS_SCREEN 0.001
#include "shaders/overlay_common_vs.glinc"
#include "shaders/overlay_cylinder.glinc"

uniform mat4 M;
uniform mat4 M_inner;
uniform mat4 M_noscale;
uniform mat4 M_twist;
uniform int use_ortho;
uniform vec3 cam_pos_ortho;
uniform vec3 light_pos;
uniform vec3 light_to;
uniform vec3 light_axis_pos;
uniform vec3 light_axis_to;
uniform float light_r;
uniform float twist;
uniform int infinite;
uniform float manip_scale;

flat out vec4 vertex_col;
out vec4 vertex_pos;
out vec2 vertex;
out vec3 model_pos;
out vec2 horizon_ground;
flat out float is_geometry;

const vec4 COL_SPHERE = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 0.1);
const vec4 COL_ARROW = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 1.0);

vec3 through(mat4 m, vec3 p) {
    vec4 c = m * vec4(p, 1.0);
    return c.xyz / c.w;
}

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    horizon_ground = vec2(0.0);
    is_geometry = 0.0;
    vertex_pos = vec4(0.0, 0.0, 0.0, 1.0);
    vertex = vec2(0.0);
    model_pos = v.xyz;

    if ((tag & MANIP_LINE_FORCE_SPHERE) != 0) {
        vertex_col = COL_SPHERE;
        vertex_pos = M * vec4(v.xyz, 1.0);
        gl_Position = PV * vertex_pos;
        return;
    }
    if ((tag & MANIP_LINE_FORCE_PUSH_ARROW_HEAD) != 0) {
        // At the tip of the push arrow's line.
        vertex_col = COL_ARROW;
        vec4 P = M_noscale * vec4(v.xyz, 1.0);
        vec3 c = (light_to - light_pos) * 0.5;
        if (infinite == 0) c = -c;
        vec3 d = normalize(c);
        P.xyz += (infinite != 0 ? d * manip_scale * 1.2 : c) + d * manip_scale * 2.0;
        gl_Position = PV * P;
        is_geometry = 1.0;
        return;
    }
    if ((tag & MANIP_LINE_FORCE_TWIST_ARROW_HEAD) != 0) {
        vertex_col = COL_ARROW;
        gl_Position = PV * M_twist * vec4(v.xyz, 1.0);
        is_geometry = 1.0;
        return;
    }

    vec3 S, E;
    segment_ends(S, E, vertex_col);
    float along, across;
    strip_corner(along, across);
    vec3 S3 = S, E3 = E;
    bool collapsed = false;
    bool axis = (tag & MANIP_LINE_FORCE_AXIS) != 0;
    if ((tag & (MANIP_LINE_FORCE_CIRCLE_FROM | MANIP_LINE_FORCE_CIRCLE_TO)) != 0) {
        // Unit rings moved onto the two cylinder ends.
        vec3 centre = (light_pos + light_to) * 0.5;
        vec3 diff = light_pos - centre;
        if ((tag & MANIP_LINE_FORCE_CIRCLE_TO) != 0) diff = -diff;
        S3 = through(M_inner, S) + diff;
        E3 = through(M_inner, E) + diff;
        // Hidden when the view ray to the segment's middle meets the inner
        // cylinder well before it: drawn dashed.
        vec3 mid = (S3 + E3) * 0.5;
        vec3 dir = normalize(mid - cam_pos_ortho);
        float t = cylIntersect(cam_pos_ortho, dir, light_pos, light_to, light_r);
        if (t > 0.0 && length(cam_pos_ortho + dir * t - mid) > 1.0) horizon_ground.x = 1.0;
        collapsed = infinite != 0;
    } else if ((tag & MANIP_LINE_FORCE_PUSH_ARROW) != 0) {
        vec3 d = normalize(light_to - light_pos);
        if (infinite == 0) d = -d;
        vec3 centre = (light_pos + light_to) * 0.5 + d * manip_scale * 1.2;
        S3 = infinite != 0 ? centre : light_pos;
        E3 = S3 + d * manip_scale * 2.0;
    } else if (axis) {
        S3 = light_axis_pos;
        E3 = light_axis_to;
        collapsed = S3 == E3;
    } else if ((tag & MANIP_LINE_FORCE_TWIST_ARROW) != 0) {
        S3 = through(M_noscale, S);
        E3 = through(M_noscale, E);
        collapsed = twist == 0.0;
    }

    vec4 s4 = PV * vec4(S3, 1.0), e4 = PV * vec4(E3, 1.0);
    vec3 start = s4.xyz / s4.w, end = e4.xyz / e4.w;
    vertex = vec2(along * 2.0 - 1.0, across);
    model_pos = mix(S, E, along);
    if (axis && !collapsed) {
        // Dash coordinate: world z scaled to NDC length per world length.
        horizon_ground.y = mix(S3, E3, along).z * (length(start.xy - end.xy) / length(S3 - E3));
    }
    if (collapsed || (!axis && !get_clipped_line(S3, E3, start, end, use_ortho != 0))) {
        gl_Position = vec4(0.0);
        return;
    }
    vec2 n = screen_normal(start.xy, end.xy);
    float asp = res.y / res.x;
    gl_Position = vec4(mix(start.xy, end.xy, along) + n * across * 2.0 / res.y * vec2(asp, 1.0),
                       mix(start.z, end.z, along), 1.0);
}
