#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The Scene's last look adjustments on the finished image: the pixelised
// style, RGB and HSV quantisation with ordered dithering, tone dithering, the
// vignette, the alpha reset and the colour remap (greyscale to colour ramp,
// or the nearest palette colour of the ramp). The host keeps every divisor
// at 1 or more.

#include "shaders/Common/color_spaces.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler1DArray gradients;
layout(binding = 0) uniform writeonly image2D destination;

uniform float tonemap_dithering;
uniform int rendering_style;
uniform int quantization_RGB;
uniform int pixel_size;
uniform int dither_type;
uniform float quantization_dithering;
uniform int quantization_Hue;
uniform int quantization_Value;
uniform int quantization_Saturation;
uniform int vignette_width;
uniform int vignette_offset;
uniform float vignette_roundness;
uniform float vignette_intensity;
uniform float remap_ramp;
uniform int remap_style;
uniform bool remap_weight_channels;
uniform int remap_dither_type;
uniform int remap_dither_size;
uniform float remap_dither_intensity;
uniform bool reset_alpha;

// A build may fix the pixelised style (PIXELISED 0 or 1, as rendering_style
// == 1), the RGB and HSV quantisations (QUANTIZE_RGB, QUANTIZE_HSV 0 or 1,
// as their tests below) and the remap (REMAP_STYLE, as remap_style): the
// code of the others is then left out of it, where the CPU driver would run
// it under a mask for every pixel. The arithmetic is the same. (The
// vignette stays a test of its uniform: in a build of it the compiler
// merges its product into the remap's luma, and the bits change.)
#ifdef PIXELISED
#define PASS_PIXELISED (PIXELISED != 0)
#else
#define PASS_PIXELISED (rendering_style == 1)
#endif
#ifdef QUANTIZE_RGB
#define PASS_QUANTIZE_RGB (QUANTIZE_RGB != 0)
#else
#define PASS_QUANTIZE_RGB (quantization_RGB < 64)
#endif
#ifdef QUANTIZE_HSV
#define PASS_QUANTIZE_HSV (QUANTIZE_HSV != 0)
#else
#define PASS_QUANTIZE_HSV (quantization_Hue + quantization_Value + quantization_Saturation < 192)
#endif
#ifdef REMAP_STYLE
#define PASS_REMAP_STYLE REMAP_STYLE
#else
#define PASS_REMAP_STYLE remap_style
#endif

const int remap_layer = 34;

// Indexed [a][b]: a from the x coordinate, b from the y coordinate.
const float B4[16] = float[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
const float B2[4] = float[4](0, 2, 3, 1);

float bayer4(uint a, uint b) { return B4[(a % 4u) * 4u + (b % 4u)] / 16.0; }
float bayer2(uint a, uint b) { return B2[(a % 2u) * 2u + (b % 2u)] / 4.0; }

float quantize(float v, int q, float d) {
    return floor(v * float(q) + 0.5 + quantization_dithering * (d - 0.5)) / float(q);
}

float remap_dither(uint x, uint y) {
    uint s = uint(remap_dither_size);
    float fs = float(s);
    switch (remap_dither_type) {
    case 1: return bayer2(x, y);
    case 2: return bayer4(x, y);
    case 3: return abs(float(y % s) / fs - 0.5);
    case 4: return abs(float(x % s) / fs - 0.5);
    case 5: return abs(float((x + y) % s) / fs - 0.5);
    case 6: return abs(float((x + s - y) % s) / fs - 0.5);
    case 7: return abs(max(float((x + y) % s) / fs, float((x + s - y) % s) / fs) - 0.5);
    case 8: {
        uint k = (x / s) % 2u;
        vec2 point = vec2(float(x % s), float(uint(float(k * s) / 2.0 + float(y)) % s)) - fs / 2.0;
        return 1.0 - 2.0 * length(point) / fs;
    }
    }
    return 0.0;
}

void main() {
    ivec2 size = imageSize(destination);
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, size))) return;
    uint x = uint(pixel.x), y = uint(pixel.y);
    float bv = bayer4(x, y);

    uvec2 read = uvec2(x, y);
    float d = 0.0;
    if (PASS_PIXELISED) {
        uint ps = uint(pixel_size), h = ps / 2u;
        uvec2 block = (uvec2(x, y) + h) / ps;
        read = block * ps;
        if (dither_type == 0) d = bayer2(block.x, block.y);
        else if (dither_type == 1) d = bayer4(block.x, block.y);
    } else {
        if (dither_type == 0) d = bayer2(x, y);
        else if (dither_type == 1) d = bayer4(x, y);
    }
    // A block centre past the last row or column reads the edge texel.
    ivec2 read_position = min(ivec2(read), textureSize(source, 0) - 1);
    vec4 c = texelFetch(source, read_position, 0);

    if (PASS_QUANTIZE_RGB) {
        c.r = quantize(c.r, quantization_RGB, d);
        c.g = quantize(c.g, quantization_RGB, d);
        c.b = quantize(c.b, quantization_RGB, d);
    }
    if (PASS_QUANTIZE_HSV) {
        vec3 hsv = rgb_to_hsv(c.rgb);
        if (quantization_Hue < 64) hsv.x = quantize(hsv.x, quantization_Hue, d);
        if (quantization_Saturation < 64) hsv.y = quantize(hsv.y, quantization_Saturation, d);
        if (quantization_Value < 64) hsv.z = quantize(hsv.z, quantization_Value, d);
        c.rgb = hsv_to_rgb(hsv);
    }
    if (pixel_size <= 1) c += bv * tonemap_dithering * 100.0 / 256.0;

    if (vignette_intensity > 0.0) {
        vec2 wh = vec2(size);
        float m = min(wh.x, wh.y) / 2.0;
        vec2 o = abs(vec2(read_position) - wh / 2.0) / m -
                 vec2(max(0.0, wh.x - wh.y) / 2.0 / m, max(0.0, wh.y - wh.x) / 2.0 / m);
        o = clamp(o, 0.0, 1.0);
        float nw = float(vignette_width) / m;
        float no = 2.0 * float(vignette_offset) / m;
        float radius = (1.0 - nw) * vignette_roundness;
        float ramp = 1.0 - (clamp((length(max(vec2(0.0), o + radius - (1.0 - nw))) - radius) / nw, no, 1.0 + no) - no);
        c.rgb *= 1.0 + (smoothstep(0.0, 1.0, ramp) - 1.0) * vignette_intensity;
    }
    if (reset_alpha) c.a = 1.0;

    float r = PASS_REMAP_STYLE != 0 ? remap_dither(x, y) : 0.0;
    if (PASS_REMAP_STYLE == 1) {
        float l = pow(clamp(to_luma(c.rgb), 0.0, 1.0), remap_ramp);
        l = clamp(l + 0.15 * remap_dither_intensity * (r - 0.5), 0.0, 1.0);
        c.rgb = texture(gradients, vec2(l, float(remap_layer))).rgb;
    } else if (PASS_REMAP_STYLE == 2) {
        vec3 rgb = pow(clamp(c.rgb + 0.15 * remap_dither_intensity * (r - 0.5), 0.0, 1.0), vec3(2.2));
        vec3 weight = remap_weight_channels ? vec3(0.2126, 0.7152, 0.0722) : vec3(1.0);
        float best = 1000.0;
        vec3 closest = vec3(0.0);
        for (int i = 0; i < 255; i++) {
            vec3 ref = texelFetch(gradients, ivec2(i, remap_layer), 0).rgb;
            float distance = length((ref - rgb) * weight);
            if (distance < best) {
                best = distance;
                closest = ref;
            }
        }
        c.rgb = pow(closest, vec3(1.0 / 2.2));
    }
    imageStore(destination, pixel, c);
}
