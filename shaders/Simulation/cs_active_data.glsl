#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

// Where the advection has data to move, and how far it can move it: the
// smallest box holding every data texel with any bit set (-0 counts, as it
// is not the +0 an empty texel holds), and per axis the largest |velocity|
// component, as bits (for values that are not negative, their order as
// unsigned integers is their order as floats, and an infinity or a NaN
// lies above every finite value). Each invocation walks two by two columns
// along z and adds its findings to the buffer with atomics.

layout(binding = 0) uniform sampler3D data_sampler;
layout(binding = 1) uniform sampler3D velocity_sampler;

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the data and the velocity on image units 0
// and 1 (formats DATA_FORMAT and VELOCITY_FORMAT).
#if IMAGE_READS
layout(DATA_FORMAT, binding = 0) readonly uniform image3D data_read;
layout(VELOCITY_FORMAT, binding = 1) readonly uniform image3D velocity_read;
#endif
layout(std430, binding = 0) buffer Active_Data {
    int box_low[3];
    int box_high[3];
    uint speed_bits[3];
};

void main() {
    ivec3 size = textureSize(data_sampler, 0);
    ivec2 base = 2 * ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(base, size.xy))) return;
    ivec3 low = size, high = ivec3(-1);
    uvec3 speed = uvec3(0u);
    for (int k = 0; k < 4; k++) {
        ivec2 column = base + ivec2(k & 1, k >> 1);
        if (any(greaterThanEqual(column, size.xy))) continue;
        for (int z = 0; z < size.z; z++) {
            ivec3 p = ivec3(column, z);
            bool set = any(notEqual(floatBitsToUint(GRID_READ(data, p)), uvec4(0u)));
            low = set ? min(low, p) : low;
            high = set ? max(high, p) : high;
            speed = max(speed, floatBitsToUint(GRID_READ(velocity, p).xyz) & 0x7FFFFFFFu);
        }
    }
    if (high.x >= 0) {
        for (int a = 0; a < 3; a++) {
            atomicMin(box_low[a], low[a]);
            atomicMax(box_high[a], high[a]);
        }
    }
    for (int a = 0; a < 3; a++) atomicMax(speed_bits[a], speed[a]);
}
