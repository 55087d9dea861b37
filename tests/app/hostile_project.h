#pragma once
// Hostile copies of the shipped default project: every number of every node
// parameter set to one value (NaN, infinities, 0, negatives, huge values),
// written with the project writer, so the files are well-formed and only
// their values are wrong.

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "app/core/default_project.h"
#include "app/core/project.h"
#include "graph/graph.h"
#include "graph/parameters.h"

namespace test_support {

struct Hostile_Value {
    const char* name;
    double value;
};

inline constexpr Hostile_Value hostile_values[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN()},
    {"plus_inf", std::numeric_limits<double>::infinity()},
    {"minus_inf", -std::numeric_limits<double>::infinity()},
    {"zero", 0.0},
    {"negative", -1.0},
    {"huge", 1e300},
    {"minus_huge", -1e300},
    {"hundred_thousand", 100000.0},
    {"two_to_40", 1099511627776.0},
};

// Sets every real and whole-number component of parameter `index` to `value`.
inline void set_parameter_numbers(graph::Node* node, int64_t index, double value) {
    std::array<double*, 4> c{};
    const int n = graph::parameter_number_fields(node, index, c);
    for (int i = 0; i < n; i++) *c[size_t(i)] = value;
}

// Every number of every node parameter of `project` set to `value`.
inline void set_every_number(app::Project& project, double value) {
    for (graph::Node* node : project.graph->nodes)
        for (int64_t i = 0; i < int64_t(node->info->parameters.size()); i++) set_parameter_numbers(node, i, value);
}

} // namespace test_support
