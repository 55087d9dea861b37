#pragma once
// A guided tour's lesson: a fixed sequence of steps that the tour runner
// performs in order, pointing at rectangles the panels register under anchor
// names ("viewport", "graph/nodes/Ground" ...). The application writes its
// lessons out of these steps.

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

// The step window numbers only the Item steps: "number/total".
struct Item_Counter {
    int64_t number = 0; // 1-based among the Item steps; 0 for other steps
    int64_t total = 0;  // Item steps of the lesson
};
Item_Counter item_counter(std::span<const Entry> lesson, size_t step);

} // namespace qui2::onboarding
