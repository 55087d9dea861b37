// Formatted text: the markup parser's item lists (blocks, raw content,
// colours, unmatched braces, deep nesting), word wrapping into the cell,
// and links: the shortcut they post or the one argument the opener gets.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "qui2/formatted_text.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Frame;
using frame_script::Input;

// Fixture whose process starter only records: a link that goes to the opener leaves its argument
// vector in started, and no program runs. describe() and hex() turn parser output and style
// colours into the same strings, so item lists compare as plain text.
struct Formatted_Test : driver_fixture::Driver_Test {
    std::vector<std::vector<std::string>> started; // argument vectors handed to the opener

    // The base set-up runs first because the lines after it write into ctx(). The lambda captures
    // nothing and finds the vector through udata, which points at a member of this fixture.
    void SetUp() override {
        Driver_Test::SetUp();
        ctx().io.udata = &started;
        ctx().io.start_process = [](void* u, const std::vector<std::string>& argv) {
            static_cast<std::vector<std::vector<std::string>>*>(u)->push_back(argv);
        };
    }
    // One line per item: "s:text", "nb:text", "link:text|url", "font:<Font_Id>", "color:rrggbbaa".
    std::vector<std::string> describe(const std::vector<Formatted_Text_Item>& items) {
        std::vector<std::string> out;
        for (const Formatted_Text_Item& it : items) {
            switch (it.tag) {
            case Formatted_Text_Tag::String: out.push_back("s:" + std::string(it.text)); break;
            case Formatted_Text_Tag::Non_Breaking: out.push_back("nb:" + std::string(it.text)); break;
            case Formatted_Text_Tag::Link: out.push_back("link:" + std::string(it.text) + "|" + std::string(it.url)); break;
            case Formatted_Text_Tag::Font: {
                // Items carry a font pointer, not an id, so the id is searched for in the style.
                // The lowest matching id wins if several share one font, and a font outside the
                // style prints as -1.
                int id = -1;
                for (size_t k = 0; k < font_id_count; k++)
                    if (ctx().style.fonts[k] == it.font && id < 0) id = int(k);
                out.push_back("font:" + std::to_string(id));
                break;
            }
            case Formatted_Text_Tag::Color: {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", it.color.r, it.color.g, it.color.b, it.color.a);
                out.push_back(std::string("color:") + buf);
                break;
            }
            default: out.push_back("other"); break;
            }
        }
        return out;
    }
    // Written in the format describe() uses for Color items, so expected lists follow the style's
    // colours instead of fixing their values.
    std::string hex(Color_Id id) {
        const Color c = ctx().style.color(id);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
        return buf;
    }
};

TEST_F(Formatted_Test, MarkupItemLists) {
    const std::string bold = "font:" + std::to_string(int(Font_Id::Font_Bold));
    const std::string plain = "font:" + std::to_string(int(Font_Id::Font));
    const std::string mono = "font:" + std::to_string(int(Font_Id::Font_Mono));
    const std::string text = "color:" + hex(Color_Id::Text);
    struct Case {
        const char* markup;
        std::vector<std::string> items;
    };
    // A text run stands before and after each block even when empty, hence the bare "s:" entries.
    // A styled block emits its font or colour, the content, then the plain font or Text colour
    // again, also when its brace is never closed. An unknown name adds no style item and keeps the
    // content. In "$nb{a {b} c}d" the inner pair is counted, so the block ends at the second "}"
    // and "d" is ordinary text.
    const Case cases[] = {
        {"Press $b{Start} to continue", {"s:Press ", bold, "s:Start", plain, "s: to continue"}},
        {"${Flipbook}", {"s:", "s:Flipbook", "s:"}},
        {"$unknown{x}y", {"s:", "s:x", "s:y"}},
        {"$ b {x}", {"s:", bold, "s:x", plain, "s:"}}, // the name is trimmed
        {"before} after", {"s:before"}},              // a "}" that closes nothing ends the paragraph
        {"$b{never closed", {"s:", bold, "s:never closed", plain, "s:"}},
        {"a {b} c", {"s:a {b} c"}},                    // plain braces stay in the text
        {"costs $5", {"s:costs $5"}},                  // a "$" with no "{" after it is text
        {"$code{$(bring_back)}", {"s:", mono, "nb:$(bring_back)", plain, "s:"}},
        {"$nb{a {b} c}d", {"s:", "nb:a {b} c", "s:d"}},
        {"$code{open", {"s:", mono, "nb:open", plain, "s:"}},
        {"$link=shortcut://start-onboarding{Basic Overview}",
         {"s:", "link:Basic Overview|shortcut://start-onboarding", "s:"}},
        {"$color=#ff8000{hot}", {"s:", "color:ff8000ff", "s:hot", text, "s:"}},
        {"$color=#FF8000zz{hot}", {"s:", "color:ff8000ff", "s:hot", text, "s:"}}, // up to the first non-hex
        {"$color=#fff{x}", {"s:", "s:x", "s:"}},       // too short: unchanged
        {"$dim{x}", {"s:", "color:" + hex(Color_Id::Text_Dim), "s:x", text, "s:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(describe(parse_markup(ctx(), c.markup)), c.items);
    }
}

TEST_F(Formatted_Test, DeepNestingIsCappedAndDoesNotCrash) {
    std::string markup;
    for (int i = 0; i < 10000; i++) markup += "$b{";
    markup += "deep";
    const auto items = parse_markup(ctx(), markup);
    // The blocks past the cap are text: one run holds the rest.
    size_t fonts = 0;
    for (const auto& it : items)
        if (it.tag == Formatted_Text_Tag::Font) fonts++;
    // Each block within the cap gives two Font items, one to set bold and one to restore the plain
    // font, although none of the 10000 braces is closed.
    EXPECT_EQ(fonts, 2u * FORMATTED_TEXT_MAX_DEPTH);
    EXPECT_NE(items.size(), 0u);
    // And it lays out.
    d->frame(Input(), [&](Context& c) { formatted_text(c, items); });
}

TEST_F(Formatted_Test, WordsWrapToTheCell) {
    Font& font = *ctx().style.fonts[size_t(Font_Id::Font)];
    const int32_t pitch = int32_t(std::trunc(double(font.character_height) * ctx().style.line_height));
    // Just wide enough for "alpha beta " and one more pixel, so a third word has to wrap.
    const int32_t width = get_text_width("alpha beta ", font) + 1;
    struct Case {
        const char* name;
        const char* text;
        int32_t lines; // of text drawn
        int32_t height; // the layout's extent
    };
    // Height of a single line without the spacing to the next. Two lines therefore extend pitch +
    // h, and so does the overlong word, whose empty first line counts in the height but draws
    // nothing.
    const int32_t h = int32_t(std::trunc(font.character_height));
    const Case cases[] = {
        {"two words fit a line", "alpha beta", 1, h},
        {"the third wraps", "alpha beta gamma", 2, pitch + h},
        {"two spaces draw as one", "alpha  beta", 1, h},
        {"a newline starts a line", "alpha\nbeta", 2, pitch + h},
        {"a word wider than the cell goes alone below an empty line",
         "extraordinarilylongwordthatcannotfit", 1, pitch + h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect next{};
        // The paragraph gets a cell only 5 high, less than its text needs. The row after it is
        // there for its y, which shows how far the paragraph pushed the layout down.
        Frame f = d->frame(Input(), [&](Context& cx) {
            layout_row(cx, {width}, {5});
            markup_text(cx, c.text);
            layout_row(cx, {width}, {22});
            next = layout_next(cx);
        });
        // Glyphs on one line have different tops, so a top within half a pitch of a recorded one
        // counts as the same line. Dividing by 2.0f keeps the half: a pitch of 17 gives 8.5, not
        // 8.
        std::vector<float> tops;
        for (const auto& p : f.decoded.prims)
            if (p.kind == Prim_Kind::Rect_Textured && p.texture_field > 3) {
                bool seen = false;
                for (float t : tops) seen |= std::abs(t - p.rect.y) < pitch / 2.0f;
                if (!seen) tops.push_back(p.rect.y);
            }
        EXPECT_EQ(int32_t(tops.size()), c.lines);
        EXPECT_EQ(next.y, c.height + ctx().style.size(Size_Id::Spacing_Y)) << "the paragraph, not the cell, sets the extent";
    }
}

TEST_F(Formatted_Test, LinksPostTheirShortcutOrGoWholeToTheOpener) {
    struct Case {
        const char* url;
        const char* command;              // posted, or empty
        std::vector<std::string> started; // the one argument vector, or empty
    };
    const Case cases[] = {
        {"shortcut://start-onboarding", "start-onboarding", {}},
        {"https://example.org/a b?c=\"d\";e", "", {"xdg-open", "https://example.org/a b?c=\"d\";e"}},
        {"no-scheme $(x) 'y'", "", {"xdg-open", "no-scheme $(x) 'y'"}},
        {"shortcut:ab", "", {}}, // no command text: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The vector outlives a case, so entries of the previous link must go. Clearing it in
        // place keeps the udata pointer valid.
        started.clear();
        const std::string markup = std::string("$link=") + c.url + "{Basic Overview}";
        Frame f;
        auto run = [&](const Input& in) {
            f = d->frame(in, [&](Context& cx) { markup_text(cx, markup); });
        };
        // The pointer starts far from the link, so the colour is checked without hover.
        run(Input().at(500, 500));
        // The link word in Accent.
        bool accent = false;
        for (const auto& r : f.text_runs()) accent |= r.color == ctx().style.color(Color_Id::Accent);
        EXPECT_TRUE(accent);
        run(Input().at(20, 6));
        // Neither this input nor the click below names a position; both count on the pointer still
        // being at 20, 6, over the link.
        run(Input());
        // Hovered: underlined in the link colour.
        size_t underlines = 0;
        for (const auto& p : f.rects())
            if (p.color == ctx().style.color(Color_Id::Accent)) underlines++;
        // One rectangle is expected for the whole link, although its text has two words.
        EXPECT_EQ(underlines, 1u);
        run(Input().click());
        // Cases without a command are judged by the opener's record alone.
        if (*c.command) {
            EXPECT_TRUE(shortcut_performed(ctx(), c.command));
        }
        if (c.started.empty()) {
            EXPECT_TRUE(started.empty());
        } else {
            // Stops the test here if nothing was recorded, since started[0] on an empty vector
            // would be undefined. The URL must arrive as one argument, with its spaces, quotes and
            // "$(x)" unchanged.
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], c.started);
        }
        run(Input().at(500, 500));
    }
}

} // namespace
