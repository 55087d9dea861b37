// The only translation unit that sees OpenEXR. Every library call sits inside
// a try block: errors become a false or null result and a log line.

#include "exr/exr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfThreading.h>

#include "base/context.h"
#include "platform/platform.h"

namespace exr {

namespace {

constexpr const char* rgba_names[4] = {"R", "G", "B", "A"};

// What a file's channel list gives: how many channels come back and which
// file channel fills each (absent ones read as 0).
struct Channel_Choice {
    bool ok = false;
    int32_t count = 0;
    const char* slices[4] = {};
};

// The file as the library reads it: through the descriptor of the program's
// one regular-file open (a named pipe or a device is refused before the
// library sees it), by position, so the whole file is never held.
class Checked_Input : public Imf::IStream {
public:
    Checked_Input(const char* path, int fd, uint64_t size) : Imf::IStream(path), fd_(fd), size_(size) {}
    ~Checked_Input() override { ::close(fd_); }

    bool read(char c[], int n) override {
        if (n < 0 || uint64_t(n) > size_ - std::min(size_, position_))
            throw IEX_NAMESPACE::InputExc("Unexpected end of file.");
        uint64_t done = 0;
        while (done < uint64_t(n)) {
            const ssize_t got = ::pread(fd_, c + done, size_t(uint64_t(n) - done), off_t(position_ + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw IEX_NAMESPACE::InputExc("Unexpected end of file.");
            done += uint64_t(got);
        }
        position_ += done;
        return position_ < size_;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }

private:
    int fd_;
    uint64_t size_;
    uint64_t position_ = 0;
};

Channel_Choice choose_channels(const Imf::ChannelList& list) {
    int64_t n = 0;
    bool same_type = true;
    Imf::PixelType first = Imf::HALF;
    for (Imf::ChannelList::ConstIterator it = list.begin(); it != list.end(); ++it) {
        if (n == 0) first = it.channel().type;
        else if (it.channel().type != first) same_type = false;
        n++;
    }
    bool has_r = list.findChannel("R"), has_g = list.findChannel("G"), has_b = list.findChannel("B");
    bool has_a = list.findChannel("A");
    bool rgb = has_r && has_g && has_b;

    Channel_Choice c;
    if (!same_type && (n <= 3 || (n == 4 && !rgb) || (n >= 5 && !(rgb && has_a)))) return c;
    if (n > 0 && first == Imf::UINT) return c;
    if (n == 3 && !rgb && list.findChannel("BY") && list.findChannel("RY") && list.findChannel("Y")) return c;
    if (n == 0 || (n >= 5 && !rgb)) return c;

    c.ok = true;
    if (n <= 2) {
        if (list.findChannel("Y")) {
            c.count = 1;
            c.slices[0] = "Y";
        } else {
            // Our own one- and two-channel images are "R" and "R", "G".
            c.count = int32_t(n);
            for (int32_t i = 0; i < c.count; i++) c.slices[i] = rgba_names[i];
        }
        return c;
    }
    c.count = (n == 3 || (rgb && !has_a)) ? 3 : 4;
    for (int32_t i = 0; i < c.count; i++) c.slices[i] = rgba_names[i];
    return c;
}

} // namespace

bool exr_write(const char* path, const void* pixels, int32_t width, int32_t height, int32_t channels,
               int32_t row_stride) {
    if (!path || !pixels || width < 1 || height < 1 || channels < 1 || channels > 4 ||
        int64_t(row_stride) < int64_t(width) * channels * 2) {
        LOG_ERROR("EXR write of %s refused: %dx%d, %d channels, row stride %d", path ? path : "(null)", width,
                  height, channels, row_stride);
        return false;
    }
    try {
        Imf::Header header(width, height, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y, Imf::ZIP_COMPRESSION);
        for (int32_t i = 0; i < channels; i++)
            header.channels().insert(rgba_names[i], Imf::Channel(Imf::HALF, 1, 1, false));
        Imf::FrameBuffer frame;
        char* base = static_cast<char*>(const_cast<void*>(pixels));
        for (int32_t i = 0; i < channels; i++)
            frame.insert(rgba_names[i],
                         Imf::Slice(Imf::HALF, base + 2 * i, size_t(2 * channels), size_t(row_stride), 1, 1, 0.0));
        // Our own stream, so the last buffered bytes and the line offsets
        // the library writes while closing are checked as well: a full disk
        // fails the write instead of leaving a truncated file behind.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            LOG_ERROR("EXR write of %s failed: the file cannot be opened", path);
            return false;
        }
        {
            Imf::StdOFStream stream(out, path);
            Imf::OutputFile file(stream, header, Imf::globalThreadCount());
            file.setFrameBuffer(frame);
            file.writePixels(height);
        }
        out.close();
        if (out.fail()) {
            LOG_ERROR("EXR write of %s failed: the file could not be written completely", path);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("EXR write of %s failed: %s", path, e.what());
    } catch (...) {
        LOG_ERROR("EXR write of %s failed", path);
    }
    return false;
}

uint16_t* exr_read(const char* path, int32_t* width, int32_t* height, int32_t* channels) {
    if (!path || !width || !height || !channels) return nullptr;
    uint16_t* buffer = nullptr;
    std::string why;
    const int fd = platform::open_regular_file(path, &why);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        LOG_WARN("EXR read of %s failed: %s", path, fd < 0 ? why.c_str() : std::strerror(errno));
        return nullptr;
    }
    try {
        Checked_Input input(path, fd, uint64_t(st.st_size));
        Imf::InputFile file(input, Imf::globalThreadCount());
        const Imath::Box2i window = file.header().dataWindow();
        int64_t w = int64_t(window.max.x) - window.min.x + 1;
        int64_t h = int64_t(window.max.y) - window.min.y + 1;
        Channel_Choice choice = choose_channels(file.header().channels());
        if (!choice.ok) {
            LOG_WARN("EXR %s: channel layout not supported", path);
            return nullptr;
        }
        int64_t pixel_bytes = int64_t(2) * choice.count;
        if (w < 1 || h < 1 || w > max_read_bytes / pixel_bytes / h) {
            LOG_WARN("EXR %s: data window (%d, %d) to (%d, %d) refused", path, window.min.x, window.min.y,
                     window.max.x, window.max.y);
            return nullptr;
        }
        int64_t row_bytes = w * pixel_bytes;
        buffer = static_cast<uint16_t*>(std::malloc(size_t(row_bytes * h)));
        if (!buffer) {
            LOG_ERROR("EXR %s: no memory for %lldx%lld pixels", path, (long long)w, (long long)h);
            return nullptr;
        }
        // Pixel (min x, min y) of the data window lands at the buffer start.
        Imf::FrameBuffer frame;
        char* base = reinterpret_cast<char*>(buffer);
        for (int32_t i = 0; i < choice.count; i++)
            frame.insert(choice.slices[i], Imf::Slice::Make(Imf::HALF, base + 2 * i, window, size_t(pixel_bytes),
                                                            size_t(row_bytes), 1, 1, 0.0));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        *width = int32_t(w);
        *height = int32_t(h);
        *channels = choice.count;
        return buffer;
    } catch (const std::exception& e) {
        LOG_WARN("EXR read of %s failed: %s", path, e.what());
    } catch (...) {
        LOG_WARN("EXR read of %s failed", path);
    }
    std::free(buffer);
    return nullptr;
}

} // namespace exr
