#pragma once
// The guided tours: each lesson is a fixed sequence of steps that the tour
// runner performs in order, pointing at rectangles the panels register under
// anchor names ("viewport", "graph/nodes/Ground",
// "node_details/parameters/export_mode" ...).

#include <cstdint>
#include <span>
#include <string_view>

namespace qui2::onboarding {

// The variant tag of a step.
enum class Entry_Kind : uint8_t { Shortcut = 1, Callback = 2, Click = 3, Item = 4 };

// One step, a tagged union: only the fields of its kind are set.
//   Shortcut  `command`: posted as a key shortcut would post it
//   Callback  `fn(udata)` is called
//   Click     a left click at the centre of the `rect` anchor on the next frame
//   Item      a step window with `title` and `text` (formatted-text markup)
//             beside the `rect` anchor, or mid-window when `rect` is empty;
//             it waits for the user
struct Entry {
    Entry_Kind kind = Entry_Kind::Item;
    std::string_view command;
    void* udata = nullptr;
    void (*fn)(void* udata) = nullptr;
    std::string_view rect;
    std::string_view title;
    std::string_view text;
};

// "Basic Overview" (22 steps) and "Image Export" (14 steps).
extern const std::span<const Entry> lesson_basic_overview;
extern const std::span<const Entry> lesson_image_export;

// The documentation page the conclusion steps link to.
inline constexpr std::string_view getting_started_url =
    "https://docs.mirevale.app/mirevale/pages/getting_started.html";

// The lessons' callback steps select the first Render or Export: Image node
// and centre the graph on it. The graph editor sets these at start-up; while
// one is unset its step does nothing.
extern void (*onboarding_select_render_node)();
extern void (*onboarding_select_export_image_node)();

// The step window numbers only the Item steps: "number/total".
struct Item_Counter {
    int64_t number = 0; // 1-based among the Item steps; 0 for other steps
    int64_t total = 0;  // Item steps of the lesson
};
Item_Counter item_counter(std::span<const Entry> lesson, size_t step);

} // namespace qui2::onboarding
