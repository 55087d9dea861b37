#version 440 core
// torus-force gizmo: solids and line parts through the model matrix M.
#define CLIP_ENDS_FIRST
#include "shaders/overlay_common_vs.glinc"

uniform int use_ortho;
uniform mat4 M;

out vec4 color;
out vec2 vertex;
flat out int is_line;

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    if ((tag & MANIP_TORUS_FORCE_USE_LINE) == 0) {
        is_line = 0;
        color = axis_color(tag);
        vertex = vec2(0.0);
        gl_Position = PV * M * vec4(v.xyz, 1.0);
        return;
    }
    is_line = 1;
    Segment s = expand_segment(M, 2.0, use_ortho != 0);
    gl_Position = s.position;
    color = s.color;
    vertex = s.corner;
}
