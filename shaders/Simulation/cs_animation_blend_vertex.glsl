#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// The corners of one mesh node with a vertex cache: their positions at the
// uploaded cache frame, and the displacement to the next frame as velocity.
// With a single uploaded frame (the last one) the next position is the
// current one.

#include "shaders/Simulation/Includes/animation.glinc"

layout(std430, binding = BUFFER_BINDING_ANIMATION_BLEND_VERTEX_DATA) readonly buffer Blend { vec4 blend[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_INDEX_DATA) readonly buffer Indices { int indices[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_VERTEX_DATA) buffer Vertices { vec4 vertices[]; };
layout(std430, binding = BUFFER_BINDING_ANIMATION_VERTEX_DATA_TRANSFORMED) buffer Transformed { vec4 transformed[]; };

uniform float sub_frame;
uniform int index_count;
uniform int vertex_count; // cache vertices per frame
uniform int write_offset; // the node's first corner in the section
uniform int frame_count;  // frames uploaded: 1 or 2

void main() {
    int l = int(gl_GlobalInvocationID.x);
    if (l >= index_count || l >= indices.length()) return;
    int v = indices[l];
    int out_index = l + write_offset;
    // An imported index outside the cache leaves the corner as it was.
    if (v < 0 || v >= vertex_count || v >= blend.length()) return;
    if (out_index < 0 || out_index >= vertices.length() ||
        out_index * ANIMATION_RECORD_SIZE + ANIMATION_RECORD_SIZE > transformed.length())
        return;
    vec4 pos = blend[v];
    int next_index = v + vertex_count;
    vec4 next = frame_count > 1 && next_index < blend.length() ? blend[next_index] : pos;
    pos = mix(pos, next, sub_frame);
    vertices[out_index] = vec4(pos.xyz, 1.0);
    transformed[out_index * ANIMATION_RECORD_SIZE + 1] = next - pos;
}
