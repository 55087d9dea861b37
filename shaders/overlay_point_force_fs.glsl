#version 440 core
#include "shaders/overlay_common_fs.glinc"

uniform vec3 cam_pos;
uniform vec3 light_pos;
uniform float light_r;
uniform float light_r2;

in vec4 color;
in vec2 vertex;
in vec4 vertex_pos;
in vec2 horizon_ground;
in vec3 model_pos;
flat in int is_line;

layout(location = 0) out vec4 out_color;

const vec4 COL_SPHERE = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 0.1);
const vec4 COL_SPHERE_OUTER = vec4(0.0, 0.0, 0.0, 0.4);

// 1 inside radius r around the force as seen along the eye ray, fading over
// one hundredth of r; a zero radius covers nothing.
float disc(float D, float r) { return r > 0.0 ? 1.0 - clamp(100.0 * (D - r) / r, 0.0, 1.0) : 0.0; }

void main() {
    vec4 c = color;
    if (is_line == 0) {
        vec3 r = normalize(vertex_pos.xyz / vertex_pos.w - cam_pos);
        float t = -dot(cam_pos - light_pos, r) / dot(r, r);
        float D = length(cam_pos + t * r - light_pos);
        float a_in = disc(D, light_r), a_out = disc(D, light_r2);
        c = COL_SPHERE * a_in + COL_SPHERE_OUTER * (1.0 - a_in) * a_out;
    } else {
        c.a *= 1.0 - abs(vertex.y);
        if (horizon_ground.x > 0.0) {
            float Ly = length(light_pos - cam_pos);
            float sigma = sqrt(Ly / light_r);
            vec3 m = model_pos;
            float theta = atan(m.y, m.x) + atan(m.z, m.x) + atan(m.z, m.y);
            int k = int(theta / 3.14159 * 180.0 / sigma);
            c.a = (abs(k) % 2 == 0) ? 0.0 : c.a * 0.5;
        }
    }
    out_color = overlay_output(c);
}
