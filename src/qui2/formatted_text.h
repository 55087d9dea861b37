#pragma once
// Paragraphs with inline styling: bold and heading fonts, colours, code,
// words that are never broken, and links. `process_block` turns markup into
// a flat list of items; `formatted_text` wraps and draws such a list in the
// next layout cell; `markup_text` does both.
//
// Markup: "$name{content}" or "$name=value{content}" (name and value
// trimmed of white space), blocks nest:
//   h1 h2 h3 b bold   content in Font_Huge, Font_Large, Font2, Font_Bold
//   color=#rrggbb     content in that colour (a shorter value: unchanged)
//   dim dimmer        content in Text_Dim, Dimmer
//   nb                raw content as one unbroken word
//   code              raw content as one unbroken word in Font_Mono
//   link=url          raw content as a link word; "shortcut://cmd" posts
//                     the command, any other url is handed to xdg-open
//   anything else     content unchanged
// A "$" with no "{" after it is text; a missing "}" runs to the end; a "}"
// that closes nothing at the outermost level ends the paragraph. Blocks
// nested deeper than FORMATTED_TEXT_MAX_DEPTH are plain text.
//
// Items are slices of the markup string: it must outlive the items.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qui2/layout.h"
#include "qui2/qui.h"

namespace qui2 {

struct Font;
struct Formatted_Text_State;

// Called after each word or box is placed, with its rectangle in pixels.
using Formatted_Text_Callback = void (*)(Context& ctx, Formatted_Text_State& state, Rect rect);

enum class Formatted_Text_Tag : uint8_t {
    None = 0,
    String = 1,       // text: words at spaces, lines at newlines
    Non_Breaking = 2, // text: one word
    Link = 3,         // text, url: one word in Accent, clickable
    Font = 4,         // font from here on
    Color = 5,        // color from here on
    User_Int = 6,
    User_Ptr = 7,
    Box = 8,          // box_width x box_height, handed to the callback
    Callback = 9,     // callback from here on (may be null)
};

struct Formatted_Text_Item {
    Formatted_Text_Tag tag = Formatted_Text_Tag::None;
    std::string_view text;
    std::string_view url;
    Font* font = nullptr;
    Color color;
    uint64_t user_int = 0;
    void* user_ptr = nullptr;
    Unit box_width, box_height;
    Formatted_Text_Callback callback = nullptr;
};

struct Formatted_Text_State {
    Color color;
    Font* font = nullptr;
    uint64_t user_int = 0;
    void* user_ptr = nullptr; // while a link is drawn: its url (a std::string_view)
    Formatted_Text_Callback callback = nullptr;
    Vec2i offset;       // pen position from the cell's top-left
    float baseline = 0; // from the top of the line to the baseline
    int32_t max_y = 0;  // bottom of the last word, from the cell's top
    Rect cell;          // the cell being filled
};

inline constexpr int32_t FORMATTED_TEXT_MAX_DEPTH = 64;

struct Markup_Parser {
    std::vector<Formatted_Text_Item> items;
    std::string_view text;
    int64_t pos = 0;
    Font* font = nullptr;
    Color color;
    int32_t depth = 0; // blocks open around `pos`
};

// Parses from `pos` to the end of the current block, appending items.
void process_block(Context& ctx, Markup_Parser& parser);
// The items of a whole markup text, parsed with Font and Text.
std::vector<Formatted_Text_Item> parse_markup(Context& ctx, std::string_view text);
// Wraps and draws the items in the next layout cell; the layout grows by
// the height the text took.
void formatted_text(Context& ctx, std::span<const Formatted_Text_Item> items);
void markup_text(Context& ctx, std::string_view text);
// What a link does when clicked: "shortcut://cmd" posts cmd (nothing when
// no command text follows); any other url goes whole, as one argument, to
// xdg-open.
void open_link(Context& ctx, std::string_view url);
// Starts a program with exactly these arguments, in a session of its own,
// and leaves it running (through the context's process seam when set).
// False when it could not be started.
bool start_detached_process(Context& ctx, const std::vector<std::string>& argv);

} // namespace qui2
