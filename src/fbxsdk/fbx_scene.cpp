// What the scene bridge reads of a scene from an FBX file's own records.

#include "fbxsdk/fbx_scene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fbxsdk/bridge_math.h"

namespace fbxsdk {

namespace {

// A null object counts as no match, so the result of `find_fbx_object` can be passed straight in,
// as with id 0, the root that no object defines.
bool is_type(const Fbx_Records& r, const Fbx_Object* o, std::string_view type) {
    return o && fbx_text(r, o->type) == type;
}

// The first array value of the object's record `key`, or null.
const Fbx_Array* field_array(const Fbx_Records& r, const Fbx_Object& o, std::string_view key) {
    // A record that is missing, has no values or starts with a plain number gives null, so callers
    // need a single test before reading an array.
    const Fbx_Field* f = find_fbx_field(r, o, key);
    if (!f) return nullptr;
    const auto values = fbx_values(r, *f);
    return values.empty() ? nullptr : fbx_array(r, values[0]);
}

} // namespace

// [SECTION] Nodes

std::vector<const Fbx_Object*> fbx_child_models(const Fbx_Records& r, int64_t id) {
    // Follows the order of the connections in the file, and passing id 0 gives the models directly
    // under the scene's root. A model linked twice to the same parent is listed twice.
    std::vector<const Fbx_Object*> out;
    for (const Fbx_Connection* c : fbx_connections_to(r, id)) {
        if (c->kind != Fbx_Connection_Kind::Object_Object) continue;
        const Fbx_Object* child = find_fbx_object(r, c->child);
        if (is_type(r, child, "Model")) out.push_back(child);
    }
    return out;
}

// A model without the property, or with one that is not a number, counts as visible. Only the
// model's own value is read: neither its template nor its parents are consulted.
bool fbx_visible(const Fbx_Records& r, const Fbx_Object& model) {
    return fbx_property_number(r, model, "Visibility", 1.0) != 0.0;
}

// When several attributes are linked to the model, the one connected first in the file wins.
const Fbx_Object* fbx_node_attribute(const Fbx_Records& r, int64_t model) {
    for (const Fbx_Connection* c : fbx_connections_to(r, model)) {
        if (c->kind != Fbx_Connection_Kind::Object_Object) continue;
        const Fbx_Object* child = find_fbx_object(r, c->child);
        if (is_type(r, child, "NodeAttribute")) return child;
    }
    return nullptr;
}

double fbx_number_or_template(const Fbx_Records& r, const Fbx_Object& object, std::string_view template_name,
                              std::string_view name, double fallback) {
    // Presence is tested separately because `fbx_property_number` returns the fallback both for a
    // missing property and for one that is not a number. A property that is present but not
    // numeric therefore gives the fallback, not the template's value.
    if (find_fbx_property(r, object, name)) return fbx_property_number(r, object, name, fallback);
    const Fbx_Object* t = find_fbx_template(r, fbx_text(r, object.type), template_name);
    return t ? fbx_property_number(r, *t, name, fallback) : fallback;
}

// [SECTION] Animation stacks

double fbx_seconds(double ticks) { return ticks / double(fbx_ticks_per_second); }

const Fbx_Object* fbx_chosen_stack(const Fbx_Records& r) {
    std::string_view current;
    // The first document with a non-empty name decides, and the current take is used only when
    // none has one.
    for (const Fbx_Object& d : r.documents) {
        current = fbx_property_text(r, d, "ActiveAnimStackName");
        if (!current.empty()) break;
    }
    if (current.empty()) current = fbx_text(r, r.current_take);
    const Fbx_Object* chosen = nullptr;
    // The first stack is taken unconditionally, then replaced by each stack whose name matches.
    // With stacks A, B, C and current "B" the choice goes A, then B, and stays there. An unknown
    // or empty name leaves A, and among stacks sharing the name the last wins.
    for (const Fbx_Object* s : find_fbx_objects(r, "AnimationStack"))
        if (!chosen || (!current.empty() && fbx_text(r, s->name) == current)) chosen = s;
    return chosen;
}

// The limits are stored in ticks: a "LocalStop" of 92372316000 becomes 2 seconds. A missing limit
// reads as 0.
Fbx_Time_Span fbx_stack_span(const Fbx_Records& r, const Fbx_Object& stack) {
    return {fbx_seconds(fbx_property_number(r, stack, "LocalStart", 0)),
            fbx_seconds(fbx_property_number(r, stack, "LocalStop", 0))};
}

const Fbx_Object* fbx_first_layer(const Fbx_Records& r, const Fbx_Object& stack) {
    for (const Fbx_Connection* c : fbx_connections_to(r, stack.id)) {
        if (c->kind != Fbx_Connection_Kind::Object_Object) continue;
        const Fbx_Object* child = find_fbx_object(r, c->child);
        if (is_type(r, child, "AnimationLayer")) return child;
    }
    return nullptr;
}

double fbx_frame_rate(const Fbx_Records& r) {
    return time_mode_frame_rate(int(fbx_property_number(r, r.global_settings, "TimeMode", 0)),
                                fbx_property_number(r, r.global_settings, "CustomFrameRate", -1));
}

// [SECTION] Curves

namespace {

// Key attribute flags as the format stores them.
constexpr uint32_t interpolation_constant = 0x00000002;
// Never tested on a key: linear is what remains when neither the constant nor the cubic bit is
// set. It also serves as the flags of keys that have no attribute group.
constexpr uint32_t interpolation_linear = 0x00000004;
constexpr uint32_t interpolation_cubic = 0x00000008;
constexpr uint32_t constant_next = 0x00000100; // with constant interpolation
constexpr uint32_t tangent_tcb = 0x00000200;
constexpr uint32_t weighted_right = 0x01000000;
constexpr uint32_t weighted_next_left = 0x02000000;
// Tangent weights are kept in 16 bits each, in units of 1/9999.
constexpr double weight_divider = 9999.0;

// A weight as the format bounds it.
double tangent_weight(uint32_t units) { return std::clamp(double(units) / weight_divider, 1.0 / weight_divider, 1.0); }

// The slopes of TCB keys (tension, continuity, bias in the first three of
// the key's four data words): Kochanek-Bartels from the neighbouring keys.
void tcb_slopes(std::vector<Fbx_Curve_Key>& keys, const std::vector<std::array<double, 3>>& tcb,
                const std::vector<bool>& is_tcb) {
    const size_t n = keys.size();
    // Both slopes are computed for every TCB key before any are stored, because a key's left slope
    // is kept in the key before it, as `next_left_slope`.
    std::vector<double> left(n, 0.0), right(n, 0.0);
    for (size_t i = 0; i < n; i++) {
        if (!is_tcb[i]) continue;
        // Keys at the same time get slope 0 here instead of a division by zero.
        const double before = i > 0 && keys[i].time > keys[i - 1].time
                                  ? (keys[i].value - keys[i - 1].value) / (keys[i].time - keys[i - 1].time)
                                  : 0.0;
        const double after = i + 1 < n && keys[i + 1].time > keys[i].time
                                 ? (keys[i + 1].value - keys[i].value) / (keys[i + 1].time - keys[i].time)
                                 : 0.0;
        // An end key has one neighbour, so that side's slope stands in for the absent one. A lone
        // key gets 0 for both.
        const double d_before = i > 0 ? before : after, d_after = i + 1 < n ? after : before;
        const auto [t, c, b] = tcb[i];
        // With tension, continuity and bias all 0, both sides are the plain average: slopes 2
        // before and 4 after give 3. Tension 1 flattens both sides to 0.
        right[i] = (1 - t) * (1 + c) * (1 + b) / 2 * d_before + (1 - t) * (1 - c) * (1 - b) / 2 * d_after;
        left[i] = (1 - t) * (1 - c) * (1 + b) / 2 * d_before + (1 - t) * (1 + c) * (1 - b) / 2 * d_after;
    }
    for (size_t i = 0; i < n; i++) {
        if (is_tcb[i]) keys[i].right_slope = right[i];
        // This overwrites the arriving slope held by the previous key, even when that key is not
        // TCB itself.
        if (i + 1 < n && is_tcb[i + 1]) keys[i].next_left_slope = left[i + 1];
    }
}

} // namespace

// Returns false only for broken data; a curve without key times succeeds with no keys. After a
// failure `out` may be partly filled and should not be used.
bool read_fbx_curve(const Fbx_Records& r, const Fbx_Object& curve, Fbx_Curve& out, std::string& error) {
    out = Fbx_Curve{};
    if (const Fbx_Field* d = find_fbx_field(r, curve, "Default")) {
        const auto v = fbx_values(r, *d);
        if (!v.empty()) fbx_number(v[0], out.default_value);
    }
    const Fbx_Array* times_array = field_array(r, curve, "KeyTime");
    const Fbx_Array* values_array = field_array(r, curve, "KeyValueFloat");
    if (!times_array) return true; // no keys: the default value
    std::vector<int64_t> times;
    std::vector<double> values, data;
    std::vector<int64_t> flags, counts;
    std::vector<uint32_t> words;
    if (!read_fbx_integers(r, *times_array, times, error)) return false;
    if (!values_array || !read_fbx_reals(r, *values_array, values, error)) {
        // A failed read has already set its own message, so an empty `error` means the value array
        // is absent. This relies on the caller passing `error` in empty.
        if (error.empty()) error = "an animation curve has key times but no values";
        return false;
    }
    // Surplus values are ignored, but too few would make the key loop index past the end of
    // `values`.
    if (values.size() < times.size()) {
        error = "an animation curve has " + std::to_string(times.size()) + " key times but " +
                std::to_string(values.size()) + " values";
        return false;
    }
    const Fbx_Array* flags_array = field_array(r, curve, "KeyAttrFlags");
    const Fbx_Array* data_array = field_array(r, curve, "KeyAttrDataFloat");
    const Fbx_Array* counts_array = field_array(r, curve, "KeyAttrRefCount");
    // The attribute data is read twice from the same array: as numbers for the slopes and as raw
    // words for the packed weights, so one index serves both.
    if ((flags_array && !read_fbx_integers(r, *flags_array, flags, error)) ||
        (data_array && (!read_fbx_reals(r, *data_array, data, error) || !read_fbx_words(r, *data_array, words, error))) ||
        (counts_array && !read_fbx_integers(r, *counts_array, counts, error)))
        return false;

    const size_t n = times.size();
    out.keys.resize(n);
    std::vector<std::array<double, 3>> tcb(n, {0, 0, 0});
    std::vector<bool> is_tcb(n, false);
    size_t group = 0;
    // Without counts, one group covers all the keys. With counts {2, 1}, keys 0 and 1 use group 0
    // and key 2 uses group 1; groups with a count of 0 are skipped.
    int64_t left_in_group = counts.empty() ? int64_t(n) : counts[0];
    for (size_t k = 0; k < n; k++) {
        // Each attribute group serves `KeyAttrRefCount` keys in turn; keys
        // past the last group keep it.
        while (left_in_group <= 0 && group + 1 < counts.size()) left_in_group = counts[++group];
        left_in_group--;
        // `evaluate_fbx_curve` does a binary search on time, so the order must hold. Equal times
        // are allowed and make a step.
        if (k > 0 && times[k] < times[k - 1]) {
            error = "an animation curve's key times go back in time at key " + std::to_string(k);
            return false;
        }
        Fbx_Curve_Key& key = out.keys[k];
        key.time = fbx_seconds(double(times[k]));
        key.value = values[k];
        const uint32_t f = group < flags.size() ? uint32_t(flags[group]) : interpolation_linear;
        // Constant is tested first, so it wins when both bits are set.
        key.interpolation = f & interpolation_constant ? Fbx_Interpolation::Constant
                            : f & interpolation_cubic  ? Fbx_Interpolation::Cubic
                                                       : Fbx_Interpolation::Linear;
        key.constant_next = key.interpolation == Fbx_Interpolation::Constant && (f & constant_next);
        // A group needs all four of its words: group 2 needs at least 12 values. Otherwise the key
        // keeps its default slopes and weights.
        if (4 * group + 3 < data.size()) {
            // TCB slopes depend on the following key, which has not been read yet, so the
            // parameters are set aside for `tcb_slopes`.
            if (f & tangent_tcb) {
                is_tcb[k] = true;
                tcb[k] = {data[4 * group], data[4 * group + 1], data[4 * group + 2]};
            } else {
                key.right_slope = data[4 * group];
                // The second word is the slope arriving at the next key, so each key describes the
                // whole segment that starts at it.
                key.next_left_slope = data[4 * group + 1];
            }
            // The low half is this key's right weight, the high half the next key's left weight. A
            // half of 0x0d05 is 3333, and 3333/9999 gives one third.
            const uint32_t weights = words[4 * group + 2];
            if (f & weighted_right) key.right_weight = tangent_weight(weights & 0xffff);
            if (f & weighted_next_left) key.next_left_weight = tangent_weight(weights >> 16);
        }
    }
    tcb_slopes(out.keys, tcb, is_tcb);
    return true;
}

double evaluate_fbx_curve(const Fbx_Curve& curve, double t) {
    const std::vector<Fbx_Curve_Key>& keys = curve.keys;
    if (keys.empty()) return curve.default_value;
    // Outside the keys the end values hold. For any t that is not NaN, these two tests also ensure
    // that the search below finds a key on each side.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The last key at or before t.
    const size_t i = size_t(std::upper_bound(keys.begin(), keys.end(), t,
                                             [](double v, const Fbx_Curve_Key& k) { return v < k.time; }) -
                            keys.begin()) -
                     1;
    // Among keys sharing a time the search lands on the last: with times 0, 1, 1, 2 and t = 1, `a`
    // is the third key.
    const Fbx_Curve_Key& a = keys[i];
    const Fbx_Curve_Key& b = keys[i + 1];
    const double span = b.time - a.time;
    if (!(span > 0)) return b.value;
    const double u = (t - a.time) / span;
    switch (a.interpolation) {
    // With `constant_next` the segment already has the next key's value from its start.
    case Fbx_Interpolation::Constant: return a.constant_next ? b.value : a.value;
    case Fbx_Interpolation::Linear: return a.value + (b.value - a.value) * u;
    case Fbx_Interpolation::Cubic: break;
    }
    // A Bezier segment: control points a third of the way along each
    // tangent (or at the tangents' weights), in time and value.
    const double w1 = a.right_weight, w2 = a.next_left_weight;
    const double x1 = a.time + w1 * span, x2 = b.time - w2 * span;
    // The second handle reaches backwards from `b`, hence the minus. From (0, 0) to (3, 3) with
    // slopes 1 and weights 1/3, the handles are (1, 1) and (2, 2), a straight line.
    const double y1 = a.value + a.right_slope * w1 * span, y2 = b.value - a.next_left_slope * w2 * span;
    auto bezier = [](double p0, double p1, double p2, double p3, double s) {
        const double r = 1 - s;
        return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
    };
    double s = u;
    // With both weights at one third, the time handles are evenly spaced and time is linear in the
    // parameter, so `u` can be used directly. A stored 3333 divides to the same double as 1.0 /
    // 3.0, so the exact comparison holds for it.
    if (w1 != 1.0 / 3.0 || w2 != 1.0 / 3.0) {
        // The curve's time is not linear in its parameter: find the
        // parameter of time t (time grows with it for weights in (0, 1]).
        double lo = 0, hi = 1;
        // Each step halves the interval, so 60 steps narrow it to about 2^-60.
        for (int k = 0; k < 60; k++) {
            s = (lo + hi) / 2;
            (bezier(a.time, x1, x2, b.time, s) < t ? lo : hi) = s;
        }
        s = (lo + hi) / 2;
    }
    return bezier(a.value, y1, y2, b.value, s);
}

// True with `animated` unset means no curve node of this layer drives the property; false means
// its curve could not be read. The first matching node in file order decides.
bool fbx_animated_property(const Fbx_Records& r, const Fbx_Object& layer, int64_t id, std::string_view name,
                           Fbx_Animated_Property& out, std::string& error) {
    out = Fbx_Animated_Property{};
    for (const Fbx_Connection* c : fbx_connections_to(r, id)) {
        if (c->kind != Fbx_Connection_Kind::Object_Property || fbx_text(r, c->property) != name) continue;
        const Fbx_Object* node = find_fbx_object(r, c->child);
        if (!is_type(r, node, "AnimationCurveNode")) continue;
        // A node belongs to a layer through its own object link, so nodes of other layers driving
        // the same property are passed over.
        bool in_layer = false;
        for (const Fbx_Connection* up : fbx_connections_from(r, node->id))
            if (up->kind == Fbx_Connection_Kind::Object_Object && up->parent == layer.id) in_layer = true;
        if (!in_layer) continue;

        out.animated = true;
        const std::string channel = "d|" + std::string(name);
        const auto properties = fbx_properties(r, *node);
        // Prefers the node's channel named after the property, such as "d|Visibility", then its
        // first property, then 0.
        out.value = find_fbx_property(r, *node, channel) ? fbx_property_number(r, *node, channel, 0)
                    : !properties.empty()                 ? fbx_property_number(r, *node, fbx_text(r, properties[0].name), 0)
                                                          : 0;
        const Fbx_Object* curve = nullptr;
        for (const Fbx_Connection* k : fbx_connections_to(r, node->id)) {
            if (k->kind != Fbx_Connection_Kind::Object_Property) continue;
            const Fbx_Object* o = find_fbx_object(r, k->child);
            if (!is_type(r, o, "AnimationCurve")) continue;
            // An exact channel match ends the search; until then the first curve linked to the
            // node is held as a fallback.
            if (fbx_text(r, k->property) == channel) {
                curve = o;
                break;
            }
            if (!curve) curve = o;
        }
        // The node is animated but has no curve, so `out.value` is all there is to use.
        if (!curve) return true;
        out.has_curve = true;
        return read_fbx_curve(r, *curve, out.curve, error);
    }
    return true;
}

} // namespace fbxsdk
