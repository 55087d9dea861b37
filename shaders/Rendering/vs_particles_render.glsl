#version 440 core

#include "shaders/Common/enums.glinc"
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

// One camera-facing or velocity-stretched quad per particle instance (a
// triangle strip of 4 vertices). Dead particles get a degenerate quad.

layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DATA) buffer GPU_part { GPU_particle particles[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_EMITTERS) buffer GPU_part_emitters {
    GPU_particle_emitter particles_emitters[];
};
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_INDICES_AND_DISTANCE_DATA) buffer GPU_part_indices {
    uint indexes[];
};
layout(binding = 0) uniform sampler2D colliders_sampler;

uniform mat4 M;
uniform mat4 PVM;
uniform vec3 cam_f_p;
uniform vec3 cam_u_p;
uniform vec3 cam_r_p;
uniform vec3 cam_pos_p;
uniform int blend_type;
uniform float display_scale;
uniform int particles_count;
uniform int particles_offset;
uniform uint current_count;
uniform bool do_render;
uniform bool hide_sdf;
uniform vec3 volume_size;
// The raymarch camera.
uniform vec3 cam_f;
uniform vec3 cam_r;
uniform vec3 cam_u;
uniform vec3 cam_pos;
uniform bool use_orthographic;
uniform float orthographic_width;
uniform float scaling;

out vec4 v_color;
out vec3 v_uv;
out float v_depth;
flat out int v_blur_type;
flat out float v_sharpness;
flat out ivec3 v_layers;
flat out vec3 v_ratios;

vec3 ray_direction(vec2 ndc) { return use_orthographic ? cam_f : normalize(cam_f + cam_r * ndc.x + cam_u * ndc.y); }
vec3 ray_origin(vec2 ndc) { return use_orthographic ? cam_pos + (cam_r * ndc.x + cam_u * ndc.y) * orthographic_width : cam_pos; }

const vec3 corners[4] = vec3[4](vec3(-1, 0, 1), vec3(1, 0, 1), vec3(-1, 0, -1), vec3(1, 0, -1));

void main() {
    int instance = gl_InstanceID;
    int v = gl_VertexID & 3;
    uint index;
    if (blend_type == PARTICLES_BLEND_TYPE_TRANSLUCENT_NEWEST_FIRST) {
        index = uint((instance + particles_offset) % particles_count);
    } else if (blend_type == PARTICLES_BLEND_TYPE_TRANSLUCENT_OLDEST_FIRST) {
        index = uint((particles_count - instance + particles_offset) % particles_count);
    } else if (blend_type == PARTICLES_BLEND_TYPE_TRANSLUCENT_SORTED_RADIX) {
        index = indexes[256u + current_count - 1u - uint(instance)]; // farthest bucket first
    } else {
        index = uint(instance);
    }

    GPU_particle pt = particles[index];
    GPU_particle_emitter em = particles_emitters[pt.packed_data & 255u];
    bool opaque = blend_type == PARTICLES_BLEND_TYPE_OPAQUE || blend_type == PARTICLES_BLEND_TYPE_OPAQUE_SPHERE;
    float life = clamp(pt.current_lifetime / pt.lifetime, 0.0, 1.0);
    bool alive = pt.lifetime > 0.0;
    vec4 dc = pt.display_color;
    float translucency = max(pow(max(dc.a, 0.0), 1.5), clamp(dot(dc.rgb, vec3(0.299, 0.587, 0.114)) * 4.0, 0.0, 1.0));
    vec4 color = dc;
    float size = pt.size * (1.0 - life * em.size_att);
    if (opaque) {
        color *= 10.0;
        size *= translucency;
    }
    if (opaque || blend_type == PARTICLES_BLEND_TYPE_ADDITIVE) color.a = 1.0;
    size *= display_scale;

    v_uv = vec3(float(v % 2), floor(float(v) / 2.0), float(index) / 1000.0);
    v_blur_type = em.blur_type;
    v_sharpness = em.sharpness;
    v_depth = 0.0;
    v_layers = ivec3(0);
    v_ratios = vec3(0.0);
    v_color = color;
    if (!alive || !do_render) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }

    float speed = length(pt.velocity);
    vec3 n = speed < 0.001 ? cam_u_p : pt.velocity / (speed + 0.0001);
    vec3 right = cam_r_p, forward = cam_f_p, up = cam_u_p;
    if (em.blur_type != PARTICLES_BLUR_TYPE_NONE) {
        up = n;
        forward = cam_f_p;
        right = normalize(cross(up, forward));
        up *= max(1.0, 1.0 + min(speed * em.velocity_scale, em.velocity_limit) * 0.01 / size);
    }
    vec3 c = corners[v];
    vec3 offset = c.x * right + c.y * forward + c.z * up;

    // Depth of the particle inside the volume along its camera ray, for the
    // transparency layers: 0 at the entry, 1 at the exit.
    vec4 centre = PVM * vec4(pt.position, 1.0);
    vec2 ndc = centre.xy / centre.w;
    vec3 P = (M * vec4(pt.position, 1.0)).xyz;
    vec3 ro = ray_origin(ndc);
    vec3 rd = ray_direction(ndc);
    vec2 t = box_intersection(ro, rd, volume_size * scaling / 2.0 - 0.5);
    float to_particle = length(ro - P);
    float d = length(ro + rd * max(t.x, 0.0) - P) / (t.y - t.x);
    if (to_particle < t.x) d = 0.0;
    if (to_particle > t.y) d = 1.0;
    float f = clamp(d, 0.0, 1.0) * 14.0;
    int k0 = clamp(int(f), 0, 13);
    ivec3 k = ivec3(k0, clamp(k0 + 1, 0, 13), clamp(k0 - 1, 0, 13));
    v_layers = k;
    v_ratios = 2.0 - abs(vec3(k) - f);
    v_depth = d;

    if (em.fixed_size < 0.5) {
        gl_Position = PVM * vec4(offset * size + pt.position, 1.0);
    } else if (em.blur_type == PARTICLES_BLUR_TYPE_NONE) {
        gl_Position = centre + vec4(vec2(c.x * 0.1, c.z * 0.1) * centre.w * size * em.fixed_size, 0.0, 0.0);
    } else {
        vec2 tv = (PVM * vec4(pt.velocity, 0.0)).xy;
        float tl = max(length(tv), 1e-6);
        vec2 dir = tv / tl;
        vec2 secondary = vec2(dir.y, -dir.x) * 0.1;
        vec2 main_axis = dir * max(0.1, min(tl * em.velocity_scale, em.velocity_limit * 2.0) * 0.01);
        gl_Position = centre + vec4((c.x * main_axis + c.z * secondary) * centre.w * size * em.fixed_size, 0.0, 0.0);
    }

    // Particles behind a surface of the signed-distance image fade out over 6 units.
    if (!hide_sdf) {
        vec2 screen = gl_Position.xy / gl_Position.w * 0.5 + 0.5;
        vec4 s = texture(colliders_sampler, screen);
        if (s.a < 1e8) v_color *= 1.0 - smoothstep(-3.0, 3.0, to_particle - s.a);
    }
}
