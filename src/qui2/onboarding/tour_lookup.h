#pragma once
// The guided tour's anchors: rectangles the panels register by name while
// each frame is built, and the lookup a tour step makes of its anchor. An
// anchor missing for more than TOUR_LOOKUP_FAILURE_LIMIT lookups in a row
// ends the running tour.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/hash.h"
#include "qui2/qui.h"

namespace qui2::onboarding {

inline constexpr int64_t TOUR_LOOKUP_FAILURE_LIMIT = 16;

struct Anchor_Name_Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    return size_t(base::fnv1a_64(s));
  }
};

// Anchor name -> rectangle; the later registration of a name wins.
using Tour_Anchors =
    std::unordered_map<std::string, Rect, Anchor_Name_Hash, std::equal_to<>>;

// Where a running tour stands, as the lookup sees it.
struct Tour_Lookup_State {
  int64_t *position =
      nullptr;        // the current step; set to `length` to end the tour
  int64_t length = 0; // steps of the running sequence
  int64_t *lookup_failures = nullptr; // failed lookups in a row
};

struct Rect_Lookup {
  Rect rect{};
  bool ok = false;
};

// An empty name is a step without a target: found, with an empty rectangle.
// A found anchor resets the failure count. A missing one counts a failure;
// from the 17th in a row on, every failure logs (Info) "Failure limit (16)
// for rect lookup '<name>' reached; abandoning sequence at <position>" and
// ends the sequence. The count is only reset by a success.
Rect_Lookup get_rect(const Tour_Anchors &anchors, std::string_view name,
                     Tour_Lookup_State state);

} // namespace qui2::onboarding
