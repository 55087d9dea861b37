/*
 * Exercises the logger from text formatting to files on disk. Headers and lines are built from a
 * fixed time and location, so they can be compared as exact strings; encoded records are then
 * decoded again, and whole loggers write to temporary files that are read back. A record is a
 * 4-byte prefix, length then key, both low byte first, followed by the scrambled text. A line too
 * long for one record is split, and decoding has to join its pieces again. The two death tests set
 * up the loggers in a child process, which keeps that setup out of the other tests.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/logging.h"
#include "platform/platform.h"

namespace {

using base::Logger_Level;
using base::Logger_Option;

// A directory, a line, a column and a procedure: the default header keeps the bare file name, line
// and procedure, while the column 5 shows up in none of the expected strings.
const base::Source_Location LOCATION{"/src/graph/node.cpp", 40, 5, "new_node"};
constexpr int64_t DEC_16_2026_221516 = 1797459316; // 2026-12-16 22:15:16 UTC

// mkdtemp writes the chosen name over the X's, so the template has to be a writable array rather
// than a literal. The result points into that array and is copied into the returned string before
// the array goes away. A failure gives an empty string.
std::string temp_dir() {
    char tmpl[] = "/tmp/mv_logging_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// A failed read is recorded with EXPECT and the test goes on with whatever was read, because the
// ASSERT macros cannot be used in a function that returns a value. Converting char to uint8_t
// keeps each bit pattern, so bytes above 127 survive.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s;
    EXPECT_TRUE(platform::read_entire_file(path, s)) << path;
    return {s.begin(), s.end()};
}

TEST(Logging, HeaderReadsLevelDateTimeAndLocation) {
    std::string h = logging::build_log_header(Logger_Level::Info, logging::default_logger_options(), LOCATION, "",
                                              DEC_16_2026_221516);
    EXPECT_EQ(h, "[INFO ] --- [2026-12-16 22:15:16] [node.cpp:40:new_node()] ");
    // The header already ends in one blank and the line adds another before the message, hence the
    // two blanks between the location and "hello".
    std::string line = logging::build_log_line(Logger_Level::Info, logging::default_logger_options(), LOCATION, "hello",
                                               DEC_16_2026_221516);
    EXPECT_EQ(line, h + " hello\n");
    // An empty message still ends with two blanks and a line feed.
    EXPECT_EQ(logging::build_log_line(Logger_Level::Info, logging::default_logger_options(), LOCATION, "",
                                      DEC_16_2026_221516),
              h + " \n");
}

// A level belongs to the band of ten it falls in, so 25 still reads WARN and 49 FATAL. The colour
// goes by the exact level instead: 20 is yellow, but 25 gets the plain reset code in front. Level
// 10 has the reset code too, as INFO has no colour of its own.
TEST(Logging, LevelFieldsAndColoursByBand) {
    struct Case {
        int level;
        const char* plain;
        const char* coloured;
    };
    const Case cases[] = {
        {0, "[DEBUG] --- ", "\033[90m[DEBUG] --- \033[0m"},
        {9, "[DEBUG] --- ", "\033[0m[DEBUG] --- \033[0m"},
        {10, "[INFO ] --- ", "\033[0m[INFO ] --- \033[0m"},
        {20, "[WARN ] --- ", "\033[33m[WARN ] --- \033[0m"},
        {25, "[WARN ] --- ", "\033[0m[WARN ] --- \033[0m"},
        {30, "[ERROR] --- ", "\033[31m[ERROR] --- \033[0m"},
        {40, "[FATAL] --- ", "\033[31m[FATAL] --- \033[0m"},
        {49, "[FATAL] --- ", "\033[0m[FATAL] --- \033[0m"},
    };
    // With the level as the sole option, the time and location passed below must leave no trace in
    // the header.
    base::Logger_Options level_only = base::Logger_Options{}.with(Logger_Option::Level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(logging::build_log_header(Logger_Level(c.level), level_only, LOCATION, "", 0), c.plain);
        EXPECT_EQ(logging::build_log_header(Logger_Level(c.level), level_only.with(Logger_Option::Terminal_Color),
                                            LOCATION, "", 0),
                  c.coloured);
    }
}

// Fields that are switched on share brackets and separators, and those switched off leave no stray
// colon: Line alone gives "[40] ", with Procedure "[40:new_node()] ". A date without a time keeps
// its trailing blank inside the bracket. The identifier needs no option and appears whenever it is
// not empty.
TEST(Logging, LocationFieldsFollowTheOptions) {
    using O = Logger_Option;
    struct Case {
        std::vector<O> options;
        const char* identifier;
        const char* header;
    };
    const Case cases[] = {
        {{O::Long_File_Path, O::Line}, "", "[/src/graph/node.cpp:40] "},
        {{O::Line}, "", "[40] "},
        {{O::Procedure}, "", "[new_node()] "},
        {{O::Line, O::Procedure}, "", "[40:new_node()] "},
        {{O::Date}, "", "[2026-12-16 ] "},
        {{O::Time}, "", "[22:15:16] "},
        {{}, "id", "[id] "},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        base::Logger_Options o;
        // with() returns the extended set instead of changing the one it is called on, so the
        // result must be assigned back.
        for (O x : c.options) o = o.with(x);
        EXPECT_EQ(logging::build_log_header(Logger_Level::Info, o, LOCATION, c.identifier, DEC_16_2026_221516), c.header);
    }
}

// The 3000-byte procedure name alone overflows the header limit. The limit covers the header only:
// the full line is 1024 bytes, one blank, 5000 message bytes and the line feed, 6026 in all.
TEST(Logging, HeaderIsCutAt1024Bytes) {
    std::string long_name(3000, 'p');
    base::Source_Location loc{"f.cpp", 1, 1, long_name.c_str()};
    std::string h = logging::build_log_header(Logger_Level::Info, logging::default_logger_options(), loc, "", 0);
    EXPECT_EQ(h.size(), 1024u);
    std::string line = logging::build_log_line(Logger_Level::Info, logging::default_logger_options(), loc,
                                               std::string(5000, 'm'), 0);
    EXPECT_EQ(line.size(), 1024u + 1 + 5000 + 1); // the message itself is never cut
}

// The lengths sit at the edges of the two-byte length field: 255 fits the low byte, 256 needs the
// high one, and 65535 is the largest it can hold. The keys do the same for the key field. An empty
// line still makes a record of 4 bytes and decodes to one empty line, not to none.
TEST(Logging, RecordsDecodeBackToTheirLines) {
    const std::string lines[] = {
        "",
        "x",
        "[INFO ] --- [2026-12-16 22:15:16] [a.cpp:1:f()]  hello\n",
        "two\nlines\n",
        std::string(255, 'a'),
        std::string(256, '\xff'),
        std::string(65535, 'z'),
    };
    for (const std::string& line : lines) {
        for (uint16_t key : {0, 1, 255, 256, 40000, 65535}) {
            std::vector<uint8_t> record = logging::encode_log_record(line, key);
            ASSERT_EQ(record.size(), 4 + line.size());
            // The low byte comes first: a length of 256 is stored as 0 then 1, and 0 | (1 << 8)
            // gives 256 again.
            EXPECT_EQ(record[0] | (record[1] << 8), int(line.size()));
            EXPECT_EQ(record[2] | (record[3] << 8), key);
            std::vector<std::string> decoded;
            ASSERT_TRUE(logging::decode_log_file(record, decoded));
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_EQ(decoded[0], line) << "key " << key << " length " << line.size();
        }
    }
}

TEST(Logging, ScrambledPayloadHidesTheText) {
    std::string line = "a secret line that should not be readable in the file\n";
    std::vector<uint8_t> record = logging::encode_log_record(line, 1234);
    // The first four bytes hold length and key, so the search starts after them.
    std::string payload(record.begin() + 4, record.end());
    EXPECT_EQ(payload.find("secret"), std::string::npos);
    EXPECT_NE(logging::encode_log_record(line, 1235), record);
}

// The day's file, which every run appends to, stays within its bound: past
// it the file moves to "<name>.1" and a new one begins, both readable.
TEST(Logging, DailyFileStaysWithinItsBound) {
    std::string dir = temp_dir();
    std::string path = dir + "/day.mvl";
    constexpr int64_t bound = 4096;
    {
        // A file already past the bound from earlier runs is moved aside.
        std::ofstream(path) << std::string(size_t(bound) + 1, 'x');
    }
    // Opening the logger already checks the size: the 4097 bytes left on disk exceed 4096, so they
    // move to ".1" before anything is written and the day's file starts empty.
    base::Logger logger = logging::create_daily_file_logger(path, 7, bound);
    ASSERT_TRUE(logging::file_logger_is_open(logger));
    EXPECT_EQ(read_bytes(path + ".1").size(), size_t(bound) + 1);
    EXPECT_TRUE(read_bytes(path).empty());
    // Two hundred records of roughly 70 bytes make about 14 KB, enough to pass the bound several
    // times. The file then moves aside during logging as well, not just at opening.
    for (int i = 0; i < 200; i++)
        logger.procedure(logger.data, Logger_Level::Info, "line " + std::to_string(i), logger.options, LOCATION);
    const std::vector<uint8_t> current = read_bytes(path), previous = read_bytes(path + ".1");
    EXPECT_LE(current.size(), size_t(bound));
    EXPECT_LE(previous.size(), size_t(bound));
    std::vector<std::string> lines, older;
    ASSERT_TRUE(logging::decode_log_file(current, lines));
    // The ".1" file first held plain x's, which do not decode. Success here shows that a later
    // move replaced it with real records.
    ASSERT_TRUE(logging::decode_log_file(previous, older));
    ASSERT_FALSE(lines.empty());
    // The newest line has to be in the current file, whichever lines were dropped with older
    // files.
    EXPECT_NE(lines.back().find("line 199"), std::string::npos);
    EXPECT_NE(older.back().find("line "), std::string::npos);
}

// Logs five messages through a file descriptor and checks both views of the result: decoded, one
// line per message; raw, the separate records with their keys. The last message is long enough to
// need several records.
TEST(Logging, FileLoggerWritesOneRecordPerLineWithFreshKeys) {
    std::string dir = temp_dir();
    std::string path = dir + "/log.mvl";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    base::Logger logger = logging::create_file_logger(fd, 12345);
    // Where the line's first piece ends, counted in the message: the header
    // comes first.
    std::string header =
        logging::build_log_line(Logger_Level::Fatal, logger.options, LOCATION, "", 0, "");
    // What remains is exactly what stands before the message. The time 0 used here does not
    // matter, since dates and times have a fixed width.
    header.pop_back(); // its line feed
    ASSERT_LT(header.size(), size_t(65535));
    // The number of message bytes that fit in the first piece. With a 60-byte header it would be
    // 65475, so message byte 65474 is byte 65534 of the line, the last one before the cut.
    size_t boundary = 65535 - header.size();
    std::string very_long(200000, 'L');
    very_long[boundary - 1] = '\n'; // the last byte of the first piece
    very_long[boundary - 2] = '\n'; // and the one before it
    const std::string messages[] = {"", "first", "embedded\nnewline", "first", very_long};
    const Logger_Level levels[] = {Logger_Level::Debug, Logger_Level::Info, Logger_Level::Warning,
                                   Logger_Level::Info, Logger_Level::Fatal};
    for (size_t i = 0; i < std::size(messages); i++)
        logger.procedure(logger.data, levels[i], messages[i], logger.options, LOCATION);
    ::close(fd);

    std::vector<uint8_t> bytes = read_bytes(path);
    std::vector<std::string> lines;
    ASSERT_TRUE(logging::decode_log_file(bytes, lines));
    // Five lines come back although the long message fills more than one record. A piece ending in
    // a line feed would look like a finished line, which is why the feeds were placed right at the
    // cut.
    ASSERT_EQ(lines.size(), std::size(messages));
    const char* fields[] = {"[DEBUG] --- ", "[INFO ] --- ", "[WARN ] --- ", "[INFO ] --- ", "[FATAL] --- "};
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_TRUE(lines[i].starts_with(fields[i])) << i;
        EXPECT_TRUE(lines[i].ends_with("[node.cpp:40:new_node()]  " + messages[i] + "\n")) << i;
    }

    // The two "first" lines are the same text at the same level, each
    // under a key of its own.
    size_t at = 0;
    std::vector<std::vector<uint8_t>> records;
    // Walks the raw file by the length fields, since decoding hides the record borders and the
    // keys. Each step covers the 4-byte prefix and the n bytes after it.
    while (at < bytes.size()) {
        size_t n = bytes[at] | (bytes[at + 1] << 8);
        records.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + 4 + n));
        at += 4 + n;
    }
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[1].size(), records[3].size());
    EXPECT_NE(records[1][2] | (records[1][3] << 8), records[3][2] | (records[3][3] << 8));
    // The first "] [" lies between time and location, so the comparison starts at the location and
    // holds even if the clock ticked between the two calls.
    EXPECT_EQ(lines[1].substr(lines[1].find("] [") + 2), lines[3].substr(lines[3].find("] [") + 2)); // past the time
}

// A piece holds at most 65535 bytes and gives up trailing line feeds to the next one. With a feed
// at index 65534 the first piece stops at 65534 bytes, and with feeds at 65533 and 65534 it stops
// at 65533. The final piece may end in a feed, as it ends the line.
TEST(Logging, SplitPiecesNeverEndInALineFeed) {
    struct Case {
        std::string line;
        std::vector<size_t> pieces; // their lengths
    };
    // Builds a line of x's with line feeds at the given indexes, each of which must be below size.
    auto with_feeds = [](size_t size, std::initializer_list<size_t> at) {
        std::string s(size, 'x');
        for (size_t i : at) s[i] = '\n';
        return s;
    };
    const Case cases[] = {
        {std::string(65535, 'x'), {65535}},
        {std::string(65536, 'x'), {65535, 1}},
        {with_feeds(70000, {65534}), {65534, 70000 - 65534}},
        {with_feeds(70000, {65533, 65534}), {65533, 70000 - 65533}},
        {with_feeds(140000, {65534, 65535 + 65533}), {65534, 65534, 140000 - 2 * 65534}},
        {std::string(70000, '\n'), {65535, 70000 - 65535}}, // nothing but line feeds: cut anyway, nothing lost
    };
    for (const Case& k : cases) {
        std::vector<std::string_view> pieces = logging::split_log_line(k.line);
        std::vector<size_t> sizes;
        std::string joined;
        for (std::string_view p : pieces) {
            sizes.push_back(p.size());
            joined += p;
        }
        EXPECT_EQ(sizes, k.pieces);
        EXPECT_EQ(joined, k.line);
    }
}

// The second record still announces four bytes but only three follow. Decoding returns false, yet
// the complete line before it stays in the output, so callers can show what was readable.
TEST(Logging, TruncatedFileKeepsTheLinesBeforeTheDamage) {
    std::vector<uint8_t> bytes = logging::encode_log_record("one\n", 7);
    std::vector<uint8_t> second = logging::encode_log_record("two\n", 9);
    bytes.insert(bytes.end(), second.begin(), second.end() - 1);
    std::vector<std::string> lines;
    EXPECT_FALSE(logging::decode_log_file(bytes, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"one\n"});
}

// The name follows the UTC date, and time 0 is an ordinary date rather than a marker for "now".
TEST(Logging, DailyFileName) {
    EXPECT_EQ(logging::daily_log_file_path("/app/log", DEC_16_2026_221516), "/app/log/mirevale-2026-12-16.mvl");
    EXPECT_EQ(logging::daily_log_file_path("/app/log", 0), "/app/log/mirevale-1970-01-01.mvl");
}

// The child reports through its exit code, 0 when the file holds exactly the three lines in order,
// and through stderr, where the fatal message must appear as well.
TEST(LoggingDeathTest, InitLoggersWritesTheDailyFile) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so threads of the parent cannot leave locks held in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string dir = temp_dir();
            logging::init_loggers(dir);
            LOG_INFO("started once");
            LOG_FATAL("also on stderr");
            std::string first_path = logging::log_file_path();
            // A second run on the same day appends to the same file.
            logging::init_loggers(dir);
            LOG_INFO("started twice");
            std::vector<std::string> lines;
            bool ok = logging::decode_log_file(read_bytes(logging::log_file_path()), lines) && lines.size() == 3 &&
                      lines[0].ends_with("  started once\n") && lines[1].ends_with("  also on stderr\n") &&
                      lines[2].ends_with("  started twice\n") && logging::log_file_path() == first_path &&
                      first_path == logging::daily_log_file_path(dir + "/log", platform::unix_time_ns() / 1000000000);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "also on stderr");
}

// A regular file stands where the folder should be, so creating a folder beneath it fails whatever
// the user's permissions. The process must keep running, log to the console and report an empty
// file path.
TEST(LoggingDeathTest, WithoutALogFolderOnlyTheConsoleLogs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test from its beginning, so it makes a folder and file of its own before
    // it reaches the statement below.
    std::string dir = temp_dir();
    std::string not_a_folder = dir + "/file";
    int fd = ::open(not_a_folder.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EXIT(
        {
            logging::init_loggers(not_a_folder); // "<file>/log" cannot be made
            LOG_ERROR("still running");
            LOG_FATAL("console only");
            std::exit(logging::log_file_path().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), R"(\[FATAL\] --- \[.*\] \[test_logging\.cpp:[0-9]+:TestBody\(\)\]  console only)");
}

} // namespace
