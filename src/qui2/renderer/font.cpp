/*
 * Finds or loads fonts by name and pixel size, rasterises their glyphs with FreeType and packs
 * them into atlas images in memory, recording which rows a texture update has to carry over. A
 * lookup goes from code point to glyph index, trying the font and then its fallbacks, and from
 * there to a cached record; a miss renders the glyph, reserves a cell on an atlas line, copies the
 * pixels and marks the rows. Sizes of one file share a FreeType face and so its current pixel
 * size, which must be set before a glyph is loaded. init_font_library has to run before any load,
 * and fini_font_library invalidates the font and glyph pointers handed out.
 */
#include "qui2/renderer/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/hash.h"

namespace qui2 {

// Built into the program at build time (see the package's CMakeLists.txt).
extern const unsigned char font_roboto_medium[];
extern const size_t font_roboto_medium_size;
extern const unsigned char font_roboto_bold[];
extern const size_t font_roboto_bold_size;
extern const unsigned char font_dejavu_sans_mono[];
extern const size_t font_dejavu_sans_mono_size;

namespace {

// Converts FreeType's 26.6 fixed point to pixels: 100 gives 1 + 36/64 = 1.5625. The shift rounds
// down and the mask is never negative, so negative bearings work too: -32 gives -1 + 32/64 = -0.5.
float from_26_6(FT_Pos v) { return float(v >> 6) + float(v & 63) / 64.0f; }

// Placement new with T{} applies the default member initialisers, so a record starts with null
// pointers and empty containers whatever the raw memory held.
template <typename T> T* new_record(base::Allocator a) {
    void* memory = base::mem_alloc(a, sizeof(T), alignof(T));
    MV_ASSERT(memory != nullptr, "out of memory in the font library");
    return new (memory) T{};
}
// The destructor is called by hand because the memory came from placement new; without it the
// vectors, maps and strings inside a record would leak.
template <typename T> void free_record(base::Allocator a, T* record) {
    record->~T();
    base::mem_free(a, record);
}

// Writes a rendered glyph into the atlas with its top-left pixel at (x0, y0). The size checks only
// compare the glyph with the whole atlas; that the cell is free and lies inside the bitmap is up
// to find_line_in_atlas, which chose it.
void copy_glyph_to_bitmap(const FT_Bitmap& src, Image& dst, int32_t x0, int32_t y0) {
    MV_ASSERT(dst.channels == Channel_Kind::RGBA, "font atlas must have four channels");
    if (int64_t(src.width) > dst.width) MV_PANIC("Font atlas width too small %d <= %d", dst.width, int(src.width));
    if (int64_t(src.rows) > dst.height) MV_PANIC("Font atlas height too small %d <= %d", dst.height, int(src.rows));
    const int32_t pitch = std::abs(src.pitch);
    const int32_t W = dst.width;
    // Address of the RGBA pixel at column c, row r of the cell, four bytes per pixel and W pixels
    // per atlas row.
    auto pixel = [&](uint32_t c, uint32_t r) { return dst.data + (size_t(y0 + r) * W + x0 + c) * 4; };
    switch (src.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        for (uint32_t r = 0; r < src.rows; r++)
            for (uint32_t c = 0; c < src.width; c++) {
                uint8_t* p = pixel(c, r);
                // One bit per pixel, leftmost in the high bit: column 10 is in byte 1, shifted
                // right by 7 - 2 = 5.
                bool set = (src.buffer[r * pitch + c / 8] >> (7 - c % 8)) & 1;
                p[0] = p[1] = p[2] = 255;
                p[3] = set ? 255 : 0;
            }
        break;
    case FT_PIXEL_MODE_GRAY:
        for (uint32_t r = 0; r < src.rows; r++)
            for (uint32_t c = 0; c < src.width; c++) {
                uint8_t* p = pixel(c, r);
                p[0] = p[1] = p[2] = 255;
                p[3] = src.buffer[r * pitch + c];
            }
        break;
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: {
        bool vertical = src.pixel_mode == FT_PIXEL_MODE_LCD_V;
        // FreeType counts LCD bitmaps in subpixels along one axis, so a horizontal one 30 wide
        // covers 10 pixels, and a vertical one has three buffer rows for each pixel row.
        uint32_t cols = vertical ? src.width : src.width / 3;
        uint32_t rows = vertical ? src.rows / 3 : src.rows;
        for (uint32_t r = 0; r < rows; r++)
            for (uint32_t c = 0; c < cols; c++) {
                uint8_t b[3];
                for (uint32_t k = 0; k < 3; k++)
                    b[k] = vertical ? src.buffer[(3 * r + k) * pitch + c] : src.buffer[r * pitch + 3 * c + k];
                uint8_t* p = pixel(c, r);
                p[0] = b[0], p[1] = b[1], p[2] = b[2];
                // Alpha is a weighted mean of the three subpixel coverages. The weights add up to
                // 65536, so full coverage gives 255 * 65536 >> 16 = 255 and the result cannot
                // overflow a byte.
                p[3] = uint8_t((4732u * b[0] + 46871u * b[1] + 13933u * b[2]) >> 16);
            }
        break;
    }
    case FT_PIXEL_MODE_GRAY2: MV_PANIC("GRAY2");
    case FT_PIXEL_MODE_GRAY4: MV_PANIC("GRAY4");
    case FT_PIXEL_MODE_BGRA: MV_PANIC("BGRA");
    default: MV_PANIC("unsupported glyph pixel mode %d", int(src.pixel_mode));
    }
}

// Frees only the glyphs this font created; one found through a fallback belongs to the fallback
// font's list, so nothing is freed twice. The face stays open here because other sizes may share
// it.
void font_fini(Font_Library& library, Font* font) {
    for (Glyph_Data* g : font->glyphs) free_record(library.font_allocator, g);
    free_record(library.font_allocator, font);
}

} // namespace

// Splitting the key with shifts fixes the byte order as low byte first, so the hash does not
// depend on the machine: 0x2014 is hashed as 14 20 00 00.
size_t Fnv_Key_Hash::operator()(int32_t key) const {
    uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(uint32_t(key) >> 24)};
    return size_t(base::fnv1a_64(std::span<const uint8_t>(bytes, 4)));
}
size_t Fnv_Key_Hash::operator()(uint16_t key) const {
    uint8_t bytes[2] = {uint8_t(key), uint8_t(key >> 8)};
    return size_t(base::fnv1a_64(std::span<const uint8_t>(bytes, 2)));
}

// On a fresh atlas, rows [0, 20) become [0, 21) and defined_y1 becomes 21. Marking [23, 40) next
// starts at min(23, 21) = 21 and ends at 41, so the skipped rows 21 and 22 go along and the dirty
// span grows to [0, 41).
void mark_atlas_rows_dirty(Font_Atlas& atlas, int32_t y0, int32_t y1) {
    y0 = std::max<int32_t>(y0, 0);
    y1 = std::min<int32_t>(y1, int32_t(atlas.bitmap.height));
    // Tested before the extra row is added, so a glyph without rows, such as a space, marks
    // nothing.
    if (y1 <= y0) return;
    y0 = std::min(y0, atlas.defined_y1);
    y1 = std::min<int32_t>(y1 + 1, int32_t(atlas.bitmap.height));
    atlas.defined_y1 = std::max(atlas.defined_y1, y1);
    // While the atlas is not dirty the old span is stale and must be replaced, since merging with
    // it would upload rows that have not changed.
    if (!atlas.dirty) {
        atlas.dirty_y0 = y0;
        atlas.dirty_y1 = y1;
    } else {
        atlas.dirty_y0 = std::min(atlas.dirty_y0, y0);
        atlas.dirty_y1 = std::max(atlas.dirty_y1, y1);
    }
    atlas.dirty = true;
}

// Clears the lists without freeing what they point to, so a library in use must go through
// fini_font_library first. The context's allocator at this moment is kept for the glyphs, lines
// and atlases made later.
void init_font_library(Font_Library& library, const Font_Texture_Procs& procs, void* user_data) {
    library.create_texture_from_image = procs.create;
    library.update_texture_from_image = procs.update;
    library.destroy_texture = procs.destroy;
    library.get_texture_id = procs.get_texture_id;
    library.callback_user_data = user_data;
    library.atlas_width = 4096;
    library.atlas_height = 4096;
    FT_Library ft = nullptr;
    FT_Error error = FT_Init_FreeType(&ft);
    if (error) MV_PANIC("FreeType could not be initialised (error %d)", int(error));
    library.ft_library = ft;
    library.font_allocator = base::context().allocator;
    library.loaded_font_faces.clear();
    library.loaded_font_faces.reserve(32);
    library.initialized = true;
    library.atlases.clear();
    library.atlases.reserve(4);
    library.fonts.clear();
    library.fonts.reserve(16);
}

// A second call does nothing, because the flag is cleared at the end.
void fini_font_library(Font_Library& library) {
    if (!library.initialized) return;
    // Faces are closed from the map, once per file, as several fonts may hold the same pointer.
    // This must come before FT_Done_FreeType, which destroys the faces still open and would leave
    // these pointers dangling.
    for (auto& [key, face] : library.loaded_font_faces) FT_Done_Face(face);
    library.loaded_font_faces.clear();
    for (Font* font : library.fonts) font_fini(library, font);
    library.fonts.clear();
    for (Font_Atlas* atlas : library.atlases) {
        for (Font_Line* line : atlas->lines) free_record(library.font_allocator, line);
        destroy_image(atlas->bitmap);
        if (library.destroy_texture) library.destroy_texture(atlas->texture);
        free_record(library.font_allocator, atlas);
    }
    library.atlases.clear();
    FT_Done_FreeType(library.ft_library);
    library.ft_library = nullptr;
    library.initialized = false;
}

// Sizes 16 and 24 of one file become two Font records with separate glyph caches but one face.
// When file_memory is given, FreeType reads from it for as long as the face is open, so the bytes
// must outlive the library's use of them.
Font* internal_load_font(Font_Library& library, std::string_view path, std::string_view name, int64_t size,
                         std::span<const uint8_t> file_memory) {
    for (Font* font : library.fonts)
        if (int64_t(font->character_height) == size && font->name == name) return font;

    Font* font = new_record<Font>(base::context().allocator);
    font->library = &library;
    font->file_memory = file_memory;
    font->path = std::string(path);
    font->name = std::string(name);
    font->glyph_lookup_by_rune.reserve(256);
    font->glyph_lookup_by_id.reserve(256);
    font->glyphs.reserve(16);
    font->fallback_ranges.reserve(8);

    // The key is both the identity of the face and, when no bytes are given, the file path to
    // open. Once a face is cached under it, the bytes passed by later calls are not opened.
    std::string key = font->path + "/" + font->name;
    auto found = library.loaded_font_faces.find(key);
    if (found != library.loaded_font_faces.end()) {
        font->ft_face = found->second;
    } else {
        FT_Face face = nullptr;
        FT_Error error = file_memory.empty()
                             ? FT_New_Face(library.ft_library, key.c_str(), 0, &face)
                             : FT_New_Memory_Face(library.ft_library, file_memory.data(), FT_Long(file_memory.size()),
                                                  0, &face);
        if (error) {
            std::fprintf(stderr, "FreeType error %d opening the font %s\n", int(error), key.c_str());
            MV_PANIC("could not open the font %s (FreeType error %d)", key.c_str(), int(error));
        }
        library.loaded_font_faces.emplace(key, face);
        font->ft_face = face;
    }
    font->character_height = float(size);
    // FT_Get_Char_Index looks up through the selected charmap, so this choice is what lets the
    // lookups below pass Unicode code points.
    FT_Select_Charmap(font->ft_face, FT_ENCODING_UNICODE);
    // Whole pixels of the face's line spacing at this size (nothing reads it).
    font->default_line_spacing =
        font->ft_face->units_per_EM ? std::round(float(font->ft_face->height) * float(size) / font->ft_face->units_per_EM)
                                    : float(size);

    // The GSUB table: its length first, then its bytes.
    bool has_gsub = false;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(font->ft_face, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0) {
        std::vector<uint8_t> gsub(length);
        if (FT_Load_Sfnt_Table(font->ft_face, TTAG_GSUB, 0, gsub.data(), &length) == 0)
            has_gsub = read_gsub_table(*font, gsub);
    }
    // Fonts with a readable GSUB table get the 95 printable ASCII characters rasterised at once.
    // No fallback ranges have been added yet, so a character the face lacks resolves to glyph 0.
    if (has_gsub) {
        find_or_create_glyph_from_rune(*font, 32);
        for (int32_t c = 33; c <= 126; c++) find_or_create_glyph_from_rune(*font, c);
    }
    library.fonts.push_back(font);
    return font;
}

// A width of 0 tells FreeType to use the height for both. The setting belongs to the shared face,
// so it lasts only until another size of the same file sets its own.
void set_pixel_sizes_for_font(Font& font) {
    FT_Error error = FT_Set_Pixel_Sizes(font.ft_face, 0, FT_UInt(font.character_height));
    if (error) MV_PANIC("FreeType could not set the pixel size %d (error %d)", int(font.character_height), int(error));
}

// Never returns null: a code point found nowhere, and any rune of zero or below, ends at glyph 0,
// the face's missing-glyph shape. A fallback's glyph is cached in the fallback font only, so this
// font repeats the search on each call for it.
Glyph_Data* find_or_create_glyph_from_rune(Font& font, int32_t rune) {
    if (rune > 0) {
        auto found = font.glyph_lookup_by_rune.find(rune);
        if (found != font.glyph_lookup_by_rune.end()) return found->second;
    }
    set_pixel_sizes_for_font(font);
    if (rune > 0) {
        uint16_t index = uint16_t(FT_Get_Char_Index(font.ft_face, FT_ULong(rune)));
        if (index != 0) return find_or_create_glyph_from_index(font, index, rune);
        for (Font_Fallback_Ranges& fallback : font.fallback_ranges) {
            // The font itself was already tried. Entries are tested in order, and one whose range
            // matches but whose face lacks the character lets the search go on; the fallback's own
            // fallbacks are not followed.
            if (fallback.font == &font || !fallback.font) continue;
            for (const auto& range : fallback.ranges) {
                if (rune < range[0] || rune > range[1]) continue;
                set_pixel_sizes_for_font(*fallback.font);
                uint16_t other = uint16_t(FT_Get_Char_Index(fallback.font->ft_face, FT_ULong(rune)));
                if (other != 0) return find_or_create_glyph_from_index(*fallback.font, other, rune);
            }
        }
    }
    return find_or_create_glyph_from_index(font, 0, rune);
}

// The bitmap has to exist before the create slot is called, since the texture takes its size and
// format from it. Without a create slot the texture handle stays 0 and the atlas still works in
// memory.
Font_Atlas* create_font_atlas(Font_Library& library) {
    auto* atlas = new_record<Font_Atlas>(library.font_allocator);
    atlas->library = &library;
    atlas->bitmap = create_image_blank(int32_t(library.atlas_width), int32_t(library.atlas_height),
                                       Channel_Kind::RGBA, library.font_allocator);
    if (library.create_texture_from_image)
        atlas->texture = library.create_texture_from_image(atlas->bitmap, library.callback_user_data);
    library.atlases.push_back(atlas);
    return atlas;
}

Font_Line* find_line_in_atlas(Font_Atlas& atlas, int32_t w, int32_t h) {
    const int32_t W = atlas.bitmap.width, H = atlas.bitmap.height;
    for (Font_Line* line : atlas.lines)
        if (line->height >= h && W - line->x >= w) return line;
    // Can reach -1, because the cursor also skips a separating row after a line that ends at the
    // bottom edge; even a glyph of height 0 is then refused.
    int32_t free = H - atlas.line_cursor_y;
    if (free < h) return nullptr;
    auto* line = new_record<Font_Line>(atlas.library ? atlas.library->font_allocator : base::context().allocator);
    line->atlas = &atlas;
    line->x = 0;
    line->y = atlas.line_cursor_y;
    // A glyph 20 rows high opens a line of 22 and moves the cursor by 23, so later glyphs of up to
    // 22 rows can share it. Taking the minimum with the free rows keeps the line inside the atlas,
    // and it is still at least h high. The width is not tested for a new line;
    // copy_glyph_to_bitmap stops on a glyph wider than the atlas.
    line->height = std::min(h * 11 / 10, free);
    atlas.lines.push_back(line);
    atlas.line_cursor_y = int16_t(atlas.line_cursor_y + line->height + 1);
    return line;
}

// Also serves callers that know only the glyph index, passing rune 0. A cached glyph is returned
// as it is, keeping the code point it was first made for.
Glyph_Data* find_or_create_glyph_from_index(Font& font, uint16_t index, int32_t rune) {
    auto found = font.glyph_lookup_by_id.find(index);
    if (found != font.glyph_lookup_by_id.end()) return found->second;
    FT_Face face = font.ft_face;
    // Walks the charmap to find the first code point that maps to this index; FreeType signals the
    // end with glyph index 0. A glyph with no code point of its own, as ligatures often are, keeps
    // 0.
    if (rune == 0) {
        FT_UInt gindex = 0;
        FT_ULong code = FT_Get_First_Char(face, &gindex);
        while (gindex != 0) {
            if (gindex == index) {
                rune = int32_t(code);
                break;
            }
            code = FT_Get_Next_Char(face, code, &gindex);
        }
    }
    Font_Library& library = *font.library;
    auto* glyph = new_record<Glyph_Data>(library.font_allocator);
    glyph->char_ = rune;
    glyph->glyph_id = index;

    FT_UInt pixels = FT_UInt(font.character_height);
    // Set here as well because a caller may arrive by index directly, after another size has used
    // the shared face.
    FT_Error error = FT_Set_Pixel_Sizes(face, pixels, pixels);
    if (error) MV_PANIC("FreeType could not set the pixel size %u (error %d)", pixels, int(error));
    // The face has a single glyph slot that each load overwrites, so the advance and bearing of
    // this unrendered load are read before the rendering load below replaces them.
    FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
    glyph->horizontal_advance = from_26_6(face->glyph->metrics.horiAdvance);
    glyph->horizontal_bearing = from_26_6(face->glyph->metrics.horiBearingX);
    FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_COLOR);
    glyph->width = from_26_6(face->glyph->metrics.width);
    glyph->height = from_26_6(face->glyph->metrics.height);
    glyph->horizontal_ascent = from_26_6(face->glyph->metrics.horiBearingY);
    // Refers to the face's slot, so its pixels must be copied before anything else is loaded from
    // this face.
    const FT_Bitmap& bitmap = face->glyph->bitmap;

    Font_Line* line = nullptr;
    // Earlier atlases are tried first, and a new one is made only when none has room. If even an
    // empty atlas yields no line, the glyph is taller than the atlas.
    for (Font_Atlas* atlas : library.atlases)
        if ((line = find_line_in_atlas(*atlas, int32_t(bitmap.width), int32_t(bitmap.rows)))) break;
    if (!line) line = find_line_in_atlas(*create_font_atlas(library), int32_t(bitmap.width), int32_t(bitmap.rows));
    if (!line)
        MV_PANIC("nil font_line!!!! %s %s %u %u", face->family_name ? face->family_name : "",
                 face->style_name ? face->style_name : "", bitmap.width, bitmap.rows);

    Font_Atlas& atlas = *line->atlas;
    glyph->x0 = line->x;
    glyph->y0 = line->y;
    glyph->atlas = &atlas;
    const float W = float(atlas.bitmap.width), H = float(atlas.bitmap.height);
    // Texture coordinates are fractions of the atlas: with x0 = 10, width = 8 and W = 4096 they
    // run from 10/4096 to 18/4096.
    glyph->uv0 = {glyph->x0 / W, glyph->y0 / H};
    glyph->uv1 = {(glyph->x0 + glyph->width) / W, (glyph->y0 + glyph->height) / H};
    copy_glyph_to_bitmap(bitmap, atlas.bitmap, line->x, line->y);
    // The extra column leaves a gap between neighbours, so filtered sampling at one glyph's edge
    // does not pick up the next glyph.
    line->x = int16_t(line->x + int32_t(bitmap.width) + 1);
    mark_atlas_rows_dirty(atlas, line->y, line->y + int32_t(bitmap.rows));

    // Glyphs without a known code point all land under key 0, where the last one wins; this is
    // harmless because the rune lookup reads the map only for positive runes.
    font.glyph_lookup_by_rune[glyph->char_] = glyph;
    font.glyph_lookup_by_id[index] = glyph;
    font.glyphs.push_back(glyph);
    return glyph;
}

// The names must differ between files, since internal_load_font tells fonts apart by name and size
// alone. The spans only refer to the embedded arrays and own nothing.
Style_Font_File style_font_file(Font_Id id) {
    const std::span<const uint8_t> medium(font_roboto_medium, font_roboto_medium_size);
    const std::span<const uint8_t> bold(font_roboto_bold, font_roboto_bold_size);
    switch (id) {
    case Font_Id::Font_Bold:
    case Font_Id::Font2_Bold:
    case Font_Id::Font_Small_Bold:
    case Font_Id::Font_Large_Bold:
    case Font_Id::Font_Huge_Bold: return {"Roboto-Bold.ttf", bold};
    // Debian has no Roboto Mono: DejaVu Sans Mono takes the monospace role.
    case Font_Id::Font_Mono: return {"DejaVuSansMono.ttf", {font_dejavu_sans_mono, font_dejavu_sans_mono_size}};
    default: return {"Roboto-Medium.ttf", medium};
    }
}

// Can be called repeatedly, as entries already at the right size are skipped. Styles with the same
// file and size receive the same Font pointer. A replaced font is not freed but stays in the
// library until fini_font_library, so returning to an earlier size finds it with its glyphs.
void update_style_fonts(Font_Library& library, Style& style) {
    for (size_t i = 0; i < font_id_count; i++) {
        Font*& font = style.fonts[i];
        int64_t size = style.font_sizes[i];
        if (font && int64_t(font->character_height) == size) continue;
        Style_Font_File file = style_font_file(Font_Id(i));
        font = internal_load_font(library, STYLE_FONT_PATH, file.name, size, file.bytes);
    }
}

} // namespace qui2
