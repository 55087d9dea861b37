#pragma once
// INI files: the lenient reader of config.ini, the typed readers, the line
// writer and the colour-list sections.
//
// [SECTION] Document
// [SECTION] Typed readers
// [SECTION] Writer
// [SECTION] Colour lists
//
// The reader never reports anything: a line it cannot understand is skipped
// and a value that does not convert gives the caller's default. Section
// names and keys are stored lower-cased (Unicode simple mapping); values keep
// their text exactly.
//
// Every string the writer writes reads back unchanged: a value that starts
// with a double quote, starts or ends with white space, or holds a control
// character is written between double quotes with escapes, and the reader
// understands every escape the writer produces. A key that the reader would
// take for a comment, a section header or a quoted text (one that begins
// with ";", "[" or a double quote, or holds " =" or a control character) is
// written quoted the same way.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ini {

// [SECTION] Document

struct Ini_Entry {
    std::string key;   // lower case
    std::string value; // as read, after trimming and unquoting
};

// Entries in the order in which each key first appeared; a later line with
// the same key replaces the value but keeps the position.
struct Ini_Section {
    std::vector<Ini_Entry> entries;
    std::unordered_map<std::string, size_t> index; // key -> position in `entries`
};

struct Ini {
    std::unordered_map<std::string, Ini_Section> sections; // by lower-case name
};

// What is read of a file is bounded: settings are a few KB, so a file
// longer than MAX_FILE_BYTES is read only that far (the line cut there is
// dropped), and a line longer than MAX_LINE_BYTES is skipped whole.
inline constexpr size_t MAX_FILE_BYTES = size_t(8) << 20;
inline constexpr size_t MAX_LINE_BYTES = size_t(64) << 10;

// What a load left out, for the caller to report.
struct Load_Report {
    bool read = false;           // load_file: the file was opened and read
    std::string why;             // load_file: why not, when not
    bool cut = false;            // load_file: the file is longer than MAX_FILE_BYTES
    int64_t long_lines = 0;      // lines skipped for their length
    int64_t first_long_line = 0; // the first one's number (counting line feeds from 1)
};

// Parses a whole file's bytes. Never fails: unusable lines are skipped.
Ini load_text(std::string_view text, Load_Report* report = nullptr);
// Reads (through platform::read_file_prefix: a regular file only, never
// waiting on a pipe) and parses a file; a file that cannot be read gives an
// empty document.
Ini load_file(std::string_view path, Load_Report* report = nullptr);
void delete_loaded(Ini& ini);

// The section of that name (any case), or null. A null section behaves as an
// empty one in every reader below.
const Ini_Section* find_section(const Ini& ini, std::string_view name);
// The value of `key` (any case), or null when absent.
const std::string* find_value(const Ini_Section* section, std::string_view key);

// [SECTION] Typed readers
// Each returns `default_value` when the key is absent or its text does not
// convert.

std::string read_ini_string(const Ini_Section* section, std::string_view key, std::string_view default_value);
int64_t read_ini_int(const Ini_Section* section, std::string_view key, int64_t default_value);
double read_ini_f64(const Ini_Section* section, std::string_view key, double default_value);
bool read_ini_bool(const Ini_Section* section, std::string_view key, bool default_value);

// The conversions behind the readers, on a whole text. False for text that
// does not convert (out is then untouched).
//   integer: optional sign (only when the text has two or more characters),
//     optional base prefix 0b 0o 0d 0z 0x (only when three or more characters
//     remain), digits of the base (letters are 10..35), '_' ignored; a value
//     outside the 64-bit range does not convert;
//   f64: [+-] digits [. digits] [e|E [+-] digits], '_' ignored, every part
//     may be empty, an exponent above 308 counts as 308; no hexadecimal,
//     infinity or NaN text;
//   bool: exactly 1 t T true TRUE True / 0 f F false FALSE False.
bool parse_int(std::string_view text, int64_t& out);
bool parse_f64(std::string_view text, double& out);
bool parse_bool(std::string_view text, bool& out);

// The number formed by the leading characters of `text` under the rules
// above, also when other characters follow ("1920px" gives 1920); 0 when
// there is none or it is out of range.
int64_t leading_int(std::string_view text);
double leading_f64(std::string_view text);

// Text helpers the reader applies, for callers that split values further.
std::string_view trim(std::string_view text);
std::string to_lower(std::string_view text);

// [SECTION] Writer
// The writer appends to one buffer holding the whole file; lines end with a
// line feed only.

// A blank line when the buffer is not empty, then "[name]".
void write_ini_section(std::string& buffer, std::string_view name);
// "key = value": the value as given (enumerator names, numbers formatted by
// the caller); quoted when the round trip needs it.
void write_ini_string(std::string& buffer, std::string_view key, std::string_view value);
void write_ini_bool(std::string& buffer, std::string_view key, bool value);   // true / false
void write_ini_int(std::string& buffer, std::string_view key, int64_t value); // decimal
void write_ini_f64(std::string& buffer, std::string_view key, double value);  // "%.3f"

// "%.3f" of a value, as the writer writes it.
std::string format_f64(double value);
// The value text as `write_ini_string` writes it (quoted and escaped only
// when needed).
std::string encode_value(std::string_view value);

// [SECTION] Colour lists

struct Color {
    double r = 0, g = 0, b = 0, a = 0; // nominally 0..1
};
using Color_List = std::vector<Color>;

// "color0", "color1", ... until the first absent number; each value is four
// numbers separated by single spaces. A part that holds no number, or is
// missing, gives 0. An entry that is no colour, or has a component outside
// `component_min` to `component_max`, is left out (with a warning).
void load_colors(const Ini_Section* section, Color_List& list, double component_min = -HUGE_VAL,
                 double component_max = HUGE_VAL);
// The section header, then "colorN = r g b a" with "%.3f" numbers.
void save_colors(std::string& buffer, std::string_view section_name, const Color_List& list);

} // namespace ini
