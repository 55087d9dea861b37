#pragma once
// Internals of the INI reader shared with its generated table.

#include <cstddef>
#include <cstdint>

namespace ini {

// Code points first..last, every `stride`-th one counted from `first`, map to
// code point + delta under Unicode's simple lower-case mapping.
struct Lower_Case_Run {
    int32_t first;
    int32_t last;
    int32_t delta;
    int32_t stride;
};

extern const Lower_Case_Run lower_case_runs[];
extern const size_t lower_case_run_count;

int32_t lower_case_code_point(int32_t cp);

} // namespace ini
