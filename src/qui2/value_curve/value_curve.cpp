/*
 * Turns a list of control points into an evenly spaced table of curve samples, and draws the graph
 * on which those points are added, dragged and deleted. The caller owns the points as two parallel
 * vectors, which value_curve edits in place; the samples, the selection and a hash of the points
 * persist between frames in a Value_Curve_State. The graph is drawn from the stored samples before
 * input is handled, and the table is rebuilt after it if the hash changed, so an edit reaches the
 * drawn line on the next call.
 */
#include "qui2/value_curve/value_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/context.h"
#include "base/hash.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"

namespace qui2 {

namespace {

double clamp01(double x) { return x >= 0 ? std::min(x, 1.0) : 0.0; } // NaN -> 0

// Rounds to the nearest of the indices 0 to 255, halves upward: 0.5 gives 127.5 and so sample 128.
int64_t sample_index(double x) { return int64_t(std::round(255 * clamp01(x))); }

// Blends from y0 at t = 0 to y1 at t = 1, except that Constant holds y0 throughout. Only Cubic
// reads p0 and p3, the values of the points on either side of the segment.
double interpolate(Curve_Interpolation mode, double p0, double y0, double y1,
                   double p3, double t) {
  switch (mode) {
  case Curve_Interpolation::Constant:
    return y0;
  case Curve_Interpolation::Cosine: {
    const double m = (1 - std::cos(std::numbers::pi * t)) / 2;
    return y1 * m + y0 * (1 - m);
  }
  case Curve_Interpolation::Cubic:
    // A Catmull-Rom spline: it passes through y0 and y1 but can overshoot them. With y0 = y1 = 1
    // and p0 = p3 = 0, t = 0.5 gives 1 + 0.25 - 0.125 = 1.125.
    return y0 + 0.5 * (y1 - p0) * t +
           (p0 - 2.5 * y0 + 2 * y1 - 0.5 * p3) * t * t +
           (-0.5 * p0 + 1.5 * y0 - 1.5 * y1 + 0.5 * p3) * t * t * t;
  case Curve_Interpolation::Linear:
  default:
    return y1 * t + y0 * (1 - t);
  }
}

// Chains the mode, positions and values into one hash over their raw bytes, so reordering the
// points also counts as a change.
uint64_t points_hash(const std::vector<double> &positions,
                     const std::vector<double> &values,
                     Curve_Interpolation interpolation) {
  const uint8_t mode = uint8_t(interpolation);
  uint64_t h = base::fnv1a_64(std::span<const uint8_t>(&mode, 1));
  h = base::fnv1a_64(
      std::span(reinterpret_cast<const uint8_t *>(positions.data()),
                positions.size() * sizeof(double)),
      h);
  return base::fnv1a_64(
      std::span(reinterpret_cast<const uint8_t *>(values.data()),
                values.size() * sizeof(double)),
      h);
}

} // namespace

void reset_points(std::vector<double> *positions, std::vector<double> *values) {
  *positions = {0.0, 1.0};
  *values = {0.0, 1.0};
}

// Sorts a copy of the points, leaving the caller's order alone because handle ids and the
// selection are indices into it. Without points, y stays 0 and the samples lie flat at -1.
void update_curve_values(Value_Curve_State &state,
                         const std::vector<double> &positions,
                         const std::vector<double> &values,
                         Curve_Interpolation interpolation) {
  const size_t n = std::min(positions.size(), values.size());
  std::array<double, VALUE_CURVE_SAMPLES> y{};
  if (n > 0) {
    std::vector<std::pair<double, double>> points(n);
    for (size_t k = 0; k < n; k++)
      points[k] = {clamp01(positions[k]), values[k]};
    std::sort(points.begin(), points.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    const int64_t f = sample_index(points.front().first),
                  last = sample_index(points.back().first);
    for (int64_t i = 0; i <= f; i++)
      y[size_t(i)] = points.front().second;
    for (size_t k = 0; k + 1 < n; k++) {
      const double x0 = points[k].first, x1 = points[k + 1].first;
      const double y0 = points[k].second, y1 = points[k + 1].second;
      // The first and last segments have no outer neighbour, so their own end value stands in for
      // it.
      const double p0 = k > 0 ? points[k - 1].second : y0;
      const double p3 = k + 2 < n ? points[k + 2].second : y1;
      // The flat runs before and after the points own samples f and last, so segments stay
      // strictly between them. Where two segments meet, both write the shared sample and the later
      // one wins; with Constant, the step therefore begins at that sample.
      const int64_t from = std::max(f + 1, sample_index(x0)),
                    to = std::min(sample_index(x1), last - 1);
      for (int64_t i = from; i <= to; i++) {
        // A zero-width segment takes its first point's value.
        const double t = x1 > x0 ? (double(i) / 255 - x0) / (x1 - x0) : 0;
        y[size_t(i)] = interpolate(interpolation, p0, y0, y1, p3, t);
      }
    }
    for (int64_t i = last; i < int64_t(VALUE_CURVE_SAMPLES); i++)
      y[size_t(i)] = points.back().second;
  }
  // Stretches both axes from 0..1 to -1..1: sample 0 lands at x = -1, sample 255 at x = 1, and a
  // value of 0.5 at y = 0.
  for (size_t i = 0; i < VALUE_CURVE_SAMPLES; i++)
    state.samples[i] = {2.0 * double(i) / 255 - 1, 2 * y[i] - 1};
}

void value_curve(Context &ctx, std::string_view label,
                 std::vector<double> *positions, std::vector<double> *values,
                 Curve_Interpolation interpolation) {
  MV_ASSERT(positions != nullptr && values != nullptr,
            "value_curve: no points");
  Io &io = ctx.io;
  const Rect r = layout_next(ctx);
  layout_push_rect(get_layout(ctx), {r.x, r.y, r.w, 4 * r.h});
  push_id(ctx, label);
  // Arrays of different lengths are cut to the shorter one.
  if (positions->size() != values->size()) {
    const size_t n = std::min(positions->size(), values->size());
    positions->resize(n);
    values->resize(n);
  }
  if (positions->empty())
    reset_points(positions, values);
  auto [state, existed] = get_state_object<Value_Curve_State>(
      ctx, get_id(ctx, "##value_curve_ctx"));
  // Fills the table on first use, since the graph is drawn before the hash check further down.
  if (!existed) {
    update_curve_values(*state, *positions, *values, interpolation);
    state->points_hash = points_hash(*positions, *values, interpolation);
  }
  // The caller may have shortened the lists since the last call.
  if (state->selected >= int64_t(values->size()))
    state->selected = -1;

  const std::array<double, 2> centre{0, 0};
  line_graph_2d(ctx, state->samples, &centre);
  const Rect g = ctx.last_rect;
  // Has to run before the handle loop: a handle on the border reaches half its size outside the
  // graph, and pressing it there must select it again afterwards.
  if (io.mouse_pressed != 0 && !mouse_over(ctx, g))
    state->selected = -1, state->chosen = false;

  auto handle_id = [&](size_t k) {
    return get_id(ctx, base::format("curve_handle%zu", k));
  };
  const uint64_t box = get_id(ctx, "curve_box");
  const Control_Result box_result =
      update_control(ctx, box, g, Widget_Opt::None);
  // Screen y grows downwards, hence the 1 - for the value: in a graph 100 high, a press 25 below
  // the top gives 0.75. The point is appended, not sorted in, and active_id passes to its handle
  // so the same press can go on to drag it.
  if (ctx.active_id == box && io.mouse_pressed == bit(Mouse_Button::Left) &&
      g.w > 0 && g.h > 0) {
    positions->push_back(double(io.mouse_pos.x - g.x) / g.w);
    values->push_back(1 - double(io.mouse_pos.y - g.y) / g.h);
    state->selected = int64_t(values->size()) - 1;
    state->chosen = true;
    ctx.active_id = handle_id(values->size() - 1);
    ctx.updated_active = true;
  }
  if (has(box_result, Control_Result::Right_Click))
    open_popup_at_mouse(ctx, "#curve_context_menu");
  if (const bool began = begin_popup(ctx, "#curve_context_menu")) {
    const Widget_Opt opts =
        Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;
    // The menu entries change only the caller's lists; the hash check below picks that up. A
    // selection left past the end by a reset is dropped on the next call.
    if (has(menu_item(ctx, "Reset", {}, {}, opts), Control_Result::Submit))
      reset_points(positions, values);
    if (has(menu_item(ctx, "Flip Horizontally", {}, {}, opts),
            Control_Result::Submit))
      for (double &p : *positions)
        p = 1 - p;
    if (has(menu_item(ctx, "Flip Vertically", {}, {}, opts),
            Control_Result::Submit))
      for (double &v : *values)
        v = 1 - v;
    end_popup(ctx, began);
  }

  const int32_t h = ctx.style.size(Size_Id::Height);
  const bool delete_key =
      io.key_pressed.test(size_t(Key::Delete)) && io.modifiers == 0;
  // Deletion waits until the loop is over, as p and v refer into the vectors and the remaining
  // handles still need their indices.
  int64_t doomed = -1;
  for (size_t k = 0; k < values->size(); k++) {
    double &p = (*positions)[k];
    double &v = (*values)[k];
    // Centres the handle on the point. Clamping affects only the drawing, so an out-of-range point
    // sits on the border and keeps its stored value until it is dragged.
    const Rect hr{g.x + int32_t(std::trunc(g.w * clamp01(p))) - h / 2,
                  g.y + int32_t(std::trunc(g.h * (1 - clamp01(v)))) - h / 2, h,
                  h};
    const Control_Result res =
        update_control(ctx, handle_id(k), hr, Widget_Opt::None);
    if (has(res, Control_Result::Activate))
      state->selected = int64_t(k), state->chosen = true;
    if (has(res, Control_Result::Held) && g.w > 0 && g.h > 0) {
      p = clamp01(double(io.mouse_pos.x - g.x) / g.w);
      v = 1 - clamp01(double(io.mouse_pos.y - g.y) / g.h);
    }
    const bool selected = state->selected == int64_t(k);
    if ((has(res, Control_Result::Click) && io.click_count == 2) ||
        (delete_key && selected && state->chosen))
      doomed = int64_t(k);
    draw_icon(ctx, hr, "animation_curve_point",
              ctx.style.color(selected ? Color_Id::Accent : Color_Id::Text));
  }
  // Moves the last point into the gap, which is fine because sampling sorts. That point takes over
  // the deleted index and handle id, so the selection is cleared. The sole remaining point cannot
  // be deleted.
  if (doomed >= 0 && values->size() > 1) {
    (*positions)[size_t(doomed)] = positions->back();
    (*values)[size_t(doomed)] = values->back();
    positions->pop_back();
    values->pop_back();
    state->selected = -1;
    state->chosen = false;
  }
  // Also catches changes the caller made to the points or the mode between calls.
  if (const uint64_t hash = points_hash(*positions, *values, interpolation);
      hash != state->points_hash) {
    state->points_hash = hash;
    update_curve_values(*state, *positions, *values, interpolation);
  }
  // The handles and menu may have replaced last_rect; code after this call should see the graph.
  ctx.last_rect = g;
  pop_id(ctx);

  const Color dim = ctx.style.color(Color_Id::Dimmer);
  push_size(ctx, Size_Id::Padding_X, 5);
  const int32_t u1 = resolve_unit(ctx, 1), u3 = resolve_unit(ctx, 3),
                u20 = resolve_unit(ctx, 20);
  // Subtracting u1 keeps the lowest mark inside the graph. The ends get a label but no tick, and
  // the 50 tick is twice as long.
  for (int32_t pc = 0; pc <= 100; pc += 10) {
    const int32_t y =
        g.y + int32_t(std::trunc(double(100 - pc) * (g.h - u1) / 100));
    if (pc > 0 && pc < 100)
      draw_rect(ctx, {g.x, y, pc % 50 == 0 ? 2 * u3 : u3, u1}, dim);
    // The wide box ends at the graph's left edge, so right-aligned text sits just outside it.
    if (pc % 50 == 0)
      draw_control_text(ctx, {g.x - 1000, y - u20 / 2, 1000, u20},
                        std::to_string(pc), dim, Font_Id::Font_Small,
                        Widget_Opt::Text_Align_Right);
  }
  for (int32_t pc = 0; pc <= 100; pc += 2) {
    const int32_t x = g.x + int32_t(std::trunc(double(pc) * (g.w - u1) / 100));
    const int32_t len = pc % 10 == 0 ? 2 * u3 : u3;
    if (pc > 0 && pc < 100)
      draw_rect(ctx, {x, g.y + g.h - len, u1, len}, dim);
    if (pc % 10 == 0)
      draw_control_text(ctx, {x - 500, g.y + g.h, 1000, u20},
                        std::to_string(pc), dim, Font_Id::Font_Small,
                        Widget_Opt::Text_Align_Center);
  }
  pop_size(ctx);
  // Uses up an empty row below the graph, where the bottom labels were drawn outside its
  // rectangle, then returns to normal row height.
  layout_row(ctx, {0}, {8}, true);
  layout_next(ctx);
  layout_row(ctx, {0}, {Size_Id::Height}, true);
}

} // namespace qui2
