#version 440 core
// Point-light gizmo: three rings of the bulb, its outline seen from the
// eye, the line down to the ground and the cross on the ground.
#include "shaders/overlay_common_vs.glinc"

uniform int use_ortho;
uniform vec3 light_pos;
uniform float light_r;
uniform vec3 ground_position;

out vec4 color;
out vec2 vertex;
out vec3 model_pos;
out vec2 horizon_ground; // x > 0: far half of a ring; y > 0: the drop line

// A unit-circle point (x, y) on the outline of the sphere of radius r
// around c seen from the eye.
vec3 silhouette_point(vec2 u, vec3 c, float r) {
    float d = length(c - cam_pos);
    vec3 L = (c - cam_pos) / d;
    float z = (d * d - r * r) / d, h = r * sqrt(max(d * d - r * r, 0.0)) / d;
    vec3 up = abs(L.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    vec3 u1 = normalize(cross(L, up)), u2 = cross(L, u1);
    return cam_pos + L * z + (u1 * u.x + u2 * u.y) * h;
}

void main() {
    int tag = vertex_tag();
    horizon_ground = vec2(0.0, -1.0);
    vec3 a, b;
    vec4 c;
    segment_ends(a, b, c);
    vec3 S, E;
    if ((tag & MANIP_POINT_LIGHT_LOOK_AT_CIRCLE) != 0) {
        S = silhouette_point(a.xy, light_pos, light_r);
        E = silhouette_point(b.xy, light_pos, light_r);
    } else if ((tag & MANIP_POINT_LIGHT_DOWN_TO_GROUND) != 0) {
        S = light_pos;
        E = vec3(light_pos.xy, ground_position.z);
    } else if ((tag & MANIP_POINT_LIGHT_GROUND_CROSS) != 0) {
        vec3 ground = vec3(light_pos.xy, ground_position.z);
        S = a + ground;
        E = b + ground;
    } else {
        S = a * light_r + light_pos;
        E = b * light_r + light_pos;
    }
    Segment s = segment_from_world(S, E, c, 2.0, use_ortho != 0);
    gl_Position = s.position;
    color = s.color;
    vertex = s.corner;
    float along, across;
    strip_corner(along, across);
    vec3 world = mix(s.world_start, s.world_end, along);
    model_pos = world;
    if ((tag & MANIP_POINT_LIGHT_DOWN_TO_GROUND) != 0) {
        horizon_ground.y = 1.0;
    } else if ((tag & (MANIP_POINT_LIGHT_LOOK_AT_CIRCLE | MANIP_POINT_LIGHT_GROUND_CROSS)) == 0) {
        horizon_ground.x = beyond_silhouette(world, light_pos, light_r);
        model_pos = mix(a, b, along);
    }
}
