#version 440 core
// Ambient-light gizmo: a dark translucent solid and the dome's rim and arcs.
#include "shaders/overlay_common_vs.glinc"

uniform int use_ortho;
uniform mat4 M;
uniform vec3 light_pos;
uniform float light_r;
uniform vec3 ground_position;

out vec4 color;
out vec2 vertex;
flat out int is_line;

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    if ((tag & MANIP_AMBIENT_LIGHT_SPHERE) != 0) {
        is_line = 0;
        color = vec4(0.1, 0.1, 0.1, 0.7);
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
