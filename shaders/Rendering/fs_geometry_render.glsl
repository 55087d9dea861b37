#version 440 core

// Placeholder: this program compiles and runs, but does nothing yet.
layout(location = 0) out vec4 out_color;

void main() { out_color = vec4(0.0); }
