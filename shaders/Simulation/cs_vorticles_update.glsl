#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// One step of every vorticle: an expired one respawns on the spawn shape
// (random draws from the frame counter, the seed and its index); a live one
// drifts with the mean velocity around it, turns its axis towards the local
// curl and ages by one sixtieth of a second.

#include "shaders/Common/enums.glinc"
#include "shaders/Common/constants.glinc"
#include "shaders/Common/math.glinc"
#include "shaders/Common/library_noise.glinc"
#include "shaders/Common/vorticles.glinc"

layout(std430, binding = BUFFER_BINDING_VORTICLES) buffer GPU_vorticles { Vorticle vorticles[]; };

layout(binding = 0) uniform sampler3D velocity_sampler;

uniform vec3 sim_size;
uniform float frame_duration;
uniform int frame_count;
uniform int frame_oddness;
uniform int vorticles_count;
uniform float vorticles_min_size;
uniform float vorticles_max_size;
uniform float vorticles_ramp;
uniform float vorticles_min_velocity;
uniform float vorticles_max_velocity;
uniform float vorticles_min_push_velocity;
uniform float vorticles_max_push_velocity;
uniform float vorticles_min_life;
uniform float vorticles_max_life;
uniform float vorticles_advection;
uniform float vorticles_damping;
uniform int vorticles_spawn_position_type;
uniform int vorticles_spawn_rotation_type;
uniform int vorticles_spawn_rotation_axis;
uniform vec3 vorticles_orientation_const;
uniform bool vorticles_invert_rotation_axis;
uniform bool vorticles_randomize_rotation_axis;
uniform vec3 vorticles_randomize_position;
uniform float vorticles_randomize_orientation;
uniform int vorticles_size_spreading;
uniform float vorticles_param0;
uniform float vorticles_param1;
uniform float vorticles_param2;
uniform float vorticles_param3;
uniform float vorticles_param4;
uniform float vorticles_param5;
uniform float vorticles_param6;
uniform float vorticles_param7;
uniform vec3 vorticles_position;
uniform vec4 vorticles_rotation;
uniform bool vorticles_surface;

#define POSITION_FILL_VOLUME 0
#define POSITION_BOX 1
#define POSITION_SPHERE 2
#define POSITION_LINE 3
#define POSITION_SPIRAL 4

#define ORIENTATION_CONSTANT 0
#define ORIENTATION_SHAPE_ALIGNED 1
#define ORIENTATION_POINT_TO_CENTER 2
#define ORIENTATION_RANDOM 3

#define SPREAD_RANDOM 0
#define SPREAD_RAMP_UP 1
#define SPREAD_RAMP_DOWN 2
#define SPREAD_RAMP_UP_DOWN 3
#define SPREAD_RAMP_DOWN_UP 4

vec3 velocity_at(ivec3 p) {
    ivec3 last = textureSize(velocity_sampler, 0) - 1;
    return texelFetch(velocity_sampler, clamp(p, ivec3(0), last), 0).xyz;
}

float spread(float r, float random) {
    switch (vorticles_size_spreading) {
    case SPREAD_RAMP_UP: return r;
    case SPREAD_RAMP_DOWN: return 1.0 - r;
    case SPREAD_RAMP_UP_DOWN: return 1.0 - abs(2.0 * r - 1.0);
    case SPREAD_RAMP_DOWN_UP: return abs(2.0 * r - 1.0);
    }
    return random;
}

void frame_from(vec3 t, out vec3 P, out vec3 S, out vec3 T) {
    P = normalize(t);
    S = cross(vec3(0, 0, 1), P);
    T = cross(P, S);
}

void respawn(uint index, inout Vorticle v) {
    uint h = (uint(frame_count) * 64u + index) % 50000u;
    vec3 rnd1 = hash3(h);
    vec3 rnd2 = hash3(50001u + h);
    vec3 rnd3 = hash3(100001u + h);
    vec3 rnd4 = hash3(150001u + h) - 0.5;
    vec3 rnd5 = hash3(200001u + h) - 0.5;
    vec3 P = vec3(1, 0, 0), S = vec3(0, 1, 0), T = vec3(0, 0, 1);
    vec3 t = vec3(1.0);
    float count = float(max(vorticles_count, 1));
    float size_t = rnd2.x;
    vec3 position = vec3(0.0);

    if (vorticles_spawn_position_type == POSITION_FILL_VOLUME) {
        position = rnd1 * sim_size;
        t = position;
        frame_from(t, P, S, T);
    } else if (vorticles_spawn_position_type == POSITION_BOX) {
        vec3 p = (rnd1 - 0.5) * 2.0;
        frame_from(p, P, S, T);
        if (vorticles_surface) {
            vec3 a = abs(p);
            if (a.x > a.y && a.x > a.z) {
                float g = sign(p.x);
                p.x = g;
                P = vec3(g, 0, 0), S = vec3(0, g, 0), T = vec3(0, 0, g);
            } else if (a.y > a.x && a.y > a.z) {
                float g = sign(p.y);
                p.y = g;
                T = vec3(g, 0, 0), P = vec3(0, g, 0), S = vec3(0, 0, g);
            } else if (a.z > a.x && a.z > a.y) {
                float g = sign(p.z);
                p.z = g;
                S = vec3(g, 0, 0), T = vec3(0, g, 0), P = vec3(0, 0, g);
            }
        }
        p *= vec3(vorticles_param0, vorticles_param1, vorticles_param2);
        if (vorticles_randomize_position != vec3(0.0)) p += rnd4 * vorticles_randomize_position * 2.0;
        t = p;
        position = qrot(p, vorticles_rotation) + vorticles_position;
    } else if (vorticles_spawn_position_type == POSITION_SPHERE) {
        vec3 d = normalize((rnd1 - 0.5) * 2.0);
        if (!vorticles_surface) d *= pow(rnd3.x, 0.33);
        vec3 p = d * vorticles_param0;
        t = p;
        P = normalize(t);
        S = normalize(cross(vec3(0, 0, 1), P));
        T = normalize(cross(P, S));
        position = qrot(p, vorticles_rotation) + vorticles_position;
        if (vorticles_randomize_position != vec3(0.0)) position += rnd4 * vorticles_randomize_position * 2.0;
    } else if (vorticles_spawn_position_type == POSITION_LINE) {
        float r = float(index) / count;
        vec3 p = vec3(0.0, 0.0, r * vorticles_param0);
        P = vec3(0, 0, 1), S = vec3(0, 1, 0), T = vec3(1, 0, 0);
        size_t = spread(r, rnd2.x);
        t = p;
        position = qrot(p, vorticles_rotation) + vorticles_position;
        if (vorticles_randomize_position != vec3(0.0)) position += rnd4 * vorticles_randomize_position * 2.0;
    } else if (vorticles_spawn_position_type == POSITION_SPIRAL) {
        float r = float(index) / count;
        float r0 = (float(index) - 1.0) / count;
        float a = TwoPi * vorticles_param1 * r;
        float a0 = TwoPi * vorticles_param1 * r0;
        float radius = vorticles_param0 * mix(1.0, 1.0 - vorticles_param3, r);
        float radius0 = vorticles_param0 * mix(1.0, 1.0 - vorticles_param3, r0);
        vec3 p = vec3(sin(a), cos(a), 0.0) * radius;
        vec3 p0 = vec3(sin(a0), cos(a0), 0.0) * radius0;
        P = normalize(p - p0);
        S = normalize(cross(vec3(0, 0, 1), P));
        T = normalize(cross(P, S));
        p.z = vorticles_param2 * r;
        if (vorticles_randomize_position != vec3(0.0)) p += rnd4 * vorticles_randomize_position * 2.0;
        t = p;
        position = qrot(p, vorticles_rotation) + vorticles_position;
        size_t = spread(r, rnd2.x);
    }
    float size = mix(vorticles_min_size, vorticles_max_size, size_t);

    if (vorticles_spawn_rotation_type == ORIENTATION_CONSTANT) {
        P = S = T = vorticles_orientation_const / (length(vorticles_orientation_const) + 0.01);
    } else if (vorticles_spawn_rotation_type == ORIENTATION_POINT_TO_CENTER) {
        P = t / (length(t) + 0.01);
        S = cross(vec3(0, 0, 1), P);
        S = S / (length(S) + 0.01);
        T = cross(P, S);
        T = T / (length(T) + 0.01);
    } else if (vorticles_spawn_rotation_type == ORIENTATION_RANDOM) {
        P = S = T = (rnd3 - 0.5) / (length(rnd3 - 0.5) + 0.01);
    }
    vec3 axis = vorticles_spawn_rotation_axis == 1 ? S : (vorticles_spawn_rotation_axis == 2 ? T : P);

    bool random_flip = vorticles_randomize_rotation_axis && (rnd1.x + rnd1.y + rnd1.z < 1.5);
    if (vorticles_invert_rotation_axis != random_flip) axis = -axis;
    if (vorticles_randomize_orientation > 0.0) axis = normalize(axis - vorticles_randomize_orientation * 2.0 * rnd5);
    axis = qrot(axis, vorticles_rotation);

    v.position = position;
    v.size = size;
    v.rotation_axis = axis;
    v.rotation_velocity = mix(vorticles_min_velocity, vorticles_max_velocity, rnd2.y) / (size + 0.01);
    v.push_velocity =
        mix(vorticles_min_push_velocity, vorticles_max_push_velocity, (rnd3.x + rnd3.y + rnd3.z) * 0.333) / (size + 0.01);
    v.lifetime = mix(vorticles_min_life, vorticles_max_life, rnd2.z);
    v.current_lifetime = 0.0;
    v.advection_intensity = vorticles_advection;
}

void main() {
    uint index = gl_GlobalInvocationID.x;
    if (index >= uint(vorticles.length())) return;
    Vorticle v = vorticles[index];
    if (v.current_lifetime >= 1.0) {
        respawn(index, v);
    } else {
        ivec3 p = ivec3(v.position + 0.5);
        int h = max(1, int(v.size / 2.0));
        vec3 vE = velocity_at(p + ivec3(h, 0, 0)), vW = velocity_at(p - ivec3(h, 0, 0));
        vec3 vN = velocity_at(p + ivec3(0, h, 0)), vS = velocity_at(p - ivec3(0, h, 0));
        vec3 vU = velocity_at(p + ivec3(0, 0, h)), vD = velocity_at(p - ivec3(0, 0, h));
        vec3 mean = (vE + vW + vN + vS + vU + vD) / 6.0;
        v.position += mean * vorticles_advection * frame_duration * 60.0;
        vec3 a = vec3((vN.z - vS.z) - (vU.y - vD.y), (vU.x - vD.x) - (vE.z - vW.z), (vE.y - vW.y) - (vN.x - vS.x));
        v.rotation_axis = mix(v.rotation_axis, a, 1.0 - vorticles_damping);
        v.current_lifetime += frame_duration / v.lifetime;
    }
    vorticles[index] = v;
}
