#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
// The ground plane under the simulation box: every camera ray going down
// meets it ground_distance voxels below the box; the pattern, lit by the
// volume's emission (the frame's first pass, light_mode 99) or by one light
// per later pass, is composited over the background input, fading into the
// atmosphere toward the horizon. One dispatch runs up to GROUND_MAX_PASSES
// of the frame's passes in order, each compositing over the one before as
// separate dispatches through the RGBA32F image would (the same operations
// on the same values); the ray's hit and the pattern, which no pass
// changes, are found once. Coordinates are the camera's voxel frame centred
// on the domain.

#include "shaders/Rendering/Includes/types_raymarch.glinc"
#include "shaders/Rendering/Includes/common.glinc"
#include "shaders/Rendering/Includes/skybox.glinc"
#include "shaders/Common/sample_tricubic.glinc"
#include "shaders/Common/library_noise.glinc"

layout(binding = 0) uniform sampler3D voxel_sampler; // its size only
layout(binding = 2) uniform sampler3D mip0_sampler;
layout(binding = 3) uniform sampler3D mip1_sampler;
layout(binding = 6) uniform sampler2D background_sampler;
layout(binding = 7) uniform sampler2D palette_sampler;
layout(binding = 0) uniform writeonly image2D output_image;

uniform ivec2 pixel_offset;
uniform vec2 image_size; // the render size
uniform float ground_distance;   // voxels below the box
uniform float ground_scale;      // tiles per voxel
uniform vec3 ground_primary;
uniform vec3 ground_secondary;
uniform float ground_shadow;     // fraction; 0 while unlit
uniform int ground_style;
uniform float ground_lit_radius; // voxels
uniform bool unlit;

// One pass's values; the host keeps GROUND_MAX_PASSES in step.
#define GROUND_MAX_PASSES 8
struct Ground_Pass {
    int light_mode; // 0 directional, 1 point, 2 spot, 3 ambient, 99 the emission pass
    bool last_pass;
    vec3 light_position; // grid voxels
    vec3 light_color;
    float light_bulb_size;
    float light_inherit_sun;
    vec3 light_dir;
    float light_cone_ramp;
    float opening_angle;
    float opening_angle_pen;
    vec3 ambient_color;
    float ambient_inherit_sky;
};
uniform Ground_Pass ground_passes[GROUND_MAX_PASSES];
uniform int ground_pass_count;

// The current pass's values (use_pass).
Ground_Pass current_pass;

void use_pass(int k) { current_pass = ground_passes[k]; }

// A build may fix the ground's style (GROUND_STYLE, as ground_style): the
// other styles' patterns (the noise's octaves, the checker's extra rays) are
// then left out of it, where the CPU driver would run them under a mask for
// every pixel. The arithmetic is the same.
#ifdef GROUND_STYLE
#define PASS_GROUND_STYLE GROUND_STYLE
#else
#define PASS_GROUND_STYLE ground_style
#endif
// It may also fix the kinds of its dispatch's passes (GROUND_PASS_MODES: the
// passes' light_mode values in order, as many as ground_pass_count): each
// pass then runs only its own kind's lighting (the emission's lookup or one
// light's shadow march) where every pass ran all of them under a mask.

#define GROUND_NONE 0
#define GROUND_CHECKERBOARD 1
#define GROUND_NOISE 2
#define GROUND_UNIFORM_COLOR 3
#define GROUND_SHADOW_CATCHER 4

const float bayer[16] = float[16](0.0, 12.0, 3.0, 15.0, 8.0, 4.0, 11.0, 7.0, 2.0, 14.0, 1.0, 13.0, 10.0, 6.0, 9.0, 5.0);

float smooth01(float t) { return t * t * (3.0 - 2.0 * t); }

vec3 box_size() { return vec3(textureSize(voxel_sampler, 0)) * scaling; }

// The ray parameter of the ground plane; negative: no hit.
float ground_hit(vec3 o, vec3 d) {
    if (d.z >= -0.0001) return -1.0;
    return ((-box_size().z / 2.0 - ground_distance) - o.z) / d.z;
}

// The volume's scattered light reaching the ground below it.
vec3 emission(vec3 P) {
    vec3 N = trunc(box_size());
    vec3 c = (P + N / 2.0 + 0.5) / N;
    vec2 f2 = vec2(smooth01(clamp((0.55 - abs(c.x - 0.5)) / 0.1, 0.0, 1.0)),
                   smooth01(clamp((0.55 - abs(c.y - 0.5)) / 0.1, 0.0, 1.0)));
    c.xy = clamp(c.xy, 0.05, 0.95);
    c.z = clamp(-ground_distance / N.z, 0.01, 0.99);
    vec3 e = sample_tricubic(mip0_sampler, c, vec3(textureSize(mip0_sampler, 0))).yzw;
    return e * (pow(10.0, scattering_intensity_ground * exp(min(0.0, -0.1 * ground_distance))) - 1.0) * f2.x * f2.y;
}

float dither_value(ivec2 pixel) {
    if (!raymarch_dithering) return 0.0;
    int r = pixel.y % 4;
    int c = checkerboard_rendering ? 2 * (pixel.x % 2) + pixel.y % 2 : pixel.x % 4;
    return (bayer[r * 4 + c] / 16.0 - 0.5) * raymarch_dithering_intensity;
}

// The light reaching P from direction l (unit), the light Dmax away: x the
// amount, y the occlusion.
vec2 lit(vec3 P, vec3 l, float Dmax, ivec2 pixel) {
    bool directional = current_pass.light_mode == 0;
    float n = clamp(l.z, 0.0, 1.0);
    vec3 N = trunc(box_size());
    vec3 half_extent = (N + 1.0) / 2.0;
    vec3 inv = 1.0 / l;
    vec3 t0 = (-half_extent - P) * inv, t1 = (half_extent - P) * inv;
    vec3 tmin = min(t0, t1), tmax = max(t0, t1);
    float near = max(max(tmin.x, tmin.y), tmin.z), far = min(min(tmax.x, tmax.y), tmax.z);

    float attenuation = 1.0;
    float d = 1e9;
    if (!directional) {
        d = max(0.0, Dmax - current_pass.light_bulb_size);
        float Q = d * d + current_pass.light_bulb_size * current_pass.light_bulb_size;
        attenuation = 20000.0 / (Q + d * sqrt(Q));
    }
    if (directional && (near > far || far < 0.0)) return vec2(n * attenuation, 0.0);

    float a = 1.0;
    if (d > near) {
        vec3 entry = P + near * l;
        float len = far - near;
        if (!directional) len = min(len, length(current_pass.light_position - trunc(box_size() / 2.0) - entry));
        float walked = 2.0 * dither_value(pixel);
        float integral = 0.0;
        float previous = 0.0;
        bool first = true;
        while (walked < len - 64.0) {
            vec3 q = entry + walked * l + half_extent; // texture space
            vec3 to_face = min(q, N + 1.0 - q);
            float face = min(min(to_face.x, to_face.y), to_face.z);
            float v = texture(mip1_sampler, (q + 0.5) / N).x * smoothstep(0.0, 8.0, face);
            if (!first) integral += 0.5 * (previous + v);
            previous = v;
            first = false;
            walked += 1.0;
        }
        a = exp(-integral * ground_shadow);
    }
    if (!directional) a *= smoothstep(0.0, 5.0, current_pass.light_position.z);
    float amount = a * attenuation;
    if (current_pass.light_mode == 0) amount *= n;
    if (current_pass.light_mode == 2)
        amount *= n * pow(clamp((dot(current_pass.light_dir, l) - current_pass.opening_angle) /
                                    (current_pass.opening_angle_pen - current_pass.opening_angle),
                                0.0, 1.0),
                          current_pass.light_cone_ramp);
    return vec2(amount * 3.0, clamp(1.0 - a, 0.0, 1.0));
}

// The ground's box-filtered checker at uv with filter width w.
float checker(vec2 uv, vec2 w) {
    vec2 i = 2.0 * (abs(fract((uv - 0.5 * w) / 2.0) - 0.5) - abs(fract((uv + 0.5 * w) / 2.0) - 0.5)) / w;
    return 0.5 - i.x * i.y;
}

// What every pass of a pixel shares: whether its ray meets the ground, the
// hit, the unlit colour there, the horizon fade and the atmosphere.
struct Ground_Hit {
    bool hit;
    vec3 P;
    vec3 colour;
    float h;
    vec3 atmosphere;
};

Ground_Hit find_ground(vec3 o, vec3 d, vec2 ndc, bool with_atmosphere) {
    Ground_Hit g;
    g.hit = false;
    if (PASS_GROUND_STYLE == GROUND_NONE) return g;
    float t = ground_hit(o, d);
    if (d.z >= -0.0001 || (!use_orthographic && t < 0.0)) return g;
    g.hit = true;
    vec3 P = o + t * d;
    g.P = P;
    float k = 0.0001 + ground_scale;

    float pattern = 0.0;
    if (PASS_GROUND_STYLE == GROUND_CHECKERBOARD) {
        vec2 uv = P.xy * k;
        vec2 nx = ndc + vec2(1.0 / image_size.x, 0.0), ny = ndc + vec2(0.0, 1.0 / image_size.y);
        vec3 dx = camera_direction(nx), ox = camera_position(nx);
        vec3 dy = camera_direction(ny), oy = camera_position(ny);
        vec2 uvx = (ox + ground_hit(ox, dx) * dx).xy * k, uvy = (oy + ground_hit(oy, dy) * dy).xy * k;
        float a = use_orthographic ? 0.15 : k * t * mix(0.015, 0.0001, abs(d.z));
        vec2 w = max(abs(uvx - uv), abs(uvy - uv)) + 2.0 * a * a;
        pattern = checker(uv, w);
    } else if (PASS_GROUND_STYLE == GROUND_NOISE) {
        pattern = mix(noise_FBM_in3D_out1D(vec3(P.xy * k * 4.0, 0.5)), 0.5,
                      mix(1.0, 0.0, abs(d.z)) * clamp(0.001 * t, 0.0, 1.0));
    }

    g.atmosphere = vec3(0.0);
    if (PASS_BACKGROUND_STYLE == BACKGROUND_ATMOSPHERE && with_atmosphere)
        g.atmosphere = max(sky_colour(d, o, sun_direction(), 0.0), 0.0);
    float r = length(P - vec3(0.0, 0.0, -box_size().z / 2.0));
    g.colour = mix(ground_primary, ground_secondary, pattern) * smooth01(clamp(1.0 - r / ground_lit_radius, 0.0, 1.0));
    g.h = smoothstep(-0.025, 0.0, d.z);
    return g;
}

// The current pass's ground over C; alpha 0 where the ray misses it.
vec4 ground(Ground_Hit g, vec3 d, vec4 C, ivec2 pixel) {
    if (!g.hit) return vec4(0.0);
    vec3 P = g.P;
    // The atmosphere comes in with the frame's last current_pass.
    vec3 atmosphere = vec3(0.0);
    if (PASS_BACKGROUND_STYLE == BACKGROUND_ATMOSPHERE && current_pass.last_pass) atmosphere = g.atmosphere;

    vec3 L = vec3(0.0), Bc = vec3(0.0);
    if (current_pass.light_mode == 99) {
        if (!unlit && PASS_GROUND_STYLE != GROUND_SHADOW_CATCHER) L = emission(P);
    } else {
        Bc = C.rgb;
        vec3 Lc = max(vec3(0.0),
                      mix(vec3(1.0), texelFetch(palette_sampler, ivec2(0, 0), 0).rgb, current_pass.light_inherit_sun)) *
                  current_pass.light_color;
        if (current_pass.light_mode == 3) {
            L = current_pass.ambient_color *
                max(vec3(0.0),
                    mix(vec3(1.0), texelFetch(palette_sampler, ivec2(1, 0), 0).rgb, current_pass.ambient_inherit_sky));
        } else if (current_pass.light_mode == 0) {
            vec3 l = use_precomputed_light_dir ? precomputed_light_dir : current_pass.light_dir;
            L = lit(P, l, 10000.0, pixel).x * Lc;
        } else if (current_pass.light_mode == 1 || current_pass.light_mode == 2) {
            vec3 q = current_pass.light_position - trunc(box_size() / 2.0) - P;
            float D = length(q);
            L = lit(P, q / (D + 0.001), D, pixel).x * Lc;
        }
    }
    return vec4(mix(Bc + atmosphere + max(vec3(0.0), g.colour * L), atmosphere, g.h), 1.0);
}

void main() {
    ivec2 index = pixel_offset + ivec2(gl_GlobalInvocationID.xy);
    if (checkerboard_rendering) index.x = 2 * index.x + ((index.y + frame_oddness) % 2);
    if (float(index.x) > image_size.x - 1.0 || float(index.y) > image_size.y - 1.0) return;
    vec2 ndc = 2.0 * (vec2(index) + 0.5) / image_size - 1.0;
    vec3 d = camera_direction(ndc);
    vec3 o = camera_position(ndc);
    vec4 C = texelFetch(background_sampler, index, 0);
#ifdef GROUND_PASS_MODES
    const int modes[] = int[](GROUND_PASS_MODES);
    const int n = modes.length();
#else
    int n = min(ground_pass_count, GROUND_MAX_PASSES);
#endif
    Ground_Hit g = find_ground(o, d, ndc, n > 0 && ground_passes[n - 1].last_pass);
    for (int k = 0; k < n; k++) {
        use_pass(k);
#ifdef GROUND_PASS_MODES
        current_pass.light_mode = modes[k];
#endif
        vec4 G = ground(g, d, C, index);
        C = mix(C, G, G.a);
    }
    imageStore(output_image, index, C);
}
