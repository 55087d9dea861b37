#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Skinned meshes: each corner as the weighted sum of its four bones'
// matrices at both step times. Stored positions are (x, -z, y); the corner is
// turned back to Z-up first. A bone index outside the bones of this frame
// contributes nothing.

#include "shaders/Simulation/Includes/animation.glinc"

layout(std430, binding = BUFFER_BINDING_ANIMATION_SKIN_VERTEX_DATA) readonly buffer Vertices { vec4 vertices[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_SKIN_VERTEX_DATA_TRANSFORMED) buffer Transformed {
    vec4 transformed[];
};
layout(std430, binding = BUFFER_BINDING_ANIMATION_SKIN_MATRIX_DATA) readonly buffer Bones { mat4 bones[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_SKIN_PREVIOUS_MATRIX_DATA) readonly buffer Previous {
    mat4 previous_bones[];
};
layout(std430, binding = BUFFER_BINDING_ANIMATION_SKIN_WEIGHT_DATA) readonly buffer Weights { vec4 weights[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_SKIN_INDEX_DATA) readonly buffer Bone_Indices { ivec4 bone_indices[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_COLOR_DATA) readonly buffer Colors { vec4 colors[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_SKIN_MASK_DATA) readonly buffer Masks { vec4 mask_table[]; };

uniform int vertex_count;
uniform int matrix_count; // bones with matrices this frame

void main() {
    int g = int(gl_GlobalInvocationID.x);
    int first = 3 * g;
    if (first >= vertex_count || first + 3 > vertices.length() ||
        (first + 3) * ANIMATION_RECORD_SIZE > transformed.length())
        return;
    int bone_limit = min(matrix_count, min(bones.length(), previous_bones.length()));
    vec3 cur[3];
    vec3 velocity[3];
    vec4 bone_mask[3];
    for (int k = 0; k < 3; k++) {
        int i = first + k;
        vec4 w = i < weights.length() ? weights[i] : vec4(0.0);
        ivec4 b = i < bone_indices.length() ? bone_indices[i] : ivec4(-1);
        for (int j = 0; j < 4; j++)
            if (b[j] < 0 || b[j] >= bone_limit) w[j] = 0.0;
        float sum = w.x + w.y + w.z + w.w;
        if (sum > 0.0) w /= sum;
        vec4 s = vertices[i];
        vec4 position = vec4(s.x, s.z, -s.y, 1.0);
        vec4 c = vec4(0.0), p = vec4(0.0), mask = vec4(0.0);
        for (int j = 0; j < 4; j++) {
            if (w[j] == 0.0) continue;
            c += w[j] * (bones[b[j]] * position);
            p += w[j] * (previous_bones[b[j]] * position);
            if (b[j] < mask_table.length()) mask += w[j] * mask_table[b[j]];
        }
        cur[k] = c.xyz;
        velocity[k] = c.xyz - p.xyz;
        bone_mask[k] = mask;
    }
    vec3 normal = animation_face_normal(cur[0], cur[1], cur[2]);
    float shading = 0.2 + (dot(normal, vec3(0.0, 0.0, 1.0)) + 1.0) * 0.4;
    for (int k = 0; k < 3; k++) {
        int i = first + k;
        int r = i * ANIMATION_RECORD_SIZE;
        vec4 color = i < colors.length() ? colors[i] : vec4(0.0);
        transformed[r + 0] = vec4(cur[k], normal.x);
        transformed[r + 1] = vec4(velocity[k], normal.y);
        transformed[r + 2] = max(animation_color_masks(color), bone_mask[k]);
        transformed[r + 3] = vec4(vec3(shading), normal.z);
    }
}
