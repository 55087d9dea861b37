#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/context.h"

namespace platform {

std::vector<std::string> directory_prefixes(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::vector<std::string> out;
    for (size_t i = 0; i < p.size(); i++)
        if (p[i] == '/') out.push_back(p.substr(0, i));
    out.push_back(p);
    return out;
}

void make_directory_recursive(std::string_view path) {
    for (const std::string& prefix : directory_prefixes(path)) {
        if (prefix.empty()) continue; // the root of an absolute path
        ::mkdir(prefix.c_str(), 0755);
    }
}

std::string create_file_get_short_path(std::string_view path) {
    std::string p(path);
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    return file_exists(p) ? p : std::string();
}

bool file_exists(std::string_view path) {
    struct stat st{};
    return ::stat(std::string(path).c_str(), &st) == 0;
}

bool get_file_write_time(std::string_view path, int64_t* out) {
    struct stat st{};
    if (::stat(std::string(path).c_str(), &st) != 0) return false;
    *out = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return true;
}

bool read_entire_file(std::string_view path, std::string& out) { return read_file_prefix(path, SIZE_MAX, out); }

bool read_file_prefix(std::string_view path, size_t max_bytes, std::string& out) {
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char buf[65536];
    while (data.size() < max_bytes) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, max_bytes - data.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    out = std::move(data);
    return true;
}

bool write_file_atomic(std::string_view path, std::span<const uint8_t> data) {
    std::string target(path);
    std::string temp = base::format("%s.tmp-%d-%llx", target.c_str(), int(::getpid()),
                                    (unsigned long long)(random_u64() & 0xffffffff));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const uint8_t* p = data.data();
    size_t left = data.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

} // namespace platform
