#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Placeholder: this program compiles and runs, but does nothing yet.
void main() {}
