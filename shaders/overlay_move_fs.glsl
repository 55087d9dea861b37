#version 440 core
#include "shaders/overlay_common_fs.glinc"

in vec4 color;
in vec2 vertex;
flat in int is_axis;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = color;
    if (is_axis == 1) {
        // Screen lines fade across their width and are multiplied by alpha
        // twice: here and in the common ending.
        c.a *= 1.0 - vertex.y * vertex.y;
        c.rgb *= c.a;
    } else if (is_axis == 2) {
        c.a *= 1.0 - abs(vertex.y);
    }
    out_color = overlay_output(c);
}
