#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The tangent flow field from the blurred structure tensor (E, G, F): the
// minor eigenvector t, its angle phi and the anisotropy A, stored as
// (t.x, t.y, phi, A).

layout(binding = 0) uniform sampler2D tensor;
layout(binding = 0) uniform writeonly image2D destination;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    vec3 g = texelFetch(tensor, p, 0).xyz;
    float E = g.x, G = g.y, F = g.z;
    float root = sqrt((G - E) * (G - E) + 4.0 * F * F);
    float l1 = (E + G + root) / 2.0;
    float l2 = (E + G - root) / 2.0;
    vec2 v = vec2(l1 - E, -F);
    float lv = length(v);
    vec2 t = lv > 0.0 ? v / lv : vec2(0.0, 1.0);
    float phi = atan(t.y, t.x);
    float A = l1 + l2 > 0.0 ? (l1 - l2) / (l1 + l2) : 0.0;
    imageStore(destination, p, vec4(t, phi, A));
}
