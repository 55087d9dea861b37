#version 440 core
// Rotate manipulator: three rings (with white hover twins), the camera-
// facing outline ring, the shaded sphere, and while dragging the arc disc,
// its two arrow shafts and the screen line of the dragged axis.
#include "shaders/overlay_common_vs.glinc"

uniform mat4 PVM;
uniform mat4 PVM_foreground;
uniform mat4 PVM_arc;
uniform mat4 PVM_arrow_start;
uniform mat4 PVM_arrow_end;
uniform mat4 M;
uniform mat4 M_whole;
uniform mat4 M_dir;
uniform int hover_mask;
uniform int cam_ortho;
uniform vec4 line;
uniform vec3 cam_r;
uniform vec3 cam_u;
uniform vec3 light_pos;
uniform float light_r;

out vec4 color;
out vec2 vertex;
out vec4 vertex_pos;
out float vertex_y;
out float horizon;
flat out int is_plane;
flat out int is_axis_line;

const vec4 COL_SPHERE = vec4(0.1, 0.1, 0.1, 0.3);

bool has(int bits, int flag) { return (bits & flag) != 0; }

// A ring point's two coordinates in its own plane (the axis field names it).
vec2 ring_coordinates(vec3 p, int axis) {
    if (axis == MANIP_MODE_X) return p.xy;
    if (axis == MANIP_MODE_Y) return p.xz;
    return p.yz;
}

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    int axis = tag & MANIP_MODE_MASK;
    is_plane = has(tag, MANIP_ROTATE_MASK_PLANE) ? 1 : 0;
    vertex_pos = vec4(v.xyz, 1.0);
    is_axis_line = has(tag, MANIP_ROTATE_MASK_AXIS_LINE) ? 1 : 0;
    vertex = v.xy;
    vertex_y = v.y;
    horizon = -1.0;
    if (has(tag, MANIP_ROTATE_DISABLE_ON_DIR) && has(hover_mask, MANIP_ROTATE_DISABLE_ON_DIR)) {
        gl_Position = vec4(0.0);
        return;
    }
    color = axis_color(tag);
    bool dragging = has(hover_mask, MANIP_ROTATE_MASK_AXIS_LINE);
    if (has(tag, MANIP_ROTATE_SPHERE)) {
        if (dragging) {
            gl_Position = vec4(0.0);
            return;
        }
        color = COL_SPHERE;
        gl_Position = PVM * vec4(v.xyz, 1.0);
        vertex_pos = M * vec4(v.xyz, 1.0);
        return;
    }
    bool need_line = !dragging || (has(hover_mask, MANIP_ROTATE_MASK_X) && axis == MANIP_MODE_Z) ||
                     (has(hover_mask, MANIP_ROTATE_MASK_Y) && axis == MANIP_MODE_Y) ||
                     (has(hover_mask, MANIP_ROTATE_MASK_Z) && axis == MANIP_MODE_X);
    if (has(tag, MANIP_ROTATE_MASK_LINE) && need_line && (hover_mask & tag) != 0) {
        mat4 world = has(tag, MANIP_ROTATE_SPECIAL_DIR) && has(hover_mask, MANIP_ROTATE_DISABLE_ON_DIR) ? M_dir : M;
        float r = light_r / 1.15;
        float d = length(cam_pos - light_pos);
        float q = sqrt(d * d - r * r);
        float h = q * r / d;
        float z = q * h / r;
        vec3 L = normalize(light_pos - cam_pos);
        bool whole = (axis == MANIP_MODE_X && has(hover_mask, MANIP_ROTATE_SHOW_WHOLE_Z)) ||
                     (axis == MANIP_MODE_Y && has(hover_mask, MANIP_ROTATE_SHOW_WHOLE_Y)) ||
                     (axis == MANIP_MODE_Z && has(hover_mask, MANIP_ROTATE_SHOW_WHOLE_X));
        bool look_at = has(tag, MANIP_ROTATE_LOOK_AT_CIRCLE);
        int id1 = floatBitsToInt(v.z) & 0xffff;
        vec3 a = line_vertices[id1].xyz, b = line_vertices[id1 + 1].xyz;
        vec3 S, E;
        if (look_at || whole) {
            vec2 ua = ring_coordinates(a, axis), ub = ring_coordinates(b, axis);
            vec4 wa = M_whole * vec4(ua, 0.0, 1.0), wb = M_whole * vec4(ub, 0.0, 1.0);
            S = wa.xyz / wa.w;
            E = wb.xyz / wb.w;
        } else {
            vec4 wa = world * vec4(a, 1.0), wb = world * vec4(b, 1.0);
            S = wa.xyz / wa.w;
            E = wb.xyz / wb.w;
        }
        float along, across;
        strip_corner(along, across);
        if (!look_at && !whole && !dragging) {
            vec3 Q = mix(S, E, along);
            horizon = dot(Q - cam_pos, z * L) - dot(z * L, z * L);
        }
        vec3 s = project(PV, S), e = project(PV, E);
        float depth = mix(s.z, e.z, along);
        color = unpack_line_color(line_vertices[id1].w);
        vertex = vec2(2.0 * along - 1.0, across);
        is_plane = 2;
        vec3 Sc = S, Ec = E;
        if (!get_clipped_line(S, E, s, e, cam_ortho != 0)) {
            gl_Position = vec4(0.0);
            return;
        }
        vec2 factor = vec2(1.0);
        if (!dragging && !look_at) {
            vec3 P = normalize(mix(Sc, Ec, along) - light_pos);
            factor = vec2(max(0.7, 1.0 - abs(dot(cam_r, P))), max(0.7, 1.0 - abs(dot(cam_u, P))));
        }
        float width = look_at ? 2.25 : !dragging ? 4.9995 : 3.333;
        vec2 n = screen_normal(s.xy, e.xy);
        float asp = res.y / res.x;
        gl_Position = vec4(mix(s.xy, e.xy, along) + n * across * vec2(asp, 1.0) * width / res.y * factor, depth, 1.0);
        return;
    }
    if ((hover_mask & tag) == 0) {
        gl_Position = vec4(0.0);
        return;
    }
    if (has(tag, MANIP_ROTATE_MASK_HOVER_FOREGROUND) && has(tag, MANIP_ROTATE_MASK_HOVER_XYZ)) {
        gl_Position = PVM_foreground * vec4(v.xyz, 1.0);
        return;
    }
    bool axis_part = has(tag, MANIP_ROTATE_MASK_AXIS) && !has(tag, MANIP_ROTATE_MASK_AXIS_LINE);
    if (axis_part || has(tag, MANIP_ROTATE_MASK_AXIS_LINE))
        color = has(hover_mask, MANIP_ROTATE_MASK_X) ? COL_RED : has(hover_mask, MANIP_ROTATE_MASK_Y) ? COL_GREEN : COL_BLUE;
    if (axis_part) {
        mat4 m = has(tag, MANIP_ROTATE_MASK_ARROW_START) ? PVM_arrow_start
               : has(tag, MANIP_ROTATE_MASK_ARROW_END)   ? PVM_arrow_end
                                                          : PVM_arc;
        gl_Position = m * vec4(v.xyz, 1.0);
        return;
    }
    if (has(tag, MANIP_ROTATE_MASK_AXIS_LINE)) {
        gl_Position = screen_line(line, v.xy, 6.666, 0.999);
        return;
    }
    gl_Position = PVM * vec4(v.xyz, 1.0);
}
