// Keys on a lane, automatic tangents and lane evaluation.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "graph/automation.h"

namespace {

using namespace graph;

// A lane built from (time, value, out mode) rows, owning its keys.
struct Test_Lane {
    // The helpers index lanes[0] directly, so a default-constructed Automation has to come with at
    // least one lane.
    Automation automation; // lane 0 is used
    Lane& lane() { return automation.lanes[0]; }
    std::vector<Key*>& keys() { return lane().keys; }
    Test_Lane() = default;
    // Rows go straight into the key vector in the order given, without add_key_to_array. Nothing
    // is sorted, the mode of a row is set on both sides of its key, and the handle deltas keep the
    // defaults of Key. A test that needs automatic handles has to call update_auto_tangents
    // itself.
    Test_Lane(std::initializer_list<std::tuple<f64, f64, Tangent_Mode>> rows) {
        for (auto [t, v, mode] : rows) {
            Key* k = new Key{};
            k->time = t;
            k->value = v;
            k->tangents[0].mode = mode;
            k->tangents[1].mode = mode;
            keys().push_back(k);
        }
    }
    ~Test_Lane() { delete_automation(automation); }
    // A copy would hold the same Key pointers, and both destructors would then release them.
    Test_Lane(const Test_Lane&) = delete;
};

constexpr auto Lin = Tangent_Mode::Linear;
constexpr auto Con = Tangent_Mode::Constant;
constexpr auto Smo = Tangent_Mode::Smooth;
constexpr auto None = Key_Loop_Mode::None;
constexpr auto Loop = Key_Loop_Mode::Loop;
constexpr auto Ping = Key_Loop_Mode::Ping_Pong;

// [SECTION] Lane evaluation

TEST(LaneEvaluation, EdgeCases) {
    struct Case {
        const char* name;
        // A factory and not a lane, because Test_Lane cannot be copied into the table. The caller
        // owns the result; the loop below wraps it in a unique_ptr so that its keys are freed
        // after each case.
        std::function<Test_Lane*()> make;
        f64 t;
        Key_Loop_Mode mode;
        f64 look_ahead;
        f64 want;
    };
    auto one = [] { return new Test_Lane{{1, 0.3, Lin}}; };
    auto two = [] { return new Test_Lane{{1, 0.2, Lin}, {2, 0.8, Lin}}; };
    // First and last key share one time, so the period is 0 and cannot be used to wrap the time.
    // Before the shared time the first value is expected, from that time on the last.
    auto same_time = [] { return new Test_Lane{{1, 0.2, Lin}, {1, 0.5, Lin}, {1, 0.9, Lin}}; };
    auto step = [] { return new Test_Lane{{0, 0.1, Con}, {1, 0.9, Con}}; };
    // At 0.5 a cubic Hermite blend with slope 1 at the end key and slope 0 at the middle key gives
    // 0.5 + (1 - 0) / 8 = 0.625. The second segment mirrors the first.
    auto smooth = [] { return new Test_Lane{{0, 0, Smo}, {1, 1, Smo}, {2, 0, Smo}}; };
    auto unknown_mode = [] { return new Test_Lane{{0, 0.4, Tangent_Mode(7)}, {1, 0.6, Lin}}; };
    // The `two` lane starts at 1 and has a period of 1. Loop at 11.25 is 10.25 past the start,
    // which wraps to 0.25 and gives 0.2 + 0.25 * 0.6 = 0.35. Ping-pong repeats after 2: at 2.25
    // the offset 1.25 folds back to 0.75, which gives 0.65. Look-ahead decides whether the next
    // key is already reached but does not shift the blend: 1.95 + 0.1 passes the key at 2 and
    // gives 0.8, while 1.5 + 0.1 does not and still gives the value at 1.5.
    const Case cases[] = {
        {"one key, before", one, -5, None, 0, 0.3},
        {"one key, loop", one, 7, Loop, 0, 0.3},
        {"one key, ping-pong", one, 7, Ping, 0, 0.3},
        {"before first, none", two, 0, None, 0, 0.2},
        {"before first, loop", two, 0, Loop, 0, 0.2},
        {"before first, ping-pong", two, 0, Ping, 0, 0.2},
        {"after last, none", two, 3, None, 0, 0.8},
        {"at first key", two, 1, None, 0, 0.2},
        {"at last key, none", two, 2, None, 0, 0.8},
        {"linear middle", two, 1.5, None, 0, 0.5},
        {"loop at the last key's time gives the first value", two, 2, Loop, 0, 0.2},
        {"loop repeats", two, 2.5, Loop, 0, 0.5},
        {"loop many periods later", two, 11.25, Loop, 0, 0.35},
        {"ping-pong at the last key's time", two, 2, Ping, 0, 0.8},
        {"ping-pong runs back", two, 2.25, Ping, 0, 0.65},
        {"ping-pong at first + 2d", two, 3, Ping, 0, 0.2},
        {"ping-pong forward again", two, 3.25, Ping, 0, 0.35},
        {"same time, loop at it", same_time, 1, Loop, 0, 0.9},
        {"same time, loop after", same_time, 5, Loop, 0, 0.9},
        {"same time, ping-pong at it", same_time, 1, Ping, 0, 0.9},
        {"same time, ping-pong after", same_time, 5, Ping, 0, 0.9},
        {"same time, none after", same_time, 5, None, 0, 0.9},
        {"same time, before", same_time, 0.5, Loop, 0, 0.2},
        {"constant holds", step, 0.999, None, 0, 0.1},
        {"constant: next key takes over at its time", step, 1, None, 0, 0.9},
        {"look-ahead reaching the next key", two, 1.95, None, 0.1, 0.8},
        {"look-ahead short of the next key", two, 1.5, None, 0.1, 0.5},
        {"smooth", smooth, 0.5, None, 0, 0.625},
        {"smooth second segment", smooth, 1.5, None, 0, 0.625},
        {"unknown mode holds like constant", unknown_mode, 0.5, None, 0, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Test_Lane> lane(c.make());
        f64 got = get_key_value_at_time(lane->keys(), c.t, c.mode, c.look_ahead);
        EXPECT_NEAR(got, c.want, 1e-12);
    }
}

// EXPECT_DEATH runs its statement in a child process, so the test goes on after the fatal check
// and can make the next one.
TEST(LaneEvaluation, EmptyLaneAndBadSegmentIndexAreFatal) {
    std::vector<Key*> empty;
    EXPECT_DEATH(get_key_value_at_time(empty, 0, None, 0), "Expected at least one key value");
    Test_Lane lane{{0, 0, Lin}, {1, 1, Lin}};
    // Segment i runs from key i to key i + 1, so two keys have the single segment 0 and index 1 is
    // already out of range. The expected text is a regular expression, hence the escaped
    // parentheses.
    EXPECT_DEATH(get_interpolated_key_value(lane.keys(), 1, 0.5), R"(Expected key idx \(1\) to be < len\(keys\)-1 \(1\))");
}

TEST(LaneEvaluation, BezierWithDefaultHandles) {
    Test_Lane lane;
    // Going through add_key_to_array gives both keys Bezier modes and automatic handles, here flat
    // and half a second long.
    add_key_to_array(lane.lane(), 0, 0, false);
    add_key_to_array(lane.lane(), 1, 1, false);
    ASSERT_EQ(lane.keys()[0]->tangents[1].mode, Tangent_Mode::Bezier);
    EXPECT_NEAR(get_key_value_at_time(lane.keys(), 0.5, None, 0), 0.5, 1e-12);
    // The exact comparisons show that a time this close to a key yields the key's own value.
    // Solving the curve would give a tiny positive number at 0.0005, not 0.
    EXPECT_EQ(get_key_value_at_time(lane.keys(), 0.0005, None, 0), 0.0);
    EXPECT_EQ(get_key_value_at_time(lane.keys(), 0.9995, None, 0), 1.0);
    // The arguments are the four control times followed by the time sought: the keys at 0 and 1,
    // and both handle ends at 0.5, since 0 + 0.5 and 1 - 0.5 meet there.
    Bezier_Root root = solve_bezier_time(0, 0.5, 0.5, 1, 0.5);
    EXPECT_TRUE(root.found);
    EXPECT_NEAR(root.s, 0.5, 1e-12);
    EXPECT_EQ(root.branch, Bezier_Branch::Cubic_One_Root);
    // Flat handles: slow in, slow out.
    f64 early = get_key_value_at_time(lane.keys(), 0.1, None, 0);
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 0.1);

    for (Key* k : lane.keys()) {
        k->tangents[0].mode = Tangent_Mode::Linear;
        k->tangents[1].mode = Tangent_Mode::Linear;
    }
    EXPECT_NEAR(get_key_value_at_time(lane.keys(), 0.5, None, 0), 0.5, 1e-12);
}

TEST(LaneEvaluation, BezierFlatSegmentAndLongHandles) {
    // Values equal and handles flat: the linear blend (here the constant value).
    Test_Lane flat{{0, 0.4, Tangent_Mode::Bezier}, {2, 0.4, Tangent_Mode::Bezier}};
    // An exact comparison is possible because blending between two equal values adds a multiple of
    // zero.
    EXPECT_EQ(get_key_value_at_time(flat.keys(), 1.3, None, 0), 0.4);

    // Handles reaching far past the other key are shortened to it and keep
    // their direction, so the curve stays a function of time.
    Test_Lane lng{{0, 0, Tangent_Mode::Bezier}, {1, 1, Tangent_Mode::Bezier}};
    // Each handle is 4 s long in a segment of 1 s. Used at full length, they would make time run
    // backwards along part of the curve.
    lng.keys()[0]->tangents[1] = {Tangent_Mode::Bezier, 4.0, 0.0};
    lng.keys()[1]->tangents[0] = {Tangent_Mode::Bezier, -4.0, 0.0};
    f64 previous = 0;
    for (f64 t = 0.01; t < 1; t += 0.01) {
        f64 v = get_key_value_at_time(lng.keys(), t, None, 0);
        EXPECT_TRUE(std::isfinite(v));
        // The values may not fall from one sample to the next; the 1e-9 leaves room for rounding
        // in the solver.
        EXPECT_GE(v, previous - 1e-9) << t;
        previous = v;
    }
}

// The time coordinate of a Bezier curve and its inverse by bisection, for
// handles whose time coordinate increases monotonically.
f64 bezier_coordinate(f64 p0, f64 p1, f64 p2, f64 p3, f64 s) {
    f64 r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

// Independent reference for the closed-form solver: it finds the s at which the curve reaches time
// tau, using nothing but evaluations of the curve.
f64 bisect(f64 t0, f64 t1, f64 t2, f64 t3, f64 tau) {
    f64 lo = 0, hi = 1;
    // Each pass halves the interval, so 200 passes go beyond double precision for the roots looked
    // up here and no stop test is needed.
    for (int i = 0; i < 200; i++) {
        // The half that contains the root is kept: mid becomes the lower bound while its time is
        // still before tau, otherwise the upper one. This is valid just because time rises with s.
        f64 mid = (lo + hi) / 2;
        (bezier_coordinate(t0, t1, t2, t3, mid) < tau ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

TEST(LaneEvaluation, BezierSolverAgreesWithBisection) {
    // Segment 0..1 s; out handle of key 0 reaches `alpha` s, in handle of key
    // 1 reaches back `beta` s. Chosen to exercise each closed form.
    struct Handles {
        const char* name;
        f64 alpha, beta;
        Bezier_Branch branch; // the branch the middle of the segment takes
    };
    // With control times 0, alpha, 1 - beta and 1, the cubic coefficient is a = 3 alpha + 3 beta -
    // 2 and the quadratic one is b = 3 (1 - beta - 2 alpha). For 0.5 and 1/6, a = 1.5 + 0.5 - 2 =
    // 0 while b = -0.5; for 1/3 and 1/3 both vanish and time is linear in s.
    const Handles handles[] = {
        {"default handles (one real root)", 0.5, 0.5, Bezier_Branch::Cubic_One_Root},
        {"short handles (three real roots)", 0.1, 0.1, Bezier_Branch::Cubic_Three_Roots},
        {"asymmetric short handles", 0.05, 0.2, Bezier_Branch::Cubic_Three_Roots},
        {"a = 0 (quadratic)", 0.5, 1.0 / 6.0, Bezier_Branch::Quadratic},
        {"a = b = 0 (linear)", 1.0 / 3.0, 1.0 / 3.0, Bezier_Branch::Linear},
    };
    // The fixed seed repeats the same generator sequence on each run, so a failing trial can be
    // reproduced.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<f64> value(-0.5, 0.5);
    for (const Handles& h : handles) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(solve_bezier_time(0, h.alpha, 1 - h.beta, 1, 0.5).branch, h.branch);
        for (int trial = 0; trial < 8; trial++) {
            Test_Lane lane{{0, 0.2, Tangent_Mode::Bezier}, {1, 0.7, Tangent_Mode::Bezier}};
            Key& k0 = *lane.keys()[0];
            Key& k1 = *lane.keys()[1];
            k0.tangents[1] = {Tangent_Mode::Bezier, h.alpha, value(rng)};
            // Handle deltas are relative to their own key, so an in handle has a negative
            // delta_time.
            k1.tangents[0] = {Tangent_Mode::Bezier, -h.beta, value(rng)};
            // The reference needs absolute control values, so the deltas are added to the key
            // values here.
            f64 v0 = k0.value, v1 = k0.value + k0.tangents[1].delta_value;
            f64 v2 = k1.value + k1.tangents[0].delta_value, v3 = k1.value;
            // The samples run from 0.0025 to 0.99 and so keep clear of both keys, where the exact
            // key value may be returned in place of the curve.
            for (f64 tau = 0.0025; tau < 0.998; tau += 0.0125) {
                f64 s = bisect(0, h.alpha, 1 - h.beta, 1, tau);
                f64 want = bezier_coordinate(v0, v1, v2, v3, s);
                f64 got = get_interpolated_key_value(lane.keys(), 0, tau);
                ASSERT_NEAR(got, want, 1e-6) << "tau " << tau;
            }
        }
    }
}

TEST(LaneEvaluation, BezierSolverDoubleRoot) {
    // Full-length handles: the time equation has a triple root at the middle.
    Bezier_Root root = solve_bezier_time(0, 1, 0, 1, 0.5);
    EXPECT_EQ(root.branch, Bezier_Branch::Cubic_Double_Root);
    ASSERT_TRUE(root.found);
    EXPECT_NEAR(root.s, 0.5, 1e-12);
    // Away from the middle the same handles leave one real root: 4 (s - 0.5)^3 = -0.25 gives s of
    // about 0.103.
    EXPECT_EQ(solve_bezier_time(0, 1, 0, 1, 0.25).branch, Bezier_Branch::Cubic_One_Root);
}

TEST(LaneEvaluation, FullLengthHandlesRunSmoothlyThroughTheMiddle) {
    // Both handles reach the other key: time(s) = 0.5 + 4 (s - 0.5)^3 over
    // the segment, so s = 0.5 + cbrt((u - 0.5) / 4). The values are evenly
    // spaced along the handles (thirds), so the value is s itself. Sampled densely
    // around the middle, where the discriminant is tiny.
    const struct {
        f64 t0, t1;
    } segments[] = {{0, 1}, {2, 5}};
    for (auto seg : segments) {
        SCOPED_TRACE(seg.t0);
        const f64 dur = seg.t1 - seg.t0;
        Test_Lane lane{{seg.t0, 0, Tangent_Mode::Bezier}, {seg.t1, 1, Tangent_Mode::Bezier}};
        lane.keys()[0]->tangents[1] = {Tangent_Mode::Bezier, dur, 1.0 / 3};
        lane.keys()[1]->tangents[0] = {Tangent_Mode::Bezier, -dur, -1.0 / 3};
        // Lies below the values of the curve, so the first sample passes the order check.
        f64 previous = -1;
        for (int i = 0; i <= 100000; i++) {
            // Covers u from 0.45 to 0.55 in steps of 1e-6. The curve is vertical at the middle:
            // the first step away from u = 0.5 already moves the value by about 0.0063.
            const f64 u = 0.45 + 0.1 * i / 100000;
            // get_interpolated_key_value takes an absolute time and not a fraction of the segment,
            // so u is scaled and shifted first.
            const f64 tau = seg.t0 + u * dur;
            const f64 want = 0.5 + std::cbrt((u - 0.5) / 4);
            const f64 got = get_interpolated_key_value(lane.keys(), 0, tau);
            ASSERT_NEAR(got, want, 1e-9) << "u " << u;
            // Unlike the comparison with the formula, this has no tolerance, so a switch between
            // solver branches may not cause even a small step back.
            ASSERT_GE(got, previous) << "u " << u; // never runs backwards
            previous = got;
        }
    }
}

TEST(LaneEvaluation, BezierSolverBranchesWithoutRoot) {
    // Time coefficients all zero: a root only exactly at the start.
    EXPECT_TRUE(solve_bezier_time(0, 0, 0, 0, 0).found);
    Bezier_Root none = solve_bezier_time(0, 0, 0, 0, 0.5);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.branch, Bezier_Branch::Constant);
    // Linear time outside the segment.
    EXPECT_FALSE(solve_bezier_time(0, 1.0 / 3, 2.0 / 3, 1, 2).found);
    // A segment whose time has no root in range evaluates to 0.
    Test_Lane lane{{0, 0.3, Tangent_Mode::Bezier}, {1, 0.9, Tangent_Mode::Bezier}};
    lane.keys()[0]->tangents[1] = {Tangent_Mode::Bezier, -1.0, 0.5}; // handle pointing backwards in time
    lane.keys()[1]->tangents[0] = {Tangent_Mode::Bezier, 1.0, -0.5};
    for (f64 tau = 0.01; tau < 1; tau += 0.01) {
        f64 v = get_interpolated_key_value(lane.keys(), 0, tau);
        // Asks for a finite result and does not pin down the value.
        EXPECT_TRUE(std::isfinite(v)) << tau;
    }
}

// [SECTION] Keys on a lane

TEST(LaneKeys, InsertKeepsOrderAndCopiesModesAcross) {
    Test_Lane lane;
    Key* a = add_key_to_array(lane.lane(), 2, 0.5, false);
    // The first key on an empty lane makes the lane visible; the end of this test covers a lane
    // that already has keys.
    EXPECT_TRUE(lane.lane().visible);
    EXPECT_EQ(a->tangents[0].mode, Tangent_Mode::Bezier);
    EXPECT_EQ(a->tangents[1].mode, Tangent_Mode::Bezier);
    EXPECT_EQ(a->handle_type, Tangent_Handle_Type::Auto_Clamped);

    // The reference is the last key at or before the new time; its modes
    // cross over (in <- out, out <- in).
    a->tangents[0].mode = Tangent_Mode::Smooth;
    // The two sides get different modes so that a plain copy and a crossed copy can be told apart.
    a->tangents[1].mode = Tangent_Mode::Linear;
    Key* b = add_key_to_array(lane.lane(), 3, 0.1, false);
    EXPECT_EQ(b->tangents[0].mode, Tangent_Mode::Linear);
    EXPECT_EQ(b->tangents[1].mode, Tangent_Mode::Smooth);
    // All keys after the new time: the first key is the reference.
    Key* c = add_key_to_array(lane.lane(), 0, 0.9, false);
    EXPECT_EQ(c->tangents[0].mode, Tangent_Mode::Linear);
    EXPECT_EQ(c->tangents[1].mode, Tangent_Mode::Smooth);
    // With the last argument true both sides become Constant, whatever the modes of the reference
    // key, which here is c at time 0.
    Key* d = add_key_to_array(lane.lane(), 1, 0.9, true);
    EXPECT_EQ(d->tangents[0].mode, Tangent_Mode::Constant);
    EXPECT_EQ(d->tangents[1].mode, Tangent_Mode::Constant);
    // Sorted by time (0, 1, 2, 3), although the keys were added in the order a, b, c, d. The lane
    // stores pointers, so the ones returned earlier still refer to the same keys.
    EXPECT_EQ(lane.keys(), (std::vector<Key*>{c, d, a, b}));

    lane.lane().visible = false; // hidden by the editor: later keys leave it hidden
    add_key_to_array(lane.lane(), 5, 0, false);
    EXPECT_FALSE(lane.lane().visible);
}

TEST(LaneKeys, InsertingBetweenLinearKeysGivesLinearSegments) {
    Test_Lane lane{{0, 0, Lin}, {2, 1, Lin}};
    // The key at 0 is the reference, and since both its sides are Linear the crossed copy is
    // Linear too. The values below are midpoints: (0 + 0.25) / 2 = 0.125 and (0.25 + 1) / 2 =
    // 0.625.
    Key* mid = add_key_to_array(lane.lane(), 1, 0.25, false);
    EXPECT_EQ(lane.keys()[1], mid);
    EXPECT_EQ(lane.keys()[0]->tangents[1].mode, Tangent_Mode::Linear);
    EXPECT_EQ(mid->tangents[1].mode, Tangent_Mode::Linear);
    EXPECT_NEAR(get_key_value_at_time(lane.keys(), 0.5, None, 0), 0.125, 1e-12);
    EXPECT_NEAR(get_key_value_at_time(lane.keys(), 1.5, None, 0), 0.625, 1e-12);
}

TEST(LaneKeys, RemoveKeepsOrderAndReleasesOnRequest) {
    Test_Lane lane{{0, 0, Lin}, {1, 1, Lin}, {2, 0, Lin}};
    Key* a = lane.keys()[0];
    Key* b = lane.keys()[1];
    Key* c = lane.keys()[2];
    // With false the key is taken out of the vector but not freed, so ownership passes to the
    // caller, who deletes it below. With true the call frees the key, and `a` must not be
    // dereferenced afterwards.
    remove_key_from_array(lane.keys(), b, false);
    EXPECT_EQ(lane.keys(), (std::vector<Key*>{a, c}));
    delete b;
    remove_key_from_array(lane.keys(), a, true);
    EXPECT_EQ(lane.keys(), (std::vector<Key*>{c}));
    Key stranger;
    EXPECT_DEATH(remove_key_from_array(lane.keys(), &stranger, false), "Key does not exist in array: ");
}

TEST(LaneKeys, KeyQueriesTakeTheFirstBest) {
    // The rows are out of time order and each extreme occurs twice: time 0 at indices 1 and 2,
    // time 3 at 3 and 4, value 0.2 at 1 and 3, value 0.9 at 2 and 4. The lower index has to win.
    Test_Lane lane{{1, 0.5, Lin}, {0, 0.2, Lin}, {0, 0.9, Lin}, {3, 0.2, Lin}, {3, 0.9, Lin}};
    auto& k = lane.keys();
    EXPECT_EQ(get_leftmost_key(k), k[1]);
    EXPECT_EQ(get_rightmost_key(k), k[3]);
    EXPECT_EQ(get_key_with_smallest_value(k), k[1]);
    EXPECT_EQ(get_key_with_largest_value(k), k[2]);
    std::vector<Key*> empty;
    EXPECT_DEATH(get_leftmost_key(empty), "empty key list");
}

// [SECTION] Automatic tangents

TEST(AutoTangents, EndKeysAreFlatHalfWayToTheNeighbour) {
    Test_Lane lane;
    add_key_to_array(lane.lane(), 0, 0, false);
    add_key_to_array(lane.lane(), 1, 1, false);
    // The first key had no neighbour when it was added, so its handles are right only if adding
    // the second key recomputed them.
    for (Key* k : lane.keys()) {
        EXPECT_EQ(k->tangents[0].delta_time, -0.5);
        EXPECT_EQ(k->tangents[0].delta_value, 0);
        EXPECT_EQ(k->tangents[1].delta_time, 0.5);
        EXPECT_EQ(k->tangents[1].delta_value, 0);
    }
    // Far neighbours: at most 3 s.
    add_key_to_array(lane.lane(), 20, 0, false);
    // Half the distance to the neighbour would be (20 - 1) / 2 = 9.5 s, which the limit cuts to 3.
    EXPECT_EQ(lane.keys()[2]->tangents[0].delta_time, -3.0);
}

TEST(AutoTangents, InnerKeysClampedAndVectored) {
    Test_Lane lane{{0, 0, Lin}, {1, 1, Lin}, {2, 1, Lin}};
    Key& mid = *lane.keys()[1];
    // Needed because the rows bypass add_key_to_array, so no automatic handles exist yet.
    update_auto_tangents(lane.keys());
    // span 1, half 0.5, a = b = 1; slopes 1 and 0 averaged to 0.5.
    EXPECT_DOUBLE_EQ(mid.tangents[0].delta_time, -0.5);
    EXPECT_DOUBLE_EQ(mid.tangents[0].delta_value, -0.25);
    EXPECT_DOUBLE_EQ(mid.tangents[1].delta_time, 0.5);
    EXPECT_DOUBLE_EQ(mid.tangents[1].delta_value, 0.25);
    EXPECT_EQ(mid.tangents[0].mode, Tangent_Mode::Linear) << "modes are never changed";

    // Vectored handles take the slope of their own side and not the average: -0.5 * 1 = -0.5
    // towards the key before, and 0.5 * 0 = 0 towards the key after.
    mid.handle_type = Tangent_Handle_Type::Auto_Vectored;
    update_auto_tangents(lane.keys());
    EXPECT_DOUBLE_EQ(mid.tangents[0].delta_value, -0.5);
    EXPECT_DOUBLE_EQ(mid.tangents[1].delta_value, 0.0);

    // Free handles belong to the user, so an update has to leave the deltas set here as they are.
    mid.handle_type = Tangent_Handle_Type::Free;
    mid.tangents[1] = {Tangent_Mode::Linear, 0.1, 0.7};
    update_auto_tangents(lane.keys());
    EXPECT_EQ(mid.tangents[1].delta_time, 0.1);
    EXPECT_EQ(mid.tangents[1].delta_value, 0.7);
}

TEST(AutoTangents, KeysAtEqualTimesGiveFiniteHandles) {
    struct Case {
        const char* name;
        std::vector<f64> times;
    };
    const Case cases[] = {
        {"neighbour after at the same time", {0, 1, 1}},
        {"neighbour before at the same time", {0, 0, 1}},
        {"all at one time", {2, 2, 2, 2}},
        {"two at one time", {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto type : {Tangent_Handle_Type::Auto_Clamped, Tangent_Handle_Type::Auto_Vectored}) {
            Test_Lane lane;
            for (size_t i = 0; i < c.times.size(); i++) {
                // The values alternate between 0 and 1, so neighbours at the same time differ in
                // value and a plain slope would divide by zero.
                Key* k = add_key_to_array(lane.lane(), c.times[i], f64(i % 2), false);
                // Set after the call because a new key starts as Auto_Clamped; the update below
                // then recomputes the handles for the type under test.
                k->handle_type = type;
            }
            update_auto_tangents(lane.keys());
            for (Key* k : lane.keys())
                for (const Tangent& t : k->tangents) {
                    EXPECT_TRUE(std::isfinite(t.delta_time));
                    EXPECT_TRUE(std::isfinite(t.delta_value));
                }
            // The times in each case ascend, so this runs from one second before the first key to
            // one second after the last. The step 0.125 is exact in binary, so the samples hit the
            // key times themselves.
            for (f64 t = c.times.front() - 1; t <= c.times.back() + 1; t += 0.125)
                for (auto mode : {None, Loop, Ping})
                    EXPECT_TRUE(std::isfinite(get_key_value_at_time(lane.keys(), t, mode, 0))) << t;
        }
    }
    // The slope of the zero-length side counts as 0.
    Test_Lane lane{{0, 0, Lin}, {1, 0.5, Lin}, {1, 1, Lin}};
    update_auto_tangents(lane.keys());
    const Key& mid = *lane.keys()[1];
    EXPECT_EQ(mid.tangents[1].delta_time, 0);
    // The gaps on the two sides are 1 and 0, with a mean of 0.5, and half of that is the handle
    // length 0.25.
    EXPECT_DOUBLE_EQ(mid.tangents[0].delta_time, -0.25);
    EXPECT_DOUBLE_EQ(mid.tangents[0].delta_value, -0.25 * 0.5); // mean of slope 1 and 0
}

} // namespace
