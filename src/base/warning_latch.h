#pragma once
// A warning about a state that lasts from frame to frame is logged once per
// change, not every frame.

#include <cstdint>

namespace base {

// `changed(v)` is true when v (0: nothing to warn about) is not 0 and
// differs from the value of the previous call.
struct Warning_Latch {
    int64_t last = 0;
    bool changed(int64_t value) {
        const bool warn = value != 0 && value != last;
        last = value;
        return warn;
    }
};

} // namespace base
