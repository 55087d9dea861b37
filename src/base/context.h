#pragma once
// The per-thread context: every procedure reaches its allocator, the
// temporary (per-frame) allocator, the logger and the assertion-failure
// procedure through `context()`. Each thread gets a default context on first
// use (heap allocator, its own temporary arena, the process-wide logger,
// the default assertion handler); the owner of a thread's frame clears the
// temporary allocator with `free_temp()`.
//
// [SECTION] Source locations
// [SECTION] Allocators and arenas
// [SECTION] Loggers
// [SECTION] Context
// [SECTION] Logging and assertion macros

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace base {

// [SECTION] Source locations

struct Source_Location {
    const char* file_path = "";
    int32_t line = 0;
    int32_t column = 0;
    const char* procedure = "";
};

// Compilers whose standard library lacks std::source_location (clang 14
// over libstdc++, used for the fuzzing build) report column 0.
#ifdef __cpp_lib_source_location
#define MV_HERE_COLUMN int32_t(std::source_location::current().column())
#else
#define MV_HERE_COLUMN int32_t(0)
#endif
#define MV_HERE (::base::Source_Location{__FILE__, int32_t(__LINE__), MV_HERE_COLUMN, __func__})

// "path(line:column)"
std::string format_location(const Source_Location& loc);

// [SECTION] Allocators and arenas

enum class Allocator_Mode { Alloc, Free, Free_All };

using Allocator_Proc = void* (*)(void* data, Allocator_Mode mode, size_t size, size_t alignment, void* memory);

struct Allocator {
    Allocator_Proc procedure = nullptr;
    void* data = nullptr;
};

Allocator heap_allocator();
// The memory comes zeroed; null when the allocator cannot provide it.
void* mem_alloc(Allocator a, size_t size, size_t alignment = alignof(std::max_align_t));
void mem_free(Allocator a, void* memory);
void mem_free_all(Allocator a);

struct Arena_Block;

// Bump allocator over a chain of blocks. Individual frees are no-ops;
// `arena_free_all` keeps the largest block for reuse and releases the rest.
struct Arena {
    Arena_Block* current = nullptr;
    size_t block_size = 0;
};

void arena_init(Arena& arena, size_t block_size);
void* arena_alloc(Arena& arena, size_t size, size_t alignment);
void arena_free_all(Arena& arena);
void arena_destroy(Arena& arena);
Allocator arena_allocator(Arena& arena);

// [SECTION] Loggers

// Any level 0..49 is allowed; each band of ten shares its named level.
enum class Logger_Level : int32_t { Debug = 0, Info = 10, Warning = 20, Error = 30, Fatal = 40 };

enum class Logger_Option : uint32_t {
    Level, Date, Time, Short_File_Path, Long_File_Path, Line, Procedure, Terminal_Color, Thread_Id,
};

struct Logger_Options {
    uint32_t bits = 0;
    bool has(Logger_Option o) const { return (bits >> uint32_t(o)) & 1; }
    Logger_Options with(Logger_Option o) const { return {bits | (1u << uint32_t(o))}; }
};

using Logger_Proc = void (*)(void* data, Logger_Level level, std::string_view text, Logger_Options options,
                             const Source_Location& location);

struct Logger {
    Logger_Proc procedure = nullptr;
    void* data = nullptr;
    Logger_Level lowest_level = Logger_Level::Debug;
    Logger_Options options{};
};

// The process-wide logger: new thread contexts start with it.
void set_process_logger(const Logger& logger);
Logger process_logger();

// [SECTION] Context

// Must not return; if it does, the process is aborted anyway.
using Assertion_Failure_Proc = void (*)(std::string_view prefix, std::string_view message,
                                        const Source_Location& location);

// Writes "<location> <prefix>[: <message>]\n" to stderr and aborts, with no clean-up.
[[noreturn]] void default_assertion_failure_proc(std::string_view prefix, std::string_view message,
                                                 const Source_Location& location);

struct Context {
    Allocator allocator;
    Allocator temp_allocator;
    Logger logger;
    Assertion_Failure_Proc assertion_failure_proc = nullptr;
    void* user_ptr = nullptr;
};

// This thread's context.
Context& context();
// Clears this thread's temporary allocator.
void free_temp();
// printf into the temporary allocator; valid until the next `free_temp`.
std::string_view tprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* format, va_list args);

// [SECTION] Logging and assertion macros

void log_message(Logger_Level level, const Source_Location& location, std::string_view message);
void log_at(Logger_Level level, const Source_Location& location, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

[[noreturn]] void assertion_failure(std::string_view prefix, std::string_view message,
                                    const Source_Location& location);
[[noreturn]] void assertion_failuref(std::string_view prefix, const Source_Location& location,
                                     const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void runtime_assertion_failed(const Source_Location& location);
[[noreturn]] void runtime_assertion_failed(const Source_Location& location, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace base

#define LOG_DEBUG(...) ::base::log_at(::base::Logger_Level::Debug, MV_HERE, __VA_ARGS__)
#define LOG_INFO(...) ::base::log_at(::base::Logger_Level::Info, MV_HERE, __VA_ARGS__)
#define LOG_WARN(...) ::base::log_at(::base::Logger_Level::Warning, MV_HERE, __VA_ARGS__)
#define LOG_ERROR(...) ::base::log_at(::base::Logger_Level::Error, MV_HERE, __VA_ARGS__)
#define LOG_FATAL(...) ::base::log_at(::base::Logger_Level::Fatal, MV_HERE, __VA_ARGS__)

// MV_ASSERT(cond) or MV_ASSERT(cond, "format", args...): prefix "Runtime assertion".
#define MV_ASSERT(cond, ...)                                                                 \
    ((cond) ? (void)0                                                                        \
            : ::base::runtime_assertion_failed(MV_HERE __VA_OPT__(, ) __VA_ARGS__))
// A formatted panic: prefix "Panic".
#define MV_PANIC(...) ::base::assertion_failuref("Panic", MV_HERE, __VA_ARGS__)
#define MV_UNREACHABLE() ::base::assertion_failure("panic", "unreachable", MV_HERE)
#define MV_UNIMPLEMENTED() ::base::assertion_failure("not yet implemented", "", MV_HERE)
