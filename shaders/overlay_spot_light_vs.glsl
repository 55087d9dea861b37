#version 440 core
// Spot-light gizmo: the cone from the light, scaled to reach the target, and
// the line from the light to its target while the gizmo is selected.
#define CLIP_EPS_T 0.001
#include "shaders/overlay_common_vs.glinc"

uniform int use_ortho;
uniform mat4 M;
uniform vec3 light_pos;
uniform vec3 target_pos;
uniform int selected;

out vec4 color;
out vec2 vertex;
flat out int is_line;

void main() {
    int tag = vertex_tag();
    is_line = 1;
    vec3 a, b;
    vec4 c;
    segment_ends(a, b, c);
    vec3 S = project(M, a), E = project(M, b);
    if ((tag & MANIP_SPOT_LIGHT_LOOK_AT_CIRCLE) != 0) {
        if (selected == 0) {
            gl_Position = vec4(0.0);
            return;
        }
        S = light_pos;
        E = target_pos;
    }
    Segment s = segment_from_world(S, E, c, 2.0, use_ortho != 0);
    gl_Position = s.position;
    color = s.color;
    vertex = s.corner;
}
