#version 440 core
// A build may run the anti-aliasing in two dispatches (FXAA_EDGES): 1 finds
// the edge pixels, copies the others and lists the edges; 2 runs over that
// list, one pixel an invocation, through an indirect dispatch whose group
// count the first keeps. Each pixel's value is the one-dispatch build's: the
// same code on the same inputs; the CPU driver would otherwise run the edge
// filter under a mask for every pixel.
#ifndef FXAA_EDGES
#define FXAA_EDGES 0
#endif
#if FXAA_EDGES == 2
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
#else
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
#endif

// Anti-aliasing of hard surfaces: FXAA where signed-distance shapes, the
// rasterised imported mesh or (in exports) the pixels the raymarch flagged
// meet something else; a plain copy elsewhere. Every output has the
// anti-aliasing marker (alpha + 1.5 on pixels that need none) removed.

#include "shaders/Common/color_spaces.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D shapes;  // alpha: depth, 10000 or more where nothing was hit
layout(binding = 2) uniform sampler2D raster;  // alpha 0 background, 1 particle
layout(binding = 0) uniform writeonly image2D destination;

#if FXAA_EDGES != 0
// The indirect dispatch's group counts (x grows by one for every 64 edges),
// the edges' count, then the edge pixels, x in the low 16 bits.
layout(std430, binding = 31) buffer Edge_List {
    uint edge_groups[3];
    uint edge_count;
    uint edge_pixels[];
};
#endif

uniform vec2 camera_pixel_offset;
uniform bool enable_fxaa;
uniform bool enable_fxaa_export;
uniform float upscale;
uniform bool sdf_raster;

// A build may fix the anti-aliasing (FXAA 0 or 1, as enable_fxaa), the
// export's gate (FXAA_EXPORT, as enable_fxaa_export) and the raster's
// (SDF_RASTER, as sdf_raster): the code of the others is then left out of
// it, where the CPU driver would run it under a mask for every pixel.
#ifdef FXAA
#define PASS_FXAA (FXAA != 0)
#else
#define PASS_FXAA enable_fxaa
#endif
#ifdef FXAA_EXPORT
#define PASS_FXAA_EXPORT (FXAA_EXPORT != 0)
#else
#define PASS_FXAA_EXPORT enable_fxaa_export
#endif
#ifdef SDF_RASTER
#define PASS_SDF_RASTER (SDF_RASTER != 0)
#else
#define PASS_SDF_RASTER sdf_raster
#endif

const float edge_threshold = 1.0 / 64.0;
const float edge_threshold_min = 1.0 / 64.0;
const int search_steps = 32;
const float search_threshold = 1.0 / 4.0;
const float subpix_cap = 3.0 / 4.0;
const float subpix_trim = 1.0 / 4.0;
const float subpix_trim_scale = 1.0 / (1.0 - subpix_trim);

float strip(float a) { return a > 1.0 ? a - 1.5 : a; }
vec4 strip(vec4 c) { return vec4(c.rgb, strip(c.a)); }
float fxaa_luma(vec4 c) { return to_luma(c.rgb) * 2.963210702; }

vec4 T(vec2 pos, vec2 o, vec2 rcp) { return strip(texture(source, pos + o * rcp)); }

vec4 texture2D_bilinear(vec2 pos) {
    ivec2 size = textureSize(source, 0);
    vec2 t = pos * vec2(size) - 0.5;
    ivec2 i = ivec2(floor(t));
    vec2 f = t - floor(t);
    ivec2 hi = size - 1;
    vec4 a = strip(texelFetch(source, clamp(i, ivec2(0), hi), 0));
    vec4 b = strip(texelFetch(source, clamp(i + ivec2(1, 0), ivec2(0), hi), 0));
    vec4 c = strip(texelFetch(source, clamp(i + ivec2(0, 1), ivec2(0), hi), 0));
    vec4 d = strip(texelFetch(source, clamp(i + ivec2(1, 1), ivec2(0), hi), 0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

vec4 FxaaPixelShader(vec2 pos, vec2 rcp) {
    vec4 rgbN = T(pos, vec2(0, -1), rcp);
    vec4 rgbW = T(pos, vec2(-1, 0), rcp);
    vec4 rgbM = T(pos, vec2(0, 0), rcp);
    vec4 rgbE = T(pos, vec2(1, 0), rcp);
    vec4 rgbS = T(pos, vec2(0, 1), rcp);
    float lN = fxaa_luma(rgbN), lW = fxaa_luma(rgbW), lM = fxaa_luma(rgbM), lE = fxaa_luma(rgbE),
          lS = fxaa_luma(rgbS);
    float range_min = min(lM, min(min(lN, lW), min(lS, lE)));
    float range_max = max(lM, max(max(lN, lW), max(lS, lE)));
    float range = range_max - range_min;
    if (range < max(edge_threshold_min, range_max * edge_threshold)) return rgbM;

    vec4 rgbL = rgbN + rgbW + rgbM + rgbE + rgbS;
    float lL = (lN + lW + lE + lS) * 0.25;
    float blend = min(subpix_cap, max(0.0, abs(lL - lM) / range - subpix_trim) * subpix_trim_scale);

    vec4 rgbNW = T(pos, vec2(-1, -1), rcp);
    vec4 rgbNE = T(pos, vec2(1, -1), rcp);
    vec4 rgbSW = T(pos, vec2(-1, 1), rcp);
    vec4 rgbSE = T(pos, vec2(1, 1), rcp);
    rgbL = (rgbL + rgbNW + rgbNE + rgbSW + rgbSE) / 9.0;
    float lNW = fxaa_luma(rgbNW), lNE = fxaa_luma(rgbNE), lSW = fxaa_luma(rgbSW), lSE = fxaa_luma(rgbSE);

    float edge_vert = abs(0.25 * lNW - 0.5 * lN + 0.25 * lNE) + abs(0.5 * lW - lM + 0.5 * lE) +
                      abs(0.25 * lSW - 0.5 * lS + 0.25 * lSE);
    float edge_horz = abs(0.25 * lNW - 0.5 * lW + 0.25 * lSW) + abs(0.5 * lN - lM + 0.5 * lS) +
                      abs(0.25 * lNE - 0.5 * lE + 0.25 * lSE);
    bool horz = edge_horz >= edge_vert;

    float sign_ = horz ? -rcp.y : -rcp.x;
    if (!horz) {
        lN = lW;
        lS = lE;
    }
    float gN = abs(lN - lM);
    float gS = abs(lS - lM);
    lN = (lN + lM) * 0.5;
    lS = (lS + lM) * 0.5;
    if (gN < gS) {
        lN = lS;
        gN = gS;
        sign_ = -sign_;
    }

    vec2 posN = pos;
    if (horz) posN.y += sign_ * 0.5;
    else posN.x += sign_ * 0.5;
    gN *= search_threshold;

    vec2 step_ = horz ? vec2(rcp.x, 0.0) : vec2(0.0, rcp.y);
    vec2 posP = posN + step_;
    posN -= step_;
    float endN = lN, endP = lN;
    bool doneN = false, doneP = false;
    for (int i = 0; i < search_steps; i++) {
        if (!doneN) endN = fxaa_luma(texture(source, posN));
        if (!doneP) endP = fxaa_luma(texture(source, posP));
        doneN = doneN || abs(endN - lN) >= gN;
        doneP = doneP || abs(endP - lN) >= gN;
        if (doneN && doneP) break;
        if (!doneN) posN -= step_;
        if (!doneP) posP += step_;
    }

    float dN = horz ? pos.x - posN.x : pos.y - posN.y;
    float dP = horz ? posP.x - pos.x : posP.y - pos.y;
    bool nearN = dN < dP;
    float end = nearN ? endN : endP;
    if ((lM - lN < 0.0) == (end - lN < 0.0)) sign_ = 0.0;

    float span = dN + dP;
    float d = nearN ? dN : dP;
    float offset = (0.5 - d / span) * sign_;
    vec2 posF = pos;
    if (horz) posF.y += offset;
    else posF.x += offset;
    vec4 rgbF = texture2D_bilinear(posF);
    return rgbF + (rgbL - rgbF) * blend;
}

vec4 fxaa_at(ivec2 p, ivec2 size) {
    vec2 pos = (vec2(p) + camera_pixel_offset) / vec2(size);
    return FxaaPixelShader(pos, 1.0 / vec2(size));
}

#if FXAA_EDGES == 2
void main() {
    uint k = gl_GlobalInvocationID.x;
    if (k >= edge_count) return;
    ivec2 p = ivec2(edge_pixels[k] & 0xffffu, edge_pixels[k] >> 16);
    imageStore(destination, p, fxaa_at(p, textureSize(source, 0)));
}
#else
void main() {
    ivec2 size = textureSize(source, 0);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 s = texelFetch(source, p, 0);
    if (!PASS_FXAA) {
        imageStore(destination, p, strip(s));
        return;
    }

    const ivec2 cross_offsets[5] = ivec2[5](ivec2(0, 0), ivec2(0, -1), ivec2(0, 1), ivec2(-1, 0), ivec2(1, 0));
    ivec2 hi = size - 1;

    float R = 0.0;
    if (PASS_FXAA_EXPORT) {
        R = s.a < 1.5 ? 20.0 / 64.0 : 0.0;
    } else {
        bool any_hit = false, any_miss = false;
        float depth_min = 1e30, depth_max = -1e30, luma_min = 1e30, luma_max = -1e30;
        for (int i = 0; i < 5; i++) {
            vec4 t = texelFetch(shapes, clamp(p + cross_offsets[i], ivec2(0), hi), 0);
            bool hit = t.a < 10000.0;
            any_hit = any_hit || hit;
            any_miss = any_miss || !hit;
            depth_min = min(depth_min, t.a);
            depth_max = max(depth_max, t.a);
            luma_min = min(luma_min, fxaa_luma(t));
            luma_max = max(luma_max, fxaa_luma(t));
        }
        bool large_depth_change = !any_miss && depth_max - depth_min > 20.0;
        R = any_hit ? luma_max - luma_min : 0.0;
        if ((any_hit && any_miss) || large_depth_change) R = 100.0 / 64.0;
    }

    float Rr = 0.0;
    bool any_solid = false, any_background = false;
    if (PASS_SDF_RASTER) {
        int u = int(upscale);
        float luma_min = 1e9, luma_max = 0.0;
        for (int i = 0; i < 5; i++) {
            ivec2 q = clamp(p + 3 * cross_offsets[i], ivec2(0), hi) * u;
            vec4 t = texelFetch(raster, q, 0);
            bool solid = t.a != 0.0;
            any_solid = any_solid || solid;
            any_background = any_background || !solid;
            if (t.a != 1.0) {
                luma_min = min(luma_min, fxaa_luma(t));
                luma_max = max(luma_max, fxaa_luma(t));
            }
        }
        Rr = any_solid ? luma_max - luma_min : 0.0;
    }

    bool edge = R >= 10.0 / 64.0 || Rr >= 10.0 / 64.0 || (any_solid && any_background);
#if FXAA_EDGES == 1
    if (edge) {
        uint k = atomicAdd(edge_count, 1u);
        if (k % 64u == 0u) atomicAdd(edge_groups[0], 1u);
        edge_pixels[k] = uint(p.x) | (uint(p.y) << 16);
    } else {
        imageStore(destination, p, strip(s));
    }
#else
    if (edge) imageStore(destination, p, fxaa_at(p, size));
    else imageStore(destination, p, strip(s));
#endif
}
#endif
