#include "qui2/onboarding/lessons.h"

namespace qui2::onboarding {

void (*onboarding_select_render_node)() = nullptr;
void (*onboarding_select_export_image_node)() = nullptr;

namespace {

// Same text as getting_started_url, as a literal so that it joins the
// conclusion texts at compile time.
#define MV_DOCUMENTATION_LINK "$link=https://docs.mirevale.app/mirevale/pages/getting_started.html{documentation}"

constexpr Entry item(std::string_view rect, std::string_view title, std::string_view text)
{
    Entry e;
    e.kind = Entry_Kind::Item;
    e.rect = rect;
    e.title = title;
    e.text = text;
    return e;
}

constexpr Entry click(std::string_view rect)
{
    Entry e;
    e.kind = Entry_Kind::Click;
    e.rect = rect;
    return e;
}

constexpr Entry callback(void (*fn)(void*))
{
    Entry e;
    e.kind = Entry_Kind::Callback;
    e.fn = fn;
    return e;
}

void call_select_render_node(void*)
{
    if (onboarding_select_render_node) onboarding_select_render_node();
}

void call_select_export_image_node(void*)
{
    if (onboarding_select_export_image_node) onboarding_select_export_image_node();
}

constexpr Entry basic_overview[] = {
    item("", "Basic Overview",
         "Welcome to Mirevale! This tutorial aims to give you a brief introduction to the user interface. Press $b{Start} to continue or $b{Skip Tutorial} at any point to skip the tutorial."),
    item("viewport", "Viewport",
         "This is the $b{Viewport} — it's where you can view your simulations, shapes, forces or anything that's in the scene."),
    item("viewport", "Camera Control",
         "You can move the camera around by holding down left mouse button in the viewport and holding $b{Alt} to pan, $b{Ctrl} to zoom and $b{Shift} to tilt.\n\nIf you are used to another control scheme, in the top menu bar go to $b{Settings > Preferences} then in the $b{Camera} section you can change the $b{Control Mapping} to your liking."),
    item("viewport/tabs", "Viewport Tabs",
         "On the top of the viewport, you will find some tabs and dropdown menus:\n\n$b{Scene} is the default tab where you can view and manipulate everything.\n\n$b{Render} is the tab where you can preview what will be exported.\n\n$b{Export} is the tab where the exported images can be viewed."),
    item("viewport/dropdown_menus", "Viewport Menus",
         "Right next to the export tab is a dropdown menu to select the $b{camera} you want to look through.\n\nThe $b{View} dropdown menu will give you a list of things to show or hide in the viewport — if you are missing or annoyed by something in the viewport this is the first place to look!"),
    item("timeline", "Timeline",
         "The $b{Timeline} is where time is visualized from left to right."),
    item("timeline/play_pause", "Play / Pause",
         "You can $b{play} or $b{pause} the simulation using the play button or by pressing $b{Space}"),
    item("timeline/reset", "Reset",
         "You can $b{reset} the simulation (revert to the beginning of the timeline) using the reset button or $b{R.}"),
    item("timeline/transport_controls", "Transport Shortcuts",
         "If you forget a shortcut you can hover your mouse over a button to see its shortcut key. Or go to the Shortcuts section in $b{Settings > Preferences.}"),
    item("timeline/play_position", "Current Time",
         "The numbers next to the buttons show the current time in frames and seconds. When clicking on the left one of these, the timeline will toggle from showing frames or showing seconds."),
    item("timeline", "Timeline Overview",
         "When playing from the start you can see a blue line moving. This indicates what the current time on the timeline is.\n\nNote that a simulation always calculates from one frame to the next. This means you can't play it backward or scrub through it."),
    item("graph", "Node Graph",
         "The $b{Node Graph} is where the building blocks to create the simulation are managed."),
    item("graph/nodes/Simulation", "Nodes",
         "The separate modules you see are called nodes. You can think of these as little machines with their own unique tasks. The machines combined are the factory that produces the end product.\n\nThe nodes are connected with wires passing data from one node to another."),
    item("graph", "Navigating The Node Graph",
         "To navigate around the Node Graph hold $b{the middle mouse button} and drag. You can use the $b{scroll wheel} to zoom in and out."),
    item("graph/nodes/Ground", "Selecting A Node",
         "A node can be selected by clicking on it. When a single node is selected it becomes the $b{active node} and its parameters are displayed in the $b{Node Details} panel.\n\nYou can perform additional operations on the node through it's $b{right click} menu."),
    click("graph/nodes/Ground"),
    item("parameters", "Node Details",
         "The $b{Node Details} panel is where the settings are for the selected node. (Or multiple nodes when selecting nodes of the same type.)"),
    item("node_details/parameters/ground_scale", "Node Parameter",
         "You can change a parameter by either using left mouse button on the value, typing in a new value, and pressing Enter or clicking and dragging the value slider.\n\nYou can also apply math within these text boxes. For example, typing $b{2+2} and pressing enter will set the parameter's value to $b{4.}"),
    item("node_details/first_parameter_name", "Parameter Descriptions",
         "Hovering over a parameter's name will display additional information about that parameter."),
    item("node_details/first_reset_icon", "Reset To Default",
         "A parameter's value can be reset to its default by clicking the $b{Reset} button to the right"),
    item("node_details/first_cycle_button", "Parameter Override",
         "You can enable the parameter override by clicking the $b{cycle} button to the left of the parameter's name. The parameter can be exposed to the timeline or the node graph — When exposed to the node graph it can be controlled by modulator nodes such as the $b{Oscillator.}"),
    item("", "Conclusion",
         "This concludes the $b{First Steps} tutorial. Be sure to check out the " MV_DOCUMENTATION_LINK " for more information on how to use Mirevale!"),
};

constexpr Entry image_export[] = {
    item("", "Image Export",
         "This tutorial will run you through the steps required to export from Mirevale."),
    callback(&call_select_render_node),
    item("graph/nodes/Render", "Render Node",
         "This is the $b{Render Node}. This node is used for selecting capture types and render settings."),
    item("node_details/parameters/#captures", "Capture Types",
         "You can select capture types you want to export from inside the render node. The selected capture types will be exposed as component pins on the node."),
    item("graph/nodes/Render", "Component Pins",
         "The desired component pins of the $b{Render Node} should be connected to the $b{Export: Image Node.}"),
    callback(&call_select_export_image_node),
    item("graph/nodes/Export: Image", "Export Node",
         "This is the $b{Export: Image Node} — it is used for exporting flipbooks and image sequences from Mirevale. You can have multiple of these nodes in a given project depending on how many different files you want to export."),
    item("node_details/parameters/export_mode", "Export Mode",
         "The export mode should be set depending on whether you want to export a ${Flipbook} or ${Image Sequence.}"),
    item("node_details/parameters/first_frame", "First Frame",
         "The $b{First Frame} can used to specify on which frame of the simulation the image export should start."),
    item("node_details/parameters/unbounded_num_frames", "Number of Frames",
         "The $b{Number of Frames} specifies the total number of frames that should be exported."),
    item("timeline/first_export_image_region", "Export Region",
         "The blue $b{Export Region} on the timeline can also be used to set the first frame and number of frames."),
    item("node_details/parameters/#generate", "Exporting",
         "To finally export your file, select a filepath and click the $b{Export Now} button!"),
    item("graph/nodes/Export: Image", "Render All",
         "If you want to export multiple nodes at a time you can highlight them, right click and select $b{Render All.}"),
    item("", "Conclusion",
         "This concludes the $b{Image Export} tutorial. Check out the " MV_DOCUMENTATION_LINK " for more information on how to use Mirevale!"),
};

#undef MV_DOCUMENTATION_LINK

static_assert(std::size(basic_overview) == 22);
static_assert(std::size(image_export) == 14);

} // namespace

const std::span<const Entry> lesson_basic_overview = basic_overview;
const std::span<const Entry> lesson_image_export = image_export;

Item_Counter item_counter(std::span<const Entry> lesson, size_t step)
{
    Item_Counter counter;
    for (size_t i = 0; i < lesson.size(); ++i) {
        if (lesson[i].kind != Entry_Kind::Item) continue;
        ++counter.total;
        if (i <= step) counter.number = counter.total;
    }
    if (step >= lesson.size() || lesson[step].kind != Entry_Kind::Item) counter.number = 0;
    return counter;
}

} // namespace qui2::onboarding
