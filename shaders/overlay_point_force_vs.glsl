#version 440 core
// Point-force gizmo: the translucent falloff solid in the force colour and
// three rings of the inner radius around the force.
#include "shaders/overlay_common_vs.glinc"

uniform int use_ortho;
uniform mat4 M;
uniform vec3 light_pos;
uniform float light_r;
uniform float light_r2;

out vec4 color;
out vec2 vertex;
flat out int is_line;

const vec4 COL_FORCE = vec4(115.0, 192.0, 254.0, 255.0) / 255.0;

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    if ((tag & MANIP_POINT_FORCE_SPHERE) != 0) {
        is_line = 0;
        color = vec4(COL_FORCE.rgb, 0.1);
        vertex = vec2(0.0);
        gl_Position = PV * M * vec4(v.xyz, 1.0);
        return;
    }
    is_line = 1;
    vec3 a, b;
    vec4 c;
    segment_ends(a, b, c);
    Segment s = segment_from_world(a * light_r + light_pos, b * light_r + light_pos, c, 2.0, use_ortho != 0);
    gl_Position = s.position;
    color = s.color;
    vertex = s.corner;
}
