#version 440 core
// The Force: Noise preview: p0 seed, p1 octaves, p2 lacunarity, p3 gain,
// p4 amplitude, p5 .. p7 bias, p8 speed, p9 scale. Shows the force along
// the diagonal (1, 1, 1), divided by the amplitude, as grey levels.

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

#include "shaders/Rendering/Includes/noise_viewer.glinc"

void main() {
    ivec2 texel;
    vec2 position;
    if (!preview_position(texel, position, p9)) return;
    vec3 p = vec3(position, 0.0) + seed_offset(p0);
    vec3 force = vec3(0.0);
    float amplitude = p4, frequency = 1.0;
    const float t = time_in_seconds * p8;
    for (int o = 0; o < octave_count(p1); o++) {
        const vec3 q = p * frequency;
        force += amplitude * vec3(noise_in4D_out1D(vec4(q, t)), noise_in4D_out1D(vec4(q + vec3(31.4, 0.0, 0.0), t)),
                                  noise_in4D_out1D(vec4(q + vec3(0.0, 27.1, 0.0), t)));
        frequency *= p2;
        amplitude *= p3;
    }
    force += vec3(p5, p6, p7);
    const float along = dot(force, normalize(vec3(1.0))) / (abs(p4) > 1e-6 ? p4 : 1.0);
    imageStore(preview_out, texel, vec4(vec3(clamp(along * 0.5 + 0.5, 0.0, 1.0)), 1.0));
}
