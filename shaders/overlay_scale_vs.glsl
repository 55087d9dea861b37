#version 440 core
// Scale manipulator: axis lines with end boxes, the centre box, plane
// handles, and for drags the stretched bars and the screen strips.
#include "shaders/overlay_common_vs.glinc"

uniform mat4 PVM;
uniform mat4 PVM_head;
uniform mat4 M;
uniform int hover_mask;
uniform int use_ortho;
uniform vec3 gizmo_scale;
uniform vec4 line_x;
uniform vec4 line_y;
uniform vec4 line_z;

out vec4 color;
out vec2 vertex;
out float vertex_y;
flat out int is_axis;

const vec4 COL_CENTER_BOX = vec4(0.88, 0.88, 0.88, 0.7);

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    color = axis_color(tag);
    if ((tag & MANIP_SCALE_MASK_CENTER_BOX) != 0) color = COL_CENTER_BOX;
    if ((tag & MANIP_SCALE_MASK_ALPHA_AXIS_LINE) != 0) color.a = 0.6;
    if ((tag & MANIP_SCALE_MASK_ALPHA_CORNER) != 0) color.a = 0.7;
    is_axis = (tag & MANIP_SCALE_MASK_ALPHA_AXIS_LINE) != 0 ? 1 : 0;
    vertex = v.xy;
    vertex_y = v.y;

    if ((tag & MANIP_SCALE_MASK_LINE) != 0 && (hover_mask & tag) != 0) {
        Segment s = expand_segment(M, 2.0, use_ortho != 0);
        gl_Position = s.position;
        color = s.color;
        vertex = s.corner;
        is_axis = 2;
        return;
    }
    if ((hover_mask & tag) == 0) {
        gl_Position = vec4(0.0);
        return;
    }
    if ((tag & MANIP_SCALE_MASK_HOVER_FOREGROUND) != 0) {
        gl_Position = PVM_head * vec4(v.xyz, 1.0);
        return;
    }
    int axis = tag & MANIP_MODE_MASK;
    if ((tag & MANIP_SCALE_MASK_GIZMO) != 0) {
        vec3 p = v.xyz;
        if (axis == MANIP_MODE_X) p.x *= gizmo_scale.x;
        else if (axis == MANIP_MODE_Y) p.y *= gizmo_scale.y;
        else if (axis == MANIP_MODE_Z) p.z *= gizmo_scale.z;
        gl_Position = PVM * vec4(p, 1.0);
        return;
    }
    if ((tag & MANIP_SCALE_MASK_ALPHA_AXIS_LINE) != 0) {
        vec4 u = axis == MANIP_MODE_X ? line_x : axis == MANIP_MODE_Y ? line_y : axis == MANIP_MODE_Z ? line_z : vec4(0.0);
        gl_Position = screen_line(u, v.xy, 6.666, 0.999);
        return;
    }
    gl_Position = PVM * vec4(v.xyz, 1.0);
}
