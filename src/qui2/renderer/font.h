#pragma once
// The font library: TrueType faces opened through FreeType (one face per
// file, shared by every size), one Font per file name and pixel size, glyphs
// rasterised on first use into shared 4096 x 4096 RGBA atlases (white, the
// coverage in alpha) with a shelf packer, and each font's OpenType GSUB
// features. The library never calls the graphics API: it creates, updates
// and releases atlas textures and asks for a texture's frame slot through
// four procedure slots that the UI back end fills (tests fill them with
// recording stand-ins).
//
// Text runs, kerning, drawing and measuring are at the end (`add_text` ...).
//
// [SECTION] Texture slots and atlases
// [SECTION] Substitution tables
// [SECTION] Fonts and the library
// [SECTION] Text runs

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/context.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/image.h"
#include "qui2/style.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace qui2 {

// [SECTION] Texture slots and atlases

using External_Texture_Handle = uint64_t; // a GL texture name with the OpenGL back end

// Makes a texture of the image's size and format; its texels are set by
// the updates that follow (an atlas uploads only the rows its glyphs reach).
using Create_Texture_From_Image_Proc = External_Texture_Handle (*)(const Image& image, void* user_data);
// Uploads rows [first_row, first_row + row_count) of `image` into the
// texture made from it (the other rows are unchanged).
using Update_Texture_From_Image_Proc = void (*)(External_Texture_Handle handle, const Image& image, int32_t first_row,
                                                int32_t row_count, void* user_data);
using Destroy_Texture_Proc = void (*)(External_Texture_Handle handle);
using Get_Texture_Id_Proc = Texture_Id (*)(External_Texture_Handle handle, void* user_data);

struct Font_Library;

struct Font_Line; // one shelf of an atlas

struct Font_Atlas {
    Font_Library* library = nullptr;
    External_Texture_Handle texture = 0;
    Image bitmap; // atlas_width x atlas_height RGBA, rows top to bottom
    int16_t line_cursor_y = 0; // first row not yet given to a line
    std::vector<Font_Line*> lines;
    bool dirty = false; // the bitmap changed since the last texture update
    // The rows [dirty_y0, dirty_y1) holding those changes: only they are
    // uploaded (the whole atlas is 64 MiB).
    int32_t dirty_y0 = 0, dirty_y1 = 0;
    // Rows [0, defined_y1) of the texture have been given the bitmap's
    // rows; the rest were never uploaded, and no glyph quad samples them.
    int32_t defined_y1 = 0;
};

// Marks rows [y0, y1) of the atlas changed; with them the rows between the
// texture's defined ones and y0, and the row below y1 that a glyph's
// filtered edge samples, so every row a quad can reach is defined.
void mark_atlas_rows_dirty(Font_Atlas& atlas, int32_t y0, int32_t y1);

struct Font_Line {
    Font_Atlas* atlas = nullptr;
    int16_t x = 0; // first free column
    int16_t y = 0; // top row
    int32_t height = 0;
};

// First line that fits w x h (first fit), else a new line 10 % taller than
// h below the others, else null.
Font_Line* find_line_in_atlas(Font_Atlas& atlas, int32_t w, int32_t h);

struct Glyph_Data {
    int32_t char_ = 0; // the code point it was made for (0: none known)
    uint16_t glyph_id = 0;
    float x0 = 0, y0 = 0;          // top-left pixel of its atlas cell
    float width = 0, height = 0;   // rendered size
    std::array<float, 2> uv0{}, uv1{};
    float horizontal_bearing = 0;  // pen to left edge
    float horizontal_advance = 0;
    float horizontal_ascent = 0;   // baseline up to the top edge
    Font_Atlas* atlas = nullptr;
};

// [SECTION] Substitution tables

struct Font_Range {
    int32_t start = 0, end = 0, start_coverage_index = 0;
};
struct Font_Coverage_Format1 {
    std::vector<uint16_t> glyphs;
};
struct Font_Coverage_Format2 {
    std::vector<Font_Range> range_records;
};
// Index 1 and 2 are the table formats; 0 is never stored.
using Font_Coverage_Table = std::variant<std::monostate, Font_Coverage_Format1, Font_Coverage_Format2>;

struct Font_Single_Subst_Format_1 {
    uint16_t delta_glyph_id = 0;
};
struct Font_Single_Subst_Format_2 {
    std::vector<uint16_t> glyphs;
};
struct Font_Sequence_Table_Entry {
    std::vector<uint16_t> glyphs;
};
struct Font_Sequence_Table {
    std::vector<Font_Sequence_Table_Entry> entries;
};
struct Font_Ligature_Table {
    uint16_t glyph_id_to_substitute = 0;
    std::vector<uint16_t> components; // the glyphs after the first
};
struct Font_Ligature_Set {
    uint16_t glyph_id = 0; // the first glyph of every ligature of the set
    std::vector<Font_Ligature_Table> ligatures;
};
struct Font_Sequence_Ligature_Sets {
    std::vector<Font_Ligature_Set> sets;
};
// The variant index is the subtable's tag: 0 none (lookup types not read),
// 1 and 2 single substitution, 3 multiple, 4 ligature.
using Font_Subtable_Variant = std::variant<std::monostate, Font_Single_Subst_Format_1, Font_Single_Subst_Format_2,
                                           Font_Sequence_Table, Font_Sequence_Ligature_Sets>;

struct Font_Lookup_Subtable {
    std::optional<Font_Coverage_Table> coverage_table;
    Font_Subtable_Variant variant;
};
struct Font_Lookup_Table {
    uint16_t lookup_type = 0;
    uint32_t lookup_flags = 0;
    std::vector<Font_Lookup_Subtable> subtables;
};
struct Font_Feature {
    uint32_t tag = 0;
    std::vector<uint8_t> tables_data; // from its Feature table to the end of GSUB
    bool expanded = false;
    std::vector<uint16_t> lookup_lists;
    std::vector<Font_Lookup_Table> lookup_tables; // only the first is read
};

// The label's four bytes as a big-endian number; fatal unless 4 bytes long.
uint32_t feature_label_to_tag(std::string_view label);
// Null for a format other than 1 and 2, or an empty format-1 table; a table
// that runs past `bytes` reads as null too.
std::optional<Font_Coverage_Table> read_coverage_table(std::span<const uint8_t> bytes, bool is_big_endian);
// The coverage index of a glyph, or -1.
int32_t coverage_index(const Font_Coverage_Table& table, uint16_t glyph);

struct Font;
// Reads a GSUB table into the font's features and its nine named features.
// False (and no features) for an unknown header or a table that points
// outside itself.
bool read_gsub_table(Font& font, std::span<const uint8_t> gsub);
Font_Feature* create_font_feature(Font& font, std::string_view label, std::span<const uint8_t> lookup_list);
// Applies "liga" to the font's glyph run, in place.
void do_ligature_substitution(Font& font);
// Substitutes in the companion's run and moves it onto the font's run.
void flush_latin_font(Font& font);

// [SECTION] Fonts and the library

struct Font_Fallback_Ranges {
    std::vector<std::array<int32_t, 2>> ranges; // inclusive
    Font* font = nullptr;
};

// Glyph caches are keyed by the 64-bit FNV-1a hash of the key's bytes.
struct Fnv_Key_Hash {
    size_t operator()(int32_t key) const;
    size_t operator()(uint16_t key) const;
};

struct Font {
    Font_Library* library = nullptr;
    std::span<const uint8_t> file_memory; // built-in bytes; empty: read from disk
    std::string path;
    std::string name;
    Font* latin_font = nullptr;
    std::unordered_map<int32_t, Glyph_Data*, Fnv_Key_Hash> glyph_lookup_by_rune;
    std::unordered_map<uint16_t, Glyph_Data*, Fnv_Key_Hash> glyph_lookup_by_id;
    std::vector<Glyph_Data*> glyphs; // owned, in creation order
    FT_FaceRec_* ft_face = nullptr;   // shared by every size of the file
    float character_height = 0;
    float default_line_spacing = 0;
    float y_offset_for_latin_characters = 0;
    bool is_big_endian = false;
    bool use_other_font_for_latin_always = false;
    bool glyph_conversion_failed = false;
    std::vector<Font_Fallback_Ranges> fallback_ranges;
    std::vector<Font_Feature> features;
    Font_Feature* feature_small_caps = nullptr;             // "smcp"
    Font_Feature* feature_ligatures = nullptr;              // "liga"
    Font_Feature* feature_discretionary_ligatures = nullptr; // "dlig"
    Font_Feature* feature_swashes = nullptr;                // "swsh"
    Font_Feature* feature_lining_numbers = nullptr;         // "lnum"
    Font_Feature* feature_case_sensitive_forms = nullptr;   // "case"
    Font_Feature* feature_small_caps_from_caps = nullptr;   // "c2sc"
    Font_Feature* feature_superscript = nullptr;            // "sups"
    Font_Feature* feature_subscript = nullptr;              // "subs"
    std::vector<Glyph_Data*> temp_glyphs; // the run of the last converted text
    float temp_glyphs_width_in_pixels = 0;
};

struct Font_Library {
    FT_LibraryRec_* ft_library = nullptr;
    bool initialized = false;
    base::Allocator font_allocator;
    std::unordered_map<std::string, FT_FaceRec_*> loaded_font_faces; // "path/name" -> face
    int64_t atlas_width = 4096;
    int64_t atlas_height = 4096;
    std::vector<Font_Atlas*> atlases;
    std::vector<Font*> fonts; // in load order
    Create_Texture_From_Image_Proc create_texture_from_image = nullptr;
    Update_Texture_From_Image_Proc update_texture_from_image = nullptr;
    Destroy_Texture_Proc destroy_texture = nullptr;
    Get_Texture_Id_Proc get_texture_id = nullptr;
    void* callback_user_data = nullptr;
};

struct Font_Texture_Procs {
    Create_Texture_From_Image_Proc create = nullptr;
    Update_Texture_From_Image_Proc update = nullptr;
    Destroy_Texture_Proc destroy = nullptr;
    Get_Texture_Id_Proc get_texture_id = nullptr;
};

void init_font_library(Font_Library& library, const Font_Texture_Procs& procs, void* user_data);
void fini_font_library(Font_Library& library);
// The font of that name and size (the path is not compared), loaded when
// needed; never null, a face that cannot be opened is fatal.
Font* internal_load_font(Font_Library& library, std::string_view path, std::string_view name, int64_t size,
                         std::span<const uint8_t> file_memory);
void set_pixel_sizes_for_font(Font& font);
Glyph_Data* find_or_create_glyph_from_rune(Font& font, int32_t rune);
Glyph_Data* find_or_create_glyph_from_index(Font& font, uint16_t index, int32_t rune);
// A new atlas of the library's size, its texture made through the create slot.
Font_Atlas* create_font_atlas(Font_Library& library);

// The application's built-in font files by style font: the file name that
// identifies the font and its embedded bytes.
struct Style_Font_File {
    const char* name;
    std::span<const uint8_t> bytes;
};
inline constexpr const char* STYLE_FONT_PATH = "fonts";
Style_Font_File style_font_file(Font_Id id);
// Loads every style font whose size changed (or that is not loaded yet) at
// the style's size, in Font_Id order, into `style.fonts`.
void update_style_fonts(Font_Library& library, Style& style);

// [SECTION] Text runs

// A Latin code point: below U+0250, or U+2000 .. U+218F.
bool is_latin(int32_t cp);
// Fills the font's glyph run for UTF-8 text (invalid bytes become U+FFFD).
void convert_to_temp_glyphs(Font* font, std::string_view text);
void add_glyph_to_temporaries(Font& font, Glyph_Data* glyph);
Vec2f get_kerning(Font& font, const Glyph_Data* left, const Glyph_Data* right);
// Draws text with its first pen at the rounded position; returns the pen
// travel. With a fully transparent colour it only measures (no rounding).
float add_text(Draw_List& list, Font& font, std::string_view text, Vec2f position, Color color);
// The byte offset of the code-point boundary nearest to x pixels.
size_t string_positions_at_codepoints(Font& font, std::string_view text, float x);

} // namespace qui2
