#version 440 core
// Move manipulator: the axes as screen lines, cone heads, plane handles and
// the drag bars, shown or hidden by hover_mask against each vertex's tag.
#include "shaders/overlay_common_vs.glinc"

uniform mat4 PVM;
uniform mat4 PVM_head_x;
uniform mat4 PVM_head_y;
uniform mat4 PVM_head_z;
uniform mat4 M;
uniform int hover_mask;
uniform int use_ortho;
uniform vec4 line_x;
uniform vec4 line_y;
uniform vec4 line_z;
uniform vec4 line_moving;

out vec4 color;
out vec2 vertex;
flat out int is_axis;

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    color = axis_color(tag);
    if ((tag & (MANIP_MASK_ALPHA | MANIP_MASK_ALPHA_AXIS)) != 0) color.a = 0.4;
    is_axis = (tag & (MANIP_MASK_ALPHA_AXIS | MANIP_MASK_MOVING_LINE)) != 0 ? 1 : 0;
    vertex = v.xy;

    if ((tag & MANIP_MASK_LINE) != 0 && (hover_mask & tag) != 0 && (hover_mask & MANIP_MASK_MOVING_XYZ) == 0) {
        Segment s = expand_segment(M, 2.0, use_ortho != 0);
        gl_Position = s.position;
        color = s.color;
        vertex = s.corner;
        is_axis = 2;
        return;
    }
    if ((hover_mask & tag & 0xfffffc) == 0) {
        gl_Position = vec4(0.0);
        return;
    }
    if ((tag & MANIP_MASK_HOVER_FOREGROUND) != 0) {
        mat4 head = (tag & MANIP_MASK_HOVER_X) != 0 ? PVM_head_x : (tag & MANIP_MASK_HOVER_Y) != 0 ? PVM_head_y : PVM_head_z;
        gl_Position = head * vec4(v.xyz, 1.0);
        return;
    }
    if ((tag & (MANIP_MASK_ALPHA_AXIS | MANIP_MASK_MOVING_LINE)) != 0) {
        int axis = tag & MANIP_MODE_MASK;
        vec4 u = axis == MANIP_MODE_X ? line_x : axis == MANIP_MODE_Y ? line_y : axis == MANIP_MODE_Z ? line_z : line_moving;
        bool moving = (tag & MANIP_MASK_MOVING_LINE) != 0;
        gl_Position = screen_line(u, v.xy, moving ? 4.444 : 6.666, moving ? 0.999 : 0.99);
        color.a = moving ? 1.0 : 0.85;
        return;
    }
    gl_Position = PVM * vec4(v.xyz, 1.0);
}
