#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The raymarched HDR image to a displayable one: checkerboard
// reconstruction, bloom, exposure, the tone curve, vibrance, contrast,
// brightness, saturation and gamma. Alpha is the source's, untouched
// (anti-aliasing marker included).

#include "shaders/Common/color_spaces.glinc"
#include "shaders/Rendering/bloom_common.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D bloom0;
layout(binding = 2) uniform sampler2D bloom1;
layout(binding = 3) uniform sampler2D bloom2;
layout(binding = 4) uniform sampler2D bloom3;
layout(binding = 5) uniform sampler2D bloom4;
layout(binding = 6) uniform sampler2D bloom5;
layout(binding = 0) uniform writeonly image2D destination;

uniform int hdr_tonemapping_mode;
uniform float exposure;
uniform float real_gamma;
uniform float color_vibrance;
uniform bool checkerboard_rendering;
uniform float bloom_intensity;
uniform float bloom_radius;
uniform float brightness;
uniform float contrast;
uniform float saturation;
uniform int frame_oddness;
uniform vec2 image_size;
uniform vec2 camera_pixel_offset;

// A build may fix the checkerboard reconstruction (CHECKERBOARD 0 or 1, as
// checkerboard_rendering) and the bloom (BLOOM 0 or 1, as bloom_intensity >
// 0): the code of the others is then left out of it, where the CPU driver
// would run it under a mask for every pixel. The arithmetic is the same. (A
// build of one tone curve is not: the compiler then reorders the exposure's
// and the curve's products.)
#ifdef CHECKERBOARD
#define PASS_CHECKERBOARD (CHECKERBOARD != 0)
#else
#define PASS_CHECKERBOARD checkerboard_rendering
#endif
#ifdef BLOOM
#define PASS_BLOOM (BLOOM != 0)
#else
#define PASS_BLOOM (bloom_intensity > 0.0)
#endif

vec4 bspline_weights(float t) {
    vec4 n = vec4(1.0 - t, 2.0 - t, 3.0 - t, 4.0 - t);
    vec4 s = n * n * n;
    float w0 = s.x;
    float w1 = s.y - 4.0 * s.x;
    float w2 = s.z - 4.0 * s.y + 6.0 * s.x;
    float w3 = 6.0 - w0 - w1 - w2;
    return vec4(w0, w1, w2, w3) / 6.0;
}

// Cubic B-spline filter of a linearly filtered level, from four bilinear
// fetches, centred on uv x size.
vec4 get_bloom(sampler2D level, vec2 uv) {
    vec2 size = vec2(textureSize(level, 0));
    vec2 p = uv * size;
    vec2 f = fract(p);
    p -= f;
    vec4 wx = bspline_weights(f.x);
    vec4 wy = bspline_weights(f.y);
    float gx0 = wx.x + wx.y, gx1 = wx.z + wx.w;
    float gy0 = wy.x + wy.y, gy1 = wy.z + wy.w;
    float hx0 = (p.x - 0.5 + wx.y / gx0) / size.x;
    float hx1 = (p.x + 1.5 + wx.w / gx1) / size.x;
    float hy0 = (p.y - 0.5 + wy.y / gy0) / size.y;
    float hy1 = (p.y + 1.5 + wy.w / gy1) / size.y;
    vec4 s0 = texture(level, vec2(hx0, hy0));
    vec4 s1 = texture(level, vec2(hx1, hy0));
    vec4 s2 = texture(level, vec2(hx0, hy1));
    vec4 s3 = texture(level, vec2(hx1, hy1));
    float ax = gx0 / (gx0 + gx1);
    float ay = gy0 / (gy0 + gy1);
    return mix(mix(s3, s2, ax), mix(s1, s0, ax), ay);
}

vec4 reconstruct_checkerboard(ivec2 p, vec4 c) {
    vec4 n0 = fetch_clamped(source, p + ivec2(-1, 0));
    vec4 n1 = fetch_clamped(source, p + ivec2(0, -1));
    vec4 n2 = fetch_clamped(source, p + ivec2(1, 0));
    vec4 n3 = fetch_clamped(source, p + ivec2(0, 1));
    vec4 m = 0.25 * (n0 + n1 + n2 + n3);
    vec4 dm = abs(n0 - m) + abs(n1 - m) + abs(n2 - m) + abs(n3 - m);
    vec4 dp = abs(n0 - c) + abs(n1 - c) + abs(n2 - c) + abs(n3 - c);
    vec4 candidate = to_luma(dm) >= to_luma(dp) ? c : m;
    return ((p.x + p.y + frame_oddness) & 1) != 0 ? candidate : c;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(vec2(p), image_size))) return;
    vec4 color = texelFetch(source, p, 0);
    float source_alpha = color.a;
    if (PASS_CHECKERBOARD) color = reconstruct_checkerboard(p, color);

    if (PASS_BLOOM) {
        vec2 uv = (vec2(p) + camera_pixel_offset) / image_size;
        float r = bloom_radius;
        vec4 bloom = 0.1 * get_bloom(bloom0, uv) + 0.2 * clamp(0.5 + 0.5 * r, 0.0, 1.0) * get_bloom(bloom1, uv) +
                     0.3 * clamp(r, 0.0, 1.0) * get_bloom(bloom2, uv) +
                     0.5 * clamp(1.5 * r - 0.5, 0.0, 1.0) * get_bloom(bloom3, uv) +
                     0.7 * clamp(2.0 * r - 1.0, 0.0, 1.0) * get_bloom(bloom4, uv) +
                     1.0 * clamp(2.5 * r - 1.5, 0.0, 1.0) * get_bloom(bloom5, uv);
        color += bloom * 0.2 * bloom_intensity;
    }

    color.rgb *= exposure;
    color = do_tonemap(color, hdr_tonemapping_mode);

    vec3 rgb = color.rgb;
    float spread = max(rgb.r, max(rgb.g, rgb.b)) - min(rgb.r, min(rgb.g, rgb.b));
    float l = to_luma(rgb);
    float v = color_vibrance;
    rgb = l + (rgb - l) * (1.0 + v * (1.0 - sign(v) * spread));
    rgb = clamp(rgb, 0.0, 1.0);
    rgb = (rgb - 0.5) * (1.0 + contrast) + 0.5 + brightness;
    float g = to_luma(rgb);
    rgb = max(vec3(0.0), g + (rgb - g) * (1.0 + saturation));
    if (real_gamma > 0.0) rgb = pow(rgb, vec3(1.0 / real_gamma));

    imageStore(destination, p, vec4(rgb, source_alpha));
}
