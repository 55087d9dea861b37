#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Copies the first `components` channels of every voxel of a slab of a 3D
// texture, as floats, into a storage buffer in another axis order: buffer
// axis i is texture axis axes[i], the first of them the fastest. The export
// reads the buffer on the CPU in place of the texture. A slab is the voxels
// from `origin` up to `end` (texture coordinates), whole slices of texture
// axis axes.z; the bound range holds it from float `first` on.
layout(binding = 0) uniform sampler3D volume;
layout(std430, binding = 0) writeonly buffer Voxels { float voxels[]; };
uniform ivec3 size; // of the texture
uniform ivec3 axes;
uniform int components;
uniform ivec3 origin;
uniform ivec3 end;
uniform uint first;

void main() {
    ivec3 c = origin + ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(c, end))) return;
    vec4 v = texelFetch(volume, c, 0);
    uint d = uint(c[axes.x]) + uint(size[axes.x]) * (uint(c[axes.y]) + uint(size[axes.y]) * uint(c[axes.z] - origin[axes.z]));
    for (int k = 0; k < components; k++) voxels[first + d * uint(components) + uint(k)] = v[k];
}
