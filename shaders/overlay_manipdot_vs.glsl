#version 440 core
// Handle dots: the plane quad placed by PVM, w included.
layout(std430, binding = 0) readonly buffer Vertices {
    vec4 vertices[];
};

uniform mat4 PVM;

out vec2 model_xy;

void main() {
    vec4 v = vertices[gl_VertexID];
    model_xy = v.xy;
    gl_Position = PVM * v;
}
