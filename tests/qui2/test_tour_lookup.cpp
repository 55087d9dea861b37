/*
 * Checks how a named anchor rectangle is looked up while a tour waits for it to appear. Each
 * lookup passes pointers to the fixture's position and failure count, so misses add up across
 * calls until the limit moves the position to the tour's length. The tests read those two numbers
 * and the captured log afterwards.
 */
#include <gtest/gtest.h>

#include "qui2/onboarding/tour_lookup.h"
#include "support/log_capture.h"

namespace {

using namespace qui2::onboarding;
using qui2::Rect;

struct Tour_Lookup_Test : testing::Test {
  Tour_Anchors anchors;
  int64_t position = 2, failures = 0;
  static constexpr int64_t length = 22;
  test_support::Log_Capture log;
  Rect_Lookup lookup(std::string_view name) {
    return get_rect(anchors, name, {&position, length, &failures});
  }
};

TEST_F(Tour_Lookup_Test, AnAnchorRegisteredLateIsFoundAndResetsTheCount) {
  for (int frame = 1; frame <= 3; frame++) {
    // Frames 1 and 2 miss and leave the count at 1 and 2.
    if (frame == 3)
      anchors["timeline/play_pause"] = Rect{10, 20, 30, 40};
    Rect_Lookup r = lookup("timeline/play_pause");
    EXPECT_EQ(r.ok, frame == 3) << frame;
    EXPECT_EQ(failures, frame == 3 ? 0 : frame);
    if (r.ok) {
      EXPECT_EQ(r.rect, (Rect{10, 20, 30, 40}));
    }
  }
  EXPECT_EQ(position, 2);
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(Tour_Lookup_Test, AnEmptyNameIsFoundWithoutWaiting) {
  failures = 5;
  Rect_Lookup r = lookup("");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.rect, Rect{});
  EXPECT_EQ(failures, 5); // neither a failure nor a success
}

TEST_F(Tour_Lookup_Test, ANeverRegisteredAnchorEndsTheTourOnThe17thLookup) {
  anchors["viewport/tabs"] = Rect{1, 1, 1, 1};
  // The limit of 16 has to be exceeded: after lookup 16 the count is 16 and the position still 2,
  // while lookup 17 makes the count 17, moves the position to 22 and logs once.
  for (int i = 1; i <= 16; i++) {
    EXPECT_FALSE(lookup("x").ok);
    EXPECT_EQ(position, 2) << i;
  }
  EXPECT_TRUE(log.entries.empty());
  EXPECT_FALSE(lookup("x").ok);
  EXPECT_EQ(position, length);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].level, base::Logger_Level::Info);
  EXPECT_EQ(log.entries[0].message, "Failure limit (16) for rect lookup 'x' "
                                    "reached; abandoning sequence at 2");
  // The count is not reset: the next failure logs and ends the tour again.
  position = 3;
  EXPECT_FALSE(lookup("x").ok);
  EXPECT_EQ(failures, 18);
  EXPECT_EQ(position, length);
  EXPECT_EQ(log.entries.size(), 2u);
  // Only a success resets it.
  EXPECT_TRUE(lookup("viewport/tabs").ok);
  EXPECT_EQ(failures, 0);
}

} // namespace
