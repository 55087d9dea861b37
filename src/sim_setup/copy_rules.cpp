/*
 * Turns rule tables into flat lists of scalar copies and runs them over raw record memory.
 * make_copy_plan looks up each rule's source field by name, breaks it into scalars and pairs them
 * with evenly spaced target elements; apply_copy_plan then works from byte offsets and kinds
 * alone, with no name lookups. Values pass through a double between reading and writing, so one
 * set of operations serves every pair of kinds. A plan fits only the source type it was resolved
 * against and the target type its rules took their offsets from.
 */
#include "sim_setup/copy_rules.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/context.h"
#include "sim_setup/transforms.h"

namespace sim_setup {

using graph::Type_Info;
using graph::Type_Kind;

// Walks one name per dot and adds up the offsets: with adv_parameters at 64 and x at 8 inside it,
// "adv_parameters.x" gives 72. A missing name, or a path that goes on past a non-record, returns
// null and leaves *offset unwritten; an empty path also returns null but sets *offset to 0.
const graph::Field_Info* find_field(const Type_Info& record, std::string_view dotted, size_t* offset) {
    const Type_Info* type = &record;
    size_t at = 0;
    const graph::Field_Info* found = nullptr;
    while (!dotted.empty()) {
        const size_t dot = dotted.find('.');
        const std::string_view name = dotted.substr(0, dot);
        dotted = dot == std::string_view::npos ? std::string_view{} : dotted.substr(dot + 1);
        found = nullptr;
        if (!type || type->kind != Type_Kind::Record) return nullptr;
        for (const graph::Field_Info& f : type->fields)
            if (f.name == name) found = &f;
        if (!found) return nullptr;
        at += found->offset;
        type = found->type;
    }
    *offset = at;
    return found;
}

// Appends to `out` without clearing it, and recurses with offsets that already include `base`: an
// array of three f64 at base 16 adds 16, 24 and 32.
void flatten_scalars(const Type_Info& type, size_t base, std::vector<Scalar_Ref>* out) {
    switch (type.kind) {
    case Type_Kind::Scalar:
        if (type.name == "bool") out->push_back({base, Scalar_Kind::Bool});
        else if (type.name == "f64" || type.name == "Integer") out->push_back({base, Scalar_Kind::F64}); // Integer holds one f64
        else if (type.name == "f32") out->push_back({base, Scalar_Kind::F32});
        else if (type.name == "i32") out->push_back({base, Scalar_Kind::I32});
        else if (type.name == "i64") out->push_back({base, Scalar_Kind::I64});
        else if (type.name == "u8") out->push_back({base, Scalar_Kind::U8});
        else if (type.name == "u32") out->push_back({base, Scalar_Kind::U32});
        else MV_PANIC("no scalar copy for type %s", type.name.c_str());
        break;
    case Type_Kind::Enum:
        // Size alone picks the kind of an enum: one byte is read as U8, anything else as four
        // bytes.
        out->push_back({base, type.size == 1 ? Scalar_Kind::U8 : Scalar_Kind::I32});
        break;
    case Type_Kind::Array:
        for (size_t i = 0; i < type.count; ++i) flatten_scalars(*type.element, base + i * type.element->size, out);
        break;
    case Type_Kind::Record:
        for (const graph::Field_Info& f : type.fields) flatten_scalars(*f.type, base + f.offset, out);
        break;
    case Type_Kind::String: MV_PANIC("no scalar copy for a string");
    }
}

static size_t kind_size(Scalar_Kind k) {
    switch (k) {
    case Scalar_Kind::Bool:
    case Scalar_Kind::U8: return 1;
    case Scalar_Kind::F32:
    case Scalar_Kind::I32:
    case Scalar_Kind::U32: return 4;
    case Scalar_Kind::F64:
    case Scalar_Kind::I64: return 8;
    }
    return 0;
}

Copy_Plan make_copy_plan(const Type_Info& source, std::span<const Copy_Rule> rules) {
    Copy_Plan plan;
    std::vector<Scalar_Ref> scalars;
    for (const Copy_Rule& r : rules) {
        size_t offset = 0;
        const graph::Field_Info* f = find_field(source, r.source, &offset);
        if (!f) MV_PANIC("%s has no field %.*s", source.name.c_str(), int(r.source.size()), r.source.data());
        scalars.clear();
        flatten_scalars(*f->type, offset, &scalars);
        if (scalars.size() != r.target_count)
            MV_PANIC("%s.%.*s has %zu elements, its target %.*s %zu", source.name.c_str(), int(r.source.size()),
                     r.source.data(), scalars.size(), int(r.target_name.size()), r.target_name.data(), r.target_count);
        // Target elements are packed with the stride of their kind: three floats from offset 40
        // land at 40, 44 and 48, whatever the spacing in the source.
        for (size_t i = 0; i < scalars.size(); ++i)
            plan.steps.push_back({scalars[i].offset, scalars[i].kind, r.target_offset + i * kind_size(r.target_kind),
                                  r.target_kind, r.op, r.op == Copy_Op::Gamma && i == 3});
    }
    return plan;
}

double read_scalar(const void* p, Scalar_Kind kind) {
    switch (kind) {
    case Scalar_Kind::Bool: return *static_cast<const bool*>(p) ? 1 : 0;
    case Scalar_Kind::U8: return *static_cast<const uint8_t*>(p);
    case Scalar_Kind::F32: return *static_cast<const float*>(p);
    case Scalar_Kind::F64: return *static_cast<const double*>(p);
    case Scalar_Kind::I32: return *static_cast<const int32_t*>(p);
    // Integers beyond 2^53 in magnitude can lose their low digits here, since a double holds 53
    // bits of precision.
    case Scalar_Kind::I64: return double(*static_cast<const int64_t*>(p));
    case Scalar_Kind::U32: return *static_cast<const uint32_t*>(p);
    }
    return 0;
}

void write_scalar(void* p, Scalar_Kind kind, double v) {
    switch (kind) {
    case Scalar_Kind::Bool: *static_cast<bool*>(p) = v != 0; break;
    case Scalar_Kind::U8: *static_cast<uint8_t*>(p) = uint8_t(truncate(v)); break;
    case Scalar_Kind::F32: *static_cast<float*>(p) = float(v); break;
    case Scalar_Kind::F64: *static_cast<double*>(p) = v; break;
    case Scalar_Kind::I32: *static_cast<int32_t*>(p) = truncate_i32(v); break;
    case Scalar_Kind::I64: *static_cast<int64_t*>(p) = truncate(v); break;
    case Scalar_Kind::U32: *static_cast<uint32_t*>(p) = uint32_t(truncate(v)); break;
    }
}

void apply_copy_plan(const Copy_Plan& plan, const void* source, void* target, double h) {
    const char* s = static_cast<const char*>(source);
    char* t = static_cast<char*>(target);
    for (const Copy_Step& step : plan.steps) {
        double v = read_scalar(s + step.source_offset, step.source_kind);
        switch (step.op) {
        case Copy_Op::Copy: break;
        case Copy_Op::Percent: v *= 0.01; break;
        case Copy_Op::Gamma:
            // The raised elements are stored as float without a look at target_kind, so a Gamma
            // rule needs a float target. The fourth element leaves the switch instead and is
            // stored as a plain copy.
            if (!step.alpha) {
                *reinterpret_cast<float*>(t + step.target_offset) = gamma_22(v);
                continue;
            }
            break;
        case Copy_Op::Truncate: v = double(truncate(v)); break;
        case Copy_Op::Round: v = double(round_half_away(v)); break;
        case Copy_Op::Per_Voxel: v /= h; break;
        case Copy_Op::Plus_Milli: v += 0.001; break;
        }
        write_scalar(t + step.target_offset, step.target_kind, v);
    }
}

} // namespace sim_setup
