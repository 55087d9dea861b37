#pragma once
// Sequential reads of a scene file through a 1 MiB window, with jumps: the
// checks before the import library and the FBX record reader read a file of
// any size without holding it whole. Only src/fbxsdk includes this.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fbxsdk {

struct Byte_Source {
    int fd = -1;
    std::vector<char> window = std::vector<char>(size_t(1) << 20);
    uint64_t window_start = 0; // file offset of window[0]
    size_t window_length = 0;
    uint64_t offset = 0; // next byte to read
    bool failed = false; // a read error (not the end of the file)

    // The next byte, or -1 at the end of the file or after an error.
    int next() {
        if (offset < window_start || offset >= window_start + window_length) {
            if (!fill()) return -1;
        }
        return static_cast<unsigned char>(window[size_t(offset++ - window_start)]);
    }

    bool fill() {
        window_start = offset;
        window_length = 0;
        for (;;) {
            const ssize_t n = ::pread(fd, window.data(), window.size(), off_t(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) return false;
            window_length = size_t(n);
            return true;
        }
    }

    // Exactly `n` bytes into `out`; false at the end of the file.
    bool read(void* out, size_t n) {
        char* p = static_cast<char*>(out);
        while (n > 0) {
            if (offset < window_start || offset >= window_start + window_length) {
                if (!fill()) return false;
            }
            const size_t at = size_t(offset - window_start);
            const size_t k = std::min(n, window_length - at);
            std::memcpy(p, window.data() + at, k);
            p += k;
            n -= k;
            offset += k;
        }
        return true;
    }

    void seek(uint64_t to) { offset = to; }
};

inline uint64_t little_endian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

} // namespace fbxsdk
