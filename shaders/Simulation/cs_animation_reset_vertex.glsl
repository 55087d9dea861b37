#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Clears the transformed-vertex records of one section of the geometry.

#include "shaders/Simulation/Includes/animation.glinc"

layout(std430, binding = BUFFER_BINDING_ANIMATION_VERTEX_DATA_TRANSFORMED) writeonly buffer Transformed {
    vec4 transformed[];
};

uniform int vertex_count;

void main() {
    int i = int(gl_GlobalInvocationID.x);
    int first = i * ANIMATION_RECORD_SIZE;
    if (i >= vertex_count || first + ANIMATION_RECORD_SIZE > transformed.length()) return;
    for (int k = 0; k < ANIMATION_RECORD_SIZE; k++) transformed[first + k] = vec4(0.0);
}
