#pragma once
// What the scene bridge reads of a scene from an FBX file's own records
// (fbx_records.h), free of the import library: the node tree as the library
// builds it, node visibility, node attributes with their property
// templates, the animation stack the load samples with its first layer, and
// animation curves as the format stores them (constant, linear and cubic
// keys, with weighted and TCB tangents), evaluated at any time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fbxsdk/fbx_records.h"

namespace fbxsdk {

// [SECTION] Nodes

// The models linked directly under `id` (0: the root) by "OO" links, in the
// links' file order: the order in which the library makes their nodes.
std::vector<const Fbx_Object*> fbx_child_models(const Fbx_Records& r, int64_t id);

// A node is visible when its "Visibility" property is not 0; a model
// without one has the format's default, 1.
bool fbx_visible(const Fbx_Records& r, const Fbx_Object& model);

// The node attribute of a model (the first "NodeAttribute" linked to it by
// an "OO" link), or null.
const Fbx_Object* fbx_node_attribute(const Fbx_Records& r, int64_t model);

// The first value of the object's property `name` as a number; where the
// object has no such property, its template's (the property template of
// `template_name` for the object's type); else `fallback`.
double fbx_number_or_template(const Fbx_Records& r, const Fbx_Object& object, std::string_view template_name,
                              std::string_view name, double fallback);

// [SECTION] Animation stacks

// Seconds of an FBX time.
double fbx_seconds(double ticks);

// The stack a load samples: the first "AnimationStack" of the file, replaced
// by a later one only when that one is the current stack (the document's
// "ActiveAnimStackName", else the "Current" take). Null without stacks.
const Fbx_Object* fbx_chosen_stack(const Fbx_Records& r);

// "LocalStart" and "LocalStop" of a stack, in seconds (0 where missing).
struct Fbx_Time_Span {
    double start = 0, stop = 0;
};
Fbx_Time_Span fbx_stack_span(const Fbx_Records& r, const Fbx_Object& stack);

// The stack's first animation layer (the first "AnimationLayer" linked to
// it), or null.
const Fbx_Object* fbx_first_layer(const Fbx_Records& r, const Fbx_Object& stack);

// The frame rate of the file's global settings ("TimeMode",
// "CustomFrameRate").
double fbx_frame_rate(const Fbx_Records& r);

// [SECTION] Curves

enum class Fbx_Interpolation : uint8_t { Constant, Linear, Cubic };

// One key of a curve with what the segment after it uses: the key's
// interpolation, the slopes at both ends of the segment (values per second)
// and, for weighted tangents, their weights (fractions of the segment; 1/3
// without weights).
struct Fbx_Curve_Key {
    double time = 0; // seconds
    double value = 0;
    Fbx_Interpolation interpolation = Fbx_Interpolation::Linear;
    bool constant_next = false; // a constant key that holds the next key's value
    double right_slope = 0, next_left_slope = 0;
    double right_weight = 1.0 / 3.0, next_left_weight = 1.0 / 3.0;
};

struct Fbx_Curve {
    std::vector<Fbx_Curve_Key> keys; // in time order
    double default_value = 0;        // the value of a curve without keys
};

// The keys of an "AnimationCurve" object ("KeyTime", "KeyValueFloat", and
// the per-group "KeyAttrFlags", "KeyAttrDataFloat", "KeyAttrRefCount").
// False with `error` when its arrays disagree (fewer values than times,
// times out of order) or cannot be read.
bool read_fbx_curve(const Fbx_Records& r, const Fbx_Object& curve, Fbx_Curve& out, std::string& error);

// The curve's value at `seconds`: the first key's value before it, the last
// key's after it.
double evaluate_fbx_curve(const Fbx_Curve& curve, double seconds);

// An object's property as one animation layer drives it.
struct Fbx_Animated_Property {
    bool animated = false; // a curve node of the layer drives the property
    bool has_curve = false;
    Fbx_Curve curve;
    double value = 0; // without a curve: the curve node's value of the channel
};

// How `layer` drives property `name` of object `id`: the layer's curve node
// linked to that property ("OP"), and the curve linked to its first channel
// ("d|<name>", else the first channel there is). False with `error` when
// that curve cannot be read.
bool fbx_animated_property(const Fbx_Records& r, const Fbx_Object& layer, int64_t id, std::string_view name,
                           Fbx_Animated_Property& out, std::string& error);

} // namespace fbxsdk
