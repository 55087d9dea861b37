/*
 * Ranks a lesson's Item steps in a single pass: with kinds Click, Item, Callback, Item, step 3
 * gives 2/2 and step 2 gives 0/2.
 */
#include "qui2/onboarding/lessons.h"

namespace qui2::onboarding {

Item_Counter item_counter(std::span<const Entry> lesson, size_t step)
{
    Item_Counter counter;
    for (size_t i = 0; i < lesson.size(); ++i) {
        if (lesson[i].kind != Entry_Kind::Item) continue;
        ++counter.total;
        if (i <= step) counter.number = counter.total;
    }
    if (step >= lesson.size() || lesson[step].kind != Entry_Kind::Item) counter.number = 0;
    return counter;
}

} // namespace qui2::onboarding
