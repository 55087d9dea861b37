// Generated from the release history; edit the texts here.
#include "app/ui/ui_release_notes.h"

namespace app {

namespace {

// Holds the release notes as compile-time data and hands them out as one read-only list. Each
// string array is the body of one section, and the sections table near the end pairs it with a
// heading and fixes the order. A reader gets that table through release_notes() and walks the
// headings, then the strings under each. Nothing is built or changed at run time, so no set-up
// call is needed.
constexpr std::string_view section_1_items[] = {
    "Fixed the home screen search box keeping the keyboard after switching tabs",
    "Fixed a crash when a flipbook export had zero columns or rows",
    "Tutorial links and project-note links now open only web addresses",
    "Improved the speed of the node graph when many nodes are selected",
    "Fixed the profiler freezing the interface while opening the editor",
    "The export preview now remembers the display scale per node",
    "Fixed the status bar showing stale hints after closing the home screen",
    "Fixed occasional flicker of the floating viewport when resizing",
};
// The array size comes from the number of strings, so a new line needs no count elsewhere. Keep
// the comma after each string: without it C++ joins two neighbouring literals, and these 25 notes
// would become 24 with two run together. The $b{...} markup in the first note is stored as plain
// text; nothing in this table interprets it.
constexpr std::string_view section_2_items[] = {
    "Added the $b{Export} tab to the viewport with a flipbook cell preview",
    "Added the profiler window with CPU and GPU flame graphs",
    "Added project notes with links to web pages, projects and commands",
    "Added an option to show the project notes when a project is opened",
    "Added user variables that can be used in export paths",
    "Added a command palette for quickly running any command",
    "Added a parameter palette for finding any node parameter",
    "Added a project palette for opening recent projects",
    "Added a software cursor for screen recordings",
    "Added an input feedback overlay that shows recent key strokes",
    "Added sorting of the home screen by name or by date",
    "Added searching on every tab of the home screen",
    "Added image dimension presets to the export nodes",
    "Added a post-export command that runs after each export",
    "Improved the look of the preferences window",
    "Improved the readability of small text at high UI scales",
    "Improved how the timeline draws long animations",
    "Improved the accuracy of the simulation time display",
    "Fixed a crash when loading projects with missing imported meshes",
    "Fixed MIDI devices not being found after reconnecting",
    "Fixed colour pickers losing their saved colours",
    "Fixed the graph minimap drawing outside its panel",
    "Fixed keyboard shortcuts not working inside floating windows",
    "Fixed the export progress window not closing after a cancel",
    "Fixed the recovery file being written while nothing changed",
};
// A section can hold a single note but not zero, because an array without a stated size cannot be
// initialised from empty braces. To drop a release, remove its array and its row in sections
// together. The [hotfix] prefix is part of the text; no field marks it.
constexpr std::string_view section_3_items[] = {
    "[hotfix] Fixed a crash on start-up on some graphics drivers",
};
// Runs of five Added, three Improved and four Fixed notes. No category is stored, so the grouping
// lies in the line order alone and a new note belongs at the end of its run.
constexpr std::string_view section_4_items[] = {
    "Added a new Guided Tour feature with a couple tutorials to get you started",
    "Added the release notes window, shown after every update",
    "Added a debug information panel for troubleshooting",
    "Added a reset button to every parameter",
    "Added keyboard shortcuts for switching panel layouts",
    "Improved the speed of opening large projects",
    "Improved the placement of tooltips near the window edges",
    "Improved the colour gradient editor",
    "Fixed node links snapping to the wrong pin",
    "Fixed a memory leak when exporting image sequences",
    "Fixed the viewport camera jumping after a reset",
    "Fixed the undo history skipping some parameter changes",
};
constexpr std::string_view section_5_items[] = {
    "Fixed exports stopping early when the timeline was looped",
    "Fixed a crash when deleting a node while it was being edited",
};
constexpr std::string_view section_6_items[] = {
    "Added timeline key looping (animating just got easier!)",
    "Added copy and paste of keyframes between parameters",
    "Added an autokey option to the timeline",
    "Improved the easing curves of automatic tangents",
    "Improved the scrolling of the timeline with the mouse wheel",
    "Fixed keyframes being lost when a node was duplicated",
    "Fixed the playhead drifting during long playback",
};
constexpr std::string_view section_7_items[] = {
    "Added a new arbitrary panel layout system. Click and drag your panels wherever you like!",
    "Added four layout slots that remember your panel arrangements",
    "Added fullscreen panels for the graph, parameters, viewport and timeline",
    "Added a floating viewport window",
    "Added node groups with their own colours",
    "Added favourite parameters to the parameters panel",
    "Added searching inside the parameters panel",
    "Added a minimap to the node graph",
    "Added UI zoom shortcuts",
    "Added support for high-resolution displays",
    "Improved the look of node links",
    "Improved the snapping of nodes to the grid",
    "Improved the speed of the viewport at low quality",
    "Improved the default project",
    "Fixed panels resizing when the window was restored",
    "Fixed the window position not being saved on multiple monitors",
    "Fixed text boxes losing their text when the window lost focus",
    "Fixed a crash when closing the program during an export",
    "Fixed number fields accepting text that was not a number",
    "Fixed the recent projects list keeping deleted files",
};
// The views point at string literals, which live as long as the program. A text put together at
// run time could not stand here, because constexpr demands a constant initialiser.
constexpr std::string_view section_8_items[] = {
    "Added the option to export only the visible part of the volume",
    "Improved the speed of the pressure solver",
    "Improved the quality of smoke at low resolutions",
    "Fixed the ground shadow flickering",
    "Fixed imported cameras using the wrong field of view",
};
// A Fixed note comes first here, ahead of the Added ones, so a reader of these lists cannot rely
// on an Added, Improved, Fixed order.
constexpr std::string_view section_9_items[] = {
    "Fixed VDB export crashes",
    "Added velocity channels to VDB exports",
    "Added temperature channels to VDB exports",
    "Added a choice of coordinate system for VDB exports",
    "Improved the speed of VDB exports",
    "Improved the accuracy of collisions with fast objects",
    "Fixed emitters ignoring their masks",
    "Fixed the viewport stats overlapping the gizmo",
    "Fixed a crash when importing meshes without normals",
    "Fixed the backplate being stretched in some aspect ratios",
    "Fixed sequences starting at the wrong frame",
};
constexpr std::string_view section_10_items[] = {
    "Added a read-only project mode for sharing presets",
    "Improved the start-up time",
    "Improved the error messages of failed exports",
    "Fixed the splash screen staying open on some systems",
    "Fixed the project title not updating after a save",
    "Fixed a crash when the configuration file was damaged",
};
// The oldest of the point releases. The 0.7.5 release that follows it is spread over the next
// eleven arrays.
constexpr std::string_view section_11_items[] = {
    "Added the home screen with recent projects, presets and tutorials",
    "Added drag and drop of project files onto the window",
    "Added the increment and save command",
    "Added a recovery file that protects against lost work",
    "Added vsync to the preferences",
    "Added a frame limit to the preferences",
    "Improved the look of the menu bar",
    "Improved the speed of saving projects",
    "Fixed the window not remembering its maximised state",
    "Fixed the timeline ruler labels overlapping",
    "Fixed a crash when opening a project from an older version",
    "Fixed exports writing empty files on full disks",
    "Fixed shortcuts being lost after changing them",
    "Fixed the colour picker not accepting pasted values",
};
// These three strings introduce 0.7.5 and build on each other: the last one announces the tour
// that the following sections give, so their order matters.
constexpr std::string_view section_12_items[] = {
    "This is the biggest update yet, rebuilt from the ground up for speed and flexibility",
    "Simulations run faster, look better and export to more formats than ever",
    "Here is a short tour of what is new",
};
constexpr std::string_view section_13_items[] = {
    "A new raymarched viewport with physically based lighting",
    "Three quality presets to balance speed and detail",
    "Camera gizmo and manipulators for every shape",
    "Render and Debug tabs beside the viewport",
    "Viewport statistics and icons that can be switched on and off",
    "Smooth camera controls with customisable mouse buttons",
};
// The node count in the first note is fixed text and does not follow the program when node types
// are added or removed.
constexpr std::string_view section_14_items[] = {
    "A brand new node graph with over forty node types",
    "Modulators that animate any parameter",
    "Node groups to keep large graphs tidy",
    "Quick node search with the add-node menu",
    "Link cutting and rerouting",
    "A minimap for finding your way in large graphs",
    "Bypass and disable switches on every node",
    "Copy and paste of nodes between projects",
};
constexpr std::string_view section_15_items[] = {
    "Keyframe every parameter straight from the timeline",
    "Curve editing with automatic tangents",
    "Loop regions for previewing part of a simulation",
    "Frame and second units",
    "Follow the playhead while playing",
};
// The heading is kept in the table, not here. Every item array has the same element type, so the
// compiler cannot notice a heading paired with the wrong array.
constexpr std::string_view section_16_items[] = {
    "Sliders, number fields and drag fields for every value",
    "Typed expressions in any number field",
    "Colour pickers with saved colours and gradients",
    "Curve editors for falloffs and ramps",
    "Parameter windows that float over the graph",
    "Per-parameter reset to the default value",
};
constexpr std::string_view section_17_items[] = {
    "A new preferences window with every setting in one place",
    "Fully customisable keyboard shortcuts",
    "A command palette for everything the program can do",
    "Searching of settings, parameters and projects",
    "Favourite parameters pinned to the top",
    "User variables for paths and names",
    "Project settings for quality, solver and visualisation",
    "UI scaling for every screen size",
    "MIDI controllers for live tweaking",
};
constexpr std::string_view section_18_items[] = {
    "Import animated meshes as emitters and colliders",
    "Import cameras and match your shots",
    "Backplate images and sequences behind the simulation",
};
constexpr std::string_view section_19_items[] = {
    "Multiple scattering for softer, more natural smoke",
    "Colour gradients for fire and smoke",
    "Shadows and lighting from several lights",
    "Shading of imported meshes",
    "Stylised rendering modes",
    "Chromatic aberration and edge effects",
    "Better anti-aliasing",
};
constexpr std::string_view section_20_items[] = {
    "Particle shapes that emit along with the fluid",
    "Particles that collide with your colliders",
    "Particle bursts and random seeds",
    "Particle trails in the viewport",
    "Particles exported with the volume",
};
constexpr std::string_view section_21_items[] = {
    "Flipbook exports with any number of columns and rows",
    "Image sequence exports in EXR and PNG",
    "VDB volume exports",
    "Command-line exports for render farms",
};
// Closing words, kept as the last row of the table; a further 0.7.5 topic belongs above it.
constexpr std::string_view section_22_items[] = {
    "Hundreds of smaller fixes and improvements",
    "Thank you for using Mirevale and sharing your work with us!",
};

constexpr Release_Notes_Section sections[] = {
    {"0.7.5.11", section_1_items},
    {"0.7.5.10", section_2_items},
    {"0.7.5.9", section_3_items},
    {"0.7.5.8", section_4_items},
    {"0.7.5.7", section_5_items},
    {"0.7.5.6", section_6_items},
    {"0.7.5.5", section_7_items},
    {"0.7.5.4", section_8_items},
    {"0.7.5.3", section_9_items},
    {"0.7.5.2", section_10_items},
    {"0.7.5.1", section_11_items},
    {"0.7.5 is finally here!", section_12_items},
    {"Scene Viewport", section_13_items},
    {"Node Graph", section_14_items},
    {"Timeline", section_15_items},
    {"Node Parameter Controls", section_16_items},
    {"Settings, Hotkeys, Search, Favorites, and more", section_17_items},
    {"Animated Meshes, Camera, and Backplate Imports", section_18_items},
    {"Shading and Rendering Improvements", section_19_items},
    {"Particles Galore", section_20_items},
    {"Exporting Features", section_21_items},
    {"That's Not All", section_22_items},
};

} // namespace

// The span covers the whole table and takes its length from the array type. It owns nothing, but
// the table has static storage, so a caller may keep the span. The table is also
// constant-initialised, so a call during another file's static initialisation already sees the
// full data.
std::span<const Release_Notes_Section> release_notes() { return sections; }

} // namespace app
