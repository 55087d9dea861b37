#version 440 core
// The Volume post-modulation preview: p0 seed, p1 octaves, p2 lacunarity,
// p3 gain, p4 amplitude, p5 bias, p6 speed, p7 scale, p8 the modulation
// (its per-octave curve in row 8 + p8, its remapping curve in row 2 p8),
// p9 = 1 for the sharp edge.

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

#include "shaders/Rendering/Includes/noise_viewer.glinc"

void main() {
    ivec2 texel;
    vec2 position;
    if (!preview_position(texel, position, p7)) return;
    const int modulation = clamp(int(p8), 0, 3);
    const int octaves = octave_count(p1);
    vec3 p = vec3(position, 0.0) + seed_offset(p0);
    float value = 0.0, amplitude = p4, frequency = 1.0, total = 0.0;
    for (int o = 0; o < octaves; o++) {
        const float along = octaves > 1 ? float(o) / float(octaves - 1) : 0.0;
        const float weight = texture(curves_sampler, vec2(along, float(8 + modulation))).r;
        value += weight * amplitude * noise_in4D_out1D(vec4(p * frequency, time_in_seconds * p6));
        total += abs(weight * amplitude);
        frequency *= p2;
        amplitude *= p3;
    }
    // Brought to 0 .. 1 before the remapping curve.
    const float t = clamp((total > 0.0 ? value / total : 0.0) * 0.5 + 0.5 + p5, 0.0, 1.0);
    const float remapped = texture(curves_sampler, vec2(t, float(2 * modulation))).r;
    const float shade = p9 > 0.5 ? (remapped < 0.5 ? 1.0 : 0.0) : clamp(remapped, 0.0, 1.0);
    imageStore(preview_out, texel, vec4(vec3(shade), 1.0));
}
