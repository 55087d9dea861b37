/*
 * Checks the ini module in both directions: text parsed into sections and typed values, and values
 * written out as text. Reading goes from load_text through find_section and find_value to the
 * read_ini_* and parse_* conversions, which fall back to a default or leave their output alone
 * when a value does not fit. Writing appends lines to a caller's string, and the round-trip tests
 * feed that string back to load_text to show that the two halves agree. The colour tests do the
 * same for numbered colour entries. Each test builds its own documents, so none depends on another
 * having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "base/random.h"
#include "ini/ini.h"
#include "support/log_capture.h"

namespace {

// Chains the two lookups, relying on find_value to accept the null that find_section gives for an
// unknown section. nullopt means the key is absent, which keeps it apart from a key with an empty
// value.
std::optional<std::string> value_of(const ini::Ini& doc, const char* section, const char* key) {
    const std::string* v = ini::find_value(ini::find_section(doc, section), key);
    if (!v) return std::nullopt;
    return *v;
}

// Each row is a complete document with one lookup. Section and key names match whatever their
// case, while values keep theirs, and white space around keys and unquoted values is dropped.
TEST(IniReader, LineGrammar) {
    struct Case {
        // Lines may end in "\n", "\r\n" or a lone "\r"; rows below use all three.
        const char* text;
        // The name between the brackets is not trimmed, so "[ Window ]" is found as " window " and
        // not as "window".
        const char* section;
        const char* key;
        std::optional<std::string> value; // nullopt: the key is absent
    };
    const Case cases[] = {
        {"[Window]\nKey = Value", "window", "key", "Value"},
        {"[window]\nkey=Value", "WINDOW", "KEY", "Value"},
        {"[w]\n  KEY  =  Value  ", "w", "key", "Value"},
        {"[w]\r\nctrl+= = zoom-in\r\n", "w", "ctrl+=", "zoom-in"},
        {"[w]\ra=b\r", "w", "a", "b"},
        {"[w]\na=b = c", "w", "a=b", "c"},
        {"[w]\nx=\"a = b\"", "w", "x", "a = b"},
        {"[w]\nx = \"a = b\"", "w", "x", "a = b"},
        {"[w]\nk = \" report\"", "w", "k", " report"},
        {"[w]\nk = report   ", "w", "k", "report"},
        {"[w]\nk = a ; note", "w", "k", "a ; note"},
        {"[w]\n; k = 1", "w", "; k", std::nullopt},
        {"[w]\n;k = 1", "w", "k", std::nullopt},
        {"[w]\n#key = 1", "w", "#key", "1"},
        {"[w]\nkey = 1\nkey = 2", "w", "key", "2"},
        {"[General]\nk = 1\n[Other]\n[General]\nj = 2", "general", "k", std::nullopt},
        {"[General]\nk = 1\n[Other]\n[General]\nj = 2", "general", "j", "2"},
        {"[ Window ]\nk = 1", "window", "k", std::nullopt},
        {"[ Window ]\nk = 1", " window ", "k", "1"},
        {"[Window] trailing\nk = 1", "window", "k", "1"},
        {"[Window\nk = 1", "window", "k", "1"},
        {"k = 1\n[w]", "w", "k", std::nullopt},           // before any header
        {"\xEF\xBB\xBF[w]\nk = 1", "w", "k", std::nullopt}, // a byte-order mark is not white space
        {"[w]\nno separator", "w", "no separator", std::nullopt},
        {"[w]\nk = ", "w", "k", ""},
        {"[w]\nk = \"\"", "w", "k", ""},
        {"[\xC3\x89T\xC3\x89]\nK\xC3\x89Y = V\xC3\x89", "\xC3\xA9t\xC3\xA9", "k\xC3\xa9y", "V\xC3\x89"},
        {"[w]\n\xC4\xB0 = 1", "w", "i", "1"}, // simple lower-case mapping of U+0130
        {"[w]\n\t\xE3\x80\x80k = v\xC2\xA0", "w", "k", "v"},
        // Quoted values and escapes.
        {"[w]\nk = \"a\\tb\\n\\\\\\\"\\'\"", "w", "k", "a\tb\n\\\"'"},
        {"[w]\nk = \"\\e\"", "w", "k", "\x1b"}, // ESC, as the writer writes it
        {"[w]\nk = \"\\x41\\xff\"", "w", "k", "A\xff"},
        {"[w]\nk = \"\\u00e9\\U0001F600\"", "w", "k", "\xC3\xA9\xF0\x9F\x98\x80"},
        {"[w]\nk = \"\\ud800\"", "w", "k", "\xEF\xBF\xBD"},
        {"[w]\nk = \"\\\\\xff\"", "w", "k", "\\\xEF\xBF\xBD"},
        {"[w]\nk = 1\nk = \"\\q\"", "w", "k", "1"}, // an invalid line keeps the earlier value
        {"[w]\nk = \"\\x4\"", "w", "k", std::nullopt},
        {"[w]\nk = \"\\U00110000\"", "w", "k", std::nullopt},
        {"[w]\nk = \"a\"b\"", "w", "k", std::nullopt},
        {"[w]\nk = \"", "w", "k", std::nullopt},
        {"[w]\nk = \"abc\\\"", "w", "k", std::nullopt}, // an escape cut short by the end
        {"[w]\nk = \"\\101\"", "w", "k", std::nullopt},  // octal escapes are refused
        // Quoted keys, as the writer writes keys the plain form cannot carry.
        {"[w]\n\";\" = toggle", "w", ";", "toggle"},
        {"[w]\n\"[\" = open", "w", "[", "open"},
        {"[w]\n\"a = b\" = c", "w", "a = b", "c"},
        {"[w]\n\"a\\q\" = c", "w", "a\\q", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ini::Ini doc = ini::load_text(c.text);
        // Compares optionals, so a row expecting "" fails if the key is absent, and a row
        // expecting nullopt fails if it is there but empty.
        EXPECT_EQ(value_of(doc, c.section, c.key), c.value);
    }
}

TEST(IniReader, ShortFilesAndMissingSections) {
    EXPECT_TRUE(ini::load_text("").sections.empty());
    EXPECT_TRUE(ini::load_text("[").sections.empty()); // fewer than two bytes
    ini::Ini doc = ini::load_text("[a]\nk = 1");
    const ini::Ini_Section* missing = ini::find_section(doc, "b");
    EXPECT_EQ(missing, nullptr);
    // A null section is a valid argument to the readers and yields the default, so callers need
    // not check what find_section returned.
    EXPECT_EQ(ini::read_ini_int(missing, "k", 7), 7);
    EXPECT_EQ(ini::read_ini_string(missing, "k", "d"), "d");
    ini::Load_Report report;
    // Set to true beforehand, so the false below must have been written by load_file.
    report.read = true;
    ini::Ini none = ini::load_file("/nonexistent/config.ini", &report);
    EXPECT_FALSE(report.read);
    EXPECT_EQ(report.why, "the file does not exist");
    EXPECT_TRUE(none.sections.empty());
}

// "B = 3" is the same key as "b", so it changes the value in place. Four lines leave three
// entries, and b keeps the first position.
TEST(IniReader, KeepsOrderOfFirstAppearance) {
    ini::Ini doc = ini::load_text("[s]\nb = 1\na = 2\nB = 3\nc = 4\n");
    const ini::Ini_Section* s = ini::find_section(doc, "s");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->entries.size(), 3u);
    EXPECT_EQ(s->entries[0].key, "b");
    EXPECT_EQ(s->entries[0].value, "3");
    EXPECT_EQ(s->entries[1].key, "a");
    EXPECT_EQ(s->entries[2].key, "c");
}

TEST(IniConversions, Integers) {
    // Prefixes choose the base, in lower case only: "0z10" is base 12 and gives 12, "0o17" is 15,
    // while "0X1F" is refused. Underscores between digits are skipped, and a prefix or sign
    // without digits is no number. Values outside int64_t are refused, not wrapped:
    // 0x8000000000000000 is one more than the maximum and fails, though the minimum itself parses
    // with its minus sign.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"0x1F", 31}, {"0X1F", std::nullopt}, {"1_000", 1000}, {"-5", -5}, {"+7", 7}, {"0z10", 12},
        {"0b101", 5}, {"0o17", 15}, {"0d99", 99}, {"0x", std::nullopt}, {"0b", std::nullopt},
        {"12px", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt},
        {"1.5", std::nullopt}, {" 1", std::nullopt}, {"0xff_ff", 65535}, {"-0x10", -16}, {"0b2", std::nullopt},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"0x8000000000000000", std::nullopt}, {"99999999999999999999999999", std::nullopt},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        // A marker that no row expects, so an output written on failure would show.
        int64_t v = -12345;
        bool ok = ini::parse_int(text, v);
        EXPECT_EQ(ok, expected.has_value());
        EXPECT_EQ(v, expected.value_or(-12345)); // untouched on failure
    }
    // The lenient form reads the number at the front and ignores the rest. With no digits there,
    // or with too many for the type, it gives 0.
    EXPECT_EQ(ini::leading_int("1920px"), 1920);
    EXPECT_EQ(ini::leading_int("px"), 0);
    EXPECT_EQ(ini::leading_int("99999999999999999999x"), 0);
}

TEST(IniConversions, Reals) {
    // A too large exponent is cut down while a too large result is refused: "1e400" gives 1e308,
    // but "10e308" would be 1e309 and fails. "1e-400" underflows to 0 and counts as success. A
    // lone "+", "." or "e" reads as 0, yet the empty string is refused, as are "inf", "nan" and a
    // trailing "f".
    const std::pair<const char*, std::optional<double>> cases[] = {
        {".5", 0.5}, {"5.", 5.0}, {"1e400", 1e308}, {"1.0f", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"0x10", std::nullopt}, {"+", 0.0}, {".", 0.0}, {"e", 0.0}, {"1e", 1.0},
        {"-2.5E-3", -0.0025}, {"1_000.25", 1000.25}, {"", std::nullopt}, {"1e-400", 0.0},
        {"10e308", std::nullopt}, {"1e99999999999999999999", 1e308}, {"1.250", 1.25},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        double v = -7;
        bool ok = ini::parse_f64(text, v);
        EXPECT_EQ(ok, expected.has_value());
        // Allows a few units in the last place, because decimals such as -0.0025 have no exact
        // binary form.
        EXPECT_DOUBLE_EQ(v, expected.value_or(-7));
    }
    EXPECT_DOUBLE_EQ(ini::leading_f64("0.5x"), 0.5);
    EXPECT_DOUBLE_EQ(ini::leading_f64("x"), 0.0);

    // Too many digits overflow as a large exponent does; too many zeros
    // after the point underflow. A refused value keeps the default, with a line.
    const std::string digits = "1" + std::string(400, '0');
    double v = -7;
    // A 1 with 400 zeros is 10^400, far above the largest double of about 1.8 * 10^308. Both signs
    // are refused, and `v` keeps its -7.
    EXPECT_FALSE(ini::parse_f64(digits, v));
    EXPECT_FALSE(ini::parse_f64("-" + digits + ".5", v));
    EXPECT_EQ(v, -7);
    // The 1 stands in the 401st place after the point, which is 10^-401 and too small for a
    // double, so it parses as 0.
    EXPECT_TRUE(ini::parse_f64("0." + std::string(400, '0') + "1", v));
    EXPECT_EQ(v, 0.0);
    // As written this is 10^-401 * 10^500 = 10^99. The check asks only for a result above zero:
    // the distant digit must not be lost before the exponent is applied.
    EXPECT_TRUE(ini::parse_f64("0." + std::string(400, '0') + "1e500", v));
    EXPECT_GT(v, 0.0);
    // Must exist before the read so that it catches the message. The checks want exactly one
    // entry, and it must name the key.
    test_support::Log_Capture log;
    ini::Ini doc = ini::load_text("[s]\nscale = " + digits + "\n");
    EXPECT_EQ(ini::read_ini_f64(ini::find_section(doc, "s"), "scale", 1.25), 1.25);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].message.find("scale"), std::string::npos);
}

TEST(IniConversions, Booleans) {
    for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
        // Starts as the opposite of the expected value, here and in the next loop, so the check
        // fails if parse_bool reports success without writing.
        bool v = false;
        EXPECT_TRUE(ini::parse_bool(t, v) && v) << t;
    }
    for (const char* t : {"0", "f", "F", "false", "FALSE", "False"}) {
        bool v = true;
        EXPECT_TRUE(ini::parse_bool(t, v) && !v) << t;
    }
    // Just the spellings in the two lists above count: mixed case such as "tRue" and a leading
    // space are refused.
    for (const char* t : {"yes", "tRue", "", "2", " true"}) {
        bool v = true;
        EXPECT_FALSE(ini::parse_bool(t, v)) << t;
    }
    ini::Ini doc = ini::load_text("[s]\na = yes\nb = TRUE\n");
    const ini::Ini_Section* s = ini::find_section(doc, "S");
    // "yes" is no boolean here, so the same entry returns whichever default it is given. For "b"
    // the stored TRUE overrides the default false.
    EXPECT_TRUE(ini::read_ini_bool(s, "a", true));
    EXPECT_FALSE(ini::read_ini_bool(s, "a", false));
    EXPECT_TRUE(ini::read_ini_bool(s, "B", false));
}

// Every write appends to the same string, so the order of the calls is the order of the lines, and
// a key belongs to the section written last before it.
TEST(IniWriter, LineForms) {
    std::string b;
    ini::write_ini_section(b, "General");
    ini::write_ini_bool(b, "show_startup", false);
    ini::write_ini_f64(b, "ui_scale", 1.25);
    ini::write_ini_int(b, "max_undo_history", 1024);
    ini::write_ini_string(b, "SOIT_quality", "Low");
    ini::write_ini_string(b, "autoload", "D:\\projects\\fire.mrv");
    ini::write_ini_section(b, "UI");
    ini::write_ini_string(b, "layout2", "");
    ini::write_ini_string(b, "lead", " report");
    ini::write_ini_f64(b, "a", 0.2);
    ini::write_ini_f64(b, "b", 60);
    ini::write_ini_f64(b, "c", -0.5);
    ini::write_ini_f64(b, "d", 0.0005);
    ini::write_ini_section(b, "Empty");
    // A blank line precedes each header except one at the very start. Reals have three decimals,
    // so 0.0005 becomes 0.001. " report" is quoted because the reader would trim its leading
    // space, while the backslashes in the path need neither quotes nor escapes.
    EXPECT_EQ(b, "[General]\n"
                 "show_startup = false\n"
                 "ui_scale = 1.250\n"
                 "max_undo_history = 1024\n"
                 "SOIT_quality = Low\n"
                 "autoload = D:\\projects\\fire.mrv\n"
                 "\n[UI]\n"
                 "layout2 = \n"
                 "lead = \" report\"\n"
                 "a = 0.200\n"
                 "b = 60.000\n"
                 "c = -0.500\n"
                 "d = 0.001\n"
                 "\n[Empty]\n");
}

TEST(IniWriter, EscapesInQuotedValues) {
    const std::pair<std::string, std::string> cases[] = {
        {" a\"b\\", "\" a\\\"b\\\\\""},
        {" \a\b\t\n\v\f\r\x1b\x01", "\" \\a\\b\\t\\n\\v\\f\\r\\e\\x01\""},
        {" \xC3\xA9\xC2\xA0\xC2\xAD\x7F", "\" \xC3\xA9\\u00a0\\u00ad\\u007f\""},
        {" \xF0\x9F\x98\x80\xE2\x82\xAC", "\" \\U0001f600\\u20ac\""},
        {" \xff\xC3", "\" \\xff\\xc3\""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},
        {"plain \"inside\"", "plain \"inside\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"trailing\t", "\"trailing\\t\""},
        {"\xE3\x80\x80wide", "\"\\u3000wide\""},
    };
    for (const auto& [value, written] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ini::encode_value(value), written);
    }
}

// Every string survives a write and a read, whatever its characters.
TEST(IniWriter, RoundTripsAwkwardStrings) {
    // The explicit length 8 carries the string past its NUL: three letters, the NUL and four more.
    std::vector<std::string> values = {
        "", " leading", "trailing ", "  both  ", "\"starts with a quote", "ends with a quote\"", "\"\"",
        "a\x1b[31mred", "two\nlines", "cr\r", "tab\tinside", "\\back\\slashes\\", "=", " = ", "a = b",
        ";not a comment", "[not a header]", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x94\xA5",
        "\xff\xfe invalid", "\xC2\xA0nbsp\xC2\xA0", std::string("nul\0byte", 8), "\x7f", "\xE2\x80\xA8",
    };
    // Every single byte and pairs of awkward characters.
    for (int b = 1; b < 256; b++) values.push_back(std::string(1, char(b)));
    // Combined below as p + q + p, which makes 100 strings. Some look like escapes without being
    // any: a backslash followed by "e" would read as ESC, and one followed by "x4" as a hex escape
    // cut short, if the writer did not double the backslash.
    const char* parts[] = {" ", "\"", "\\", "\n", "\x1b", "\xC3\xA9", "\xff", "=", "e", "x4"};
    for (const char* p : parts)
        for (const char* q : parts) values.push_back(std::string(p) + q + p);

    std::string text;
    ini::write_ini_section(text, "Values");
    // All values go into one document, so a value that broke out of its line would also disturb
    // the entries after it.
    for (size_t i = 0; i < values.size(); i++) ini::write_ini_string(text, "v" + std::to_string(i), values[i]);
    ini::Ini doc = ini::load_text(text);
    const ini::Ini_Section* s = ini::find_section(doc, "values");
    ASSERT_NE(s, nullptr);
    for (size_t i = 0; i < values.size(); i++) {
        const std::string* v = ini::find_value(s, "v" + std::to_string(i));
        // The message shows the encoded form, since the raw value may hold control bytes or be
        // invalid UTF-8.
        ASSERT_NE(v, nullptr) << i << " " << ini::encode_value(values[i]);
        EXPECT_EQ(*v, values[i]) << i << " " << ini::encode_value(values[i]);
    }
}

// Key texts such as shortcut key strokes may begin with ";" or "[".
TEST(IniWriter, RoundTripsAwkwardKeys) {
    // All lower case, because the reader lower-cases keys and the comparison below is exact.
    const std::string keys[] = {";", "[", "ctrl+=", "shift+;", "\"", "a = b", "a=b\"c", "=", " space", "]"};
    std::string text;
    ini::write_ini_section(text, "Shortcuts");
    for (size_t i = 0; i < std::size(keys); i++) ini::write_ini_string(text, keys[i], "cmd" + std::to_string(i));
    // An ordinary entry after the awkward ones shows that the last of them did not swallow the
    // line that follows.
    ini::write_ini_string(text, "after", "kept");
    EXPECT_NE(text.find("ctrl+= = cmd2\n"), std::string::npos); // plain keys stay plain
    ini::Ini doc = ini::load_text(text);
    const ini::Ini_Section* s = ini::find_section(doc, "shortcuts");
    ASSERT_NE(s, nullptr);
    // The extra one is "after". Comparing by index below works because entries keep the order in
    // which they were written.
    ASSERT_EQ(s->entries.size(), std::size(keys) + 1);
    for (size_t i = 0; i < std::size(keys); i++) {
        EXPECT_EQ(s->entries[i].key, keys[i]);
        EXPECT_EQ(s->entries[i].value, "cmd" + std::to_string(i));
    }
    EXPECT_EQ(s->entries.back().value, "kept");

    // An empty key with a value that starts with "=" reads back as itself.
    std::string empty_key;
    ini::write_ini_section(empty_key, "s");
    // Without care for the empty key, the "=" at the front of the value could be taken for the
    // separator and the value would come back shortened.
    ini::write_ini_string(empty_key, "", "=x");
    ini::Ini again = ini::load_text(empty_key);
    const ini::Ini_Section* e = ini::find_section(again, "s");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->entries.size(), 1u);
    EXPECT_EQ(e->entries[0].key, "");
    EXPECT_EQ(e->entries[0].value, "=x");
}

// Random strings of awkward bytes: the writer's text always reads back the
// same value, and arbitrary bytes never upset the reader.
TEST(IniWriter, RandomStringsRoundTripAndRandomFilesParse) {
    // Mixes characters that matter to the grammar with pieces of UTF-8 sequences. By chance these
    // form whole characters, such as C3 A9, or leave broken ones, and NUL is among the bytes as
    // well.
    const char alphabet[] = {' ', '\t', '\n', '\r', '"', '\\', '=', ';', '[', ']', 'a', 'Z', '0', 'x', 'u', 'e',
                             '\x1b', '\x7f', '\x00', char(0xC3), char(0xA9), char(0xE2), char(0x80), char(0xA8),
                             char(0xFF), char(0xF0), char(0x9F)};
    base::Pcg32 rng;
    // The fixed seed gives the same strings on every run, so a failing round can be repeated.
    base::pcg32_seed(rng, 12, 34);
    for (int round = 0; round < 2000; round++) {
        std::string value;
        // Lengths run from 0 to 11, so the empty value occurs too.
        size_t length = pcg32_next(rng) % 12;
        for (size_t i = 0; i < length; i++) value += alphabet[pcg32_next(rng) % sizeof alphabet];
        std::string text;
        ini::write_ini_section(text, "S");
        // The same bytes serve as key and value, which tests both encodings at once. An empty
        // value takes "k" as its key.
        ini::write_ini_string(text, value.empty() ? "k" : value, value);
        ini::Ini doc = ini::load_text(text);
        const ini::Ini_Section* s = ini::find_section(doc, "s");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->entries.size(), 1u) << ini::encode_value(value);
        EXPECT_EQ(s->entries[0].value, value) << ini::encode_value(value);
        // The value must return byte for byte, but the key returns in lower case, so the expected
        // text goes through the same to_lower.
        EXPECT_EQ(s->entries[0].key, ini::to_lower(value.empty() ? "k" : value)) << ini::encode_value(value);

        std::string noise;
        // `n` is drawn once, in the loop's first part. Drawn in the condition, it would change on
        // every pass and use up further numbers.
        for (size_t i = 0, n = pcg32_next(rng) % 64; i < n; i++) noise += alphabet[pcg32_next(rng) % sizeof alphabet];
        ini::Ini any = ini::load_text(noise);
        int64_t iv = 0;
        double dv = 0;
        bool bv = false;
        // The results do not matter from here on; the calls only have to return for whatever bytes
        // they get.
        ini::parse_int(noise, iv);
        ini::parse_f64(noise, dv);
        ini::parse_bool(noise, bv);
        ini::leading_int(noise);
        ini::leading_f64(noise);
        ini::Color_List colors;
        for (auto& [name, section] : any.sections) ini::load_colors(&section, colors);
    }
}

TEST(IniColors, LoadAndSave) {
    ini::Color_List list = {{1, 0.5, 0, 1}, {0.25, 0.125, 0.0625, 0.5}};
    std::string text;
    // Entries are numbered from color0 and hold r, g, b and a with three decimals. 0.0625 lies
    // exactly halfway between two of them and is written as 0.062.
    ini::save_colors(text, "Saved Colors", list);
    EXPECT_EQ(text, "[Saved Colors]\ncolor0 = 1.000 0.500 0.000 1.000\ncolor1 = 0.250 0.125 0.062 0.500\n");

    ini::Ini doc = ini::load_text("[c]\ncolor0 = 1 0.5x  1\ncolor1 = 0.1 0.2 0.3 0.4 0.5\ncolor3 = 1 1 1 1\n");
    // Starts with one colour in it, to show that load_colors adds to the list and leaves what was
    // there.
    ini::Color_List read = {{9, 9, 9, 9}};
    ini::load_colors(ini::find_section(doc, "c"), read);
    // The one from before plus color0 and color1. Numbering stops at the first number that has no
    // entry, here color2.
    ASSERT_EQ(read.size(), 3u); // appended; color3 after the gap is ignored
    // "1 0.5x  1" splits at each single space into "1", "0.5x", "" and "1". The parts are read
    // leniently, giving 1, 0.5, 0 and 1.
    EXPECT_DOUBLE_EQ(read[1].r, 1);
    EXPECT_DOUBLE_EQ(read[1].g, 0.5);
    EXPECT_DOUBLE_EQ(read[1].b, 0); // two spaces in a row give an empty part
    EXPECT_DOUBLE_EQ(read[1].a, 1);
    // color1 lists five numbers; the fourth is the alpha and the fifth is ignored.
    EXPECT_DOUBLE_EQ(read[2].a, 0.4);

    // Entries that hold no colour are left out; the ones after them still load.
    ini::Ini bad = ini::load_text("[c]\ncolor0 = red\ncolor1 = 1 nan 0 1\ncolor2 =\ncolor3 = 0 0 1 inf\n"
                                  "color4 = 0.5 0.25 0 1\n");
    ini::Color_List kept;
    ini::load_colors(ini::find_section(bad, "c"), kept);
    // Only color4 remains: a word, a nan, an empty value and an inf each rule out their entry.
    // Unlike a number with no entry at all, an unusable one does not end the loading.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_DOUBLE_EQ(kept[0].r, 0.5);
    EXPECT_DOUBLE_EQ(kept[0].g, 0.25);
    ini::delete_loaded(bad);

    ini::Ini short_doc = ini::load_text("[c]\ncolor0 = 0.5\n");
    ini::Color_List short_list;
    ini::load_colors(ini::find_section(short_doc, "c"), short_list);
    // One number is enough for a colour; the components that are not given, alpha included, become
    // 0.
    ASSERT_EQ(short_list.size(), 1u);
    EXPECT_DOUBLE_EQ(short_list[0].r, 0.5);
    EXPECT_DOUBLE_EQ(short_list[0].a, 0);
}

} // namespace
