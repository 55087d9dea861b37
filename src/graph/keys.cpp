// Keys on a lane and the evaluation of a lane at a time.
//
// [SECTION] Keys on a lane
// [SECTION] Automatic tangents
// [SECTION] Evaluation
// [SECTION] Bezier segments
// [SECTION] Key queries

#include <algorithm>
#include <cmath>

#include "base/context.h"
#include "graph/automation.h"

namespace graph {

namespace {

// Ascending time with NaN after every number: a strict weak order even for
// keys read from a damaged file.
bool time_less(const Key* a, const Key* b) {
    if (std::isnan(a->time)) return false;
    if (std::isnan(b->time)) return true;
    return a->time < b->time;
}

// A handle's slope; a handle of zero length (keys at equal times) is flat.
f64 handle_slope(const Tangent& t) { return t.delta_time == 0 ? 0.0 : t.delta_value / t.delta_time; }

} // namespace

// [SECTION] Keys on a lane

Key* add_key_to_array(Lane& lane, f64 time, f64 value, bool constant) {
    Key* key = new Key{};
    key->value = value;
    key->time = time;
    Tangent& in = key->tangents[0];
    Tangent& out = key->tangents[1];
    if (constant) {
        in.mode = Tangent_Mode::Constant;
        out.mode = Tangent_Mode::Constant;
    } else if (!lane.keys.empty()) {
        const Key* reference = lane.keys[0];
        for (const Key* k : lane.keys)
            if (k->time >= reference->time && k->time <= time) reference = k;
        // Deliberately crossed: the new key continues the segment it splits.
        in.mode = reference->tangents[1].mode;
        out.mode = reference->tangents[0].mode;
    }
    lane.keys.push_back(key);
    std::stable_sort(lane.keys.begin(), lane.keys.end(), time_less);
    update_auto_tangents(lane.keys);
    if (lane.keys.size() == 1) lane.visible = true;
    return key;
}

void remove_key_from_array(std::vector<Key*>& keys, Key* key, bool release) {
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) MV_PANIC("Key does not exist in array: %p", static_cast<void*>(key));
    keys.erase(it);
    if (release) delete key;
}

// [SECTION] Automatic tangents

void update_auto_tangents(std::span<Key* const> keys) {
    const size_t n = keys.size();
    if (n < 2) return;
    for (size_t i = 0; i < n; i++) {
        Key& key = *keys[i];
        if (key.handle_type != Tangent_Handle_Type::Auto_Clamped &&
            key.handle_type != Tangent_Handle_Type::Auto_Vectored)
            continue;
        Tangent& in = key.tangents[0];
        Tangent& out = key.tangents[1];
        if (i == 0 || i == n - 1) {
            // End keys: flat handles half-way towards the one neighbour.
            f64 gap = i == 0 ? keys[1]->time - key.time : key.time - keys[n - 2]->time;
            f64 w = std::min(gap * 0.5, 3.0);
            in.delta_time = -w;
            in.delta_value = 0;
            out.delta_time = w;
            out.delta_value = 0;
            continue;
        }
        const Key& p = *keys[i - 1];
        const Key& q = *keys[i + 1];
        f64 span = std::max(std::fabs(q.time - p.time) * 0.5, 0.001);
        f64 half = span * 0.5;
        f64 a = std::sqrt(std::min(std::fabs(p.time - key.time) / span, 1.0));
        f64 b = std::sqrt(std::min(std::fabs(key.time - q.time) / span, 1.0));
        in.delta_time = -std::min(half * a, 3.0);
        in.delta_value = (p.value - key.value) * 0.5 * a;
        out.delta_time = std::min(half * b, 3.0);
        out.delta_value = (q.value - key.value) * 0.5 * b;
        if (key.handle_type == Tangent_Handle_Type::Auto_Clamped) {
            // Both handles on one line through the key, at the mean slope.
            f64 s = (handle_slope(in) + handle_slope(out)) * 0.5;
            in.delta_value = in.delta_time * s;
            out.delta_value = out.delta_time * s;
        }
    }
}

// [SECTION] Evaluation

f64 get_key_value_at_time(std::span<Key* const> keys, f64 t, Key_Loop_Mode loop_mode, f64 look_ahead) {
    if (keys.empty()) MV_PANIC("Expected at least one key value");
    const Key& first = *keys.front();
    const Key& last = *keys.back();
    const size_t n = keys.size();
    if (n == 1 || t < first.time) return first.value;

    const f64 d = last.time - first.time;
    switch (loop_mode) {
    case Key_Loop_Mode::Ping_Pong:
    case Key_Loop_Mode::Loop:
        // All keys at one time: there is no range to repeat.
        if (!(d > 0)) return last.value;
        if (loop_mode == Key_Loop_Mode::Loop) {
            t = std::fmod(t - first.time, d) + first.time;
        } else {
            f64 m = std::fmod(t - first.time, 2 * d);
            t = (m > d ? 2 * d - m : m) + first.time;
        }
        break;
    case Key_Loop_Mode::None:
    default:
        if (t > last.time) return last.value;
        break;
    }

    size_t i = 1;
    while (i < n && !(keys[i]->time >= t)) i++;
    if (i == n) return last.value;
    if (t + look_ahead >= keys[i]->time) return keys[i]->value;
    return get_interpolated_key_value(keys, i64(i - 1), t);
}

f64 get_interpolated_key_value(std::span<Key* const> keys, i64 index, f64 t) {
    const i64 n = i64(keys.size());
    if (index < 0 || index >= n - 1)
        MV_PANIC("Expected key idx (%lld) to be < len(keys)-1 (%lld)", (long long)index, (long long)(n - 1));
    const Key& k0 = *keys[size_t(index)];
    const Key& k1 = *keys[size_t(index) + 1];
    const f64 duration = k1.time - k0.time;
    const f64 u = duration > 0 ? (t - k0.time) / duration : 0.0;

    switch (k0.tangents[1].mode) {
    case Tangent_Mode::Linear: return (1 - u) * k0.value + u * k1.value;
    case Tangent_Mode::Smooth: {
        const Key& prev = index > 0 ? *keys[size_t(index) - 1] : k0;
        const Key& next = index + 2 <= n - 1 ? *keys[size_t(index) + 2] : k1;
        f64 C = prev.value, D = k0.value, E = k1.value, B = next.value;
        f64 F = B - E - C + D;
        return D + (E - C) * u + (C - D - F) * u * u + F * u * u * u;
    }
    case Tangent_Mode::Bezier: {
        f64 dur = std::fabs(duration);
        if (dur < 0.001) return k0.value;
        f64 tau = (1 - u) * k0.time + u * k1.time;
        if (tau - k0.time < 0.001) return k0.value;
        if (k1.time - tau < 0.001) return k1.value;

        // Control points (time, value).
        f64 p0t = k0.time, p0v = k0.value;
        f64 p1t = k0.time + k0.tangents[1].delta_time, p1v = k0.value + k0.tangents[1].delta_value;
        f64 p2t = k1.time + k1.tangents[0].delta_time, p2v = k1.value + k1.tangents[0].delta_value;
        f64 p3t = k1.time, p3v = k1.value;

        if (std::fabs(k0.value - k1.value) / dur < 0.001 && std::fabs(p1v - p2v) / dur < 0.001 &&
            std::fabs(p2v - k1.value) / dur < 0.001)
            return (1 - u) * k0.value + u * k1.value;

        // A handle reaches at most the other key's time; both of its
        // coordinates shrink together so it keeps its direction.
        f64 L = std::fabs(p0t - p1t), K = std::fabs(p3t - p2t);
        if (L + K != 0) {
            f64 M = p3t - p0t;
            if (L > M) {
                p1t = p0t - (p0t - p1t) * (M / L);
                p1v = p0v - (p0v - p1v) * (M / L);
            }
            if (K > M) {
                p2t = p3t - (p3t - p2t) * (M / K);
                p2v = p3v - (p3v - p2v) * (M / K);
            }
        }

        Bezier_Root root = solve_bezier_time(p0t, p1t, p2t, p3t, tau);
        if (!root.found) return 0.0;
        f64 s = root.s;
        return s * s * s * (3 * (p1v - p2v) + (p3v - p0v)) + s * s * 3 * (p0v - 2 * p1v + p2v) +
               s * 3 * (p1v - p0v) + p0v;
    }
    case Tangent_Mode::Constant:
    default: return k0.value;
    }
}

// [SECTION] Bezier segments

Bezier_Root solve_bezier_time(f64 t0, f64 t1, f64 t2, f64 t3, f64 tau) {
    constexpr f64 eps = 0.000001;
    const f64 a = 3 * (t1 - t2) + (t3 - t0);
    const f64 b = 3 * (t0 - 2 * t1 + t2);
    const f64 c = 3 * (t1 - t0);
    const f64 e = t0 - tau;

    Bezier_Root root;
    // Candidates are tried in order; the first one in range is the root.
    auto accept = [&](f64 s) {
        if (root.found || !(s >= -eps && s <= 1 + eps)) return;
        root.found = true;
        root.s = s;
    };

    if (std::fabs(a) >= eps) {
        const f64 R = b / (3 * a);
        const f64 S = c / (3 * a) - R * R;
        const f64 N = (2 * R * R * R - R * c / a + e / a) / 2;
        const f64 D = N * N + S * S * S;
        // The double-root form is exact only for a discriminant of exactly 0.
        // Near a triple root (S about 0, both handles reaching the other key)
        // its error grows like the cube root of N while D = N^2, so even
        // |D| = 1e-6 moves the root by a tenth of the segment: it is taken
        // only where its error stays below 1e-9. A slightly positive or
        // negative D goes to the exact one-root or three-root forms, which
        // meet the double root continuously.
        constexpr f64 double_root_tolerance = 1e-54;
        auto double_root = [&] {
            f64 V = std::cbrt(-N); // 0 for 0
            accept(2 * V - R);
            accept(-V - R);
        };
        if (std::fabs(D) <= double_root_tolerance) {
            root.branch = Bezier_Branch::Cubic_Double_Root;
            double_root();
        } else if (D > 0) {
            root.branch = Bezier_Branch::Cubic_One_Root;
            f64 sd = std::sqrt(D);
            accept(std::cbrt(sd - N) + std::cbrt(-N - sd) - R);
        } else {
            root.branch = Bezier_Branch::Cubic_Three_Roots;
            // |W| < 1 in exact arithmetic here; clamped against rounding.
            f64 W = std::clamp(-N / std::sqrt(-S * S * S), -1.0, 1.0);
            f64 phi = 2 * std::atan2(std::sqrt(1 - W), std::sqrt(1 + W));
            f64 Y = std::cos(phi / 3);
            f64 r = std::sqrt(-S);
            f64 z = std::sqrt(std::max(3 - 3 * Y * Y, 0.0));
            accept(2 * r * Y - R);
            accept(-r * (Y + z) - R);
            accept(-r * (Y - z) - R);
        }
        // A time curve that only touches `tau` (a double root that rounding
        // turned into a small positive D) still finds it.
        if (!root.found && std::fabs(D) <= eps) double_root();
    } else if (std::fabs(b) >= eps) {
        root.branch = Bezier_Branch::Quadratic;
        const f64 delta = c * c - 4 * b * e;
        if (std::fabs(delta) <= eps) accept(-c / (2 * b));
        if (!root.found && delta > 0) {
            f64 sd = std::sqrt(delta);
            accept((-c - sd) / (2 * b));
            accept((sd - c) / (2 * b));
        }
    } else if (std::fabs(c) >= eps) {
        root.branch = Bezier_Branch::Linear;
        accept(-e / c);
    } else {
        root.branch = Bezier_Branch::Constant;
        if (std::fabs(e) <= eps) accept(0.0);
    }
    return root;
}

// [SECTION] Key queries

namespace {

template <class Better>
Key* first_best(std::span<Key* const> keys, const char* what, Better better) {
    if (keys.empty()) MV_PANIC("%s of an empty key list", what);
    Key* best = keys[0];
    for (Key* k : keys)
        if (better(*k, *best)) best = k;
    return best;
}

} // namespace

Key* get_leftmost_key(std::span<Key* const> keys) {
    return first_best(keys, "Leftmost key", [](const Key& k, const Key& b) { return k.time < b.time; });
}
Key* get_rightmost_key(std::span<Key* const> keys) {
    return first_best(keys, "Rightmost key", [](const Key& k, const Key& b) { return k.time > b.time; });
}
Key* get_key_with_smallest_value(std::span<Key* const> keys) {
    return first_best(keys, "Smallest key value", [](const Key& k, const Key& b) { return k.value < b.value; });
}
Key* get_key_with_largest_value(std::span<Key* const> keys) {
    return first_best(keys, "Largest key value", [](const Key& k, const Key& b) { return k.value > b.value; });
}

} // namespace graph
