#pragma once
// What an arena holds, for the statistics panels.

#include <cstddef>

#include "base/context.h"

namespace base {

struct Arena_Usage {
    size_t blocks = 0;     // blocks in the chain
    size_t used = 0;       // bytes handed out, over all blocks
    size_t capacity = 0;   // bytes reserved, over all blocks
};

Arena_Usage arena_usage(const Arena& arena);

} // namespace base
