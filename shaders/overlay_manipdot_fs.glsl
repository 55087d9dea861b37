#version 440 core
// mode 0: a dot of radius 0.9 with a darker rim inside 0.52; 1: a sun of
// four crossing rays; 2: a larger soft dot; 3: a big dot at 0.7 alpha and
// 0.8 brightness.
#include "shaders/overlay_common_fs.glinc"

uniform vec4 color;
uniform int mode;

in vec2 model_xy;

layout(location = 0) out vec4 out_color;

void main() {
    float r = length(model_xy);
    vec4 c = color;
    if (mode == 0) {
        if (r > 0.9) discard;
        if (r > 0.52) c.rgb *= 0.6;
    } else if (mode == 1) {
        vec2 a = abs(model_xy);
        bool ray = min(a.x, a.y) < 0.08 || abs(a.x - a.y) < 0.08;
        if (r > 0.9 || (r > 0.4 && !ray)) discard;
    } else if (mode == 2) {
        c.a *= 1.0 - smoothstep(0.6, 1.0, r);
    } else {
        if (r > 0.95) discard;
        c.rgb *= 0.8;
        c.a *= 0.7;
    }
    out_color = overlay_output(c);
}
