/*
 * Packs several buffers into one anonymous memory mapping. Parts are recorded first, then a single
 * commit assigns their offsets and maps the block, after which addresses are looked up by index.
 * Inserts must precede the commit, because a repeated commit returns true without laying anything
 * out again.
 */
#include "platform/platform.h"

#include <bit>
#include <sys/mman.h>
#include <unistd.h>

#include "base/context.h"

namespace platform {

namespace {
// Sets overflow but never clears it, so one check after the whole layout covers every step.
uint64_t round_up(uint64_t v, uint64_t a, bool& overflow) {
    if (a <= 1) return v;
    uint64_t r = v % a;
    if (r == 0) return v;
    if (v > UINT64_MAX - (a - r)) overflow = true;
    return v + (a - r);
}
} // namespace

void aggregate_init(Aggregate& a) {
    a.parts.clear();
    a.parts.reserve(16);
    a.block = nullptr;
    a.block_size = 0;
}

int64_t aggregate_insert(Aggregate& a, uint64_t element_size, uint64_t count, uint64_t alignment) {
    uint64_t size = 0;
    if (__builtin_mul_overflow(element_size, count, &size)) return -1;
    if (alignment < 4) alignment = 4;
    // Rounds up to a power of two, so 24 becomes 32.
    alignment = std::bit_ceil(alignment);
    a.parts.push_back({size, alignment, 0});
    return int64_t(a.parts.size() - 1);
}

bool aggregate_commit(Aggregate& a) {
    if (a.block) return true;
    bool overflow = false;
    uint64_t offset = 0, largest = 4;
    for (Aggregate_Part& p : a.parts) {
        // Sizes 10 and 8 with alignments 4 and 16 get offsets 0 and 16; the end, 24, is then
        // padded to 32 and to a whole page.
        p.offset = round_up(offset, p.alignment, overflow);
        if (p.offset > UINT64_MAX - p.size) overflow = true;
        offset = p.offset + p.size;
        if (p.alignment > largest) largest = p.alignment;
    }
    uint64_t total = round_up(offset, largest, overflow);
    long page = ::sysconf(_SC_PAGESIZE);
    total = round_up(total, page > 0 ? uint64_t(page) : 4096, overflow);
    // mmap rejects length zero, so a set without bytes still gets one page.
    if (total == 0) total = page > 0 ? uint64_t(page) : 4096;
    if (overflow) {
        LOG_ERROR("aggregate block too large");
        return false;
    }
    void* block = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        LOG_ERROR("could not commit an aggregate block of %llu bytes", (unsigned long long)total);
        return false;
    }
    // Large blocks (volume read-backs of a hundred megabytes) fault in far
    // fewer pages as huge pages; a refusal only costs the hint.
    if (total >= (uint64_t(2) << 20)) ::madvise(block, total, MADV_HUGEPAGE);
    a.block = block;
    a.block_size = total;
    return true;
}

void* aggregate_part(const Aggregate& a, int64_t index) {
    // Null until the commit succeeds, and for the -1 of a failed insert.
    if (!a.block || index < 0 || uint64_t(index) >= a.parts.size()) return nullptr;
    return static_cast<uint8_t*>(a.block) + a.parts[size_t(index)].offset;
}

void aggregate_fini(Aggregate& a) {
    if (a.block) ::munmap(a.block, a.block_size);
    a.block = nullptr;
    a.block_size = 0;
    a.parts.clear();
    a.parts.shrink_to_fit();
}

} // namespace platform
