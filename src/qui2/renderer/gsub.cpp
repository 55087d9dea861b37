// OpenType glyph substitution (GSUB 1.0): the header, the FeatureList, each
// feature's lookup index list and its first lookup, with the single,
// multiple and ligature subtables. Only "liga" is applied (to glyph runs of
// a Latin companion font); the other features are kept on the font.
//
// The built-in fonts are well formed, but nothing here reads outside the
// table: an offset or count that points past the end makes the whole table
// unreadable and the font simply has no features.

#include <cstdio>

#include "base/context.h"
#include "qui2/renderer/font.h"

namespace qui2 {

namespace {

// Bounds-checked access in the table's byte order. Readers made by from() share one ok flag, so a
// failed read anywhere in the tree is seen by the outermost caller. A failed read yields 0 or an
// empty result and parsing goes on, so loops test the flag to stop early.
struct Table_Reader {
    std::span<const uint8_t> bytes;
    bool big_endian = false;
    bool* ok = nullptr;

    uint16_t u16(size_t at) const {
        if (at + 2 > bytes.size()) return fail();
        // The bytes 01 02 give 0x0102 = 258 in big-endian order and 0x0201 = 513 in little-endian
        // order.
        return big_endian ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(bytes[at] | bytes[at + 1] << 8);
    }
    uint32_t u32(size_t at) const {
        if (at + 4 > bytes.size()) return fail();
        const uint8_t* b = bytes.data() + at;
        return big_endian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                          : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    }
    // The bytes from `at` to the end.
    Table_Reader from(size_t at) const {
        // An offset equal to the size is accepted and gives an empty reader, whose first read then
        // fails.
        if (at > bytes.size()) {
            fail();
            return {{}, big_endian, ok};
        }
        return {bytes.subspan(at), big_endian, ok};
    }
    std::vector<uint16_t> u16_array(size_t at, size_t count) const {
        // The whole range is checked before the vector is allocated, so a bad count costs no
        // memory.
        if (at + 2 * count > bytes.size()) {
            fail();
            return {};
        }
        std::vector<uint16_t> out(count);
        for (size_t i = 0; i < count; i++) out[i] = u16(at + 2 * i);
        return out;
    }
    uint16_t fail() const {
        *ok = false;
        return 0;
    }
};

// Nothing is returned for an unknown format or an empty format 1 list, and neither case clears the
// ok flag. A format 2 table cut short still comes back partly filled, so the caller has to test
// the flag as well.
std::optional<Font_Coverage_Table> read_coverage(const Table_Reader& r) {
    uint16_t format = r.u16(0);
    if (format == 1) {
        uint16_t count = r.u16(2);
        if (count == 0) return std::nullopt;
        return Font_Coverage_Format1{r.u16_array(4, count)};
    }
    if (format == 2) {
        uint16_t count = r.u16(2);
        Font_Coverage_Format2 table;
        table.range_records.reserve(count);
        // Each range record takes six bytes: first glyph, last glyph, and the coverage index of
        // the first glyph.
        for (size_t i = 0; i < count && *r.ok; i++)
            table.range_records.push_back({r.u16(4 + 6 * i), r.u16(4 + 6 * i + 2), r.u16(4 + 6 * i + 4)});
        return table;
    }
    return std::nullopt;
}

// The glyph at coverage index `k`, or nothing when the table covers fewer.
std::optional<uint16_t> coverage_glyph(const Font_Coverage_Table& table, size_t k) {
    if (const auto* f1 = std::get_if<Font_Coverage_Format1>(&table)) {
        if (k < f1->glyphs.size()) return f1->glyphs[k];
        return std::nullopt;
    }
    for (const Font_Range& r : std::get<Font_Coverage_Format2>(table).range_records) {
        // Reversed ranges are passed over, and so are ranges that begin after k, for which the
        // subtraction below would wrap around.
        if (r.end < r.start || r.start_coverage_index < 0 || k < size_t(r.start_coverage_index)) continue;
        const size_t at = k - size_t(r.start_coverage_index);
        if (at <= size_t(r.end - r.start)) return uint16_t(size_t(r.start) + at);
    }
    return std::nullopt;
}

// A table this reader cannot use makes the whole GSUB table unusable: the
// font then has no features (never a reason to stop the program).
Font_Feature* expand_feature(Font& font, Font_Feature& feature, const Table_Reader& lookup_list) {
    feature.expanded = true;
    Table_Reader table{feature.tables_data, font.is_big_endian, lookup_list.ok};
    uint16_t index_count = table.u16(2);
    feature.lookup_lists = table.u16_array(4, index_count);
    // There is one entry per listed lookup, but only the first is filled below. The others keep no
    // subtables, so do_ligature_substitution passes over them.
    feature.lookup_tables.assign(feature.lookup_lists.size(), {});
    if (feature.lookup_lists.empty()) return &feature;

    uint16_t lookup_count = lookup_list.u16(0);
    uint16_t index = feature.lookup_lists[0];
    // Tested before the comparison because a failed read returns a count of 0, which would be
    // logged as a bad index.
    if (!*lookup_list.ok) return nullptr;
    if (index >= lookup_count) {
        LOG_WARN("GSUB: lookup index %u beyond the %u lookups; the font's features are not used", index, lookup_count);
        return nullptr;
    }
    // The list is a 16-bit count followed by 16-bit offsets, so entry 3 is read at byte 8.
    Table_Reader lookup = lookup_list.from(lookup_list.u16(2 + 2 * size_t(index)));
    Font_Lookup_Table& first = feature.lookup_tables[0];
    first.lookup_type = lookup.u16(0);
    first.lookup_flags = lookup.u16(2);
    first.subtables.resize(lookup.u16(4));
    for (size_t j = 0; j < first.subtables.size() && *lookup.ok; j++) {
        Font_Lookup_Subtable& entry = first.subtables[j];
        // Subtable offsets start at byte 6, after the lookup's type, flags and subtable count.
        Table_Reader sub = lookup.from(lookup.u16(6 + 2 * j));
        uint16_t format = sub.u16(0);
        switch (first.lookup_type) {
        case 4: {
            entry.coverage_table = read_coverage(sub.from(sub.u16(2)));
            if (!*sub.ok) break;
            uint16_t set_count = sub.u16(4);
            // One covered glyph per ligature set, in either coverage format.
            bool usable = format == 1 && entry.coverage_table.has_value();
            // Proves that each set index maps back to a glyph, which lets the loop below
            // dereference coverage_glyph without a test.
            for (size_t k = 0; usable && k < set_count; k++) usable = coverage_glyph(*entry.coverage_table, k).has_value();
            if (!usable) {
                LOG_WARN("GSUB: a ligature subtable of format %u with an unusable coverage table; the font's "
                         "features are not used", format);
                // Clearing the shared flag ends the subtable loop too and makes
                // create_font_feature discard what was read.
                sub.fail();
                break;
            }
            Font_Sequence_Ligature_Sets sets;
            sets.sets.resize(set_count);
            for (size_t k = 0; k < set_count && *sub.ok; k++) {
                Font_Ligature_Set& set = sets.sets[k];
                // The glyph is stored with its set so that do_ligature_substitution can check that
                // a coverage index really led to the right set.
                set.glyph_id = *coverage_glyph(*entry.coverage_table, k);
                Table_Reader ligature_set = sub.from(sub.u16(6 + 2 * k));
                set.ligatures.resize(ligature_set.u16(0));
                for (size_t l = 0; l < set.ligatures.size() && *sub.ok; l++) {
                    Table_Reader ligature = ligature_set.from(ligature_set.u16(2 + 2 * l));
                    set.ligatures[l].glyph_id_to_substitute = ligature.u16(0);
                    uint16_t components = ligature.u16(2);
                    // The stored count includes the first glyph, which coverage already supplies.
                    // A three-glyph ligature has a count of 3 and lists two components. A count of
                    // 0 would make the subtraction below wrap, so it is treated as a broken table.
                    if (components == 0) {
                        sub.fail();
                        break;
                    }
                    set.ligatures[l].components = ligature.u16_array(4, components - 1u);
                }
            }
            entry.variant = std::move(sets);
            break;
        }
        // One covered glyph expands to a sequence of glyphs. Entry k belongs to coverage index k.
        case 2: {
            entry.coverage_table = read_coverage(sub.from(sub.u16(2)));
            Font_Sequence_Table sequences;
            sequences.entries.resize(sub.u16(4));
            for (size_t k = 0; k < sequences.entries.size() && *sub.ok; k++) {
                Table_Reader sequence = sub.from(sub.u16(6 + 2 * k));
                sequences.entries[k].glyphs = sequence.u16_array(2, sequence.u16(0));
            }
            entry.variant = std::move(sequences);
            break;
        }
        case 1: {
            entry.coverage_table = read_coverage(sub.from(sub.u16(2)));
            if (!*sub.ok) break;
            // Format 2 lists one substitute glyph per coverage index, while format 1 holds a
            // single value applied to all covered glyphs.
            if (format == 2) entry.variant = Font_Single_Subst_Format_2{sub.u16_array(6, sub.u16(4))};
            else if (format == 1) entry.variant = Font_Single_Subst_Format_1{sub.u16(4)};
            else {
                LOG_WARN("GSUB: a single substitution of unknown format %u; the font's features are not used", format);
                sub.fail();
            }
            break;
        }
        // Such a subtable keeps an empty coverage_table and does not count as an error, so the
        // font's other features remain usable.
        default: break; // lookup types not used
        }
    }
    return *lookup_list.ok ? &feature : nullptr;
}

} // namespace

// Packs the first character into the highest byte: "liga" becomes 0x6C696761. The casts to uint8_t
// keep a negative char from spreading sign bits over the other bytes.
uint32_t feature_label_to_tag(std::string_view label) {
    MV_ASSERT(label.size() == 4, "a feature label has four characters, not '%.*s'", int(label.size()), label.data());
    return uint32_t(uint8_t(label[0])) << 24 | uint32_t(uint8_t(label[1])) << 16 | uint32_t(uint8_t(label[2])) << 8 |
           uint8_t(label[3]);
}

std::optional<Font_Coverage_Table> read_coverage_table(std::span<const uint8_t> bytes, bool is_big_endian) {
    bool ok = true;
    auto table = read_coverage({bytes, is_big_endian, &ok});
    // A table that ran out of bytes may be half filled, so the flag decides and not the presence
    // of a value.
    return ok ? table : std::nullopt;
}

// Returns the position of the glyph's entry in the arrays that run parallel to the coverage table,
// or -1 when it is not covered. In a range of glyphs 10 to 12 whose first index is 5, glyph 12
// gives 7. The first range that holds the glyph wins.
int32_t coverage_index(const Font_Coverage_Table& table, uint16_t glyph) {
    if (const auto* f1 = std::get_if<Font_Coverage_Format1>(&table)) {
        for (size_t i = 0; i < f1->glyphs.size(); i++)
            if (f1->glyphs[i] == glyph) return int32_t(i);
        return -1;
    }
    if (const auto* f2 = std::get_if<Font_Coverage_Format2>(&table)) {
        for (const Font_Range& r : f2->range_records)
            if (r.start <= glyph && glyph <= r.end) return glyph - r.start + r.start_coverage_index;
        return -1;
    }
    std::fputs("Unhandled table format\n", stderr);
    return -1;
}

// Finds the first feature with the tag and parses its lookups once; later calls return the parsed
// feature without touching lookup_list. Null means the font lacks the feature or its tables cannot
// be used. The result points into font.features and is valid only while that vector is not resized
// or cleared.
Font_Feature* create_font_feature(Font& font, std::string_view label, std::span<const uint8_t> lookup_list) {
    uint32_t tag = feature_label_to_tag(label);
    Font_Feature* feature = nullptr;
    for (Font_Feature& f : font.features)
        if (f.tag == tag) {
            feature = &f;
            break;
        }
    if (!feature) return nullptr;
    if (feature->expanded) return feature;
    bool ok = true;
    Font_Feature* result = expand_feature(font, *feature, {lookup_list, font.is_big_endian, &ok});
    if (!ok) {
        // Half-read lookups must not stay behind, since an expanded feature is returned as it is
        // on the next call.
        feature->expanded = false;
        feature->lookup_lists.clear();
        feature->lookup_tables.clear();
        return nullptr;
    }
    return result;
}

bool read_gsub_table(Font& font, std::span<const uint8_t> gsub) {
    // The named pointers point into font.features, so they are reset together with it or they
    // would dangle. The false result lets an error path clear and return in one statement.
    auto clear = [&] {
        font.features.clear();
        font.feature_small_caps = font.feature_ligatures = font.feature_discretionary_ligatures = nullptr;
        font.feature_swashes = font.feature_lining_numbers = font.feature_case_sensitive_forms = nullptr;
        font.feature_small_caps_from_caps = font.feature_superscript = font.feature_subscript = nullptr;
        return false;
    };
    clear();
    if (gsub.size() < 10) return false;
    // The version is read in one fixed order to discover the table's own order. The bytes 00 01 00
    // 00 give 0x100 here and mean big-endian; 00 00 01 00 give 0x10000 and mean little-endian.
    uint32_t version = uint32_t(gsub[0]) | uint32_t(gsub[1]) << 8 | uint32_t(gsub[2]) << 16 | uint32_t(gsub[3]) << 24;
    if (version == 0x100) font.is_big_endian = true;
    else if (version == 0x10000) font.is_big_endian = false;
    else return false;

    bool ok = true;
    Table_Reader table{gsub, font.is_big_endian, &ok};
    Table_Reader feature_list = table.from(table.u16(6));
    Table_Reader lookup_list = table.from(table.u16(8));
    uint16_t feature_count = feature_list.u16(0);
    if (!ok) return clear();
    // Sized once, before any pointer to an element is taken below; growing it later would
    // invalidate the font's feature pointers.
    font.features.resize(feature_count);
    for (size_t i = 0; i < feature_count && ok; i++) {
        Font_Feature& f = font.features[i];
        f.tag = feature_list.u32(2 + 6 * i);
        size_t offset = feature_list.u16(6 + 6 * i);
        Table_Reader data = feature_list.from(offset);
        // The record gives no length, so the copy runs to the end of the table and expand_feature
        // finds the real extent from the counts inside.
        f.tables_data.assign(data.bytes.begin(), data.bytes.end());
    }
    if (!ok) return clear();

    struct Named {
        const char* label;
        Font_Feature* Font::* field;
    };
    static constexpr Named named[] = {
        {"smcp", &Font::feature_small_caps},           {"liga", &Font::feature_ligatures},
        {"dlig", &Font::feature_discretionary_ligatures}, {"swsh", &Font::feature_swashes},
        {"lnum", &Font::feature_lining_numbers},       {"case", &Font::feature_case_sensitive_forms},
        {"c2sc", &Font::feature_small_caps_from_caps}, {"sups", &Font::feature_superscript},
        {"subs", &Font::feature_subscript},
    };
    for (const Named& n : named) {
        Font_Feature* feature = nullptr;
        for (Font_Feature& f : font.features)
            if (f.tag == feature_label_to_tag(n.label)) {
                feature = &f;
                break;
            }
        if (feature) {
            // Expanded now because the font does not keep the lookup list. The call repeats the
            // tag search and lands on the same first match.
            feature = create_font_feature(font, n.label, lookup_list.bytes);
            if (!feature) return clear(); // the table points outside itself
        }
        font.*(n.field) = feature;
    }
    return true;
}

// Rewrites the pending run in place, from left to right. With components f and i listed for a
// starting f, the run f, f, i shrinks to one glyph. The index then moves on, so a new ligature is
// not tried as the start of another.
void do_ligature_substitution(Font& font) {
    std::vector<Glyph_Data*>& run = font.temp_glyphs;
    for (size_t i = 0; i < run.size(); i++) {
        if (!font.feature_ligatures || i + 1 >= run.size()) continue;
        bool replaced = false;
        for (const Font_Lookup_Table& lookup : font.feature_ligatures->lookup_tables) {
            for (const Font_Lookup_Subtable& sub : lookup.subtables) {
                if (!sub.coverage_table || !run[i]) continue;
                int32_t c = coverage_index(*sub.coverage_table, run[i]->glyph_id);
                const auto* sets = std::get_if<Font_Sequence_Ligature_Sets>(&sub.variant);
                if (c < 0 || !sets) continue;
                if (size_t(c) >= sets->sets.size()) continue;
                // If the ranges 10 to 12 and 20 to 22 both claim first index 0, glyph 20 gets
                // index 0, but that set was stored for glyph 10 and must not be used.
                const Font_Ligature_Set& set = sets->sets[size_t(c)];
                if (set.glyph_id != run[i]->glyph_id) continue; // overlapping coverage ranges
                // The first match wins, so the order in the font decides: a short ligature listed
                // before a longer one with the same beginning hides it.
                for (const Font_Ligature_Table& ligature : set.ligatures) {
                    // In a run of five glyphs with i = 3 only one glyph follows, so a ligature
                    // with two further components cannot fit.
                    if (ligature.components.size() > run.size() - i - 1) continue;
                    bool match = true;
                    for (size_t m = 0; m < ligature.components.size() && match; m++)
                        match = run[i + 1 + m] && run[i + 1 + m]->glyph_id == ligature.components[m];
                    if (!match) continue;
                    Glyph_Data* glyph = find_or_create_glyph_from_index(font, ligature.glyph_id_to_substitute, 0);
                    // add_text looks at char_ to decide on the Latin vertical offset, so the
                    // ligature takes the character of its first glyph.
                    glyph->char_ = run[i]->char_;
                    run[i] = glyph;
                    run.erase(run.begin() + ptrdiff_t(i) + 1,
                              run.begin() + ptrdiff_t(i) + 1 + ptrdiff_t(ligature.components.size()));
                    replaced = true;
                    break;
                }
                if (replaced) break;
            }
            if (replaced) break;
        }
    }
}

// Moves the companion's pending glyphs to the end of the main run after forming ligatures. It has
// to run before a main-font glyph is appended, or the glyphs would leave text order. With nothing
// pending it does nothing.
void flush_latin_font(Font& font) {
    MV_ASSERT(font.latin_font != nullptr, "flush_latin_font: the font has no Latin companion");
    Font& latin = *font.latin_font;
    if (latin.temp_glyphs.empty()) return;
    do_ligature_substitution(latin);
    font.temp_glyphs.insert(font.temp_glyphs.end(), latin.temp_glyphs.begin(), latin.temp_glyphs.end());
    latin.temp_glyphs.clear();
}

} // namespace qui2
