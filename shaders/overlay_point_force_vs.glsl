#version 440 core
// Point-force gizmo: a disc of the inner falloff radius and a ring out to the
// outer one, both facing the eye (drawn on the mirrored sphere proxy, so its
// far half is what rasterises), and three rings of the inner radius whose
// far halves the fragment program dashes.
#include "shaders/overlay_common_vs.glinc"

uniform int use_ortho;
uniform mat4 M;
uniform vec3 light_pos;
uniform float light_r;
uniform float light_r2;

out vec4 color;
out vec2 vertex;
out vec4 vertex_pos;
out vec2 horizon_ground;
out vec3 model_pos;
flat out int is_line;

const vec4 COL_SPHERE = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 0.1);

void main() {
    vec4 v = vertices[gl_VertexID];
    int tag = vertex_tag();
    horizon_ground = vec2(-1.0);
    model_pos = v.xyz;
    if ((tag & MANIP_POINT_FORCE_SPHERE) != 0) {
        is_line = 0;
        color = COL_SPHERE;
        vertex = vec2(0.0);
        vertex_pos = M * vec4(v.xyz, 1.0);
        gl_Position = PV * vertex_pos;
        return;
    }
    is_line = 1;
    vec3 a, b;
    vec4 c;
    segment_ends(a, b, c);
    float along, across;
    strip_corner(along, across);
    Segment s = segment_from_world(a * light_r + light_pos, b * light_r + light_pos, c, 2.0, use_ortho != 0);
    gl_Position = s.position;
    color = s.color;
    vertex = s.corner;
    vertex_pos = vec4(mix(s.world_start, s.world_end, along), 1.0);
    // Which side of the bulb's silhouette plane this point lies on.
    horizon_ground.x = beyond_silhouette(mix(s.world_start, s.world_end, along), light_pos, light_r);
    model_pos = mix(a, b, along);
}
