// FGA vector-field files: tokens, number values, the parse and the file load.

#include "fga/fga.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace fga {

namespace {

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// A grid size as the file gives it: truncated towards zero, at least 1 and
// within 32 bits; 0 marks a size the grid cannot have.
int32_t grid_size(float value) {
    if (!std::isfinite(value)) return 0;
    const double whole = std::trunc(double(value));
    if (whole < 1.0 || whole > double(INT32_MAX)) return 0;
    return int32_t(whole);
}

} // namespace

Number_Token split_number_token(std::string_view text) {
    // Number characters are ASCII, and no byte of a multi-byte UTF-8
    // sequence is below 0x80, so scanning bytes finds the same tokens as
    // scanning runes.
    size_t start = 0;
    while (start < text.size() && !is_number_char(text[start])) start++;
    if (start == text.size()) return {};
    size_t end = start;
    while (end < text.size() && is_number_char(text[end])) end++;
    return {text.substr(start, end - start), text.substr(end)};
}

double number_value(std::string_view token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    double value = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') value = value * 10 + double(token[i++] - '0');
    if (i < token.size() && token[i] == '.') {
        i++;
        double scale = 1;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
            scale *= 10;
            value += double(token[i++] - '0') / scale;
        }
    }
    return negative ? -value : value;
}

namespace {

// The numbers of an FGA text fed in pieces, with the values number_value
// gives their tokens, and the groups the parse makes of them. Memory: the
// vectors of the grid, reserved once from the header (never more than the
// bytes left could hold), and nothing of the text.
struct Fga_Reader {
    uint64_t bytes = 0; // of the whole text, for the bound on the vector count

    // The token being read, as number_value reads it.
    enum class Phase { None, Sign, Integer, Fraction, Done };
    Phase phase = Phase::None;
    bool negative = false;
    double value = 0, scale = 1;

    uint64_t count = 0;          // numbers so far
    std::array<float, 9> header{}; // num, min_bounds, max_bounds as read
    std::array<float, 3> vector{};
    uint64_t expected = 0; // vectors the grid takes once its size is read; 0 before or when it cannot be one
    bool failed = false;
    Fga_File file;

    void feed(std::string_view text, uint64_t at) {
        for (size_t i = 0; i < text.size() && !failed; i++) {
            const char c = text[i];
            if (!is_number_char(c)) {
                if (phase != Phase::None) end_token(at + i);
                continue;
            }
            if (phase == Phase::None) {
                phase = Phase::Sign;
                negative = false;
                value = 0;
                scale = 1;
            }
            step(c);
        }
    }

    void step(char c) {
        const bool digit = c >= '0' && c <= '9';
        switch (phase) {
        case Phase::Sign:
            if (c == '+' || c == '-') {
                negative = c == '-';
                phase = Phase::Integer;
                return;
            }
            phase = Phase::Integer;
            [[fallthrough]];
        case Phase::Integer:
            if (digit) value = value * 10 + double(c - '0');
            else phase = c == '.' ? Phase::Fraction : Phase::Done;
            return;
        case Phase::Fraction:
            if (digit) {
                scale *= 10;
                value += double(c - '0') / scale;
            } else {
                phase = Phase::Done;
            }
            return;
        case Phase::None:
        case Phase::Done: return;
        }
    }

    void end_token(uint64_t offset) {
        phase = Phase::None;
        const float v = float(negative ? -value : value);
        const uint64_t k = count++;
        if (k < 9) {
            header[k] = v;
            if (k == 2) size_grid(offset);
            // Bounds must be numbers the simulation can use.
            if (k >= 3 && !std::isfinite(v)) failed = true;
            return;
        }
        if (!std::isfinite(v)) {
            failed = true; // a number too large for a float reads as infinity
            return;
        }
        vector[(k - 9) % 3] = v;
        if ((k - 9) % 3 != 2) return;
        // One more than the grid takes already decides: stop there.
        if (file.vectors.size() >= expected) {
            failed = true;
            return;
        }
        file.vectors.push_back(vector);
    }

    // The grid's vector count from its three sizes, and room for exactly as
    // many; a grid the rest of the text cannot hold fails at once.
    void size_grid(uint64_t offset) {
        uint64_t product = 1;
        for (size_t k = 0; k < 3; k++) {
            const int32_t n = grid_size(header[k]);
            if (n == 0 || product > UINT64_MAX / uint64_t(n)) {
                failed = true;
                return;
            }
            product *= uint64_t(n);
        }
        // A vector takes at least five bytes: three digits and two separators.
        if (product > (bytes - std::min(bytes, offset)) / 5 + 1) {
            failed = true;
            return;
        }
        expected = product;
        file.vectors.reserve(size_t(product));
    }

    Fga_File finish() {
        if (phase != Phase::None && !failed) end_token(bytes);
        // The simulation reads num.x * num.y * num.z vectors: every size must
        // be a real cell count and the exact product the number of vectors.
        if (failed || count < 3 || expected != uint64_t(file.vectors.size())) return {};
        for (size_t k = 0; k < 3; k++) file.num[k] = grid_size(header[k]);
        file.min_bounds = {header[3], header[4], header[5]};
        file.max_bounds = {header[6], header[7], header[8]};
        return std::move(file);
    }
};

} // namespace

Fga_File parse(std::string_view data) {
    try {
        Fga_Reader reader;
        reader.bytes = data.size();
        reader.feed(data, 0);
        return reader.finish();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Fga_File load(const std::string& path) {
    const int fd = platform::open_regular_file(path);
    if (fd < 0) return {};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > MAX_FILE_BYTES) {
        ::close(fd);
        return {};
    }
    // Read in pieces: the text is never held whole, only the vectors.
    try {
        Fga_Reader reader;
        reader.bytes = uint64_t(st.st_size);
        std::vector<char> chunk(size_t(1) << 20);
        uint64_t at = 0;
        while (!reader.failed) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // a file that shrank while read gives what was there
            reader.feed(std::string_view(chunk.data(), size_t(n)), at);
            at += uint64_t(n);
        }
        ::close(fd);
        return reader.finish();
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return {};
    }
}

} // namespace fga
