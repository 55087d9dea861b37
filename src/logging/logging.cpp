/*
 * Turns a log call into one line of text and sends it to the daily file as scrambled records and
 * to the console as plain text. The multi logger hands each call to its parts, and each part
 * builds its own line under its own options. On the file side the line is split into pieces, each
 * piece is encoded with a random key, and the file is moved aside when the next record would not
 * fit. Decoding runs the same position map and byte steps backwards. The file logger guards its
 * generator and its file with separate mutexes, but the globals set at start-up have no lock, so
 * `init_loggers` must finish before other threads log.
 */
#include "logging/logging.h"

#include <algorithm>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/random.h"

namespace logging {

// [SECTION] Scramble constants
// Fixed forever: every log file ever written is read back with these.

namespace {

// A prime above every record length, so the position map is one to one.
constexpr uint64_t SCRAMBLE_STEP = 1000003;

// Runs at compile time. Entries may repeat without harm: a table byte is only xored in, and the
// same xor takes it out again, so the table need not be a permutation.
constexpr std::array<uint8_t, 256> make_scramble_table() {
    std::array<uint8_t, 256> t{};
    uint64_t x = 0x9e3779b97f4a7c15ull; // splitmix64 from a fixed start
    for (auto& v : t) {
        x += 0x9e3779b97f4a7c15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        v = uint8_t(z >> 56);
    }
    return t;
}
constexpr std::array<uint8_t, 256> SCRAMBLE_TABLE = make_scramble_table();

constexpr size_t HEADER_CAPACITY = 1024;
// The largest length the record's 16-bit length field can hold.
constexpr size_t MAX_RECORD_TEXT = 65535;

// Appends into a fixed buffer; text that does not fit is dropped.
struct Header_Buffer {
    char bytes[HEADER_CAPACITY];
    size_t length = 0;
    void append(std::string_view s) {
        // `length` never exceeds the capacity, so this subtraction cannot wrap; a full buffer
        // gives room 0 and the append copies nothing.
        size_t room = HEADER_CAPACITY - length;
        size_t n = s.size() < room ? s.size() : room;
        std::memcpy(bytes + length, s.data(), n);
        length += n;
    }
    void appendf(const char* fmt, auto... args) {
        char tmp[HEADER_CAPACITY];
        int n = std::snprintf(tmp, sizeof tmp, fmt, args...);
        // `snprintf` returns the length it wanted, not the length it wrote. A longer text is
        // therefore cut to the 1,023 characters that are really in `tmp`, and a negative result
        // appends nothing.
        if (n > 0) append({tmp, size_t(n) < sizeof tmp ? size_t(n) : sizeof tmp - 1});
    }
};

// Compares by tens, so a level between the named ones still gets a field: 25 is not below 20 but
// is below 30, and reads as a warning. The names are padded to five characters to keep the columns
// aligned.
const char* level_field(Logger_Level level) {
    int v = int(level);
    if (v < 10) return "[DEBUG] --- ";
    if (v < 20) return "[INFO ] --- ";
    if (v < 30) return "[WARN ] --- ";
    if (v < 40) return "[ERROR] --- ";
    return "[FATAL] --- ";
}

const char* level_color(Logger_Level level) {
    switch (level) {
    case Logger_Level::Debug: return "\033[90m";
    case Logger_Level::Info: return "\033[0m";
    case Logger_Level::Warning: return "\033[33m";
    case Logger_Level::Error:
    case Logger_Level::Fatal: return "\033[31m";
    }
    return "\033[0m";
}

int64_t unix_seconds_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec);
}

// `write` may take only part of the data, so the loop goes on from where it stopped. An error or a
// zero result ends it and drops the rest, since a logger has nowhere to report its own failure.
void write_all(int fd, const uint8_t* data, size_t size) {
    if (fd < 0) return;
    // Stays below the roughly 2 GiB that a single `write` moves at most on Linux.
    constexpr size_t CHUNK = size_t(1) << 30;
    while (size > 0) {
        ssize_t n = ::write(fd, data, size < CHUNK ? size : CHUNK);
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

// [SECTION] Logger data records

struct File_Logger_Data {
    int fd = -1;
    std::string identifier;
    std::mutex generator_mutex; // lines come from any thread
    base::Pcg32 generator;
    // A file of its own (`create_daily_file_logger`): past `max_bytes` it is
    // moved to "<path>.1" (replacing an older one) and begun anew.
    std::string path;
    int64_t max_bytes = 0; // 0: no bound
    // Starts at the size found when the file is opened, so bytes from earlier runs of the day
    // count towards the bound. Guarded by `file_mutex` once the logger is in use.
    int64_t written = 0;   // bytes in the current file
    std::mutex file_mutex;
};

// Opens the file for appending, moving it aside first when it is already
// past its bound; -1 when it cannot be opened.
int open_bounded_log(const std::string& path, int64_t max_bytes, int64_t& size) {
    struct stat st{};
    if (max_bytes > 0 && ::stat(path.c_str(), &st) == 0 && st.st_size >= max_bytes)
        ::rename(path.c_str(), (path + ".1").c_str());
    // Tries an existing file first and creates one only when that fails, so earlier records are
    // kept. `O_APPEND` puts each write at the current end of the file, even when another process
    // has the same file open.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size = fd >= 0 && ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
    return fd;
}

struct Console_Logger_Data {
    int out_fd = 1;
    int err_fd = 2;
    std::string identifier;
};

struct Multi_Logger_Data {
    std::vector<Logger> loggers;
};

// Does not look at the logger's lowest level; the multi logger does that before it calls. `text`
// and `location` are used only during the call.
void file_logger_proc(void* data, Logger_Level level, std::string_view text, Logger_Options options,
                      const base::Source_Location& location) {
    auto& d = *static_cast<File_Logger_Data*>(data);
    int64_t now = unix_seconds_now();
    std::string line = build_log_line(level, options, location, text, now, d.identifier);
    for (std::string_view piece : split_log_line(line)) {
        uint32_t r;
        {
            // Held just for the draw, and released before the file mutex is taken, so the two
            // locks are never nested.
            std::lock_guard lock(d.generator_mutex);
            r = base::pcg32_next(d.generator);
        }
        std::vector<uint8_t> record = encode_log_record(piece, uint16_t(r % 65536));
        // Covers the size check, the move, the write and the count together. Otherwise two threads
        // could both decide to move the file, or one could write to a descriptor the other has
        // just closed.
        std::lock_guard lock(d.file_mutex);
        // With a bound of 1,000 and 950 bytes written, a 50-byte record still fits, while a
        // 51-byte one moves the file first. The 4-byte record header is part of the size. A logger
        // made from a bare descriptor has no path and is never moved.
        if (d.max_bytes > 0 && !d.path.empty() && d.written + int64_t(record.size()) > d.max_bytes) {
            ::close(d.fd);
            ::rename(d.path.c_str(), (d.path + ".1").c_str());
            // Also resets `written` through its last parameter, to 0 for a newly created file.
            d.fd = open_bounded_log(d.path, d.max_bytes, d.written);
        }
        write_all(d.fd, record.data(), record.size());
        d.written += int64_t(record.size());
    }
}

void console_logger_proc(void* data, Logger_Level level, std::string_view text, Logger_Options options,
                         const base::Source_Location& location) {
    auto& d = *static_cast<Console_Logger_Data*>(data);
    std::string line = build_log_line(level, options, location, text, unix_seconds_now(), d.identifier);
    int fd = int(level) <= int(Logger_Level::Error) ? d.out_fd : d.err_fd;
    write_all(fd, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

// The options passed in are ignored: each part uses its own, which is how the console can have
// colours while the file has none.
void multi_logger_proc(void* data, Logger_Level level, std::string_view text, Logger_Options,
                       const base::Source_Location& location) {
    auto& d = *static_cast<Multi_Logger_Data*>(data);
    for (const Logger& l : d.loggers) {
        // The level is checked per part, so a debug line can reach the file and still be kept off
        // the console.
        if (!l.procedure || int(level) < int(l.lowest_level)) continue;
        l.procedure(l.data, level, text, l.options, location);
    }
}

std::string g_log_file_path;
Logger g_file_logger; // the multi logger's file part, once `init_loggers` made it

// Logger data lives for the whole process; keeping each record listed here
// says so (and keeps leak checkers quiet about it).
template <typename T> T* keep_for_process(T* data) {
    static auto* kept = new std::vector<void*>;
    static std::mutex kept_mutex;
    std::lock_guard lock(kept_mutex);
    kept->push_back(data);
    return data;
}

} // namespace

// [SECTION] Header and line

Logger_Options default_logger_options() {
    Logger_Options o;
    for (Logger_Option opt : {Logger_Option::Level, Logger_Option::Date, Logger_Option::Time,
                              Logger_Option::Short_File_Path, Logger_Option::Line, Logger_Option::Procedure})
        o = o.with(opt);
    return o;
}

// Puts the parts in a fixed order: level, date and time, location, identifier. Each part ends in a
// space, and whatever passes the buffer's capacity is cut off.
std::string build_log_header(Logger_Level level, Logger_Options options, const base::Source_Location& location,
                             std::string_view identifier, int64_t unix_seconds) {
    Header_Buffer h;
    if (options.has(Logger_Option::Level)) {
        if (options.has(Logger_Option::Terminal_Color)) h.append(level_color(level));
        h.append(level_field(level));
        if (options.has(Logger_Option::Terminal_Color)) h.append("\033[0m");
    }
    if (options.has(Logger_Option::Date) || options.has(Logger_Option::Time)) {
        time_t t = time_t(unix_seconds);
        tm utc{};
        // UTC, and the reentrant form because several threads may build headers at once.
        gmtime_r(&t, &utc);
        h.append("[");
        if (options.has(Logger_Option::Date)) h.appendf("%d-%02d-%02d ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
        if (options.has(Logger_Option::Time)) h.appendf("%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
        h.append("] ");
    }
    bool any_location = options.has(Logger_Option::Short_File_Path) || options.has(Logger_Option::Long_File_Path) ||
                        options.has(Logger_Option::Line) || options.has(Logger_Option::Procedure);
    if (any_location) {
        h.append("[");
        std::string_view path = location.file_path ? location.file_path : "";
        bool wrote_path = false;
        // The long path wins when both path options are set. With the short one,
        // "src/midi/midi_in.cpp" becomes "midi_in.cpp", and a path without a slash is kept as it
        // is.
        if (options.has(Logger_Option::Long_File_Path)) {
            h.append(path);
            wrote_path = true;
        } else if (options.has(Logger_Option::Short_File_Path)) {
            size_t slash = path.rfind('/');
            h.append(slash == std::string_view::npos ? path : path.substr(slash + 1));
            wrote_path = true;
        }
        if (options.has(Logger_Option::Line)) {
            if (wrote_path) h.append(":");
            h.appendf("%d", location.line);
        }
        if (options.has(Logger_Option::Procedure)) {
            if (options.has(Logger_Option::Short_File_Path) || options.has(Logger_Option::Long_File_Path) ||
                options.has(Logger_Option::Line))
                h.append(":");
            h.appendf("%s()", location.procedure ? location.procedure : "");
        }
        h.append("] ");
    }
    if (!identifier.empty()) {
        h.append("[");
        h.append(identifier);
        h.append("] ");
    }
    return std::string(h.bytes, h.length);
}

std::string build_log_line(Logger_Level level, Logger_Options options, const base::Source_Location& location,
                           std::string_view message, int64_t unix_seconds, std::string_view identifier) {
    std::string line = build_log_header(level, options, location, identifier, unix_seconds);
    line.reserve(line.size() + message.size() + 2);
    // The header already ends in a space, so this one makes the two spaces seen before the
    // message. The final line feed is what `decode_log_file` uses to find the end of a line.
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

// [SECTION] Records

std::vector<uint8_t> encode_log_record(std::string_view line, uint16_t key) {
    size_t n = line.size() < MAX_RECORD_TEXT ? line.size() : MAX_RECORD_TEXT;
    std::vector<uint8_t> record(4 + n);
    // Length and key are stored low byte first, whatever the machine's byte order: a length of 300
    // is stored as 44, 1.
    record[0] = uint8_t(n);
    record[1] = uint8_t(n >> 8);
    record[2] = uint8_t(key);
    record[3] = uint8_t(key >> 8);
    uint8_t* payload = record.data() + 4;
    // Moves each byte to a position that depends on the key. With n = 3 and key = 1 the step is 1
    // modulo 3, so "abc" goes to positions 2, 0 and 1 and is stored as "bca". The step shares no
    // factor with n, so no position is hit twice.
    for (size_t i = 0; i < n; i++) payload[(key + (i + 1) * SCRAMBLE_STEP) % n] = uint8_t(line[i]);
    for (size_t p = 0; p < n; p++) {
        uint8_t b = payload[p];
        // Three byte steps that can each be undone: subtract the key, xor a table byte chosen by
        // position and key, add the length. The decoder must mirror both their order and their
        // values.
        b = uint8_t(b - (key % 256));
        b ^= SCRAMBLE_TABLE[(p + key) % 256];
        b = uint8_t(b + (n % 256));
        payload[p] = b;
    }
    return record;
}

// The pieces are views into `line`, so its text must outlive them. A 65,536-byte line ending in a
// line feed gives a piece of 65,535 bytes and a second one holding just the line feed. An empty
// line gives one empty piece.
std::vector<std::string_view> split_log_line(std::string_view line) {
    std::vector<std::string_view> pieces;
    while (line.size() > MAX_RECORD_TEXT) {
        // A piece ending in a line feed would end the line early for a
        // reader: end it before the line feeds that close it. Only a piece
        // made of nothing but line feeds cannot avoid that; it is kept whole.
        size_t take = MAX_RECORD_TEXT;
        while (take > 0 && line[take - 1] == '\n') take--;
        if (take == 0) take = MAX_RECORD_TEXT;
        pieces.push_back(line.substr(0, take));
        line.remove_prefix(take);
    }
    pieces.push_back(line);
    return pieces;
}

bool decode_log_file(std::span<const uint8_t> bytes, std::vector<std::string>& lines) {
    std::string pending;
    bool have_pending = false;
    size_t at = 0;
    while (at < bytes.size()) {
        // Both length checks subtract from what is left instead of adding to `at`, so a large
        // length cannot overflow them.
        if (bytes.size() - at < 4) return false;
        size_t n = size_t(bytes[at]) | (size_t(bytes[at + 1]) << 8);
        uint16_t key = uint16_t(bytes[at + 2] | (bytes[at + 3] << 8));
        if (bytes.size() - at - 4 < n) return false;
        const uint8_t* payload = bytes.data() + at + 4;
        std::string text(n, '\0');
        for (size_t i = 0; i < n; i++) {
            // The same map as in the encoder, used here to find where byte `i` was put; the byte
            // steps are then undone last to first.
            size_t p = (key + (i + 1) * SCRAMBLE_STEP) % n;
            uint8_t b = payload[p];
            b = uint8_t(b - (n % 256));
            b ^= SCRAMBLE_TABLE[(p + key) % 256];
            b = uint8_t(b + (key % 256));
            text[i] = char(b);
        }
        pending += text;
        have_pending = true;
        // A record that does not end in a line feed is a piece of a longer line, and is held until
        // the piece that ends it arrives.
        if (!pending.empty() && pending.back() == '\n') {
            lines.push_back(std::move(pending));
            pending.clear();
            have_pending = false;
        }
        at += 4 + n;
    }
    // The last line may lack its line feed; it is still handed out, even when empty.
    if (have_pending) lines.push_back(std::move(pending));
    return true;
}

// [SECTION] Loggers

Logger create_file_logger(int fd, uint64_t seed) {
    auto* d = keep_for_process(new File_Logger_Data);
    d->fd = fd;
    base::pcg32_seed(d->generator, seed, seed);
    return {file_logger_proc, d, Logger_Level::Debug, default_logger_options()};
}

Logger create_daily_file_logger(const std::string& path, uint64_t seed, int64_t max_bytes) {
    auto* d = keep_for_process(new File_Logger_Data);
    d->path = path;
    d->max_bytes = max_bytes;
    d->fd = open_bounded_log(path, max_bytes, d->written);
    base::pcg32_seed(d->generator, seed, seed);
    return {file_logger_proc, d, Logger_Level::Debug, default_logger_options()};
}

bool file_logger_is_open(const Logger& logger) {
    // The procedure is compared first because only then does `data` point to a `File_Logger_Data`;
    // the cast would be wrong for other loggers.
    return logger.procedure == file_logger_proc && static_cast<File_Logger_Data*>(logger.data)->fd >= 0;
}

Logger create_console_logger(int out_fd, int err_fd) {
    auto* d = keep_for_process(new Console_Logger_Data);
    d->out_fd = out_fd;
    d->err_fd = err_fd;
    return {console_logger_proc, d, Logger_Level::Debug, default_logger_options()};
}

Logger create_multi_logger(std::vector<Logger> loggers) {
    auto* d = keep_for_process(new Multi_Logger_Data);
    d->loggers = std::move(loggers);
    return {multi_logger_proc, d, Logger_Level::Debug, {}};
}

std::string daily_log_file_path(std::string_view log_folder, int64_t unix_seconds) {
    time_t t = time_t(unix_seconds);
    tm utc{};
    gmtime_r(&t, &utc);
    // The folder is a view that need not end in a zero byte, so its length is passed along.
    return base::format("%.*s/mirevale-%04d-%02d-%02d.mvl", int(log_folder.size()), log_folder.data(),
                        utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
}

void init_loggers(std::string_view app_folder, Logger_Level console_lowest) {
    std::string folder = std::string(app_folder) + "/log";

    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Nanoseconds since 1970, so two runs on the same day start with different seeds. The same
    // clock reading names the file.
    uint64_t seed = uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);

    ::mkdir(folder.c_str(), 0755); // failure (already there, or not possible) is ignored

    std::string path = daily_log_file_path(folder, int64_t(ts.tv_sec));
    Logger file = create_daily_file_logger(path, seed, max_log_file_bytes);
    g_log_file_path = file_logger_is_open(file) ? path : std::string();
    Logger console = create_console_logger();
    // Debug lines go to the file only, unless MIREVALE_CONSOLE_DEBUG asks.
    const char* console_debug = std::getenv("MIREVALE_CONSOLE_DEBUG");
    // Unset, empty and "0" all count as no. Any other value leaves the console at Debug, and
    // `console_lowest` then has no effect.
    if (!(console_debug && *console_debug && std::strcmp(console_debug, "0") != 0))
        console.lowest_level = std::max(console_lowest, Logger_Level::Info);
    const char* term = std::getenv("TERM");
    // Only standard output is tested, and the answer also applies to the fatal lines that go to
    // standard error. An unset TERM does not turn colours off.
    if (::isatty(1) && !(term && std::strcmp(term, "dumb") == 0))
        console.options = console.options.with(Logger_Option::Terminal_Color);

    // A copy that shares its data record with the multi logger's file part, so lines sent through
    // either use the same mutexes, generator and byte count.
    g_file_logger = file;
    Logger multi = create_multi_logger({file, console});
    base::set_process_logger(multi);
    base::context().logger = multi;
}

const std::string& log_file_path() { return g_log_file_path; }

void log_to_file(Logger_Level level, const base::Source_Location& location, std::string_view message) {
    // The procedure is null until `init_loggers` has run. The call goes past the multi logger, so
    // no lowest level is applied.
    if (g_file_logger.procedure) g_file_logger.procedure(g_file_logger.data, level, message, g_file_logger.options, location);
}

} // namespace logging
