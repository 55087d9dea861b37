#version 440 core

// Placeholder: this program compiles and runs, but does nothing yet.
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
