#pragma once
// Keyframe automation: keys on lanes, automatic tangents, evaluating a lane
// at a time, keying a parameter's current value, and applying every lane of
// a graph to its parameters.
//
// Key values are normalised parameter components (0..1, the form of
// `set_component_from_normalized_f64`), so one lane works alike for reals,
// integers, colour channels, enumerations and booleans. Lane k of a
// parameter's `Automation` drives component k; lanes at or above the
// parameter's component count are never evaluated.
//
// The segment between two keys takes the out-tangent mode of the earlier key:
//   Linear    straight line between the key values
//   Constant  the earlier value until the later key's time (also any unknown mode)
//   Smooth    a cubic through both keys whose slopes follow the neighbours
//   Bezier    the cubic Bezier curve through the handles, solved for time
//
// [SECTION] Keys on a lane (keys.cpp)
// [SECTION] Evaluation (keys.cpp)
// [SECTION] Parameters and the graph (automation.cpp)

#include <span>
#include <vector>

#include "graph/graph.h"

namespace graph {

// [SECTION] Keys on a lane (keys.cpp)

// Inserts a key (allocated with `new`, owned by the lane) and keeps the lane
// sorted by time; keys with equal times keep their insertion order. Its
// tangent modes are both Constant when `constant` is set, else copied across
// from the last key at or before `time` (the first key when all lie after):
// the new in mode is that key's out mode and the new out mode its in mode;
// in an empty lane both stay Bezier. Automatic tangents are then recomputed
// and a lane receiving its first key becomes visible.
Key* add_key_to_array(Lane& lane, f64 time, f64 value, bool constant);

// Removes `key` (found by identity), keeping the order; frees it when
// `release` is set. Tangents are not recomputed. A key that is not in the
// list is a programming error (fatal).
void remove_key_from_array(std::vector<Key*>& keys, Key* key, bool release);

// Recomputes the handles of the Auto_Clamped and Auto_Vectored keys of a
// sorted list; modes and the other keys are left alone. End keys get flat
// handles reaching half-way to their neighbour (at most 3 s); inner keys
// handles towards both neighbours, made collinear for Auto_Clamped. Keys at
// equal times count as slope 0.
void update_auto_tangents(std::span<Key* const> keys);

// [SECTION] Evaluation (keys.cpp)

// The value of a sorted, non-empty lane at time t. Before the first key (and
// on a one-key lane) the first value; after the last, None holds the last
// value, Loop repeats the keyed range and Ping_Pong runs it back and forth (a
// lane whose keys all share one time gives the last value). Once t +
// `look_ahead` reaches the next key, that key's value is the result (0: a
// key's own value exactly at its time). An empty list is fatal.
f64 get_key_value_at_time(std::span<Key* const> keys, f64 t, Key_Loop_Mode loop_mode, f64 look_ahead);

// The value at time t in the segment from keys[index] to keys[index + 1];
// index must be below size - 1 (fatal otherwise).
f64 get_interpolated_key_value(std::span<Key* const> keys, i64 index, f64 t);

// Which closed form found (or failed to find) the curve parameter of a
// Bezier segment at a time.
enum class Bezier_Branch : uint8_t {
    Cubic_Double_Root,  // discriminant zero
    Cubic_One_Root,     // positive discriminant
    Cubic_Three_Roots,  // negative discriminant (trigonometric form)
    Quadratic,
    Linear,
    Constant,           // no time coefficient left
};

struct Bezier_Root {
    bool found = false; // a root in [-0.000001, 1.000001]
    f64 s = 0;          // the curve parameter
    Bezier_Branch branch = Bezier_Branch::Constant;
};

// The curve parameter s in 0..1 at which the Bezier time coordinate over the
// control times t0..t3 equals tau: the first accepted root of
// a s^3 + b s^2 + c s + e = 0 by the closed forms.
Bezier_Root solve_bezier_time(f64 t0, f64 t1, f64 t2, f64 t3, f64 tau);

// The first key with the smallest / largest time, and with the smallest /
// largest value, of a non-empty list (fatal when empty).
Key* get_leftmost_key(std::span<Key* const> keys);
Key* get_rightmost_key(std::span<Key* const> keys);
Key* get_key_with_smallest_value(std::span<Key* const> keys);
Key* get_key_with_largest_value(std::span<Key* const> keys);

// [SECTION] Parameters and the graph (automation.cpp)

// Keys within this distance of a time are re-valued by autokey instead of
// getting a new key beside them (one frame at 30 fps).
inline constexpr f64 AUTOKEY_WINDOW = 0.03333333333333333;

// How many lanes of a parameter are evaluated: 2, 3 or 4 for the real
// arrays, 1 for everything else.
int get_parameter_component_count(const Node* node, i64 index);

// Keys the parameter's current normalised value at time t on lane
// `component`, or on every component for -1. The parameter must have an
// automation (fatal otherwise). Bounds overrides are first widened to hold
// the current values. A key within AUTOKEY_WINDOW of t (the last one in lane
// order) just takes the value; otherwise a key is added, with Constant
// tangents for booleans and enumerations so they step from key to key.
void set_automation_key_from_value(Node* node, i64 index, f64 time, int component);

// set_automation_key_from_value on every component when the parameter has an
// automation that is not disabled; otherwise nothing.
void autokey_parameter(Node* node, i64 index, f64 time);

// Writes every keyed lane at time t into its parameter (clamped to 0..1, NaN
// as 0) through the normalised setter, for every node in graph order,
// enabled or not. Disabled automations and empty lanes write nothing.
void apply_automation(Graph_Context* graph, f64 time);

// update_auto_tangents on every lane of every automation in the graph.
void update_all_auto_tangents(Graph_Context* graph);

// The keys of lane `component` of a parameter's automation; a component
// outside the parameter's components or a parameter without automation is a
// programming error (fatal).
std::vector<Key*>& get_parameter_automation_keys(Node* node, i64 index, int component);

} // namespace graph
