#version 440 core
// Toroidal-force gizmo: the inner and outer falloff tori ray-cast inside the
// proxy box; the dashed ring; the arcs trimmed to the strengths.
#include "shaders/overlay_common_fs.glinc"
#include "shaders/overlay_torus.glinc"

uniform mat4 torus_M;
uniform vec3 cam_pos;
uniform vec3 light_pos;
uniform float light_r;
uniform float light_r2;
uniform float light_r3;
uniform float twist;
uniform float push;

flat in vec4 vertex_col;
in vec4 vertex_pos;
in vec2 vertex;
in vec3 model_pos;
in vec2 horizon_ground;
flat in float is_geometry;

layout(location = 0) out vec4 o_color;

const float PI = 3.14159;
const vec4 COL_SPHERE = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 0.1);
const vec4 COL_SPHERE_OUTER = vec4(0.0, 0.0, 0.0, 0.4);

// Whether the angle (-PI..PI) lies between u0 and u1, the range wrapped
// once past -PI.
bool in_window(float angle, float u0, float u1) {
    float lo = min(u0, u1), hi = max(u0, u1);
    while (lo < -PI) {
        lo += 2.0 * PI;
        hi += 2.0 * PI;
    }
    float extra_hi = hi > PI ? -PI + (hi - PI) : -PI;
    return (lo <= angle && angle <= hi) || (-PI <= angle && angle <= extra_hi);
}

void main() {
    vec4 c = vertex_col;
    if (c == COL_SPHERE) {
        // The ray starts at the camera also in orthographic view.
        vec3 dir = normalize(vertex_pos.xyz / vertex_pos.w - cam_pos);
        vec4 o4 = torus_M * vec4(cam_pos, 1.0);
        vec3 o = o4.xyz / o4.w;
        vec3 v = (torus_M * vec4(dir, 0.0)).xyz;
        float inner = torIntersect(o, v, vec2(light_r3, light_r)) > 0.0 ? 1.0 : 0.0;
        float outer = torIntersect(o, v, vec2(light_r3, light_r2)) > 0.0 ? 1.0 : 0.0;
        o_color = overlay_output(COL_SPHERE * inner + COL_SPHERE_OUTER * (1.0 - inner) * outer);
        return;
    }
    if (is_geometry != 0.0) {
        o_color = overlay_output(c);
        return;
    }
    c.a *= 1.0 - abs(vertex.y);
    vec3 m = model_pos;
    float kind = horizon_ground.y;
    if (kind == 1.0) {
        // Dashes k degrees long: longer as the eye moves away, relative
        // to the ring radius.
        float k = sqrt(length(light_pos - cam_pos) / light_r3);
        float angle = atan(m.y, m.x) + atan(m.z, m.x) + atan(m.z, m.y);
        int j = int(angle / PI * 180.0 / k);
        c.a = abs(j) % 2 == 0 ? 0.0 : c.a * 0.5;
    } else if (kind == 2.0) {
        if (!in_window(atan(m.y, m.x), 0.0, -push * PI * 0.5)) {
            o_color = vec4(0.0);
            return;
        }
    } else if (kind == 3.0) {
        if (!in_window(atan(m.y, m.x), PI * 0.5, -twist * PI * 0.5 + PI * 0.5)) {
            o_color = vec4(0.0);
            return;
        }
    }
    o_color = overlay_output(c);
}
