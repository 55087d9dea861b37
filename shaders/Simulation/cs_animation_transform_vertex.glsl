#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Rigid meshes: each triangle's corners through its mesh node's world
// matrices of both step times. The velocity is added to what the reset or
// the vertex-cache pass left in the record.

#include "shaders/Simulation/Includes/animation.glinc"

layout(std430, binding = BUFFER_BINDING_ANIMATION_VERTEX_DATA) readonly buffer Vertices { vec4 vertices[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_VERTEX_DATA_TRANSFORMED) buffer Transformed { vec4 transformed[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_MATRIX_DATA) readonly buffer Matrices { mat4 matrices[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_PREVIOUS_MATRIX_DATA) readonly buffer Previous {
    mat4 previous_matrices[];
};
layout(std430, binding = BUFFER_BINDING_ANIMATION_MATRIX_INDEX_DATA) readonly buffer Indexes { int matrix_indexes[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_COLOR_DATA) readonly buffer Colors { vec4 colors[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_MASK_DATA) readonly buffer Masks { vec4 mask_table[]; };

uniform int vertex_count;
uniform int matrix_count; // mesh nodes with matrices this frame

void main() {
    int t = int(gl_GlobalInvocationID.x);
    int first = 3 * t;
    if (first >= vertex_count || first + 3 > vertices.length() ||
        (first + 3) * ANIMATION_RECORD_SIZE > transformed.length())
        return;
    int node = first < matrix_indexes.length() ? matrix_indexes[first] : -1;
    bool known = node >= 0 && node < matrix_count && node < matrices.length() && node < previous_matrices.length();
    if (!known) {
        for (int k = 0; k < 3; k++) {
            int r = (first + k) * ANIMATION_RECORD_SIZE;
            transformed[r + 0] = vec4(ANIMATION_DROPPED_POSITION, 0.0);
            transformed[r + 1] = vec4(0.0);
            transformed[r + 2] = vec4(0.0);
            transformed[r + 3] = vec4(0.0);
        }
        return;
    }
    mat4 m = matrices[node];
    mat4 p = previous_matrices[node];
    vec4 table = node < mask_table.length() ? mask_table[node] : vec4(0.0);
    vec3 cur[3];
    vec3 velocity[3];
    for (int k = 0; k < 3; k++) {
        vec4 v = vec4(vertices[first + k].xyz, 1.0);
        cur[k] = (m * v).xyz;
        velocity[k] = cur[k] - (p * v).xyz;
    }
    vec3 normal = animation_face_normal(cur[0], cur[1], cur[2]);
    float shading = (dot(normal, vec3(0.0, 0.0, 1.0)) + 1.0) * 0.5;
    for (int k = 0; k < 3; k++) {
        int i = first + k;
        int r = i * ANIMATION_RECORD_SIZE;
        vec4 color = i < colors.length() ? colors[i] : vec4(0.0);
        transformed[r + 0] = vec4(cur[k], normal.x);
        transformed[r + 1] = vec4(transformed[r + 1].xyz + velocity[k], normal.y);
        transformed[r + 2] = max(animation_color_masks(color), table);
        transformed[r + 3] = vec4(vec3(shading), normal.z);
    }
}
