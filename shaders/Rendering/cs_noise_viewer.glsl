#version 440 core
// The Shape: Noise preview: p0 seed, p1 octaves, p2 lacunarity, p3 gain,
// p4 amplitude, p5 bias, p6 speed, p7 scale, p9 = 1 for the sharp edge
// (white below zero, black above), else grey levels.

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

#include "shaders/Rendering/Includes/noise_viewer.glinc"

void main() {
    ivec2 texel;
    vec2 position;
    if (!preview_position(texel, position, p7)) return;
    vec3 p = vec3(position, 0.0) + seed_offset(p0);
    float value = 0.0, amplitude = p4, frequency = 1.0;
    for (int o = 0; o < octave_count(p1); o++) {
        value += amplitude * noise_in4D_out1D(vec4(p * frequency, time_in_seconds * p6));
        frequency *= p2;
        amplitude *= p3;
    }
    value += p5;
    const float shade = p9 > 0.5 ? (value < 0.0 ? 1.0 : 0.0) : clamp(value * 0.5 + 0.5, 0.0, 1.0);
    imageStore(preview_out, texel, vec4(vec3(shade), 1.0));
}
