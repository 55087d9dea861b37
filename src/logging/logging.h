#pragma once
// The process-wide log: a multi logger feeding the daily file logger and the
// console logger. Every line reads
//   "[INFO ] --- [2026-12-16 22:15:16] [file.cpp:40:procedure()]  message\n"
// The console gets it as text (stdout up to Error, stderr above). The file
// mirevale-YYYY-MM-DD.mvl in <app folder>/log gets one scrambled record per
// line: {u16 length, u16 key, payload}, see `encode_log_record`.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"

namespace logging {

using base::Logger;
using base::Logger_Level;
using base::Logger_Option;
using base::Logger_Options;

// The option set of both loggers (colours are added by `init_loggers` when
// standard output is a terminal).
Logger_Options default_logger_options();

// Creates the log folder and the daily file, builds the file, console and
// multi loggers and installs the multi logger as the process-wide logger and
// in this thread's context. Never fails: without a file only the console logs.
// The console shows lines from `console_lowest` up (debug lines only when
// MIREVALE_CONSOLE_DEBUG asks, whatever this says); the file gets them all.
void init_loggers(std::string_view app_folder, Logger_Level console_lowest = Logger_Level::Info);
// One line to the daily file alone, for a message its caller shows on the
// terminal in words of its own. Nothing before `init_loggers` or without a file.
void log_to_file(Logger_Level level, const base::Source_Location& location, std::string_view message);
// The daily file `init_loggers` opened (empty before, or when it could not).
const std::string& log_file_path();

// "%s/mirevale-%04d-%02d-%02d.mvl" for the UTC day of `unix_seconds`.
std::string daily_log_file_path(std::string_view log_folder, int64_t unix_seconds);

// Loggers. Their data records live for the whole process.
// `fd` may be -1: every write is then dropped. `seed` seeds the scrambler.
Logger create_file_logger(int fd, uint64_t seed);
// A file logger that opens `path` itself and keeps it within `max_bytes`
// (0: no bound): a file already past it at the start, or a line that would
// take it past, moves the file to "<path>.1" (replacing an older one) and a
// new file begins. Every run appends to the day's file, so without a bound
// it grows with every run of the day.
Logger create_daily_file_logger(const std::string& path, uint64_t seed, int64_t max_bytes);
// Whether a logger made by the procedures above has its file open.
bool file_logger_is_open(const Logger& logger);
// The bound of the daily log file.
inline constexpr int64_t max_log_file_bytes = int64_t(64) << 20;
// Writes to `out_fd` for levels up to Error and `err_fd` above.
Logger create_console_logger(int out_fd = 1, int err_fd = 2);
Logger create_multi_logger(std::vector<Logger> loggers);

// The header ("[INFO ] --- [date time] [file:line:proc()] ") into at most
// 1,024 bytes; `unix_seconds` is the clock reading used for date and time.
std::string build_log_header(Logger_Level level, Logger_Options options, const base::Source_Location& location,
                             std::string_view identifier, int64_t unix_seconds);
// Header + " " + message + "\n".
std::string build_log_line(Logger_Level level, Logger_Options options, const base::Source_Location& location,
                           std::string_view message, int64_t unix_seconds, std::string_view identifier = {});

// [SECTION] Records
// Scrambles one line text (at most 65,535 bytes) with `key` into a record.
std::vector<uint8_t> encode_log_record(std::string_view line, uint16_t key);
// Splits a line text into record-sized pieces; only the last piece may end
// in a line feed, so a reader can join the pieces of one line again.
std::vector<std::string_view> split_log_line(std::string_view line);

// Reads a whole log file back: one text per line logged (split pieces are
// joined). Returns false when the bytes end inside a record; the lines
// decoded before the damage are kept.
bool decode_log_file(std::span<const uint8_t> bytes, std::vector<std::string>& lines);

} // namespace logging
