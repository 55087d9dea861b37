#version 440 core

#include "shaders/Common/enums.glinc"
#include "shaders/Common/vorticles.glinc"

// Each vorticle (one instance of 18 vertices) as three quads in a frame
// around its axis: a square across the axis that the fragment stage turns
// into a ring, and two thin crossed strips along the axis. Instances past
// the vorticle count are moved far out of view.

layout(std430, binding = BUFFER_BINDING_VORTICLES) readonly buffer GPU_vorticles { Vorticle vorticles[]; };

uniform mat4 M;
uniform mat4 PVM;
uniform vec3 cam_f;
uniform vec3 cam_u;
uniform vec3 cam_r;
uniform vec3 cam_pos;
uniform float display_scale;
uniform int particles_count;
uniform float to_voxel_scale;
uniform float voxel_size;
uniform vec3 center_pos;

out vec3 v_uvw;
out vec4 v_color;
out float v_distance;

const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));

void main() {
    Vorticle o = vorticles[gl_InstanceID];
    int quad = gl_VertexID / 6;
    vec2 c = corners[gl_VertexID % 6];
    vec3 local; // (right, forward, up)
    if (quad == 0) local = vec3(c.x, 0.0, c.y);
    else if (quad == 1) local = vec3(0.0, c.x, 0.05 * c.y);
    else local = vec3(0.05 * c.y, c.x, 0.0);
    v_uvw = vec3(c, quad == 0 ? 0.0 : 1.0);

    float size = o.size * voxel_size * 0.75 * display_scale;
    vec3 centre = o.position * voxel_size - center_pos;
    vec3 forward = normalize(o.rotation_axis);
    vec3 up = abs(dot(forward, vec3(0, 0, 1))) > 0.9 ? vec3(1, 0, 0) : vec3(0, 0, 1);
    vec3 right = normalize(cross(up, forward));
    up = cross(right, forward);
    vec3 world = (local.x * right + local.y * forward + local.z * up) * size + centre;
    if (gl_InstanceID >= particles_count) world += forward * 100000.0;

    vec4 clip = PVM * vec4(world, 1.0);
    gl_Position = clip;
    float life = clamp((0.5 - abs(o.current_lifetime - 0.5)) * 6.0, 0.0, 1.0);
    v_color = vec4(vec3(clamp(1.5 - length(clip.xyz) * 0.0025, 0.1, 1.0)), o.rotation_velocity * life);
    v_distance = length(cam_pos - world) * to_voxel_scale;
}
