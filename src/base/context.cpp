/*
 * Gives each thread its own allocators, logger and assertion handler, and formats the text that
 * logging and assertions pass on. The first call of context() on a thread builds that state,
 * including a private arena behind the temporary allocator; tprintf fills that arena and free_temp
 * empties it. Allocators are a procedure plus a data pointer, so heap and arena are reached
 * through the same mem_ calls. Only the process logger is shared between threads, under a mutex.
 */
#include "base/context.h"

#include "base/arena_usage.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace base {

// [SECTION] Source locations

std::string format_location(const Source_Location& loc) {
    return format("%s(%d:%d)", loc.file_path ? loc.file_path : "", loc.line, loc.column);
}

// [SECTION] Allocators and arenas

namespace {

void* heap_proc(void*, Allocator_Mode mode, size_t size, size_t alignment, void* memory) {
    switch (mode) {
    case Allocator_Mode::Alloc: {
        if (alignment < alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
        // Rounds up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at
        // alignment 16 become 32. A sum that wraps around comes out below size and is refused; a
        // size of 0 still gets one alignment unit.
        size_t rounded = (size + alignment - 1) / alignment * alignment;
        if (rounded < size) return nullptr;
        // calloc's memory is aligned for any type; a large block comes
        // straight from the system, already zero, so its pages are not
        // written (nor made resident) until used.
        const size_t bytes = rounded == 0 ? alignment : rounded;
        if (alignment <= alignof(std::max_align_t)) return std::calloc(1, bytes);
        void* p = std::aligned_alloc(alignment, bytes);
        if (p) std::memset(p, 0, bytes);
        return p;
    }
    case Allocator_Mode::Free:
        std::free(memory);
        return nullptr;
    case Allocator_Mode::Free_All:
        return nullptr;
    }
    return nullptr;
}

void* arena_proc(void* data, Allocator_Mode mode, size_t size, size_t alignment, void*) {
    Arena& arena = *static_cast<Arena*>(data);
    switch (mode) {
    case Allocator_Mode::Alloc: return arena_alloc(arena, size, alignment);
    case Allocator_Mode::Free: return nullptr;
    case Allocator_Mode::Free_All: arena_free_all(arena); return nullptr;
    }
    return nullptr;
}

} // namespace

struct Arena_Block {
    Arena_Block* prev;
    size_t capacity;
    size_t used;
    alignas(std::max_align_t) unsigned char bytes[];
};

Allocator heap_allocator() { return {heap_proc, nullptr}; }

void* mem_alloc(Allocator a, size_t size, size_t alignment) {
    // An allocator without a procedure means the heap; mem_free makes the same substitution, so
    // the pair stays matched.
    if (!a.procedure) a = heap_allocator();
    return a.procedure(a.data, Allocator_Mode::Alloc, size, alignment, nullptr);
}

void mem_free(Allocator a, void* memory) {
    if (!a.procedure) a = heap_allocator();
    a.procedure(a.data, Allocator_Mode::Free, 0, 0, memory);
}

void mem_free_all(Allocator a) {
    if (a.procedure) a.procedure(a.data, Allocator_Mode::Free_All, 0, 0, nullptr);
}

void arena_init(Arena& arena, size_t block_size) {
    arena.current = nullptr;
    arena.block_size = block_size ? block_size : 64 * 1024;
}

// Bumps the current block, or chains a new one and retries there. Only the newest block is tried,
// so the unused tail of an older one stays idle until the arena is cleared.
void* arena_alloc(Arena& arena, size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = alignof(std::max_align_t);
    Arena_Block* b = arena.current;
    if (b) {
        uintptr_t base_address = reinterpret_cast<uintptr_t>(b->bytes);
        // Aligns the address itself, not the offset: with bytes at 0x1000, 5 used and alignment 8,
        // the result is 0x1008, offset 8. The mask works because the alignment is a power of two
        // by now.
        uintptr_t at = (base_address + b->used + alignment - 1) & ~(uintptr_t(alignment) - 1);
        size_t offset = at - base_address;
        // Padding can push the offset past the capacity, so that is tested first; otherwise the
        // unsigned subtraction would wrap.
        if (offset <= b->capacity && size <= b->capacity - offset) {
            b->used = offset + size;
            // Blocks come from malloc or are reused after a clear, so old bytes must be wiped here
            // to keep the promise of zeroed memory.
            std::memset(b->bytes + offset, 0, size);
            return b->bytes + offset;
        }
    }
    // The extra alignment bytes cover the worst padding at the start of a block, so the retry
    // below fits and the recursion goes one level deep.
    size_t need = size + alignment;
    if (need < size) return nullptr;
    size_t capacity = need > arena.block_size ? need : arena.block_size;
    auto* nb = static_cast<Arena_Block*>(std::malloc(sizeof(Arena_Block) + capacity));
    if (!nb) return nullptr;
    nb->prev = b;
    nb->capacity = capacity;
    nb->used = 0;
    arena.current = nb;
    return arena_alloc(arena, size, alignment);
}

void arena_free_all(Arena& arena) {
    // Keep the largest block so a steady per-frame load stops allocating.
    Arena_Block* keep = nullptr;
    for (Arena_Block* b = arena.current; b;) {
        Arena_Block* prev = b->prev;
        // Walks from newest to oldest. With capacities 64K, 100K, 64K the first is freed when the
        // second is met, and the third is freed directly; on a tie the newer block stays. Freeing
        // keep is harmless to the walk, which has already passed it.
        if (!keep || b->capacity > keep->capacity) {
            if (keep) std::free(keep);
            keep = b;
        } else {
            std::free(b);
        }
        b = prev;
    }
    if (keep) {
        keep->prev = nullptr;
        keep->used = 0;
    }
    arena.current = keep;
}

void arena_destroy(Arena& arena) {
    for (Arena_Block* b = arena.current; b;) {
        Arena_Block* prev = b->prev;
        std::free(b);
        b = prev;
    }
    // The block size is left alone, so the arena can allocate again after this.
    arena.current = nullptr;
}

// Holds the arena's address: the arena must not move, and must outlive the allocator and its
// copies.
Allocator arena_allocator(Arena& arena) { return {arena_proc, &arena}; }

// [SECTION] Loggers

namespace {
std::mutex process_logger_mutex;
Logger process_logger_value;
} // namespace

void set_process_logger(const Logger& logger) {
    std::lock_guard lock(process_logger_mutex);
    process_logger_value = logger;
}

Logger process_logger() {
    std::lock_guard lock(process_logger_mutex);
    return process_logger_value;
}

// [SECTION] Context

void default_assertion_failure_proc(std::string_view prefix, std::string_view message,
                                    const Source_Location& location) {
    std::string line = format_location(location);
    line += ' ';
    line += prefix;
    if (!message.empty()) {
        line += ": ";
        line += message;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

namespace {

// The context's temporary allocator points at temp in this same object, so the two live and die
// with the thread. The logger is copied once here; a later set_process_logger does not reach
// threads that already have a context.
struct Thread_State {
    Arena temp;
    Context context;
    Thread_State() {
        arena_init(temp, 256 * 1024);
        context.allocator = heap_allocator();
        context.temp_allocator = arena_allocator(temp);
        context.logger = process_logger();
        context.assertion_failure_proc = default_assertion_failure_proc;
    }
    ~Thread_State() { arena_destroy(temp); }
};

Thread_State& thread_state() {
    thread_local Thread_State state;
    return state;
}

} // namespace

Context& context() { return thread_state().context; }

void free_temp() { mem_free_all(context().temp_allocator); }

std::string vformat(const char* fmt, va_list args) {
    char small[512];
    va_list copy;
    // The first vsnprintf consumes its argument list, and a long text needs a second pass over the
    // same arguments.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // n excludes the terminator: 511 characters fit the buffer, while 512 would have been cut
    // short and take the path below.
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string out(size_t(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

std::string_view tprintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    // The extra byte holds a terminator outside the returned view, so its data can also be passed
    // on as a C string.
    auto* p = static_cast<char*>(mem_alloc(context().temp_allocator, s.size() + 1, 1));
    if (!p) return {};
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return {p, s.size()};
}

// [SECTION] Logging and assertion macros

void log_message(Logger_Level level, const Source_Location& location, std::string_view message) {
    const Logger& logger = context().logger;
    if (!logger.procedure) return;
    if (int32_t(level) < int32_t(logger.lowest_level)) return;
    logger.procedure(logger.data, level, message, logger.options, location);
}

void log_at(Logger_Level level, const Source_Location& location, const char* fmt, ...) {
    const Logger& logger = context().logger;
    // Tested before formatting, so a suppressed message costs no vformat call.
    if (!logger.procedure || int32_t(level) < int32_t(logger.lowest_level)) return;
    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    logger.procedure(logger.data, level, message, logger.options, location);
}

void assertion_failure(std::string_view prefix, std::string_view message, const Source_Location& location) {
    Assertion_Failure_Proc proc = context().assertion_failure_proc;
    if (!proc) proc = default_assertion_failure_proc;
    proc(prefix, message, location);
    std::abort(); // a handler must not return
}

void assertion_failuref(std::string_view prefix, const Source_Location& location, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    assertion_failure(prefix, message, location);
}

void runtime_assertion_failed(const Source_Location& location) {
    assertion_failure("Runtime assertion", "", location);
}

void runtime_assertion_failed(const Source_Location& location, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    assertion_failure("Runtime assertion", message, location);
}

} // namespace base

namespace base {

// Since used is an offset within the block, it includes alignment padding; capacity leaves out the
// block headers.
Arena_Usage arena_usage(const Arena& arena) {
    Arena_Usage u;
    for (const Arena_Block* b = arena.current; b; b = b->prev) {
        u.blocks += 1;
        u.used += b->used;
        u.capacity += b->capacity;
    }
    return u;
}

} // namespace base
