#pragma once
// What the manipulator files share and nothing outside the overlay relies
// on: the node groups that decide where handles sit, the record cast, and
// the small vector arithmetic of node frames (degrees, x acting first).

#include <array>

#include "graph/graph.h"
#include "overlay/manip_util.h"

namespace overlay {

using V3 = std::array<double, 3>;

inline Quat euler_degrees(const V3& d, double factor = deg_to_rad) {
    return quat_from_euler_axis_angles({d[0] * factor, d[1] * factor, d[2] * factor});
}
inline V3 degrees(const V3& r, double factor = rad_to_deg) { return {r[0] * factor, r[1] * factor, r[2] * factor}; }
inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot3(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline bool is_force(graph::Node_Kind k) {
    return k >= graph::Node_Kind::Force_Vector_Field && k <= graph::Node_Kind::Force_Noise;
}

// Forces, the three shapes with a frame of their own and the point and
// ambient lights: placed in the frame of every node they feed.
inline bool in_group_a(graph::Node_Kind k) {
    using K = graph::Node_Kind;
    return is_force(k) || k == K::Shape_Primitive || k == K::Shape_Burst || k == K::Shape_Noise ||
           k == K::Light_Point || k == K::Light_Ambient;
}
// Nodes that define a frame: one manipulator at their own position.
inline bool in_group_b(graph::Node_Kind k) {
    using K = graph::Node_Kind;
    return k == K::Shape_Particles || k == K::Emitter || k == K::Collider || k == K::Animation;
}

template <class T> T* as(graph::Node* n) { return static_cast<T*>(n->variant.record); }

} // namespace overlay
