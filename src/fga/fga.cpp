// FGA vector-field files: tokens, number values, the parse and the file load.

#include "fga/fga.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <new>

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

Fga_File parse(std::string_view data) {
    Fga_File file;
    std::array<float, 9> header{}; // num, min_bounds, max_bounds as read
    try {
        file.vectors.reserve(16);
        std::string_view rest = data;
        bool ended = false;
        for (size_t group = 0; !ended; group++) {
            std::array<float, 3> values{};
            for (size_t k = 0; k < 3; k++) {
                const Number_Token t = split_number_token(rest);
                if (t.token.empty()) {
                    ended = true;
                    break;
                }
                rest = t.rest;
                values[k] = float(number_value(t.token));
                if (group < 3) header[group * 3 + k] = values[k];
                else if (k == 2) file.vectors.push_back(values);
            }
        }
    } catch (const std::bad_alloc&) {
        return {};
    }

    // The simulation reads num.x * num.y * num.z vectors: every size must be
    // a real cell count and the exact product the number of vectors.
    uint64_t product = 1;
    for (size_t k = 0; k < 3; k++) {
        const int32_t n = grid_size(header[k]);
        if (n == 0) return {};
        file.num[k] = n;
        if (product > UINT64_MAX / uint64_t(n)) return {};
        product *= uint64_t(n);
    }
    if (product != uint64_t(file.vectors.size())) return {};
    file.min_bounds = {header[3], header[4], header[5]};
    file.max_bounds = {header[6], header[7], header[8]};
    return file;
}

Fga_File load(const std::string& path) {
    // Non-blocking so that a named pipe cannot stall the open; the type
    // check below refuses it anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || uint64_t(st.st_size) > MAX_FILE_BYTES) {
        ::close(fd);
        return {};
    }
    std::string data;
    try {
        data.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return {};
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    data.resize(done); // a file that shrank while read gives what was there
    return parse(data);
}

} // namespace fga
