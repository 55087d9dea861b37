/*
 * Keeps one tour record, finds lessons by exact name, and starts a run by overwriting that record
 * without checking that the name is known.
 */
#include "app/guided_tour.h"

namespace app {

Onboarding& onboarding() {
    static Onboarding state;
    return state;
}

std::span<const qui2::onboarding::Entry> find_lesson(std::string_view name) {
    if (name == LESSON_BASIC_OVERVIEW) return qui2::onboarding::lesson_basic_overview;
    if (name == LESSON_IMAGE_EXPORT) return qui2::onboarding::lesson_image_export;
    return {};
}

void start_tour(std::string_view lesson) {
    onboarding().tour = Tour_State{};
    onboarding().tour.sequence = lesson;
}

} // namespace app
