#pragma once
// A curve kept beside a node's parameters (the Import node's time curve):
// its keys are owned by the record and stored as node metadata.

#include <array>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Curve {
    f64 offset = 0;
    f64 length = 0;
    Vec2 crop_region{};
    std::vector<Key*> keys; // owned
    bool monotonic = false;
    bool allow_crop = false;
};

// Frees the keys and gives the curve its initial shape: length 20, crop
// region (0, 1), cropping allowed, not monotonic, keys (0, 0) and (1, 1) with
// aligned Bezier handles of ±0.25 in time and value. `offset` is kept.
void reset_curve(Curve& curve);

// Frees every key and empties the key array.
void delete_curve(Curve& curve);

// Appends "offset", "length", "crop_region" and "keys".
void write_curve_metadata(const Curve& curve, Metadata_Handler* handler);

// Reads those four entries from the handler's entries, ignoring all others:
// a value of another type reads as 0 (or (0, 0)); keys the handler cannot
// read leave the curve's keys as they were.
void read_curve_metadata(Curve& curve, Metadata_Handler* handler);

} // namespace graph
