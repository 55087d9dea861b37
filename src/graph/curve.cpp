// The curve kept beside a node's parameters, with its metadata entries.

#include "graph/curve.h"

namespace graph {

void delete_curve(Curve& curve) {
    for (Key* key : curve.keys) delete key;
    // Emptying the list drops the freed pointers, so a second call does nothing.
    curve.keys.clear();
}

void reset_curve(Curve& curve) {
    delete_curve(curve);
    curve.length = 20.0;
    curve.crop_region = {0.0, 1.0};
    curve.monotonic = false;
    curve.allow_crop = true;
    // Each number serves as both time and value, which puts the keys on the diagonal in ascending
    // time.
    for (f64 at : {0.0, 1.0}) {
        Key* key = new Key;
        key->time = at;
        key->value = at;
        key->handle_type = Tangent_Handle_Type::Aligned;
        key->tangents = {Tangent{Tangent_Mode::Bezier, -0.25, -0.25}, Tangent{Tangent_Mode::Bezier, 0.25, 0.25}};
        curve.keys.push_back(key);
    }
}

// The handler must not be null here, whereas read_curve_metadata simply returns for one. Without a
// write_keys function the "keys" entry is left out.
void write_curve_metadata(const Curve& curve, Metadata_Handler* handler) {
    add_metadata_entry(handler, "offset", curve.offset);
    add_metadata_entry(handler, "length", curve.length);
    add_metadata_entry(handler, "crop_region", curve.crop_region);
    if (handler->vtable && handler->vtable->write_keys)
        add_metadata_entry(handler, "keys", handler->vtable->write_keys(handler, curve.keys));
}

void read_curve_metadata(Curve& curve, Metadata_Handler* handler) {
    if (!handler || !handler->entries) return;
    // A field whose entry is absent keeps its value, and if a name occurs twice the later entry
    // wins.
    for (const Metadata_Entry& entry : *handler->entries) {
        if (entry.key == "offset" || entry.key == "length") {
            const f64* value = std::get_if<f64>(&entry.value);
            (entry.key == "offset" ? curve.offset : curve.length) = value ? *value : 0.0;
        } else if (entry.key == "crop_region") {
            const Vec2* value = std::get_if<Vec2>(&entry.value);
            curve.crop_region = value ? *value : Vec2{0.0, 0.0};
        } else if (entry.key == "keys" && handler->vtable && handler->vtable->read_keys) {
            std::vector<Key*> keys = handler->vtable->read_keys(handler, entry.value);
            // The old keys are freed only once a non-empty replacement is in hand. The curve then
            // owns the new keys.
            if (keys.empty()) continue;
            delete_curve(curve);
            curve.keys = std::move(keys);
        }
    }
}

} // namespace graph
