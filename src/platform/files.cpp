#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

bool file_write_protected(std::string_view path) {
    const std::string p(path);
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return false;
    return (st.st_mode & 0222) == 0 || ::access(p.c_str(), W_OK) != 0;
}

bool get_file_write_time(std::string_view path, int64_t* out) {
    struct stat st{};
    if (::stat(std::string(path).c_str(), &st) != 0) return false;
    *out = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return true;
}

int open_regular_file(std::string_view path, std::string* why) {
    std::string reason;
    int fd = -1;
    if (path.find('\0') != std::string_view::npos) {
        reason = "the name holds a zero byte";
    } else {
        // Without waiting: a named pipe that no program writes would hold a
        // blocking open for good.
        fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            reason = errno == ENOENT ? "the file does not exist"
                                     : std::string("the file cannot be opened: ") + std::strerror(errno);
        } else {
            struct stat st{};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                reason = S_ISDIR(st.st_mode)    ? "it is a folder, not a file"
                         : S_ISFIFO(st.st_mode) ? "it is a named pipe, not a file"
                                                : "it is not a regular file";
                ::close(fd);
                fd = -1;
            } else {
                // Reads of a regular file never wait anyway; the flag goes all the same.
                const int flags = ::fcntl(fd, F_GETFL);
                if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            }
        }
    }
    if (fd < 0 && why) *why = std::move(reason);
    return fd;
}

bool read_entire_file(std::string_view path, std::string& out, std::string* why) {
    return read_file_prefix(path, SIZE_MAX, out, why);
}

bool read_file_prefix(std::string_view path, size_t max_bytes, std::string& out, std::string* why) {
    int fd = open_regular_file(path, why);
    if (fd < 0) return false;
    std::string data;
    char buf[65536];
    while (data.size() < max_bytes) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, max_bytes - data.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (why) *why = std::string("the file cannot be read: ") + std::strerror(errno);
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

namespace {

// Follows symbolic links from `path` to the file they finally name (which
// need not exist yet). False for a loop or a link that cannot be read.
bool resolve_links(const std::string& path, std::string& out) {
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        std::string link(size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) return false;
        link.resize(size_t(n));
        if (link.starts_with("/")) {
            p = link;
        } else {
            size_t slash = p.rfind('/');
            p = slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
        }
    }
    return false;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether `name` is "<base>.tmp-<pid>-<hex>" and gives the pid.
bool parse_temporary_name(std::string_view name, std::string_view base, long& pid) {
    std::string prefix = std::string(base) + ".tmp-";
    if (!name.starts_with(prefix)) return false;
    std::string_view rest = name.substr(prefix.size());
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) return false;
    pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    std::string_view hex = rest.substr(dash + 1);
    if (hex.empty() || hex.size() > 16) return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return pid > 0;
}

// A save killed midway leaves its temporary beside the file; the next save
// of the same file removes those whose writer no longer runs.
void remove_stale_temporaries(const std::string& target) {
    std::string folder = folder_of(target);
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        long pid = 0;
        if (!parse_temporary_name(entry->d_name, base, pid) || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue; // still running (or not ours to ask)
        std::string stale = folder == "/" ? "/" + std::string(entry->d_name) : folder + "/" + entry->d_name;
        if (::unlink(stale.c_str()) == 0) LOG_INFO("Removed the stale temporary file %s", stale.c_str());
    }
    ::closedir(dir);
}

} // namespace

bool begin_atomic_write(std::string_view path, Atomic_Write& out, Link_Rule links) {
    out = {};
    // Following links, the file a symbolic link names is replaced, not the
    // link; otherwise a link under the name is refused.
    if (links == Link_Rule::Follow) {
        if (!resolve_links(std::string(path), out.target)) return false;
    } else {
        struct stat own{};
        if (::lstat(std::string(path).c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
            // A link to a device or a folder is refused for what it names,
            // as it would be without the link.
            struct stat named{};
            const bool names = ::stat(std::string(path).c_str(), &named) == 0 && !S_ISREG(named.st_mode);
            errno = !names ? ELOOP : S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        out.target = std::string(path);
    }
    remove_stale_temporaries(out.target);
    out.temp = base::format("%s.tmp-%d-%llx", out.target.c_str(), int(::getpid()),
                            (unsigned long long)(random_u64() & 0xffffffff));
    struct stat old{};
    const bool exists = ::stat(out.target.c_str(), &old) == 0;
    // A device, a folder or a pipe under the name is never replaced by a
    // regular file (for a privileged writer the rename would succeed).
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    out.replacing = exists;
    out.mode = out.replacing ? old.st_mode & 07777 : 0;
    out.uid = old.st_uid;
    out.gid = old.st_gid;
    return true;
}

namespace {

// The new file keeps the replaced one's permission bits (and, where we
// may, its owner).
bool keep_old_attributes(int fd, const Atomic_Write& write) {
    if (!write.replacing) return true;
    if (::fchmod(fd, mode_t(write.mode)) != 0) return false;
    // Best effort: only a privileged writer may keep another user's owner.
    [[maybe_unused]] int owner_kept = ::fchown(fd, uid_t(write.uid), gid_t(write.gid));
    return true;
}

} // namespace

bool commit_atomic_write(Atomic_Write& write) {
    int fd = ::open(write.temp.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && keep_old_attributes(fd, write) && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok && ::rename(write.temp.c_str(), write.target.c_str()) != 0) ok = false;
    if (!ok) {
        abort_atomic_write(write);
        return false;
    }
    // The rename itself reaches the disk only with its folder.
    int folder = ::open(folder_of(write.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (::fsync(folder) != 0 && errno != EINVAL)
            LOG_WARN("Could not flush the folder of %s: %s", write.target.c_str(), std::strerror(errno));
        ::close(folder);
    }
    return true;
}

void abort_atomic_write(Atomic_Write& write) {
    // The caller reports the first failure's errno, not the clean-up's.
    const int saved = errno;
    if (!write.temp.empty()) ::unlink(write.temp.c_str());
    errno = saved;
}

bool write_file_atomic(std::string_view path, std::span<const uint8_t> data, Link_Rule links) {
    Atomic_Write write;
    if (!begin_atomic_write(path, write, links)) return false;
    int fd = ::open(write.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, write.replacing ? 0600 : 0666);
    if (fd < 0) return false;
    bool ok = true;
    const uint8_t* p = data.data();
    size_t left = data.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        abort_atomic_write(write);
        return false;
    }
    return commit_atomic_write(write);
}

namespace {

// The process id a lock file names; 0 when it names none.
int64_t lock_file_holder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    int64_t pid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && pid < INT64_MAX / 10; i++) pid = pid * 10 + (text[i] - '0');
    return pid;
}

} // namespace

Folder_Lock_Result folder_lock_take(std::string_view folder, std::string_view name, Folder_Lock& out, int64_t* holder,
                                    std::string* reason) {
    out = {};
    make_directory_recursive(folder);
    const std::string path = std::string(folder) + "/" + std::string(name);
    auto failed = [&](int error) {
        if (reason) *reason = std::strerror(error);
        return Folder_Lock_Result::Failed;
    };
    // A holder removes its file as it lets the lock go: a lock taken on a
    // file no longer at the path is tried again on the one there now.
    for (int attempt = 0; attempt < 64; attempt++) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return failed(errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK && holder) *holder = lock_file_holder(fd);
            ::close(fd);
            return error == EWOULDBLOCK ? Folder_Lock_Result::Held : failed(error);
        }
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            return failed(EINVAL);
        }
        out.taken_over_from = lock_file_holder(fd);
        const std::string pid = std::to_string(int64_t(::getpid())) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
            const int error = errno != 0 ? errno : EIO;
            ::close(fd);
            return failed(error);
        }
        out.fd = fd;
        out.path = path;
        return Folder_Lock_Result::Taken;
    }
    return failed(EAGAIN);
}

void folder_lock_release(Folder_Lock& lock) {
    if (lock.fd < 0) return;
    // Removed while still held: whoever opens the path next makes a new
    // file, and one that opened this file before finds it gone once it
    // holds it.
    ::unlink(lock.path.c_str());
    ::close(lock.fd);
    lock = {};
}

} // namespace platform
