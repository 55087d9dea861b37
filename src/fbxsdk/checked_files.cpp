// The scene bridge's file access: regular files only, the scene file read
// through its checked descriptor.

#include "fbxsdk/checked_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include "platform/platform.h"

namespace fbxsdk {

namespace {

// A read-only stream over a descriptor through pread, presenting the file
// without its `hidden` ranges (sorted, disjoint).
class Checked_Stream : public Assimp::IOStream {
public:
    Checked_Stream(int fd, uint64_t physical_size, const std::vector<Byte_Range>& hidden) : fd_(fd) {
        uint64_t gone = 0;
        for (const Byte_Range& r : hidden) {
            logical_begin_.push_back(r.begin - gone);
            gone += r.end - r.begin;
            gone_after_.push_back(gone);
        }
        size_ = physical_size - gone;
    }
    ~Checked_Stream() override { ::close(fd_); }

    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0) return 0;
        const uint64_t wanted = std::min<uint64_t>(uint64_t(size) * count, size_ - std::min(size_, position_));
        char* out = static_cast<char*>(buffer);
        uint64_t done = 0;
        while (done < wanted) {
            // The hidden ranges before the logical position move it on in
            // the file; the next one ends the run that can be read at once.
            const size_t k = size_t(std::upper_bound(logical_begin_.begin(), logical_begin_.end(), position_) -
                                    logical_begin_.begin());
            const uint64_t physical = position_ + (k ? gone_after_[k - 1] : 0);
            const uint64_t run = k < logical_begin_.size() ? logical_begin_[k] - position_ : UINT64_MAX;
            const size_t chunk = size_t(std::min(wanted - done, run));
            const ssize_t n = ::pread(fd_, out + done, chunk, off_t(physical));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += uint64_t(n);
            position_ += uint64_t(n);
        }
        return size_t(done / size);
    }

    size_t Write(const void*, size_t, size_t) override { return 0; }

    aiReturn Seek(size_t offset, aiOrigin origin) override {
        uint64_t to = 0;
        switch (origin) {
        case aiOrigin_SET: to = offset; break;
        case aiOrigin_CUR: to = position_ + offset; break;
        case aiOrigin_END: to = size_ - std::min<uint64_t>(size_, offset); break;
        default: return aiReturn_FAILURE;
        }
        if (to > size_) return aiReturn_FAILURE;
        position_ = to;
        return aiReturn_SUCCESS;
    }

    size_t Tell() const override { return size_t(position_); }
    size_t FileSize() const override { return size_t(size_); }
    void Flush() override {}

private:
    int fd_;
    // Per hidden range: where it begins in the presented bytes, and the
    // hidden bytes up to its end.
    std::vector<uint64_t> logical_begin_, gone_after_;
    uint64_t size_ = 0;     // logical
    uint64_t position_ = 0;          // logical
};

// The library's file access: regular files only. The scene file itself is
// read through the descriptor that was checked, so what the library reads is
// what the check saw.
class Checked_Files : public Assimp::IOSystem {
public:
    Checked_Files(std::string path, int fd, uint64_t size, std::vector<Byte_Range> hidden)
        : path_(std::move(path)), fd_(fd), size_(size), hidden_(std::move(hidden)) {}
    ~Checked_Files() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Exists(const char* path) const override {
        struct stat st{};
        return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
    }

    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (!path || !mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
        if (path_ == path && fd_ >= 0) {
            const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
            return fd < 0 ? nullptr : new Checked_Stream(fd, size_, hidden_);
        }
        const int fd = platform::open_regular_file(path);
        if (fd < 0) return nullptr;
        struct stat st{};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return nullptr;
        }
        return new Checked_Stream(fd, uint64_t(st.st_size), std::vector<Byte_Range>{});
    }

    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    std::string path_;
    int fd_;
    uint64_t size_;
    std::vector<Byte_Range> hidden_;
};

} // namespace

Assimp::IOSystem* make_checked_files(std::string path, int fd, uint64_t size, std::vector<Byte_Range> hidden) {
    return new Checked_Files(std::move(path), fd, size, std::move(hidden));
}

} // namespace fbxsdk
