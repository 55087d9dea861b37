#pragma once
// Arrays that live for one frame: taken from this thread's temporary
// allocator (`context().temp_allocator`), never freed one by one, gone at
// the next `free_temp`.

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "base/context.h"

namespace base {

// `count` uninitialised elements of a trivially copyable type from the
// temporary allocator, valid until the next `free_temp`; empty when the
// allocator cannot provide them.
template <class T> std::span<T> temp_array(size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (count == 0) return {};
    void* memory = mem_alloc(context().temp_allocator, count * sizeof(T), alignof(T));
    return memory ? std::span<T>(static_cast<T*>(memory), count) : std::span<T>();
}
// A copy of `items` in the temporary allocator (empty when it cannot be made).
template <class T> std::span<T> temp_copy(std::span<const T> items) {
    std::span<T> copy = temp_array<T>(items.size());
    if (!copy.empty()) std::memcpy(copy.data(), items.data(), items.size_bytes());
    return copy;
}

} // namespace base
