/*
 * Resolves a step's anchor name to a rectangle and, through the caller's pointers, counts misses
 * and ends the sequence.
 */
#include "qui2/onboarding/tour_lookup.h"

#include "base/context.h"

namespace qui2::onboarding {

Rect_Lookup get_rect(const Tour_Anchors &anchors, std::string_view name,
                     Tour_Lookup_State state) {
  MV_ASSERT(state.position != nullptr && state.lookup_failures != nullptr,
            "get_rect: no tour state");
  // Returns before the count is touched, so a step without a target neither adds to a run of
  // misses nor clears it.
  if (name.empty())
    return {Rect{}, true};
  if (auto it = anchors.find(name); it != anchors.end()) {
    *state.lookup_failures = 0;
    return {it->second, true};
  }
  if (++*state.lookup_failures <= TOUR_LOOKUP_FAILURE_LIMIT)
    return {};
  const std::string n(name);
  LOG_INFO("Failure limit (%lld) for rect lookup '%s' reached; abandoning "
           "sequence at %lld",
           static_cast<long long>(TOUR_LOOKUP_FAILURE_LIMIT), n.c_str(),
           static_cast<long long>(*state.position));
  *state.position = state.length;
  return {};
}

} // namespace qui2::onboarding
