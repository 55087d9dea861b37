// Scripted runs of the whole program: editing in the graph, the viewport's
// manipulators, the parameters panel and the timeline, and a change of the
// simulation's resolution.

#include "scripted_program.h"

#include "app/core/default_project.h"
#include "graph/automation.h"
#include "graph/node_color_gradient.h"
#include "graph/node_force_toroidal.h"

namespace {

using namespace scripted_program;

struct Scripted_Program_Graph : Scripted_Program {};
struct Scripted_Program_Panels : Scripted_Program {};
struct Scripted_Program_Simulation : Scripted_Program {};

// The graph panel of the running program: the project's node is drawn in
// the graph, and a left drag on its header moves it (first run: where the
// title is; second run: the drag there).
TEST_F(Scripted_Program_Graph, DraggingANodeInTheGraphMovesIt) {
    not_a_first_start();
    const std::string project = small_project();
    json look = {{"actions",
                  {
                      action("wait", {{"text", "Constant"}, {"frames", 60}}),
                      action("frames", {{"count", 3}}),
                      action("dump", {{"path", path("look.json")}}),
                  }}};
    Run first = run(look, {"--nosplash", project});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json looked = dump("look.json");
    const json* title = find_text(looked, "Constant");
    ASSERT_NE(title, nullptr);
    const int x = (*title)["rect"][0].get<int>() + (*title)["rect"][2].get<int>() / 2;
    const int y = (*title)["rect"][1].get<int>() + (*title)["rect"][3].get<int>() / 2;

    json drag = {{"actions",
                  {
                      action("wait", {{"text", "Constant"}, {"frames", 60}}),
                      action("frames", {{"count", 3}}),
                      action("mouse_move", {{"x", x}, {"y", y}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_down", {{"button", "left"}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_move", {{"x", x + 40}, {"y", y + 20}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_move", {{"x", x + 80}, {"y", y + 50}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_up", {{"button", "left"}}),
                      action("frames", {{"count", 3}}),
                      action("dump", {{"path", path("moved.json")}}),
                  }}};
    Run second = run(drag, {"--nosplash", project});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json moved = dump("moved.json");
    const json* after = find_text(moved, "Constant");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ((*after)["rect"][0].get<int>(), (*title)["rect"][0].get<int>() + 80);
    EXPECT_EQ((*after)["rect"][1].get<int>(), (*title)["rect"][1].get<int>() + 50);
}

// The viewport's move manipulator in the running program: with the default
// project's Emitter active, a left drag on its x arrow moves the emitter
// along x (the manipulator and the Position row follow; the camera stays),
// the project gets an unsaved change once the drag ends, and "undo" puts the
// emitter back (first run: where the arrow is; second run: the drag).
TEST_F(Scripted_Program_Graph, DraggingTheMoveArrowMovesTheActiveNode) {
    not_a_first_start();
    auto select = json::array({action("frames", {{"count", 3}}), action("select_node", {{"text", "Emitter"}}),
                               action("frames", {{"count", 5}})});
    json look = {{"actions", select}};
    look["actions"].push_back(action("dump", {{"path", path("look.json")}}));
    Run first = run(look, {"--nosplash"});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json looked = dump("look.json");
    ASSERT_EQ(looked["manipulators"].size(), 1u);
    EXPECT_EQ(looked["manipulators"][0]["position"], json::array({0.0, 0.0, 0.0}));
    const int x = int(std::lround(looked["manipulators"][0]["x_shaft_pixel"][0].get<double>()));
    const int y = int(std::lround(looked["manipulators"][0]["x_shaft_pixel"][1].get<double>()));

    json drag = {{"actions", select}};
    for (json a : {action("mouse_move", {{"x", x}, {"y", y}}), action("frames", {{"count", 2}}),
                   action("dump", {{"path", path("hovered.json")}}), action("mouse_down", {{"button", "left"}}),
                   action("frames", {{"count", 2}}), action("mouse_move", {{"x", x + 30}, {"y", y}}),
                   action("frames", {{"count", 1}}), action("mouse_move", {{"x", x + 100}, {"y", y + 10}}),
                   action("frames", {{"count", 2}}), action("dump", {{"path", path("dragging.json")}}),
                   action("mouse_up", {{"button", "left"}}), action("frames", {{"count", 10}}),
                   action("dump", {{"path", path("moved.json")}}), action("command", {{"name", "undo"}}),
                   action("frames", {{"count", 3}}), action("dump", {{"path", path("undone.json")}})})
        drag["actions"].push_back(a);
    Run second = run(drag, {"--nosplash"});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json hovered = dump("hovered.json"), dragging = dump("dragging.json");
    const json moved = dump("moved.json"), undone = dump("undone.json");
    EXPECT_EQ(hovered["manipulators"][0]["hover"], json::array({true, false, false}));
    const json& m = dragging["manipulators"][0];
    EXPECT_TRUE(m["dragging"].get<bool>());
    const double moved_x = m["position"][0].get<double>();
    EXPECT_GT(moved_x, 0.5);
    EXPECT_EQ(m["position"][1].get<double>(), 0.0) << "the drag stays on the x axis";
    EXPECT_EQ(m["position"][2].get<double>(), 0.0);
    EXPECT_FALSE(dragging["project"]["dirty"].get<bool>()) << "no undo step in the middle of the drag";
    // The next frames rebuild the manipulator from the node: it was written.
    EXPECT_FALSE(moved["manipulators"][0]["dragging"].get<bool>());
    EXPECT_EQ(moved["manipulators"][0]["position"][0].get<double>(), moved_x);
    EXPECT_TRUE(moved["project"]["dirty"].get<bool>());
    // The Position row of the parameters panel shows the new x.
    const json* position = find_text(moved, "Position");
    ASSERT_NE(position, nullptr);
    bool shown = false;
    for (const json& t : moved["texts"])
        shown = shown || (t["text"].get<std::string>().starts_with(std::to_string(int(moved_x)) + ".") &&
                          std::abs(t["rect"][1].get<double>() - (*position)["rect"][1].get<double>()) < 4);
    EXPECT_TRUE(shown) << "x = " << moved_x << " on the Position row";
    EXPECT_EQ(undone["manipulators"][0]["position"], json::array({0.0, 0.0, 0.0}));
    EXPECT_FALSE(undone["project"]["dirty"].get<bool>());
}

// The toroidal force's repel handle in the running program: with the force
// active, a left drag from one of its repel arrows outward lowers the node's
// repel strength (the camera stays), and "undo" puts it back (first run:
// where the arrows are; second run: the drag).
TEST_F(Scripted_Program_Graph, DraggingARepelArrowLowersTheForcesRepelStrength) {
    not_a_first_start();
    // The default scene (the viewport draws manipulators once the scene is
    // complete) with a toroidal force added.
    app::Project* made = app::build_default_project();
    ASSERT_NE(made, nullptr);
    graph::Node* node = graph::add_node_without_selecting(made->graph, graph::Node_Kind::Force_Toroidal);
    ASSERT_NE(node, nullptr);
    graph::node_try_cast<graph::Node_Force_Toroidal>(node)->repel_strength = 1;
    const std::string project = path("torus.mrv");
    ASSERT_TRUE(app::dump_project(*made, project));
    app::delete_project(made);

    const json select = json::array({action("wait", {{"text", "Force: Toroidal"}, {"frames", 60}}),
                                     action("select_node", {{"text", "Force: Toroidal"}}),
                                     action("frames", {{"count", 5}})});
    json look = {{"actions", select}};
    look["actions"].push_back(action("dump", {{"path", path("look.json")}}));
    Run first = run(look, {"--nosplash", project});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json looked = dump("look.json");
    ASSERT_EQ(looked["gizmos"].size(), 1u);
    const json& arrows = looked["gizmos"][0]["arrow_pixels"];
    ASSERT_EQ(arrows.size(), 4u);
    // Arrows 0 and 1 lie on the move manipulator's x and y axes, where its
    // handles take the mouse; of arrows 2 and 3 (on -x and -y) the one
    // farther on screen from the manipulator.
    ASSERT_EQ(looked["manipulators"].size(), 1u);
    const json& centre = looked["manipulators"][0]["centre_pixel"];
    size_t arrow = 0;
    double farthest = -1;
    for (size_t k = 2; k < 4; k++) {
        const double d = std::hypot(arrows[k][0].get<double>() - centre[0].get<double>(),
                                    arrows[k][1].get<double>() - centre[1].get<double>());
        if (d > farthest) farthest = d, arrow = k;
    }
    const int x = int(std::lround(arrows[arrow][0].get<double>()));
    const int y = int(std::lround(arrows[arrow][1].get<double>()));
    // Outward: away from the centre on screen, 15 pixels.
    const double ux = (arrows[arrow][0].get<double>() - centre[0].get<double>()) / farthest;
    const double uy = (arrows[arrow][1].get<double>() - centre[1].get<double>()) / farthest;
    const int to_x = x + int(std::lround(15 * ux)), to_y = y + int(std::lround(15 * uy));

    json drag = {{"actions", select}};
    for (json a : {action("mouse_move", {{"x", x}, {"y", y}}), action("frames", {{"count", 2}}),
                   action("dump", {{"path", path("hovered.json")}}), action("mouse_down", {{"button", "left"}}),
                   action("frames", {{"count", 2}}), action("mouse_move", {{"x", to_x}, {"y", to_y}}),
                   action("frames", {{"count", 2}}), action("dump", {{"path", path("dragging.json")}}),
                   action("mouse_up", {{"button", "left"}}), action("frames", {{"count", 10}}),
                   action("dump", {{"path", path("dragged.json")}}), action("command", {{"name", "undo"}}),
                   action("frames", {{"count", 3}}), action("dump", {{"path", path("undone.json")}})})
        drag["actions"].push_back(a);
    Run second = run(drag, {"--nosplash", project});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json hovered = dump("hovered.json"), dragging = dump("dragging.json");
    const json dragged = dump("dragged.json"), undone = dump("undone.json");
    const json& h = hovered["gizmos"][0];
    EXPECT_EQ(h["hover"], json::array({false, true, false}));
    EXPECT_EQ(h["hover_index"][1].get<int64_t>(), int64_t(arrow));
    const json& g = dragging["gizmos"][0];
    EXPECT_TRUE(g["dragging"].get<bool>());
    EXPECT_LT(g["params"][1].get<double>(), 1);
    EXPECT_EQ(g["params"][0].get<double>(), 0) << "only the grabbed set changes";
    EXPECT_EQ(dragging["gizmos"][0]["arrow_pixels"], arrows) << "the camera stays";
    // Rebuilt from the node after the drag: the strength was written.
    EXPECT_FALSE(dragged["gizmos"][0]["dragging"].get<bool>());
    EXPECT_LT(dragged["gizmos"][0]["params"][1].get<double>(), 1);
    EXPECT_TRUE(dragged["project"]["dirty"].get<bool>());
    EXPECT_EQ(undone["gizmos"][0]["params"][1].get<double>(), 1);
    EXPECT_FALSE(undone["project"]["dirty"].get<bool>());
}

// A middle drag in the viewport pans with the pointer: two drags of 100
// pixels to the right from the front view move the camera by what 200
// pixels span at the pivot, and the scene stays in view.
TEST_F(Scripted_Program_Graph, AMiddleDragPansTheSceneWithThePointer) {
    not_a_first_start();
    json actions = json::array({action("wait", {{"text", "Simulation"}, {"frames", 60}}),
                                action("key", {{"chord", "keypad_1"}}), action("frames", {{"count", 25}}),
                                action("dump", {{"path", path("front.json")}})});
    for (int drag = 0; drag < 2; drag++) {
        for (json a : {action("mouse_move", {{"x", 300}, {"y", 250}}), action("frames", {{"count", 2}}),
                       action("mouse_down", {{"button", "middle"}}), action("frames", {{"count", 1}})})
            actions.push_back(a);
        for (int step = 1; step <= 5; step++) {
            actions.push_back(action("mouse_move", {{"x", 300 + 20 * step}, {"y", 250}}));
            actions.push_back(action("frames", {{"count", 1}}));
        }
        actions.push_back(action("mouse_up", {{"button", "middle"}}));
        actions.push_back(action("frames", {{"count", 3}}));
    }
    actions.push_back(action("dump", {{"path", path("panned.json")}}));
    Run result = run(json{{"actions", actions}}, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json front = dump("front.json"), panned = dump("panned.json");
    ASSERT_EQ(front["camera"]["yaw"], 180.0) << "the front view";
    const double d = front["camera"]["distance"], fov = front["camera"]["field_of_view"];
    const double width = front["viewport"][2];
    const double per_pixel = 2 * d * std::tan(fov * M_PI / 360) / width;
    const double moved = panned["camera"]["position"][0].get<double>() - front["camera"]["position"][0].get<double>();
    // The camera looks along -y: the scene follows the pointer to the right
    // when the camera moves to +x.
    EXPECT_NEAR(moved, 200 * per_pixel, 1e-6);
    EXPECT_LT(moved, d * std::tan(fov * M_PI / 360)) << "the pivot is still inside the view";
    EXPECT_EQ(panned["camera"]["position"][1], front["camera"]["position"][1]);
    EXPECT_EQ(panned["camera"]["position"][2], front["camera"]["position"][2]);
}

// The parameters panel of the running program: the default project's
// Simulation node made active shows its rows; a typed value lands in the
// node; the Favorites tab shows its empty state and Node Details comes back;
// "undo" takes the edit back.
TEST_F(Scripted_Program_Panels, ParametersPanelShowsAndEditsTheActiveNode) {
    not_a_first_start();
    json script = {{"actions",
                    {
                        action("frames", {{"count", 2}}),
                        action("select_node", {{"text", "Simulation"}}),
                        action("wait", {{"text", "Voxel size"}}),
                        action("click_text", {{"text", "0.200"}}),
                        action("frames", {{"count", 2}}),
                        action("key", {{"chord", "ctrl+a"}}),
                        action("text", {{"text", "0.35"}}),
                        action("key", {{"chord", "return"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("edited.json")}}),
                        action("click_text", {{"text", "Favorites"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("favorites.json")}}),
                        action("click_text", {{"text", "Node Details"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("details.json")}}),
                        action("frames", {{"count", 10}}),
                        action("command", {{"name", "undo"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("undone.json")}}),
                        action("end"),
                    }}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    json edited = dump("edited.json"), favorites = dump("favorites.json"), details = dump("details.json");
    const json* label = find_text(edited, "Voxel size");
    const json* value = find_text(edited, "0.350");
    ASSERT_TRUE(label && value);
    EXPECT_NEAR((*value)["rect"][1].get<double>(), (*label)["rect"][1].get<double>(), 4) << "on the edited row";
    EXPECT_EQ(find_text(favorites, "Voxel size"), nullptr);
    bool empty_state = false;
    for (const json& t : favorites["texts"])
        empty_state = empty_state || t["text"].get<std::string>().starts_with("This is a quick access list of items.");
    EXPECT_TRUE(empty_state);
    EXPECT_NE(find_text(details, "Voxel size"), nullptr);
    EXPECT_NE(find_text(details, "0.350"), nullptr);
    json undone = dump("undone.json");
    label = find_text(undone, "Voxel size");
    value = find_text(undone, "0.200");
    ASSERT_TRUE(label && value);
    EXPECT_NEAR((*value)["rect"][1].get<double>(), (*label)["rect"][1].get<double>(), 4) << "the edit undone";
}

// A Color Gradient node's ramp in the parameters panel of the running
// program is drawn from a real texture of its stops: red to green shows
// mixed colours between them (the stop handles are pure red and pure green)
// and nowhere the magenta of a missing texture.
TEST_F(Scripted_Program_Panels, TheGradientParameterDrawsItsStops) {
    not_a_first_start();
    app::Project* project = app::new_project_with_graph(graph::new_context());
    auto* node = graph::node_cast<graph::Node_Color_Gradient>(
        graph::add_node_without_selecting(project->graph, graph::Node_Kind::Color_Gradient));
    node->color_gradient.key_positions = {0, 1};
    node->color_gradient.key_colors = {color_gradient::Color{1, 0, 0, 1}, color_gradient::Color{0, 1, 0, 1}};
    const std::string file = path("gradient.mrv");
    ASSERT_TRUE(app::dump_project(*project, file));
    app::delete_project(project);
    json script = {{"actions",
                    {
                        action("frames", {{"count", 2}}),
                        action("select_node", {{"text", "Color Gradient"}}),
                        action("wait", {{"text", "Load"}}),
                        action("frames", {{"count", 3}}),
                        action("screenshot", {{"path", path("gradient.png")}}),
                        action("dump", {{"path", path("gradient.json")}}),
                        action("end"),
                    }}};
    Run result = run(script, {"--nosplash", file});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json shown = dump("gradient.json");
    const json* load = find_text(shown, "Load");
    ASSERT_NE(load, nullptr);
    const Picture picture = this->picture("gradient.png");
    ASSERT_GT(picture.w, 0);
    // The ramp lies above the Load button, across the panel.
    const int bottom = int((*load)["rect"][1].get<double>());
    int mixed = 0, magenta = 0;
    auto near = [](std::array<uint8_t, 3> got, std::array<int, 3> want, int tolerance) {
        for (size_t k = 0; k < 3; k++)
            if (std::abs(int(got[k]) - want[k]) > tolerance) return false;
        return true;
    };
    for (int y = std::max(0, bottom - 120); y < bottom; y++)
        for (int x = picture.w / 2; x < picture.w; x++) {
            const std::array<uint8_t, 3> c = picture.at(x, y);
            mixed += c[0] > 100 && c[1] > 100 && c[2] < 60;
            magenta += near(picture.at(x, y), {255, 0, 255}, 12);
        }
    EXPECT_GT(mixed, 500) << "the middle of the ramp";
    EXPECT_EQ(magenta, 0) << "no missing texture";
}

// The timeline of an opened project lists its automated node; a click on
// the transport's play/pause button posts "pause", which the main window
// carries out.
TEST_F(Scripted_Program_Panels, TimelineListsTheProjectAndItsPlayButtonPauses) {
    app::Project* project = app::new_project_with_graph(graph::new_context());
    graph::Node* shape = graph::add_node_without_selecting(project->graph, graph::Node_Kind::Shape_Primitive);
    shape->label = "Keyed Sphere";
    graph::add_parameter_automation(shape, 4);
    const std::string file = path("keyed.mrv");
    ASSERT_TRUE(app::dump_project(*project, file));
    app::delete_project(project);

    json script = {{"actions",
                    {
                        action("wait", {{"text", "Keyed Sphere"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("before.json")}}),
                    }}};
    Run first = run(script, {file, "--nosplash"});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json before = dump("before.json");
    const json* search = find_text(before, "Search");
    ASSERT_NE(search, nullptr) << "the timeline's search box";
    // The play/pause button: the middle of the five transport buttons, in
    // the row above the search box.
    const double x = double((*search)["rect"][0]) + 40;
    const double y = double((*search)["rect"][1]) + double((*search)["rect"][3]) / 2 - 30;
    const bool playing = before["project"]["playing"];

    script["actions"].push_back(action("click", {{"x", int(x)}, {"y", int(y)}, {"button", "left"}}));
    script["actions"].push_back(action("frames", {{"count", 3}}));
    script["actions"].push_back(action("dump", {{"path", path("after.json")}}));
    Run second = run(script, {file, "--nosplash"});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json after = dump("after.json");
    EXPECT_TRUE(has_command(after, "pause"));
    EXPECT_EQ(after["project"]["playing"], !playing);
}

// Keys of an opened project on a lane and in the curve editor: the curve
// editor shows the lane's curve with its label, and "go-to-next-key" moves
// the play head from key to key in the running program.
TEST_F(Scripted_Program_Panels, TimelineKeysShowOnLanesAndCurvesAndTheNextKeyCommandSteps) {
    app::Project* project = app::new_project_with_graph(graph::new_context());
    graph::Node* shape = graph::add_node_without_selecting(project->graph, graph::Node_Kind::Shape_Primitive);
    shape->label = "Keyed Sphere";
    graph::add_parameter_automation(shape, 4);
    graph::Lane& lane = shape->parameter_automation[4].lanes[0];
    for (auto [t, v] : {std::pair{0.5, 0.2}, {1.5, 0.8}, {3.0, 0.4}}) graph::add_key_to_array(lane, t, v, false);
    lane.visible = true;
    const std::string file = path("keys.mrv");
    ASSERT_TRUE(app::dump_project(*project, file));
    app::delete_project(project);

    json script = {{"actions",
                    {
                        action("wait", {{"text", "Keyed Sphere"}}),
                        action("frames", {{"count", 3}}),
                        action("screenshot", {{"path", path("lanes.png")}}),
                        action("command", {{"name", "pause"}}), // a new program plays on load
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("lanes.json")}}),
                        action("command", {{"name", "toggle-curve-editor"}}),
                        action("frames", {{"count", 3}}),
                        action("command", {{"name", "go-to-next-key"}}),
                        action("frames", {{"count", 3}}),
                        action("screenshot", {{"path", path("curves.png")}}),
                        action("dump", {{"path", path("curves.json")}}),
                    }}};
    Run r = run(script, {file, "--nosplash"});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const json lanes = dump("lanes.json"), curves = dump("curves.json");
    EXPECT_TRUE(has_command(curves, "toggle-curve-editor"));
    ASSERT_FALSE(bool(curves["project"]["playing"]));
    // The play head lands on the first key after where it was.
    const double before = lanes["project"]["time"], after = curves["project"]["time"];
    double want = before;
    for (double t : {3.0, 1.5, 0.5})
        if (t > before) want = t;
    EXPECT_DOUBLE_EQ(after, want) << before;
    EXPECT_LT(before, 0.5);
    EXPECT_TRUE(fs::exists(path("lanes.png")));
    EXPECT_TRUE(fs::exists(path("curves.png")));
}

// The Simulation node's resolution tags in the running program: a changed
// voxel count shows the requested size and "Apply New Resolution"; applying
// it makes the simulation take the padded size, and the button goes.
TEST_F(Scripted_Program_Simulation, ApplyingANewResolutionChangesTheCurrentSize) {
    not_a_first_start();
    // Paused at once, so that the timeline's frame counter cannot show one
    // of the numbers the script clicks on.
    // The typing needs no simulation, whose frames are slow under a
    // software renderer: it is off meanwhile.
    json actions = json::array({action("frames", {{"count", 2}}), action("command", {{"name", "pause"}}),
                                action("select_node", {{"text", "Simulation"}}),
                                action("wait", {{"text", "Current Size"}}), action("simulate", {{"on", false}})});
    for (auto [from, to] : {std::pair{"64", "100"}, std::pair{"64", "20"}, std::pair{"128", "256"}})
        for (json a : {action("click_text", {{"text", from}}), action("frames", {{"count", 2}}),
                       action("key", {{"chord", "ctrl+a"}}), action("text", {{"text", to}}),
                       action("key", {{"chord", "return"}}), action("frames", {{"count", 2}})})
            actions.push_back(a);
    actions.push_back(action("simulate", {{"on", true}}));
    for (json a : {action("wait", {{"text", "Apply New Resolution"}}), action("dump", {{"path", path("pending.json")}}),
                   action("click_text", {{"text", "Apply New Resolution"}}), action("frames", {{"count", 10}}),
                   action("dump", {{"path", path("applied.json")}}), action("end")})
        actions.push_back(a);
    json script = {{"actions", actions}, {"simulate", true}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    json pending = dump("pending.json"), applied = dump("applied.json");
    EXPECT_NE(find_text(pending, "64 x 64 x 128 = 524288 (0.52 million) voxels"), nullptr);
    EXPECT_NE(find_text(pending, "128 x 32 x 256 = 1048576 (1.05 million) voxels"), nullptr);
    EXPECT_NE(find_text(applied, "128 x 32 x 256 = 1048576 (1.05 million) voxels"), nullptr);
    EXPECT_EQ(find_text(applied, "Apply New Resolution"), nullptr);
    EXPECT_EQ(find_text(applied, "Requested Size"), nullptr);
    // The dumps' profile: the zones of the newest complete frame, the
    // simulator's among them, newer in the later dump.
    EXPECT_GT(applied.value("profile_frame", int64_t(0)), pending.value("profile_frame", int64_t(0)));
    const json zones = applied.value("zones", json::object());
    EXPECT_GT(zones.value("Main Loop", 0.0), 0.0);
    EXPECT_GT(zones.value("Simulator: Step", 0.0), 0.0);
}

} // namespace
