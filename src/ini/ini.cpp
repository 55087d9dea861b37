// INI reader, typed conversions, writer and colour lists.
//
// [SECTION] UTF-8 and white space
// [SECTION] Quoted texts
// [SECTION] Parser
// [SECTION] Conversions
// [SECTION] Typed readers
// [SECTION] Writer
// [SECTION] Colour lists

#include "ini/ini.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/context.h"
#include "base/utf8.h"
#include "ini/ini_internal.h"
#include "platform/platform.h"

namespace ini {

// [SECTION] UTF-8 and white space

namespace {

constexpr int32_t INVALID = base::UTF8_INVALID;

// The code point that ends `s`, and where it starts; INVALID when the last
// bytes are not one valid sequence.
int32_t last_code_point(std::string_view s, size_t& start) {
    // `s` must not be empty, or size() - 1 would wrap round; both callers test for that first.
    size_t begin = s.size() - 1;
    // A UTF-8 sequence has at most four bytes, so at most three continuation bytes (10xxxxxx) are
    // stepped back over to reach its lead byte.
    for (int k = 0; k < 3 && begin > 0 && (uint8_t(s[begin]) & 0xC0) == 0x80; k++) begin--;
    size_t length = 0;
    int32_t cp = base::utf8_decode(s, begin, &length);
    // The sequence has to end exactly where `s` ends. For the bytes C3 A9 80 the search goes back
    // to C3, which decodes with length 2 of 3, so only the final 80 is reported, as INVALID with
    // start 2.
    if (cp == INVALID || begin + length != s.size()) {
        start = s.size() - 1;
        return INVALID;
    }
    start = begin;
    return cp;
}

bool starts_with_white_space(std::string_view s) {
    if (s.empty()) return false;
    size_t length = 0;
    return base::is_unicode_white_space(base::utf8_decode(s, 0, &length));
}

bool ends_with_white_space(std::string_view s) {
    if (s.empty()) return false;
    size_t start = 0;
    return base::is_unicode_white_space(last_code_point(s, start));
}

} // namespace

// Maps through a table of runs, with ASCII answered first without a search. A code point that no
// run covers is returned unchanged.
int32_t lower_case_code_point(int32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    for (size_t i = 0; i < lower_case_run_count; i++) {
        const Lower_Case_Run& run = lower_case_runs[i];
        if (cp < run.first) break; // runs are sorted by their first code point
        // The stride lets one run describe alternating capitals and small letters. In a run with
        // first 0x100, stride 2 and delta 1, 0x102 gives 0x103, while 0x101 is off the stride and
        // stays as it is.
        if (cp <= run.last && (cp - run.first) % run.stride == 0) return cp + run.delta;
    }
    return cp;
}

// The result is a view into the caller's bytes, so it is valid only as long as they are. Both
// loops work by code point, not by byte, so a white space of several bytes is removed whole.
std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        size_t length = 0;
        if (!base::is_unicode_white_space(base::utf8_decode(s, 0, &length))) break;
        s.remove_prefix(length);
    }
    while (!s.empty()) {
        size_t start = 0;
        if (!base::is_unicode_white_space(last_code_point(s, start))) break;
        s = s.substr(0, start);
    }
    return s;
}

// Section names and keys pass through here both when they are stored and when they are looked up.
// The two sides must keep the same mapping, or lookups would miss.
std::string to_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t length = 0;
        int32_t cp = base::utf8_decode(s, i, &length);
        if (cp == INVALID) out += s[i]; // a stray byte stays as it is
        else base::utf8_append(out, lower_case_code_point(cp));
        // The loop ends only because utf8_decode gives a length above 0 for an invalid byte too.
        i += length;
    }
    return out;
}

// [SECTION] Quoted texts

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the text between the quotes. False for an unrecognised escape, an
// escape cut short, a code point above U+10FFFF or a lone double quote.
bool decode_escapes(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        // unquote has already removed the outer quotes, so a quote met here was not escaped.
        if (c == '"') return false;
        if (c != '\\') {
            size_t length = 0;
            int32_t cp = base::utf8_decode(s, i, &length);
            // A raw invalid byte becomes U+FFFD here, while unquote copies a text without escapes
            // byte for byte. A byte that must survive beside escapes therefore has to be written
            // as \x, as quote does.
            base::utf8_append(out, cp == INVALID ? base::REPLACEMENT_CHARACTER : cp);
            i += length;
            continue;
        }
        if (i + 1 >= s.size()) return false;
        char e = s[i + 1];
        // From here `i` is just past the escape letter, so the digit count and the digit reads
        // below start at the first digit.
        i += 2;
        switch (e) {
        case 'a': out += '\a'; continue;
        case 'b': out += '\b'; continue;
        case 'e': out += '\x1b'; continue; // the writer's form of ESC
        case 'f': out += '\f'; continue;
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'v': out += '\v'; continue;
        case '\\': out += '\\'; continue;
        case '"': out += '"'; continue;
        case '\'': out += '\''; continue;
        default: break;
        }
        int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
        // A digit count of 0 means an unknown escape letter. The length test refuses an escape cut
        // short: \x4 at the end needs two digits and has one.
        if (digits == 0 || i + size_t(digits) > s.size()) return false;
        uint32_t value = 0;
        for (int k = 0; k < digits; k++) {
            int d = hex_digit(s[i + size_t(k)]);
            if (d < 0) return false;
            // Eight hex digits at most fill exactly 32 bits, so this cannot overflow.
            value = value * 16 + uint32_t(d);
        }
        i += size_t(digits);
        if (e == 'x') {
            out += char(value); // the byte itself, valid UTF-8 or not
        } else {
            if (value > 0x10FFFF) return false;
            // Surrogates are not characters of their own and have no valid UTF-8 form, so the
            // replacement character stands in for them.
            if (value >= 0xD800 && value <= 0xDFFF) value = 0xFFFD;
            base::utf8_append(out, int32_t(value));
        }
    }
    return true;
}

// A value that begins with a double quote: at least two characters, the
// first and the last removed, escapes decoded.
bool unquote(std::string_view value, std::string& out) {
    if (value.size() < 2) return false;
    std::string_view inner = value.substr(1, value.size() - 2);
    // Without a backslash or an inner quote there is nothing to decode, and the bytes are taken as
    // they are.
    if (inner.find_first_of("\\\"") == std::string_view::npos) {
        out.assign(inner);
        return true;
    }
    return decode_escapes(inner, out);
}

// Writes the highest digit first, padded with zeros to the fixed width that decode_escapes
// expects: 0x1F600 with prefix U and 8 digits gives \U0001f600.
void append_hex(std::string& out, char prefix, uint32_t value, int digits) {
    static const char hex[] = "0123456789abcdef";
    out += '\\';
    out += prefix;
    for (int k = digits - 1; k >= 0; k--) out += hex[(value >> (4 * k)) & 0xF];
}

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        size_t length = 0;
        int32_t cp = base::utf8_decode(s, i, &length);
        // Advanced before the switch because its cases leave with `continue`. The invalid branch
        // then finds its byte at i - 1, which relies on an invalid byte having length 1.
        i += length;
        if (cp == INVALID) {
            append_hex(out, 'x', uint8_t(s[i - 1]), 2);
            continue;
        }
        switch (cp) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case 0x07: out += "\\a"; continue;
        case 0x08: out += "\\b"; continue;
        case 0x09: out += "\\t"; continue;
        case 0x0A: out += "\\n"; continue;
        case 0x0B: out += "\\v"; continue;
        case 0x0C: out += "\\f"; continue;
        case 0x0D: out += "\\r"; continue;
        case 0x1B: out += "\\e"; continue;
        default: break;
        }
        if (cp < 0x20) append_hex(out, 'x', uint32_t(cp), 2);
        else if ((cp <= 0x7E) || (cp >= 0xA1 && cp <= 0xAC) || (cp >= 0xAE && cp <= 0xFF)) base::utf8_append(out, cp);
        else if (cp <= 0xFFFF) append_hex(out, 'u', uint32_t(cp), 4);
        else append_hex(out, 'U', uint32_t(cp), 8);
    }
    out += '"';
    return out;
}

bool has_control_character(std::string_view s) {
    // Testing single bytes is enough: the bytes of a multi-byte UTF-8 sequence are all 0x80 or
    // above and cannot match.
    for (char c : s)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) return true;
    return false;
}

// Each condition answers a step of the reader that would change a bare value: unquoting, trimming,
// or splitting the text at line ends. A quote further inside, as in a"b, needs nothing, since only
// a leading one starts a quoted value. Keep this in step with parse_line.
bool value_needs_quotes(std::string_view v) {
    return (!v.empty() && v[0] == '"') || starts_with_white_space(v) || ends_with_white_space(v) ||
           has_control_character(v);
}

bool key_needs_quotes(std::string_view k) {
    // An empty key is written quoted: bare, a value that starts with "="
    // would read back under the key "=".
    if (k.empty()) return true;
    // The last two tests mirror how parse_line picks the separator. A key holding " =" would be
    // split there. A key with both a quote and "=", such as a"b=c, would make the reader fall back
    // to the first "=", which lies inside the key.
    return k[0] == ';' || k[0] == '[' || k[0] == '"' || starts_with_white_space(k) || ends_with_white_space(k) ||
           has_control_character(k) || k.find(" =") != std::string_view::npos ||
           (k.find('"') != std::string_view::npos && k.find('=') != std::string_view::npos);
}

} // namespace

std::string encode_value(std::string_view value) {
    return value_needs_quotes(value) ? quote(value) : std::string(value);
}

// [SECTION] Parser

namespace {

// A line that begins with a double quote whose closing quote is followed by
// "=": the key is the quoted text. False when the line is not of that form.
// `*valid` is false when it is, but the quoted key does not decode.
bool split_quoted_key(std::string_view line, std::string& key, std::string_view& rest, bool* valid) {
    *valid = true;
    // Starts past the opening quote. A backslash skips the character after it, so an escaped quote
    // does not end the key. A trailing backslash can carry `i` beyond the line, which the size
    // test then catches.
    size_t i = 1;
    while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
    if (i >= line.size()) return false;
    std::string_view after = trim(line.substr(i + 1));
    // Without "=" here the quote is just part of an ordinary line, and parse_line goes on to split
    // it in the usual way.
    if (after.empty() || after[0] != '=') return false;
    std::string decoded;
    if (!unquote(line.substr(0, i + 1), decoded)) {
        *valid = false;
        // True with `key` and `rest` unset: the caller has to look at `*valid` before using them.
        return true;
    }
    key = to_lower(decoded);
    rest = after.substr(1);
    return true;
}

// `current` is a reference to the caller's pointer, so a header met here decides where the entries
// of later lines go.
void parse_line(Ini& ini, Ini_Section*& current, std::string_view line) {
    line = trim(line);
    if (line.empty() || line[0] == ';') return;
    if (line[0] == '[') {
        std::string_view name = line.substr(1);
        // Text after the first "]" is ignored, and a header without one takes the rest of the
        // line: "[ab" opens section "ab". The name is not trimmed inside the brackets.
        size_t close = name.find(']');
        if (close != std::string_view::npos) name = name.substr(0, close);
        Ini_Section& section = ini.sections[to_lower(name)];
        section = Ini_Section{}; // a repeated header starts the section afresh
        // The pointer stays good while more sections are added, because an unordered_map does not
        // move its elements when it grows.
        current = &section;
        return;
    }

    std::string key;
    std::string_view raw_value;
    bool quoted_key_valid = true;
    if (line[0] == '"' && split_quoted_key(line, key, raw_value, &quoted_key_valid)) {
        if (!quoted_key_valid) return;
    } else {
        size_t separator = std::string_view::npos;
        // " =" is preferred to the first "=" so that a key may contain one: "a=b = c" gives key
        // "a=b" and value "c".
        size_t space_equals = line.find(" =");
        bool quote_before = false;
        if (space_equals != std::string_view::npos) {
            // A quote ahead of " =" suggests that the match lies inside a quoted value. In k="a =
            // b" the quote is at 2 and " =" at 4, so the first "=", at 1, is used instead.
            size_t q = line.find('"', 1);
            quote_before = q != std::string_view::npos && q < space_equals;
        }
        if (space_equals == std::string_view::npos || quote_before) separator = line.find('=');
        else separator = space_equals + 1;
        if (separator == std::string_view::npos) return;
        key = to_lower(trim(line.substr(0, separator)));
        raw_value = line.substr(separator + 1);
    }

    raw_value = trim(raw_value);
    std::string value;
    if (!raw_value.empty() && raw_value[0] == '"') {
        if (!unquote(raw_value, value)) return; // the key keeps an earlier value
    } else {
        value.assign(raw_value);
    }
    if (!current) return; // an entry before the first header belongs nowhere

    auto found = current->index.find(key);
    if (found != current->index.end()) {
        current->entries[found->second].value = std::move(value);
    } else {
        // The index is filled first: size() is then the position the new entry is about to take,
        // and `key` is still intact, as the next statement moves it away.
        current->index.emplace(key, current->entries.size());
        current->entries.push_back({std::move(key), std::move(value)});
    }
}

} // namespace

Ini load_text(std::string_view text, Load_Report* report) {
    Ini ini;
    Load_Report local;
    // The counters are added to and not reset, so a report used for several loads adds up its long
    // lines and keeps the first number found. Pass a fresh one for separate results.
    Load_Report& r = report ? *report : local;
    if (text.size() < 2) return ini;
    Ini_Section* current = nullptr;
    size_t start = 0;
    int64_t line_number = 1; // of the piece that begins at `start`
    // Runs one step past the last byte, so that a final line without a line end is handled too.
    for (size_t i = 0; i <= text.size(); i++) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            if (i - start > MAX_LINE_BYTES) {
                if (r.long_lines++ == 0) r.first_long_line = line_number;
            } else if (i > start) {
                parse_line(ini, current, text.substr(start, i - start));
            }
            if (i < text.size() && text[i] == '\n') line_number++;
            start = i + 1;
        }
    }
    return ini;
}

Ini load_file(std::string_view path, Load_Report* report) {
    Load_Report local;
    Load_Report& r = report ? *report : local;
    std::string text;
    // One byte more than the limit is asked for, which tells a file of exactly MAX_FILE_BYTES from
    // a longer one.
    r.read = platform::read_file_prefix(path, MAX_FILE_BYTES + 1, text, &r.why);
    if (!r.read) return {};
    if (text.size() > MAX_FILE_BYTES) {
        // The last line in reach is cut short: it goes too.
        r.cut = true;
        text.resize(MAX_FILE_BYTES);
        const size_t end = text.find_last_of("\r\n");
        // With no line end in reach, the whole text is one cut line and nothing is left to parse.
        text.resize(end == std::string::npos ? 0 : end);
    }
    return load_text(text, &r);
}

void delete_loaded(Ini& ini) { ini.sections.clear(); }

// The pointer refers into `ini`, so delete_loaded or destroying the document makes it invalid.
const Ini_Section* find_section(const Ini& ini, std::string_view name) {
    auto it = ini.sections.find(to_lower(name));
    return it == ini.sections.end() ? nullptr : &it->second;
}

// Accepting null lets the result of find_section be passed on unchecked. The index holds positions
// and not pointers, since `entries` may move its elements as it grows.
const std::string* find_value(const Ini_Section* section, std::string_view key) {
    if (!section) return nullptr;
    auto it = section->index.find(to_lower(key));
    return it == section->index.end() ? nullptr : &section->entries[it->second].value;
}

// [SECTION] Conversions

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above every base used, so such a character ends the number.
    return 99;
}

// Scans an integer from the start of `s`; `consumed` receives the bytes
// read. False on overflow.
bool scan_int(std::string_view s, int64_t& value, size_t& consumed) {
    size_t i = 0;
    bool negative = false;
    // A lone sign is not taken: the digit loop stops on it at once with nothing consumed, and
    // parse_int then refuses the text.
    if (s.size() >= 2 && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" is read as decimal 0 with one
    // byte consumed, so parse_int refuses it and leading_int gives 0.
    if (s.size() - i >= 3 && s[i] == '0') {
        switch (s[i + 1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'z': base = 12; break;
        case 'x': base = 16; break;
        // Base 0 only marks that no prefix was found. "012" is therefore decimal 12, not octal.
        default: base = 0; break;
        }
        if (base) i += 2;
        else base = 10;
    }
    // The magnitude may reach 2^63 for a negative value.
    const uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < s.size(); i++) {
        if (s[i] == '_') continue;
        int d = digit_value(s[i]);
        if (d >= base) break;
        // Tests before multiplying, so the magnitude cannot wrap. With limit 9223372036854775807
        // and magnitude 922337203685477580, the digit 7 still fits, but 8 lowers the quotient to
        // 922337203685477579 and counts as overflow. Scanning goes on so that `consumed` covers
        // the whole number.
        if (magnitude > (limit - uint64_t(d)) / uint64_t(base)) overflow = true;
        else magnitude = magnitude * uint64_t(base) + uint64_t(d);
    }
    consumed = i;
    if (overflow) return false;
    // Negating as unsigned lets a magnitude of 2^63 become the lowest int64_t, which has no
    // positive counterpart to negate.
    value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

// Appends to `digits` without the underscores and returns the index of the first byte not taken.
size_t scan_digits(std::string_view s, size_t i, std::string& digits) {
    for (; i < s.size(); i++) {
        if (s[i] == '_') continue;
        if (s[i] < '0' || s[i] > '9') break;
        digits += s[i];
    }
    return i;
}

// Scans a decimal real number from the start of `s`. False when the value is
// too large for a double.
bool scan_f64(std::string_view s, double& value, size_t& consumed) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The parts are collected as plain digits and put together again below, because from_chars
    // accepts neither "_" nor a leading "+". "-1_0.5e+2" becomes "10.5e2", gives 1050 and is
    // negated at the end.
    std::string whole, fraction, exponent_digits;
    i = scan_digits(s, i, whole);
    if (i < s.size() && s[i] == '.') i = scan_digits(s, i + 1, fraction);
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
        i = scan_digits(s, i, exponent_digits);
    }
    consumed = i;

    int64_t exponent = 0;
    for (char c : exponent_digits) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > 100000) break; // far beyond any double; saturate
    }
    if (exponent_negative) exponent = -exponent;
    // Only large positive exponents are held back, so "1e400" reads as 1e308. Large negative ones
    // are left to underflow to 0.
    if (exponent > 308) exponent = 308;

    std::string text = (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction) + "e" +
                       std::to_string(exponent);
    double v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    (void)end;
    // from_chars reports overflow and underflow with the same code, so the two have to be told
    // apart here.
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: the decimal position of the first
        // significant digit tells which (400 digits overflow as 1e400 does).
        const size_t lead = whole.find_first_not_of('0');
        // Roughly the power of ten of the first significant digit. "10e308" has two whole digits,
        // giving 2 + 308 = 310, an overflow. "0.001e-400" has two zeros after the point, giving
        // -400 - 2 = -402, an underflow. The min covers a fraction of zeros only, where the search
        // returns npos.
        const int64_t magnitude = lead != std::string::npos
                                      ? int64_t(whole.size() - lead) + exponent
                                      : exponent - int64_t(std::min(fraction.find_first_not_of('0'), fraction.size()));
        if (magnitude > 0) return false;
        v = 0; // underflow
    } else if (error != std::errc()) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

} // namespace

bool parse_int(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    int64_t value = 0;
    size_t consumed = 0;
    // The whole text must be used up, so "12px" fails here although leading_int accepts it. `out`
    // is written only after this test, and read_ini_int relies on that to keep its default.
    if (!scan_int(text, value, consumed) || consumed != text.size()) return false;
    out = value;
    return true;
}

bool parse_f64(std::string_view text, double& out) {
    if (text.empty()) return false;
    double value = 0;
    size_t consumed = 0;
    if (!scan_f64(text, value, consumed) || consumed != text.size()) return false;
    out = value;
    return true;
}

bool parse_bool(std::string_view text, bool& out) {
    if (text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" || text == "True") {
        out = true;
        return true;
    }
    if (text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE" || text == "False") {
        out = false;
        return true;
    }
    return false;
}

int64_t leading_int(std::string_view text) {
    int64_t value = 0;
    size_t consumed = 0;
    // Only overflow makes the scan fail. Text without a leading number succeeds with value 0, so
    // callers cannot tell it from a real 0.
    if (!scan_int(text, value, consumed)) return 0;
    return value;
}

double leading_f64(std::string_view text) {
    double value = 0;
    size_t consumed = 0;
    if (!scan_f64(text, value, consumed)) return 0;
    return value;
}

// [SECTION] Typed readers

std::string read_ini_string(const Ini_Section* section, std::string_view key, std::string_view default_value) {
    const std::string* v = find_value(section, key);
    // A key that is present with an empty value gives the empty text, not the default.
    return v ? *v : std::string(default_value);
}

namespace {

// At most 40 bytes of the value are logged, with "..." when there were more. The key is printed
// with an explicit length because a string_view need not end in a zero byte.
void log_refused_value(std::string_view key, const std::string& text, const char* kind) {
    LOG_WARN("ini: %.*s = \"%.*s%s\" is no %s; the default is kept", int(key.size()), key.data(),
             int(std::min<size_t>(text.size(), 40)), text.data(), text.size() > 40 ? "..." : "", kind);
}

} // namespace

int64_t read_ini_int(const Ini_Section* section, std::string_view key, int64_t default_value) {
    const std::string* v = find_value(section, key);
    int64_t out = default_value;
    // `out` already holds the default and a failed parse leaves it alone. An absent key is silent,
    // but one that is present with an empty value is logged as refused.
    if (v && !parse_int(*v, out)) log_refused_value(key, *v, "whole number");
    return out;
}

double read_ini_f64(const Ini_Section* section, std::string_view key, double default_value) {
    const std::string* v = find_value(section, key);
    double out = default_value;
    if (v && !parse_f64(*v, out)) log_refused_value(key, *v, "number");
    return out;
}

bool read_ini_bool(const Ini_Section* section, std::string_view key, bool default_value) {
    const std::string* v = find_value(section, key);
    bool out = default_value;
    if (v && !parse_bool(*v, out)) log_refused_value(key, *v, "truth value");
    return out;
}

// [SECTION] Writer

void write_ini_section(std::string& buffer, std::string_view name) {
    if (!buffer.empty()) buffer += '\n';
    buffer += '[';
    // Names are written without quotes or escapes, so the caller must not pass one with "]" or a
    // line end: the reader would stop the name there.
    buffer += name;
    buffer += "]\n";
}

namespace {

// `value_text` goes out as it is, so text that may need quotes has to pass through encode_value
// first, as in write_ini_string.
void write_line(std::string& buffer, std::string_view key, std::string_view value_text) {
    if (key_needs_quotes(key)) buffer += quote(key);
    else buffer += key;
    // The space before "=" matters: the reader looks for " =" first, which lets a bare key such as
    // a=b read back whole.
    buffer += " = ";
    buffer += value_text;
    buffer += '\n';
}

} // namespace

void write_ini_string(std::string& buffer, std::string_view key, std::string_view value) {
    write_line(buffer, key, encode_value(value));
}

void write_ini_bool(std::string& buffer, std::string_view key, bool value) {
    write_line(buffer, key, value ? "true" : "false");
}

void write_ini_int(std::string& buffer, std::string_view key, int64_t value) {
    write_line(buffer, key, std::to_string(value));
}

std::string format_f64(double value) {
    // Large enough for the longest double: about 309 digits before the point, plus sign, point,
    // three decimals and the final zero byte.
    char text[512];
    snprintf(text, sizeof text, "%.3f", value);
    return text;
}

void write_ini_f64(std::string& buffer, std::string_view key, double value) {
    write_line(buffer, key, format_f64(value));
}

// [SECTION] Colour lists

void load_colors(const Ini_Section* section, Color_List& list, double component_min, double component_max) {
    // Colours are added to whatever `list` already holds. A null section has no "color0", so the
    // loop ends at once.
    for (int n = 0;; n++) {
        const std::string* value = find_value(section, "color" + std::to_string(n));
        // The first gap ends the list: with color0 and color2 present, color2 is not read.
        if (!value) break;
        double c[4] = {0, 0, 0, 0};
        std::string_view rest = *value;
        // Every part given must begin with a number (an empty part, from two
        // spaces in a row, stays 0): "red" or "1 nan 0 1" is no colour.
        bool usable = !rest.empty();
        for (int k = 0; k < 4 && usable; k++) {
            size_t space = rest.find(' ');
            // When no space is left, substr takes everything that remains as the last part.
            std::string_view part = rest.substr(0, space);
            size_t consumed = 0;
            // The digit test is needed because scan_f64 also accepts text such as "." or "-" as 0.
            // Only the start of a part has to be a number, so "0.5x" counts as 0.5.
            usable = part.empty() || (scan_f64(part, c[k], consumed) &&
                                      part.substr(0, consumed).find_first_of("0123456789") != std::string_view::npos);
            // "1 0.5" therefore gives r 1, g 0.5, b 0 and a 0.
            if (space == std::string_view::npos) break; // missing parts stay 0
            rest.remove_prefix(space + 1);
        }
        if (!usable) {
            LOG_WARN("ini: color%d = \"%.*s%s\" is no colour; it is left out", n,
                     int(std::min<size_t>(value->size(), 40)), value->data(), value->size() > 40 ? "..." : "");
            // Later numbers are still read, so after a refused entry a colour's place in `list` no
            // longer equals its number in the file.
            continue;
        }
        // The limits themselves are allowed. Missing parts are tested as 0 too, so a component_min
        // above 0 refuses an entry with fewer than four numbers.
        if (std::any_of(std::begin(c), std::end(c), [&](double v) { return v < component_min || v > component_max; })) {
            LOG_WARN("ini: color%d = \"%.*s%s\" has a component outside %g to %g; it is left out", n,
                     int(std::min<size_t>(value->size(), 40)), value->data(), value->size() > 40 ? "..." : "",
                     component_min, component_max);
            continue;
        }
        list.push_back({c[0], c[1], c[2], c[3]});
    }
}

void save_colors(std::string& buffer, std::string_view section_name, const Color_List& list) {
    write_ini_section(buffer, section_name);
    // Numbering from 0 without gaps is what load_colors needs to find every entry. Components are
    // rounded to three decimals, so 0.12345 comes back as 0.123.
    for (size_t n = 0; n < list.size(); n++) {
        const Color& c = list[n];
        std::string text = format_f64(c.r) + " " + format_f64(c.g) + " " + format_f64(c.b) + " " + format_f64(c.a);
        write_line(buffer, "color" + std::to_string(n), text);
    }
}

} // namespace ini
