#version 440 core
// A build may set its own work-group shape (a balanced build's, see
// shaders/Common/balanced.glinc).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// One light's contribution to the lighting volume. The volume is lit at one
// voxel in quality_multiplier per axis and stored densely in the low corner
// of the full-size texture; each invocation lights texel g, at voxel
// v = g x quality_multiplier. Direct lights march through the density from
// the voxel towards the light (two-voxel steps, switching to coarser mip
// levels at R, 2R, 4R and 8R) and scatter through a few phase-function
// octaves; ambient lights shade by a density gradient. The first processed
// light also stores the ambient-occlusion probe in alpha; later lights add
// to the texel the previous ones left.
#include "shaders/Common/math.glinc"
#include "shaders/Common/balanced.glinc"

layout(binding = 0) uniform sampler3D voxels; // x smoke, z fuel
layout(binding = 1) uniform sampler3D mip0;
layout(binding = 2) uniform sampler3D mip1;
layout(binding = 3) uniform sampler3D mip2;
layout(binding = 4) uniform sampler3D mip3;
layout(binding = 6) uniform sampler3D previous_lighting;
layout(binding = 7) uniform sampler2D sky_palette; // (0, 0) sun colour, (1, 0) sky ambient
layout(binding = 0) uniform writeonly image3D lighting;

uniform float shadowing_intensity;
uniform float shapes_shadowing_intensity;
uniform float spread;
uniform int quality_multiplier;
uniform float upscale;
uniform float inverse_upscale;
uniform bool force_complete_lighting;
uniform float max_shadow_density;
uniform vec3 viewdir;
uniform vec3 viewpos;
uniform vec3 extinction_color;
uniform float powder_intensity;
uniform float mopf_attenuation;
uniform float mopf_contribution;
uniform float mopf_phase_attenuation;
uniform float mopf_phase_excentricity;
uniform int mopf_octaves;
uniform float masking_low_freq;
uniform float masking_med_freq;
uniform float masking_hi_freq;
uniform float masking_normalization;

uniform int light_mode; // 0 directional, 1 point, 2 spot, 3 ambient
uniform vec3 light_position;
uniform vec3 light_color;
uniform float light_bulb_size;
uniform float light_inherit_sun;
uniform vec3 dir;
uniform float light_cone_ramp;
uniform float opening_angle;
uniform float opening_angle_pen;
uniform vec3 ambient_color;
uniform float ambient_shadowing;
uniform vec3 ambient_occlusion_color;
uniform float ambient_inherit_sky;
uniform bool pure_shadow;
uniform bool initial_pass;

// A build may fix the light's kind (LIGHT_MODE, as light_mode) and whether
// its pass is the first (INITIAL_PASS 0 or 1): the code of the other kinds
// and of the other pass is then left out of it, where the CPU driver would
// run it under a mask for every invocation. The arithmetic is the same.
#ifdef LIGHT_MODE
#define PASS_LIGHT_MODE LIGHT_MODE
#else
#define PASS_LIGHT_MODE light_mode
#endif
#ifdef INITIAL_PASS
#define PASS_INITIAL (INITIAL_PASS != 0)
#else
#define PASS_INITIAL initial_pass
#endif

const float PI = 3.14159265359;

// The lighting image's size: the simulation grid. Lookups are normalised by it.
vec3 grid_size() { return vec3(textureSize(previous_lighting, 0)); }

vec4 voxel(vec3 p) { return texture(voxels, p / grid_size()); }
vec4 mip(sampler3D m, vec3 p) { return texture(m, p / grid_size()); }

float phase(float g, float x) {
    return (PI / 4.0) * (1.0 - g * g) / (1.0 + g * g - 2.0 * g * pow(clamp(x, 0.0, 1.0), 1.5));
}

// Occlusion of the neighbourhood at three radii; returns the occlusion of the
// widest one in s8 and the ambient-occlusion factor.
float ao_probe(vec3 v, out float s8) {
    float s[3];
    for (int k = 0; k < 3; k++) {
        float r = float(2 << k); // 2, 4, 8
        float sum = 0.0;
        for (int z = -1; z <= 1; z++)
            for (int y = -1; y <= 1; y++)
                for (int x = -1; x <= 1; x++) {
                    vec4 t = voxel(v + 0.5 + 0.25 * r * viewdir + vec3(x, y, z) * r);
                    sum += clamp(4.0 * (t.x + t.z), 0.0, 1.0);
                }
        s[k] = smoothstep(0.2, 1.0, sum / 27.0);
    }
    s8 = s[2];
    return max(0.0, (s[2] * masking_low_freq + s[1] * masking_med_freq + s[0] * masking_hi_freq) * masking_normalization);
}

vec4 fetch_clamped(ivec3 p) { return texelFetch(voxels, clamp(p, ivec3(0), ivec3(grid_size()) - 1), 0); }

// The march's state between its steps.
struct March {
    vec3 P, D;
    float t, l, f, q, u, o, I;
};

// The steps of one stage of the march towards the light, up to `limit`:
// stage 0 reads the density itself, stages 1 to 4 the mip levels 0 to 3.
// Called with a constant stage, a build keeps only that stage's reads.
void march_stage(int stage, float limit, float k, float M, float growth, inout March m) {
    while (m.t < limit + m.l) {
        float x, y, n;
        if (stage == 0) {
            x = min(M, voxel(m.P + 0.5).x);
            y = mip(mip0, m.P + 1.0).y;
            n = max(x * shadowing_intensity, m.q * y * shapes_shadowing_intensity) * m.f * inverse_upscale;
        } else {
            vec4 s;
            if (stage == 1) s = mip(mip0, m.P + 1.0);
            else if (stage == 2) s = mip(mip1, m.P + 2.0);
            else if (stage == 3) s = mip(mip2, m.P + 4.0);
            else s = mip(mip3, m.P + 8.0);
            x = min(M, s.x);
            y = s.y;
            n = max(x * shadowing_intensity, y * shapes_shadowing_intensity) * m.f * inverse_upscale;
        }
        m.q = max(1.0, 0.9 * m.q);
        m.I += (m.o + n) * min(m.u, 1.0) / 2.0;
        m.u += growth;
        m.o = n;
        m.P += m.D;
        m.t += m.l;
        m.l *= k;
        m.D *= k;
        m.f *= k;
    }
}

void light_invocation(ivec3 invocation) {
    ivec3 g = invocation;
    vec3 S = grid_size();
    if (any(greaterThanEqual(g * quality_multiplier, ivec3(S))) ||
        any(greaterThanEqual(g, ivec3(S) / quality_multiplier)))
        return;
    vec3 v = vec3(g * quality_multiplier);
    float m = min(S.x, min(S.y, S.z));
    float R = mix(0.35 * m, 0.075 * m, spread / 2.5);
    float M = max_shadow_density;
    bool directional = PASS_LIGHT_MODE == 0;

    vec3 P, D, L;
    float k, dL, Dmax;
    if (directional) {
        P = v;
        D = 2.0 * dir;
        k = 1.05;
        L = dir;
        dL = 0.0;
        vec2 hit = box_intersection(v - S * 0.5, dir, (S + 1.0) * 0.5);
        Dmax = hit.x > 0.0 ? hit.x : hit.y;
    } else {
        vec3 delta = light_position - v * inverse_upscale;
        dL = length(delta);
        L = delta / (dL + 0.001);
        Dmax = max(1.0, dL);
        D = -2.0 * delta / Dmax;
        P = light_position;
        k = 1.0;
    }
    vec3 D0 = D;
    float l = max(length(D), 0.01);
    float t = 4.0 * l * inverse_upscale * (directional ? 1.0 : 0.18);
    vec3 T = v;

    vec4 C = vec4(0.0);
    float I = 0.0;
    float AO = 0.0;
    float s8 = 0.0;
    if (!PASS_INITIAL) {
        C = texelFetch(previous_lighting, g, 0);
    } else {
        AO = ao_probe(v, s8);
        I = 0.25 * s8;
    }

    if (PASS_LIGHT_MODE != 3) {
        vec4 c = fetch_clamped(ivec3(T));
        for (int o = 0; o < 8; o++) {
            ivec3 corner = ivec3(o & 1, (o >> 1) & 1, o >> 2) * 2 - 1;
            c = max(c, fetch_clamped(ivec3(T) + corner * quality_multiplier));
        }
        c.x = max(min(M, c.x), 100.0 * mip(mip0, T + 1.0).x);
        float N = min(M, c.x) + min(1.0, c.z) + min(M, mip(mip1, T + 2.5).x);
        for (int a = 0; a < 3; a++)
            for (int sgn = -1; sgn <= 1; sgn += 2) {
                vec3 off = vec3(0.0);
                off[a] = 4.0 * float(sgn);
                N += min(M, mip(mip1, T + off + 2.5).w);
            }
        if (N > 0.0 || force_complete_lighting) {
            if (!PASS_INITIAL) {
                ao_probe(v, s8);
                I += 0.25 * s8;
            }
            float f = 2.0;
            float q = 2.0;
            float u = 1.0;
            float growth = shadowing_intensity > 0.0 ? 0.05 / shadowing_intensity : 1e9;
            float o = 0.0;
            if (!directional) {
                D *= upscale;
                P *= upscale;
                R *= upscale;
                f *= upscale;
            }
            P -= D;
            float limits[5] = float[5](min(R, Dmax), min(2.0 * R, Dmax), min(4.0 * R, Dmax), min(8.0 * R, Dmax),
                                       min(1000.0, Dmax));
            March march = March(P, D, t, l, f, q, u, o, I);
#ifdef LIGHT_MODE
            march_stage(0, limits[0], k, M, growth, march);
            march_stage(1, limits[1], k, M, growth, march);
            march_stage(2, limits[2], k, M, growth, march);
            march_stage(3, limits[3], k, M, growth, march);
            march_stage(4, limits[4], k, M, growth, march);
#else
            for (int stage = 0; stage < 5; stage++) march_stage(stage, limits[stage], k, M, growth, march);
#endif
            P = march.P;
            I = march.I;
        } else {
            I = 10.0;
        }

        float costh = dot(-normalize(viewpos - P * inverse_upscale), L);
        vec3 Lc = max(vec3(0.0), mix(vec3(1.0), texelFetch(sky_palette, ivec2(0, 0), 0).rgb, light_inherit_sun)) * light_color;
        float w = clamp(mix(1.0, 1.0 - exp(-2.0 * I), powder_intensity), 0.0, 1.0);
        vec3 colour = vec3(0.0);
        float a = 1.0, b = 1.0, cc = 1.0;
        for (int octave = 0; octave < mopf_octaves; octave++) {
            colour += b * Lc * phase(mopf_phase_excentricity * cc, costh) * exp(-I * a * extinction_color) * w;
            a *= mopf_attenuation;
            b *= mopf_contribution;
            cc *= 1.0 - mopf_phase_attenuation;
        }
        if (!directional) {
            float d = max(0.0, dL - light_bulb_size);
            float Q = d * d + light_bulb_size * light_bulb_size;
            // At the light itself (d = 0 and no bulb) the falloff stays finite.
            colour *= 2000.0 / max(Q + d * sqrt(Q), 1e-3);
        }
        if (PASS_LIGHT_MODE == 2) {
            vec3 toward = length(D0) > 0.0 ? -normalize(D0) : -dir;
            float cosine = dot(toward, dir);
            colour *= pow(clamp((cosine - opening_angle) / (opening_angle_pen - opening_angle), 0.0, 1.0), light_cone_ramp);
        }
        if (pure_shadow) colour = vec3(clamp(sqrt(0.1 * I), 0.0, 1.0));
        C.rgb += colour;
    } else {
        float dens[6];
        for (int a = 0; a < 3; a++)
            for (int sgn = 0; sgn < 2; sgn++) {
                vec3 off = vec3(0.0);
                off[a] = sgn == 0 ? -8.0 : 8.0;
                dens[a * 2 + sgn] = min(1000.0 * M, voxel(T + 0.5 + off).x);
            }
        vec3 n = vec3(dens[0] - dens[1], dens[2] - dens[3], dens[4] - dens[5]);
        n /= length(n) + 0.001;
        vec3 K = max(vec3(0.0), mix(vec3(1.0), texelFetch(sky_palette, ivec2(1, 0), 0).rgb, ambient_inherit_sky));
        float A = 0.0;
        for (int i = 0; i < 6; i++) A += min(M, dens[i]);
        float light = 2.0 * exp(-A * ambient_shadowing);
        C.rgb += mix(ambient_color, ambient_occlusion_color, acos(n.z) / 3.1415) * light * K;
    }
    if (PASS_INITIAL) C.a = AO;
    imageStore(lighting, g, C);
}
BALANCED_MAIN(light_invocation)
