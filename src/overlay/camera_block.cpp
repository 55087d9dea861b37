// The overlay's copy of the view camera: view and projection matrices of
// the viewport rectangle.

#include "overlay/manip_util.h"

#include <cmath>

#include "overlay/manip_internal.h"
#include "overlay/overlay_math.h"

namespace overlay {

// [SECTION] Camera block

Rect_I32 fit_aspect_rect(std::array<int64_t, 2> aspect, Rect_I32 rect) {
    auto [x, y, w, h] = rect;
    // An empty rectangle stands for "no fit"; write_camera_block tests the width before dividing
    // by it.
    if (aspect[0] <= 0 || aspect[1] <= 0 || w <= 0 || h <= 0) return {0, 0, 0, 0};
    const float target = float(aspect[0]) / float(aspect[1]);
    const float current = float(w) / float(h);
    // A target wider than the rectangle keeps the width and centres a lower strip. Aspect 16:9 in
    // 1000 x 1000 gives height 562 and moves y down by 219.
    if (target > current) {
        const int32_t nh = int32_t(float(w) / target);
        y += (h - nh) / 2;
        h = nh;
    } else {
        const int32_t nw = int32_t(target * float(h));
        x += (w - nw) / 2;
        w = nw;
    }
    return {x, y, w, h};
}

void write_camera_block(Overlay_State& o, const Camera_Block_Input& in) {
    const graph::Node_Camera& c = *in.camera;
    o.camera_position = c.position;
    o.camera_forward = c.forward;
    o.camera_right = c.right;
    o.camera_up = c.up;
    const V3 &p = c.position, &r = c.right, &u = c.up, &f = c.forward;
    Mat4d view = identity<double>();
    // The rows are right, up and negated forward, so the camera looks along -z in view space.
    for (int i = 0; i < 3; i++) {
        view.at(0, i) = r[size_t(i)];
        view.at(1, i) = u[size_t(i)];
        view.at(2, i) = -f[size_t(i)];
    }
    // These entries bring the camera position to the origin. The third is positive because its row
    // already holds the negated forward vector.
    view.at(0, 3) = -dot3(r, p);
    view.at(1, 3) = -dot3(u, p);
    view.at(2, 3) = dot3(f, p);

    const double w = in.viewport[2], h = in.viewport[3];
    const bool ortho = c.projection == graph::Camera_Projection::Orthographic;
    o.use_ortho = ortho;
    o.camera_moving = c.moved_by_input;
    o.orthographic_width = c.orthographic_width;
    o.ground_position = {float(-in.domain_offset[0]), float(-in.domain_offset[1]), float(-in.domain_offset[2])};
    o.manip_scale = in.manip_scale_setting * 0.01;
    o.field_of_view = c.field_of_view;
    o.ortho_ndc_multiplier = {1, 1};
    // This must come before the division by h. Only the matrix is cleared; the camera fields set
    // above stay filled.
    if (w <= 0 || h <= 0) { // no viewport: nothing to place
        o.view_projection = {};
        return;
    }
    const double a = w / h;
    // Widens the view so that the camera's own picture fills just the fitted rectangle. A square
    // resolution in a 1000 x 500 viewport fits 500 wide, so k is 2.
    double k = 1;
    if (!in.is_default_camera) {
        const std::array<int64_t, 2> res = {int64_t(c.display_resolution[0].value),
                                            int64_t(c.display_resolution[1].value)};
        const Rect_I32 fitted = fit_aspect_rect(res, in.viewport);
        if (fitted[2] > 0) k = w / fitted[2];
    }
    Mat4d proj;
    if (ortho) {
        // Half the visible width; the half height is hw / a, hence the factor a in the y entry.
        const double hw = in.cell_size * c.orthographic_width * k;
        proj.at(0, 0) = 1 / hw;
        proj.at(1, 1) = a / hw;
        proj.at(2, 2) = -0.001;
        proj.at(3, 3) = 1;
        o.ortho_ndc_multiplier = {in.cell_size * k, in.cell_size / a * k};
    } else {
        // The field of view is horizontal: t is the tangent of its half angle and t / a the
        // vertical one. With 90 degrees, a = 2 and k = 1, t is 1, tv is 0.5, and the x and y
        // entries are 1 and 2.
        const double t = std::tan(c.field_of_view * camera_deg_to_rad / 2) * k;
        // Replaces the camera's own angle stored above with the widened one: 90 degrees with k = 2
        // becomes about 126.9.
        o.field_of_view = 2 * std::atan2(t, 1) * camera_rad_to_deg;
        const double tv = std::tan(std::atan2(t / a, 1));
        const double n = overlay_near, fa = overlay_far;
        proj.at(0, 0) = 1 / (a * tv);
        proj.at(1, 1) = 1 / tv;
        // Together with the -1 below, which puts -z into w, this maps the near plane to depth -1
        // and the far plane to 1.
        proj.at(2, 2) = -(fa + n) / (fa - n);
        proj.at(3, 2) = -1;
        proj.at(2, 3) = -2 * fa * n / (fa - n);
    }
    o.view_projection = (proj * view).m;
}

} // namespace overlay
