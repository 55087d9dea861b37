// Text runs: UTF-8 to a font's glyph run, kerning, drawing as textured
// rectangles, measuring and caret positions.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "qui2/renderer/font.h"

namespace qui2 {

namespace {

// Decodes one code point at s[i]; an invalid byte is U+FFFD and one byte.
int32_t next_code_point(std::string_view s, size_t& i) {
    size_t width = 1;
    int32_t cp = base::utf8_decode(s, i, &width);
    i += width;
    return cp == base::UTF8_INVALID ? base::REPLACEMENT_CHARACTER : cp;
}

// Characters that may open a stretch of companion-font text. Other Latin characters, such as a
// comma, only continue one.
bool is_run_start(int32_t cp) {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '"' ||
           cp == '\'';
}

float round_half_away(float v) { return std::round(v); }

// Callers pass the byte length as room, which is enough because a code point takes at least one
// byte.
void reset_run(Font& font, size_t room) {
    font.temp_glyphs.clear();
    font.temp_glyphs.reserve(room);
}

} // namespace

// The second range takes in typographic punctuation such as U+2019, so a curly apostrophe stays
// with its word.
bool is_latin(int32_t cp) { return cp < 0x250 || (cp >= 0x2000 && cp <= 0x218F); }

void add_glyph_to_temporaries(Font& font, Glyph_Data* glyph) {
    font.temp_glyphs.push_back(glyph);
    font.temp_glyphs_width_in_pixels += glyph->horizontal_advance;
    // Glyph 0 is a font's missing-glyph shape, so it marks text the font cannot show.
    if (glyph->glyph_id == 0) font.glyph_conversion_failed = true;
}

// Fills font.temp_glyphs with the run for the text, replacing the previous one. Latin stretches
// may collect in the companion's own run first, where ligatures are formed, and flush_latin_font
// then appends them in text order.
void convert_to_temp_glyphs(Font* font_ptr, std::string_view text) {
    MV_ASSERT(font_ptr != nullptr, "convert_to_temp_glyphs: no font");
    Font& font = *font_ptr;
    font.glyph_conversion_failed = false;
    reset_run(font, text.size());
    if (font.latin_font) reset_run(*font.latin_font, text.size());
    if (text.empty()) return;
    font.temp_glyphs_width_in_pixels = 0;
    bool all_latin = true;

    size_t i = 0;
    while (i < text.size()) {
        int32_t ch = next_code_point(text, i);
        if (ch == 0) continue;
        if (is_latin(ch) && font.use_other_font_for_latin_always) {
            MV_ASSERT(font.latin_font != nullptr, "a font that takes Latin text from a companion has none");
            Font& latin = *font.latin_font;
            bool join;
            if (latin.temp_glyphs.empty()) {
                join = is_run_start(ch);
            } else if (ch == ' ') {
                // Looks ahead on a copy of the index, so the next character is not consumed. The
                // space in "a b" joins the companion's run; a space before a non-Latin character
                // or at the end of the text goes to the main font.
                size_t j = i;
                join = j < text.size() && is_latin(next_code_point(text, j));
            } else {
                join = true;
            }
            if (join) {
                add_glyph_to_temporaries(latin, find_or_create_glyph_from_rune(latin, ch));
                continue;
            }
        }
        if (font.latin_font) flush_latin_font(font);
        if (Glyph_Data* glyph = find_or_create_glyph_from_rune(font, ch)) {
            add_glyph_to_temporaries(font, glyph);
            if (!is_latin(ch)) all_latin = false;
        }
    }
    if (!font.latin_font) return;
    // Text that turned out wholly Latin is converted again with the companion. The main font's
    // glyphs are dropped, and the flush below moves the companion's run over in their place.
    if (all_latin && !font.use_other_font_for_latin_always) {
        convert_to_temp_glyphs(font.latin_font, text);
        font.temp_glyphs.clear();
    }
    flush_latin_font(font);
}

// Returns the kerning in pixels at the face's current size, so set_pixel_sizes_for_font has to run
// first. A missing glyph, a face without kerning or a FreeType error gives zero.
Vec2f get_kerning(Font& font, const Glyph_Data* left, const Glyph_Data* right) {
    if (!left || !right) return {};
    FT_Face face = font.ft_face;
    if (!FT_HAS_KERNING(face)) return {};
    FT_Vector v{};
    if (FT_Get_Kerning(face, left->glyph_id, right->glyph_id, FT_KERNING_DEFAULT, &v)) return {};
    // FreeType reports 26.6 fixed point. The shift rounds down and the masked fraction is added
    // back, which also holds for negatives: -96 gives -2 + 32/64 = -1.5.
    auto conv = [](FT_Pos p) { return float(p >> 6) + float(p & 63) / 64.0f; };
    return {conv(v.x), conv(v.y)};
}

float add_text(Draw_List& list, Font& font, std::string_view text, Vec2f position, Color color) {
    // Fully transparent text is only measured: nothing is added to the draw list and the position
    // is not used.
    if (color.a == 0) {
        convert_to_temp_glyphs(&font, text);
        set_pixel_sizes_for_font(font);
        float width = 0;
        for (size_t k = 0; k < font.temp_glyphs.size(); k++) {
            const Glyph_Data* g = font.temp_glyphs[k];
            if (!g) continue;
            width += g->horizontal_advance;
            if (k > 0) width += get_kerning(font, font.temp_glyphs[k - 1], g).x;
        }
        return width;
    }
    if (text.empty()) return 0;
    convert_to_temp_glyphs(&font, text);
    // Starting on whole pixels keeps the first glyph's placement from depending on a fractional
    // position.
    Vec2f pen{round_half_away(position.x), round_half_away(position.y)};
    set_pixel_sizes_for_font(font);
    Font_Library& library = *font.library;
    External_Texture_Handle previous_texture = 0;
    bool have_previous = false;
    Texture_Id slot = Texture_Id::White;
    const std::vector<Glyph_Data*>& run = font.temp_glyphs;
    float ink_left = 0, ink_top = 0, ink_right = 0, ink_bottom = 0;
    bool inked = false;
    for (size_t k = 0; k < run.size(); k++) {
        Glyph_Data* g = run[k];
        if (!g || !g->atlas || g->atlas->texture == 0) continue;
        Font_Atlas& atlas = *g->atlas;
        // New glyph bitmaps reach the texture just before their first use. Only the changed rows
        // are sent, with dirty_y1 exclusive: 10 to 14 uploads four rows.
        if (atlas.dirty) {
            if (library.update_texture_from_image && atlas.dirty_y1 > atlas.dirty_y0)
                library.update_texture_from_image(atlas.texture, atlas.bitmap, atlas.dirty_y0,
                                                  atlas.dirty_y1 - atlas.dirty_y0, library.callback_user_data);
            atlas.dirty = false;
            atlas.dirty_y0 = atlas.dirty_y1 = 0;
        }
        // The slot is looked up again only when the atlas changes, so neighbouring glyphs from one
        // atlas share a single callback.
        if (!have_previous || atlas.texture != previous_texture) {
            slot = library.get_texture_id ? library.get_texture_id(atlas.texture, library.callback_user_data)
                                          : Texture_Id::Error;
            previous_texture = atlas.texture;
            have_previous = true;
        }
        float left = pen.x + g->horizontal_bearing;
        // pen.y is the baseline and y grows downwards, so the ascent is subtracted to reach the
        // glyph's top.
        float top = pen.y - g->horizontal_ascent;
        float right = left + g->width;
        float bottom = top + g->height;
        pen.x += g->horizontal_advance;
        // This glyph's rectangle is already fixed, so the kerning moves only the glyphs after it.
        if (k + 1 < run.size()) {
            Vec2f kern = get_kerning(font, g, run[k + 1]);
            pen.x += kern.x;
            pen.y += kern.y;
        }
        // Shifts the rectangle but not the pen, so the baseline of the following glyphs is
        // unaffected.
        if (font.y_offset_for_latin_characters > 0 && is_latin(g->char_)) {
            top += font.y_offset_for_latin_characters;
            bottom += font.y_offset_for_latin_characters;
        }
        add_rect_textured(list, slot, {left, top, right - left, bottom - top}, {g->uv0[0], g->uv0[1]},
                          {g->uv1[0], g->uv1[1]}, color);
        if (list.text_record) {
            ink_left = inked ? std::min(ink_left, left) : left;
            ink_top = inked ? std::min(ink_top, top) : top;
            ink_right = inked ? std::max(ink_right, right) : right;
            ink_bottom = inked ? std::max(ink_bottom, bottom) : bottom;
            inked = true;
        }
    }
    if (list.text_record && inked) {
        bool cut = false;
        // Only the left and right edges are compared; text clipped at the top or bottom is not
        // recorded as cut.
        if (!list.clip_rect_stack.empty() && list.clip_rect_stack.back().rect && list.clip_rect_stack.back().offset != 0) {
            const Clip_Rect& c = *list.clip_rect_stack.back().rect;
            cut = ink_left < c.x || ink_right > c.x + c.w;
        }
        list.text_record->push_back(
            {std::string(text), ink_left, ink_top, ink_right - ink_left, ink_bottom - ink_top, cut});
    }
    return pen.x - position.x;
}

// Maps a horizontal offset from the start of the text to the byte offset of the nearest caret
// place.
size_t string_positions_at_codepoints(Font& font, std::string_view text, float x) {
    convert_to_temp_glyphs(&font, text);
    set_pixel_sizes_for_font(font);
    std::vector<float> positions;
    positions.reserve(font.temp_glyphs.size() + 1);
    positions.push_back(0);
    float sum = 0;
    for (size_t k = 0; k < font.temp_glyphs.size(); k++) {
        const Glyph_Data* g = font.temp_glyphs[k];
        if (!g) continue;
        sum += g->horizontal_advance;
        if (k > 0) sum += get_kerning(font, font.temp_glyphs[k - 1], g).x;
        positions.push_back(sum);
    }
    size_t best = 0;
    // The strict comparison keeps the earlier place on a tie: with places at 0 and 10, x = 5 gives
    // 0.
    for (size_t k = 1; k < positions.size(); k++)
        if (std::fabs(x - positions[k]) < std::fabs(x - positions[best])) best = k;
    // Decoding code points again turns the place number into bytes, so the result does not fall
    // inside a multi-byte character.
    size_t i = 0;
    for (size_t n = 0; n < best && i < text.size(); n++) next_code_point(text, i);
    return std::min(i, text.size());
}

} // namespace qui2
