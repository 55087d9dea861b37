/*
 * Tests a value curve in two layers. The sampling tests call the sampler directly and compare its
 * table with values computed by hand. The widget tests feed mouse and key input one frame at a
 * time and then read the two point arrays, which the widget edits in place, and the widget's state
 * object, which keeps the samples and the selected point between frames. Edits change the arrays
 * first, and the sample checks show that the table follows them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "driver_fixture.h"
#include "qui2/layout.h"
#include "qui2/value_curve/value_curve.h"
#include "qui2/window.h"

namespace {

using namespace qui2;
using frame_script::Input;

// The curve's value of sample i, back from the graph's -1..1 square.
double y_of(const Value_Curve_State &s, size_t i) {
  // A stored -1 gives 0, a stored 0 gives 0.5 and a stored 1 gives 1.
  return (s.samples[i][1] + 1) / 2;
}

Value_Curve_State
sampled(const std::vector<double> &p, const std::vector<double> &v,
        Curve_Interpolation mode = Curve_Interpolation::Linear) {
  Value_Curve_State s;
  update_curve_values(s, p, v, mode);
  return s;
}

TEST(Value_Curve_Sampling, TheRampAndAPeak) {
  Value_Curve_State ramp = sampled({0, 1}, {0, 1});
  for (size_t i = 0; i < VALUE_CURVE_SAMPLES; i++) {
    EXPECT_NEAR(ramp.samples[i][0], 2.0 * double(i) / 255 - 1, 1e-12);
    EXPECT_NEAR(y_of(ramp, i), double(i) / 255, 1e-12) << i;
  }
  Value_Curve_State peak = sampled({0, 0.5, 1}, {0, 1, 0});
  EXPECT_EQ(peak.samples[0][1], -1);
  // With 256 samples none lies exactly on 0.5. Sample 128 is at 128/255 = 0.502, where the falling
  // side gives about 0.996, or 0.992 in the -1..1 square, hence the wide tolerance.
  EXPECT_NEAR(peak.samples[128][1], 1, 0.02);
  EXPECT_EQ(peak.samples[255][1], -1);
}

TEST(Value_Curve_Sampling, FlatOutsideTheFirstAndLastPoints) {
  // r(0.2 * 255) = 51, r(0.8 * 255) = 204.
  for (const auto &[p, v] :
       {std::pair{std::vector{0.2, 0.8}, std::vector{0.1, 0.9}},
        std::pair{std::vector{0.8, 0.2}, std::vector{0.9, 0.1}}}) { // any order
    Value_Curve_State s = sampled(p, v);
    for (size_t i = 0; i <= 51; i++)
      EXPECT_DOUBLE_EQ(y_of(s, i), 0.1) << i;
    // Strictly between the points the line rises 0.8 over a width of 0.6. At sample 128 this gives
    // 0.1 + (0.502 - 0.2) / 0.6 * 0.8, about 0.503.
    for (size_t i = 52; i <= 203; i++)
      EXPECT_NEAR(y_of(s, i), 0.1 + (double(i) / 255 - 0.2) / 0.6 * 0.8, 1e-12)
          << i;
    for (size_t i = 204; i <= 255; i++)
      EXPECT_DOUBLE_EQ(y_of(s, i), 0.9) << i;
  }
  // A single point is a flat line.
  Value_Curve_State one = sampled({0.3}, {0.25});
  for (size_t i = 0; i < VALUE_CURVE_SAMPLES; i++)
    EXPECT_DOUBLE_EQ(y_of(one, i), 0.25);
}

TEST(Value_Curve_Sampling, EachInterpolationBetweenTwoPoints) {
  const double t = 64.0 / 255;
  struct Case {
    Curve_Interpolation mode;
    double want; // at sample 64 of (0, 0.2) - (1, 0.6)
  };
  const double m = (1 - std::cos(std::numbers::pi * t)) / 2;
  // Catmull-Rom with p0 = y0 and p3 = y1 at the ends.
  const double p0 = 0.2, p1 = 0.2, p2 = 0.6, p3 = 0.6;
  // The neighbours missing at both ends are replaced by the end points themselves. With t = 0.251
  // the terms are 0.2 + 0.0502 + 0.0378 - 0.0063, about 0.282, against 0.300 for the linear case.
  const double cubic = p1 + 0.5 * (p2 - p0) * t +
                       (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) * t * t +
                       (-0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3) * t * t * t;
  const Case cases[] = {
      {Curve_Interpolation::Constant, 0.2},
      {Curve_Interpolation::Linear, 0.2 + 0.4 * t},
      {Curve_Interpolation::Cosine, 0.6 * m + 0.2 * (1 - m)},
      {Curve_Interpolation::Cubic, cubic},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(y_of(sampled({0, 1}, {0.2, 0.6}, c.mode), 64), c.want, 1e-12)
        << int(c.mode);
}

TEST(Value_Curve_Sampling, PositionsOutsideTheGraphAreClamped) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> positions;
  };
  // In these pairs the first position ends up as 0 and the second as 1, NaN counting as 0, so the
  // same ramp comes out each time.
  for (const Case &c : {Case{{-0.5, 1.5}}, Case{{-1e300, 1e300}},
                        Case{{nan, 1}}, Case{{-INFINITY, INFINITY}}}) {
    Value_Curve_State s = sampled(c.positions, {0, 1});
    for (size_t i = 0; i < VALUE_CURVE_SAMPLES; i++)
      EXPECT_NEAR(y_of(s, i), double(i) / 255, 1e-12);
  }
}

struct Value_Curve_Test : driver_fixture::Driver_Test {
  std::vector<double> positions, values;
  Curve_Interpolation mode = Curve_Interpolation::Linear;
  // The graph: (0, 0, 200, 100).
  frame_script::Frame run(const Input &in) {
    return d->frame(in, [&](Context &cx) {
      // The row is 200 wide and the graph 100 high with y pointing down, so a mouse at (50, 40)
      // means position 0.25 and value 0.6.
      layout_row(cx, {200}, {25});
      value_curve(cx, "curve", &positions, &values, mode);
    });
  }
  Value_Curve_State &state() {
    push_id(ctx(), "curve");
    // The lookup must use the same id path as the widget: the "curve" scope, then the state's own
    // name. Call it only after a frame has run, because a state object created here would fail the
    // check that it already existed.
    auto [s, existed] = get_state_object<Value_Curve_State>(
        ctx(), get_id(ctx(), "##value_curve_ctx"));
    pop_id(ctx());
    EXPECT_TRUE(existed);
    return *s;
  }
};

TEST_F(Value_Curve_Test, AnEmptyCurveBecomesTheRamp) {
  auto f = run(Input());
  EXPECT_TRUE(f.errors.empty());
  EXPECT_EQ(positions, (std::vector<double>{0, 1}));
  EXPECT_EQ(values, (std::vector<double>{0, 1}));
  EXPECT_NEAR(y_of(state(), 100), 100.0 / 255, 1e-12);
}

TEST_F(Value_Curve_Test, DeleteOnTheFirstFrameRemovesNothing) {
  positions = {0, 0.5, 1};
  values = {0, 1, 0};
  run(Input().key(Key::Delete));
  EXPECT_EQ(positions.size(), 3u);
  // Once the user picks a point, Delete removes it (the last moves in).
  run(Input().at(100, 0));
  run(Input().press());
  run(Input().release());
  run(Input().key(Key::Delete));
  // The press at (100, 0) hits the middle point, index 1. Its slot takes the last point, (1, 0),
  // and the arrays shrink to two, so the peak is gone and the curve is flat at 0.
  EXPECT_EQ(positions, (std::vector<double>{0, 1}));
  EXPECT_EQ(values, (std::vector<double>{0, 0}));
  EXPECT_NEAR(y_of(state(), 128), 0, 1e-12); // sampled again
}

TEST_F(Value_Curve_Test, ALonePointSurvivesADoubleClick) {
  positions = {0.5};
  values = {0.5};
  run(Input().at(100, 50));
  run(Input().click());
  run(Input().click());
  EXPECT_EQ(positions.size(), 1u);
  // With two points the same double click deletes.
  positions = {0.5, 0};
  values = {0.5, 0};
  // The second of idle time keeps the next click from pairing with the two before it.
  run(Input().after(1));
  run(Input().click());
  run(Input().click());
  // The deleted point was index 0, so the last one, at position 0, moves into its slot.
  EXPECT_EQ(positions, (std::vector<double>{0}));
}

TEST_F(Value_Curve_Test, PressesAddOrDragPoints) {
  positions = {0, 1};
  values = {0, 1};
  // On empty graph area: a new point, dragged in the same gesture and
  // clamped to the graph.
  run(Input().at(50, 50));
  run(Input().press());
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_DOUBLE_EQ(positions[2], 0.25);
  EXPECT_DOUBLE_EQ(values[2], 0.5);
  run(Input().at(60, 40));
  // Taken literally, (300, -50) would be position 1.5 and value 1.5. Both are cut to 1.
  run(Input().at(300, -50));
  EXPECT_DOUBLE_EQ(positions[2], 1);
  EXPECT_DOUBLE_EQ(values[2], 1);
  run(Input().release());
  // On a handle (the first point, at the bottom-left corner): dragged,
  // nothing added.
  run(Input().at(2, 98));
  run(Input().press());
  run(Input().at(20, 70));
  run(Input().at(40, 50));
  run(Input().release());
  ASSERT_EQ(positions.size(), 3u);
  // The point takes the mouse's place, 40/200 and 50/100, and does not keep the 2-pixel offset at
  // which it was grabbed.
  EXPECT_DOUBLE_EQ(positions[0], 0.2);
  EXPECT_DOUBLE_EQ(values[0], 0.5);
  // A press outside the graph clears the selection: Delete is ignored.
  run(Input().at(100, 300));
  run(Input().click());
  EXPECT_EQ(state().selected, -1);
  run(Input().key(Key::Delete));
  EXPECT_EQ(positions.size(), 3u);
}

TEST_F(Value_Curve_Test, TheContextMenuFlipsAndResets) {
  positions = {0, 1};
  values = {0, 1};
  Window *menu = nullptr;
  Value_Curve_State *in_window = nullptr;
  auto run_in_window = [&](const Input &in) {
    d->frame_raw(in, [&](Context &c) {
      if (!begin_window(c, "Base", {0, 0, 800, 600}, Widget_Opt::No_Title))
        return;
      layout_push_rect(get_layout(c), {20, 20, 200, 25});
      value_curve(c, "curve", &positions, &values, mode);
      push_id(c, "curve");
      auto found = c.window_state.find(get_id(c, "#curve_context_menu"));
      // The pointer is looked up anew in each frame and is null while no window with that id
      // exists.
      menu = found == c.window_state.end() ? nullptr : found->second;
      in_window =
          get_state_object<Value_Curve_State>(c, get_id(c, "##value_curve_ctx"))
              .first;
      pop_id(c);
      end_window(c);
    });
  };
  // Rows: 0 Reset, 1 Flip Horizontally, 2 Flip Vertically.
  auto choose = [&](int32_t row) {
    run_in_window(Input().at(170, 40));
    run_in_window(Input().click(Mouse_Button::Right));
    run_in_window(Input());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->open);
    // The 10 pixels lead from the top edge of the row into it, so row 2 is hit at two item heights
    // plus 10 below the menu's top.
    const int32_t y =
        menu->rect.y + row * ctx().style.size(Size_Id::Menu_Item_Height) + 10;
    run_in_window(Input().at(menu->rect.x + 40, y));
    run_in_window(Input().click());
    run_in_window(Input());
  };
  // A vertical flip turns each value v into 1 - v and a horizontal one each position p into 1 - p.
  // Points keep their index, which is why the positions read {1, 0} after the second choice and
  // are not sorted.
  choose(2);
  EXPECT_EQ(positions, (std::vector<double>{0, 1}));
  EXPECT_EQ(values, (std::vector<double>{1, 0}));
  EXPECT_NEAR(y_of(*in_window, 0), 1, 1e-12); // sampled again
  choose(1);
  EXPECT_EQ(positions, (std::vector<double>{1, 0}));
  choose(0);
  EXPECT_EQ(positions, (std::vector<double>{0, 1}));
  EXPECT_EQ(values, (std::vector<double>{0, 1}));
}

} // namespace
