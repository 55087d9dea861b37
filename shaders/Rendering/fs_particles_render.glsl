#version 440 core

#include "shaders/Common/enums.glinc"
#include "shaders/Common/library_noise.glinc"

// A soft disc per quad; with order-independent transparency it is dimmed by
// the volume's cached layers in front of it and adds its own optical depth
// to sixteen per-pixel depth slots (locations 1 to 4).

layout(std430, binding = BUFFER_BINDING_SOIT_DATA) buffer soit_buffer { ivec2 soit_data[]; };

uniform int blend_type;
uniform ivec2 image_size;
uniform bool do_soit;
uniform bool write_soit;
uniform bool lowres_soit;
uniform int lowres_soit_cooldown;

in vec4 v_color;
in vec3 v_uv;
in float v_depth;
flat in int v_blur_type;
flat in float v_sharpness;
flat in ivec3 v_layers;
flat in vec3 v_ratios;

layout(location = 0) out vec4 out_color;
layout(location = 1) out vec4 out_occlusion0;
layout(location = 2) out vec4 out_occlusion1;
layout(location = 3) out vec4 out_occlusion2;
layout(location = 4) out vec4 out_occlusion3;

float layer_depth(ivec2 cell, int j) {
    uint word = j < 4 ? uint(cell.x) : uint(cell.y);
    int shift = (j < 4 ? j : j - 4) * 8;
    return float((word >> uint(shift)) & 255u) / 255.0;
}

int soit_index() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    int index = image_size.x * pixel.y + pixel.x;
    if (!lowres_soit) return index;
    vec3 r = hash31(uint(index));
    if (r.x >= float(lowres_soit_cooldown) / 10.0) return index;
    // One of the four nearest cells of the eight-times-smaller grid, by bilinear weights.
    ivec2 small_size = max(image_size / 8, ivec2(1));
    vec2 c = (vec2(pixel) - 4.0) / 8.0;
    vec2 base = floor(c);
    vec2 w = c - base;
    ivec2 cell = ivec2(base) + ivec2(r.y < w.x ? 1 : 0, r.z < w.y ? 1 : 0);
    cell = clamp(cell, ivec2(0), small_size - 1);
    return image_size.x * image_size.y + small_size.x * cell.y + cell.x;
}

void main() {
    vec2 q = v_uv.xy - 0.5;
    float disc = smoothstep(-0.01, 1.0 - v_sharpness, (0.5 - length(q)) * 2.0);
    float wmax = max(fwidth(v_uv.x), fwidth(v_uv.y));
    float blend = clamp((wmax - 0.7) * 5.0, 0.0, 1.0);
    float flat_dot = (1.0 - clamp((wmax - 0.4) * 0.1, 0.0, 1.0)) * 0.5;
    disc = mix(disc, flat_dot, blend); // sub-pixel particles become flat dots

    float v = v_uv.y;
    if (v_blur_type == PARTICLES_BLUR_TYPE_SYMMETRIC) disc *= pow(1.0 - abs(v - 0.5) * 2.0, 2.0);
    else if (v_blur_type == PARTICLES_BLUR_TYPE_ASSYMMETRIC) disc *= (1.0 - v) * (1.0 - v);
    else if (v_blur_type == PARTICLES_BLUR_TYPE_REVERSE_ASSYMMETRIC) disc *= v * v;
    if (disc < 0.01) discard;

    vec4 color = v_color;
    if (blend_type == PARTICLES_BLEND_TYPE_OPAQUE_SPHERE) {
        vec3 normal = vec3(2.0 * q, sqrt(max(0.0, 1.0 - 4.0 * dot(q, q))));
        float light = 0.05 + clamp(dot(normal, vec3(0.5, -0.5, 0.5)) * 1.2, 0.0, 1.0) * 0.95;
        out_color = vec4(light * color.rgb, color.a >= 0.01 ? 1.0 : 0.0);
    } else if (blend_type == PARTICLES_BLEND_TYPE_OPAQUE) {
        out_color = vec4(color.rgb, color.a >= 0.01 ? 1.0 : 0.0);
    } else if (blend_type == PARTICLES_BLEND_TYPE_ALPHA_OUTPUT) {
        out_color = vec4(color.a * disc);
    } else {
        out_color = vec4(color.rgb * disc, color.a * disc);
    }

    float occlusion[16];
    for (int k = 0; k < 16; k++) occlusion[k] = 0.0;
    if (do_soit) {
        ivec2 cell = soit_data[soit_index()];
        float total = float(((uint(cell.y) >> 16u) & 255u) * 256u + ((uint(cell.y) >> 24u) & 255u)) / 65535.0;
        float effective_alpha = 0.0;
        if (total != 0.0) {
            float dv = clamp(v_depth, 0.0, 1.0);
            float in_front = 0.0;
            for (int j = 0; j < 6; j++) {
                float cj = layer_depth(cell, j);
                if (cj == 0.0 || cj == 1.0) continue;
                float p = j == 0 ? cj : layer_depth(cell, j - 1);
                float n = j == 5 ? cj : layer_depth(cell, j + 1);
                if (p == 0.0 || p == 1.0) p = cj;
                if (n == 0.0 || n == 1.0) n = cj;
                float a_now = clamp(5.0 * total - float(j), 0.0, 1.0);
                float a_next = clamp(5.0 * total - float(j + 1), 0.0, 1.0);
                float half_width = (cj - p + (n - cj) * a_next) / (1.0 + a_next);
                float start = max(0.0, cj - half_width);
                float end = min(1.0, cj + half_width);
                float covered = end > start ? clamp((dv - start) / (end - start), 0.0, 1.0) : (dv > cj ? 1.0 : 0.0);
                in_front += a_now * covered;
            }
            float occluding = in_front / 5.0;
            out_color.rgb *= max(0.0, 1.0 - occluding);
            effective_alpha = max(0.0, 1.0 - occluding) * out_color.a;
        }
        if (write_soit) {
            float alpha = min(out_color.a, 0.9999);
            float R = 1.0 / (v_ratios.x + v_ratios.y + v_ratios.z);
            occlusion[v_layers.x] = -log(1.0 - alpha * v_ratios.x * R);
            occlusion[v_layers.y] = -log(1.0 - alpha * v_ratios.y * R);
            occlusion[v_layers.z] = -log(1.0 - alpha * v_ratios.z * R);
            occlusion[14] = -log(1.0 - min(effective_alpha, 0.9999));
        }
    }
    out_occlusion0 = vec4(occlusion[0], occlusion[1], occlusion[2], occlusion[3]);
    out_occlusion1 = vec4(occlusion[4], occlusion[5], occlusion[6], occlusion[7]);
    out_occlusion2 = vec4(occlusion[8], occlusion[9], occlusion[10], occlusion[11]);
    out_occlusion3 = vec4(occlusion[12], occlusion[13], occlusion[14], occlusion[15]);
}
