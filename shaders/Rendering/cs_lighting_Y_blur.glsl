#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Placeholder: this program compiles and runs, but does nothing yet.
void main() {}
