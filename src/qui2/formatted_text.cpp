/*
 * Turns text with inline "$name=value{...}" blocks into a flat list of items, then draws that list
 * word by word inside one layout cell. The parser is recursive: process_block collects plain text
 * and hands each block header to run_block, which emits style items and usually goes back into
 * process_block for the content. Because the list is flat, a block ends with an item that restores
 * the style before it, and the drawing loop only needs a running state. A link borrows the state's
 * word callback to become a clickable widget, and its click ends in open_link. Link urls are views
 * into the markup, so that text must outlive the items.
 */
#include "qui2/formatted_text.h"

#include <cmath>
#include <string>

#include "base/context.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"
#include "qui2/shortcuts.h"

// [SECTION] Markup
// [SECTION] Layout and drawing
// [SECTION] Links

namespace qui2 {

namespace {

// [SECTION] Markup

std::string_view trim_white_space(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        size_t w = 1;
        const int32_t cp = base::utf8_decode(s, start, &w);
        if (!base::is_unicode_white_space(cp)) break;
        start += w;
    }
    s.remove_prefix(start);
    // From the end: step back to the start of the last code point.
    while (!s.empty()) {
        // Bytes of the form 10xxxxxx continue a character, so for a three-byte one i moves back
        // two places to the lead byte. Decoding from there sees the whole character, and all three
        // bytes are cut together.
        size_t i = s.size() - 1;
        while (i > 0 && (uint8_t(s[i]) & 0xc0) == 0x80) i--;
        size_t w = 1;
        if (!base::is_unicode_white_space(base::utf8_decode(s, i, &w))) break;
        s.remove_suffix(s.size() - i);
    }
    return s;
}

// Empty runs are stored too, for example between two adjacent blocks; draw_word ignores them
// later.
void add_string(Markup_Parser& p, std::string_view text) {
    Formatted_Text_Item item;
    item.tag = Formatted_Text_Tag::String;
    item.text = text;
    p.items.push_back(item);
}
void add_font(Markup_Parser& p, Font* font) {
    Formatted_Text_Item item;
    item.tag = Formatted_Text_Tag::Font;
    item.font = font;
    p.items.push_back(item);
}
void add_color(Markup_Parser& p, Color color) {
    Formatted_Text_Item item;
    item.tag = Formatted_Text_Tag::Color;
    item.color = color;
    p.items.push_back(item);
}

// The content up to the matching "}" (nested braces kept), `pos` past it;
// to the end of the text when it is missing.
std::string_view raw_content(Markup_Parser& p) {
    const std::string_view t = p.text;
    const int64_t start = p.pos;
    int64_t depth = 0;
    while (p.pos < int64_t(t.size())) {
        const char c = t[size_t(p.pos)];
        // In "a{b}c}" the inner pair takes depth to 1 and back to 0, so the content is "a{b}c". A
        // "$" gets no special treatment here.
        if (c == '{') depth++;
        if (c == '}') {
            if (depth == 0) {
                std::string_view content = t.substr(size_t(start), size_t(p.pos - start));
                p.pos += 1;
                return content;
            }
            depth--;
        }
        p.pos++;
    }
    // Here pos is at the end of the text, so the calling process_block finishes with an empty run.
    return t.substr(size_t(start));
}

// The depth counted here is what process_block compares with FORMATTED_TEXT_MAX_DEPTH, which
// bounds the recursion. At the limit "$" is plain text, and the braces after it are still counted,
// so the enclosing block closes at the right place.
void parse_nested(Context& ctx, Markup_Parser& p) {
    p.depth += 1;
    process_block(ctx, p);
    p.depth -= 1;
}

// A style font that is null still gives an item; formatted_text passes over it and keeps the font
// it has.
void parse_with_font(Context& ctx, Markup_Parser& p, Font_Id id) {
    Font* kept = p.font;
    p.font = ctx.style.fonts[size_t(id)];
    add_font(p, p.font);
    parse_nested(ctx, p);
    add_font(p, kept);
    p.font = kept;
}

// The closing item carries the enclosing colour, not the default one. "$dim{a $color=#ff0000{b}
// c}" becomes dim, "a ", red, "b", dim, " c", then the Text colour, leaving out empty strings.
void parse_with_color(Context& ctx, Markup_Parser& p, Color color) {
    const Color kept = p.color;
    p.color = color;
    add_color(p, color);
    parse_nested(ctx, p);
    add_color(p, kept);
    p.color = kept;
}

// "#rrggbb": the hex digits after the first character, up to the first
// other one; false for a value shorter than 7 characters.
bool parse_hex_color(std::string_view value, Color* out) {
    if (value.size() < 7) return false;
    uint32_t v = 0;
    for (size_t i = 1; i < value.size(); i++) {
        const char c = value[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else break;
        // "#ff8000" builds up 0xff8000, which is read as red 255, green 128 and blue 0.
        v = v << 4 | digit; // only the low 24 bits are read
    }
    *out = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    return true;
}

// Each path must leave pos just past the block's closing brace, or at the end of the text, because
// process_block resumes from there. Both parse_nested and raw_content do this.
void run_block(Context& ctx, Markup_Parser& p, std::string_view name, std::string_view value) {
    const Style& style = ctx.style;
    if (name == "h1") return parse_with_font(ctx, p, Font_Id::Font_Huge);
    if (name == "h2") return parse_with_font(ctx, p, Font_Id::Font_Large);
    if (name == "h3") return parse_with_font(ctx, p, Font_Id::Font2);
    if (name == "b" || name == "bold") return parse_with_font(ctx, p, Font_Id::Font_Bold);
    if (name == "dim") return parse_with_color(ctx, p, style.color(Color_Id::Text_Dim));
    if (name == "dimmer") return parse_with_color(ctx, p, style.color(Color_Id::Dimmer));
    if (name == "color") {
        Color c;
        if (parse_hex_color(value, &c)) return parse_with_color(ctx, p, c);
        // An unusable colour value costs only the colour: the content is still parsed and shown in
        // the enclosing one.
        return parse_nested(ctx, p);
    }
    if (name == "nb" || name == "code" || name == "link") {
        Formatted_Text_Item item;
        item.tag = name == "link" ? Formatted_Text_Tag::Link : Formatted_Text_Tag::Non_Breaking;
        // p.font stays unchanged while the raw content is read, so the second add_font below
        // restores the enclosing font.
        if (name == "code") add_font(p, style.fonts[size_t(Font_Id::Font_Mono)]);
        item.text = raw_content(p);
        item.url = value;
        p.items.push_back(item);
        if (name == "code") add_font(p, p.font);
        return;
    }
    // With an unknown name the header and its braces disappear and the content is parsed as usual.
    parse_nested(ctx, p);
}

} // namespace

void process_block(Context& ctx, Markup_Parser& p) {
    const std::string_view t = p.text;
    const int64_t n = int64_t(t.size());
    // run marks the start of plain text not yet emitted, and depth counts plain braces opened
    // inside this block. Both are local, so a nested block can't disturb them.
    int64_t run = p.pos;
    int64_t depth = 0;
    while (true) {
        if (p.pos >= n) {
            add_string(p, t.substr(size_t(run)));
            return;
        }
        const char c = t[size_t(p.pos)];
        if (c == '}') {
            // With no plain brace open, this one closes the block itself: it is consumed but not
            // shown.
            if (depth == 0) {
                add_string(p, t.substr(size_t(run), size_t(p.pos - run)));
                p.pos += 1;
                return;
            }
            depth--;
        } else if (c == '{') {
            depth++;
        } else if (c == '$' && p.depth < FORMATTED_TEXT_MAX_DEPTH) {
            // A "$" with no "{" anywhere after it stays plain text.
            const size_t open = t.find('{', size_t(p.pos));
            if (open != std::string_view::npos) {
                add_string(p, t.substr(size_t(run), size_t(p.pos - run)));
                std::string_view header = t.substr(size_t(p.pos) + 1, open - size_t(p.pos) - 1);
                std::string_view name = header, value;
                // The split is at the first "=", so a value may contain more of them.
                // "color=#ff0000" gives the name "color" and the value "#ff0000".
                if (size_t eq = header.find('='); eq != std::string_view::npos) {
                    name = header.substr(0, eq);
                    value = header.substr(eq + 1);
                }
                p.pos = int64_t(open) + 1;
                run_block(ctx, p, trim_white_space(name), trim_white_space(value));
                run = p.pos;
                // pos already stands on the first unread character, so the increment at the bottom
                // must be skipped.
                continue;
            }
        }
        p.pos++;
    }
}

std::vector<Formatted_Text_Item> parse_markup(Context& ctx, std::string_view text) {
    Markup_Parser p;
    p.text = text;
    // These match the font and colour formatted_text starts with, so an outermost block restores
    // exactly the state drawing began in.
    p.font = ctx.style.fonts[size_t(Font_Id::Font)];
    p.color = ctx.style.color(Color_Id::Text);
    process_block(ctx, p);
    return std::move(p.items);
}

// [SECTION] Layout and drawing

namespace {

Font& state_font(Formatted_Text_State& s) {
    MV_ASSERT(s.font != nullptr, "formatted text: no font");
    return *s.font;
}

void break_line(Context& ctx, Formatted_Text_State& s) {
    s.offset.x = 0;
    // The step depends on the font in force at the break: 12 px at a line height of 1.4 gives
    // 16.8, cut to 16.
    s.offset.y += int32_t(std::trunc(double(state_font(s).character_height) * ctx.style.line_height));
    // A Font item leaves the baseline alone, so words of different sizes on one line stand on the
    // same baseline until the next break.
    s.baseline = state_font(s).character_height;
}

void draw_word(Context& ctx, Formatted_Text_State& s, Draw_List& list, std::string_view word) {
    // Returning before the offset moves makes several spaces in a row count as one.
    if (word.empty()) return;
    Font& font = state_font(s);
    const int32_t w = get_text_width(word, font);
    const int32_t space = get_text_width(" ", font);
    // The following space must fit as well: at offset 60 in a cell 100 wide, a word of 38 with a
    // space of 4 needs 102 and moves to the next line. Words are not split, so one wider than the
    // cell runs past its edge.
    if (s.offset.x + w + space > s.cell.w) break_line(ctx, s);
    Font& now = state_font(s);
    add_text(list, now, word, {float(s.cell.x + s.offset.x), float(s.cell.y + s.offset.y) + s.baseline}, s.color);
    const int32_t h = int32_t(std::trunc(now.character_height));
    const Rect rect{s.cell.x + s.offset.x, s.cell.y + s.offset.y, w, h};
    s.offset.x += w + space;
    // The rectangle was taken before the offset advanced, so the callback gets the word's own
    // place while the state already points behind it.
    if (s.callback) s.callback(ctx, s, rect);
    s.max_y = s.offset.y + h;
}

void link_callback(Context& ctx, Formatted_Text_State& s, Rect rect) {
    const int32_t u = resolve_unit(ctx, 1);
    // get_control takes its rectangle from the layout, so the word's place is pushed first. The
    // extra 3 units make the underline, drawn from 2 to 3 units below the word, part of the
    // clickable area.
    layout_push_rect(get_layout(ctx), {rect.x, rect.y, rect.w, rect.h + 3 * u});
    // The link's id comes from its place; the arithmetic wraps in 32 bits
    // like the original signed formula, without its overflow.
    const int32_t k = int32_t(uint32_t(rect.y) * 100000u + uint32_t(rect.x));
    // This is the step get_id_ptr uses, with the place instead of an address: y 2 and x 30 give k
    // 200030. Links with equal text thus stay distinct, but a link that moves gets another id.
    const uint64_t id = (uint64_t(int64_t(k)) ^ id_seed(ctx)) * FNV_PRIME;
    ctx.last_id = id;
    push_id_raw(ctx, id);
    const Control c = get_control(ctx, "#link", Widget_Opt::Hand_Cursor);
    // By now last_id is the id get_control made from "#link" within the pushed scope, the one
    // hover and press are recorded under.
    if (ctx.last_id == ctx.hover_id || ctx.last_id == ctx.active_id)
        draw_rect(ctx, {rect.x, rect.y + rect.h + 2 * u, rect.w, u}, s.color);
    if (has(c.result, Control_Result::Click) && s.user_ptr)
        open_link(ctx, *static_cast<const std::string_view*>(s.user_ptr));
    pop_id(ctx);
}

} // namespace

void formatted_text(Context& ctx, std::span<const Formatted_Text_Item> items) {
    const Rect cell = layout_next(ctx);
    push_layout(ctx, cell);
    Draw_List& list = window_layer(ctx);
    Formatted_Text_State s;
    s.cell = cell;
    s.color = ctx.style.color(Color_Id::Text);
    s.font = ctx.style.fonts[size_t(Font_Id::Font)];
    s.baseline = state_font(s).character_height;
    for (const Formatted_Text_Item& item : items) {
        switch (item.tag) {
        case Formatted_Text_Tag::String: {
            std::string_view rest = item.text;
            while (true) {
                const size_t space = rest.find(' ');
                std::string_view word = rest.substr(0, space);
                bool first = true;
                // Each newline inside a word breaks the line once: "b\nc" draws "b", breaks, then
                // draws "c", and two newlines in a row leave an empty line.
                while (true) {
                    const size_t nl = word.find('\n');
                    if (!first) break_line(ctx, s);
                    draw_word(ctx, s, list, word.substr(0, nl));
                    first = false;
                    if (nl == std::string_view::npos) break;
                    word.remove_prefix(nl + 1);
                }
                if (space == std::string_view::npos) break;
                rest.remove_prefix(space + 1);
            }
            break;
        }
        // The text goes in as a single word, so its spaces are no places to break.
        case Formatted_Text_Tag::Non_Breaking: draw_word(ctx, s, list, item.text); break;
        case Formatted_Text_Tag::Link: {
            // Earlier User_Ptr and Callback items may have set these, so they are put back after
            // the link. The pointer to the url is needed only during draw_word, which runs the
            // callback before it returns.
            const Color color = s.color;
            void* user = s.user_ptr;
            const Formatted_Text_Callback callback = s.callback;
            s.color = ctx.style.color(Color_Id::Accent);
            s.user_ptr = const_cast<std::string_view*>(&item.url);
            s.callback = link_callback;
            draw_word(ctx, s, list, item.text);
            s.color = color, s.user_ptr = user, s.callback = callback;
            break;
        }
        case Formatted_Text_Tag::Font:
            if (item.font) s.font = item.font;
            break;
        case Formatted_Text_Tag::Color: s.color = item.color; break;
        case Formatted_Text_Tag::User_Int: s.user_int = item.user_int; break;
        case Formatted_Text_Tag::User_Ptr: s.user_ptr = item.user_ptr; break;
        case Formatted_Text_Tag::Callback: s.callback = item.callback; break;
        case Formatted_Text_Tag::Box: {
            MV_ASSERT(s.callback != nullptr, "Got Formatted_Text_Box without callback");
            const int32_t w = resolve_unit(ctx, item.box_width), h = resolve_unit(ctx, item.box_height);
            const int32_t b = int32_t(s.baseline);
            const double c = ctx.style.fonts[size_t(Font_Id::Font)]->character_height;
            const double lh = ctx.style.line_height;
            // t is the distance from the box's top to the baseline of a control's label, computed
            // as in get_control_text_position. A box 22 high with 12 px text at line height 1.4
            // has t = 3 + 13 = 16, so with a baseline of 12 it starts 4 pixels above the line's
            // top and its label lines up with the words around it.
            const int32_t t = (h - int32_t(std::trunc(c * lh))) / 2 + int32_t(std::trunc(c * 0.8 * lh));
            // Unlike a word, a box may fill the line to the last pixel, as its trailing space is
            // not counted.
            if (s.offset.x + w > cell.w) break_line(ctx, s);
            s.callback(ctx, s, {cell.x + s.offset.x, cell.y + s.offset.y + b - t, w, h});
            s.offset.x += w + get_text_width(" ", state_font(s));
            break;
        }
        case Formatted_Text_Tag::None: break;
        }
    }
    // Plain words are placed without asking the layout for room, so the height they used is
    // entered as one rectangle and taken while the inner layout is still current.
    layout_push_rect(get_layout(ctx), {cell.x, cell.y, cell.w, s.max_y});
    layout_next(ctx);
    pop_layout(ctx);
}

void markup_text(Context& ctx, std::string_view text) {
    const std::vector<Formatted_Text_Item> items = parse_markup(ctx, text);
    formatted_text(ctx, items);
}

// [SECTION] Links

void open_link(Context& ctx, std::string_view url) {
    const size_t colon = url.find(':');
    const std::string_view scheme = url.substr(0, colon);
    if (scheme == "shortcut") {
        // "shortcut://command": the command follows the "://".
        if (colon != std::string_view::npos && url.size() > colon + 3) perform_shortcut(ctx, url.substr(colon + 3));
        return;
    }
    // The url is one argument of an argument vector: nothing in it can
    // reach a shell or become another argument.
    if (!start_detached_process(ctx, {"xdg-open", std::string(url)}))
        LOG_WARN("Could not start xdg-open to open the link %.*s", int(url.size()), url.data());
}

bool start_detached_process(Context& ctx, const std::vector<std::string>& argv) {
    // A start_process hook replaces the platform spawn entirely; true then means only that the
    // request was handed over.
    if (ctx.io.start_process) {
        ctx.io.start_process(ctx.io.udata, argv);
        return true;
    }
    platform::Process process;
    platform::Spawn_Options options;
    options.new_session = true;
    if (!platform::process_spawn(argv, options, process)) return false;
    platform::process_detach(process);
    return true;
}

} // namespace qui2
