/*
 * Pins down the starting values of the camera control settings and the conversion of its two
 * enumerations to and from text. Names must match exactly, and a failed lookup reports false
 * without touching the caller's variable. No window or project is needed, as the tests only call
 * plain functions and read a constant.
 */
#include <gtest/gtest.h>

#include "app/ui_camera.h"

namespace {

TEST(CameraControl, DefaultsAreTheResetValues) {
    const app::Camera_Control_Settings& d = app::default_camera_control_settings;
    EXPECT_EQ(d.control_kind, app::Camera_Control_Kind::Default);
    EXPECT_FALSE(d.invert_mouse_y);
    // The comparison is exact, and 0.4 has no exact binary form, so it holds only while the field
    // keeps double precision.
    EXPECT_EQ(d.orbit_sensitivity_degrees, 0.4);
    EXPECT_EQ(d.pan_sensitivity, 10.0);
    EXPECT_EQ(d.zoom_axis, app::Camera_Zoom_Axis::Vertical);
    EXPECT_FALSE(d.zoom_invert_direction_mouse);
    EXPECT_FALSE(d.zoom_invert_direction_wheel);
    EXPECT_EQ(d.move_speed, 0.0);
    // A value-initialised block starts from the same values.
    app::Camera_Control_Settings fresh{};
    EXPECT_EQ(fresh.orbit_sensitivity_degrees, d.orbit_sensitivity_degrees);
    EXPECT_EQ(fresh.pan_sensitivity, d.pan_sensitivity);
}

TEST(CameraControl, EnumeratorNamesRoundTripCaseSensitively) {
    struct Case {
        app::Camera_Control_Kind kind;
        const char* name;
    } kinds[] = {{app::Camera_Control_Kind::Default, "Default"},
                 {app::Camera_Control_Kind::Blender, "Blender"},
                 {app::Camera_Control_Kind::Industry_Compatible, "Industry_Compatible"}};
    for (const Case& c : kinds) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::camera_control_kind_name(c.kind), c.name);
        // Starts at a value no case expects, so the check below passes only if the lookup really
        // wrote its result.
        app::Camera_Control_Kind back = app::Camera_Control_Kind::Count;
        ASSERT_TRUE(app::camera_control_kind_from_name(c.name, back));
        EXPECT_EQ(back, c.kind);
    }
    EXPECT_EQ(app::camera_zoom_axis_name(app::Camera_Zoom_Axis::Vertical), "Vertical");
    EXPECT_EQ(app::camera_zoom_axis_name(app::Camera_Zoom_Axis::Horizontal), "Horizontal");
    app::Camera_Zoom_Axis axis = app::Camera_Zoom_Axis::Horizontal;
    ASSERT_TRUE(app::camera_zoom_axis_from_name("Vertical", axis));
    EXPECT_EQ(axis, app::Camera_Zoom_Axis::Vertical);

    // Anything else is refused and leaves the value as it was.
    app::Camera_Control_Kind kind = app::Camera_Control_Kind::Blender;
    // Covers wrong case, a space for the underscore, empty text, a trailing space and a number:
    // nothing is trimmed, folded or read as an index.
    for (const char* bad : {"default", "BLENDER", "Industry Compatible", "", "Default ", "2"})
        EXPECT_FALSE(app::camera_control_kind_from_name(bad, kind)) << bad;
    EXPECT_EQ(kind, app::Camera_Control_Kind::Blender);
    EXPECT_FALSE(app::camera_zoom_axis_from_name("vertical", axis));
    // Values outside the enumeration, above or below, give an empty name.
    EXPECT_EQ(app::camera_control_kind_name(app::Camera_Control_Kind(7)), "");
    EXPECT_EQ(app::camera_zoom_axis_name(app::Camera_Zoom_Axis(-1)), "");
}

} // namespace
