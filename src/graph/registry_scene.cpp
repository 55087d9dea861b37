// The descriptors of the Scene node.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Scene

#include "graph/descriptor_rows.h"
#include "graph/node_scene.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Scene

namespace {

// Describes the Scene node, which sits in the middle of the graph: shading, skybox, ground and
// volume nodes feed it, and it feeds the Render node. Four input pins and one output express those
// links, and a long parameter table holds the defaults for tonemapping, colour, vignetting and
// stylised post effects. One constant descriptor gathers them with the node's parameter function,
// and scene_info converts that descriptor for the registry. The data is read-only, so calls need
// no order. This node has no update function of its own.
constexpr Node_Kind shading_node_types[] = {Node_Kind::Shading};
// A list with one entry is used because the pin row takes a set of kinds, not a single kind.
// Letting the Skybox input accept a second kind would mean adding it here, with the row itself
// unchanged.
constexpr Node_Kind skybox_node_types[] = {Node_Kind::Skybox};
// Declared at namespace scope, the array lives for the whole program, so the pin row naming it can
// never outlast it. A local array inside scene_info would not give that guarantee.
constexpr Node_Kind ground_node_types[] = {Node_Kind::Ground};
// Used by the input labelled "Rendering", the one pin of this node whose label differs from the
// kind it takes. Search by the kind list, not by the label, when tracing the volume link.
constexpr Node_Kind volume_node_types[] = {Node_Kind::Volume};

// The order here is the tab order, from "Tonemapping" at 0 to "Style" at 3. The parameter table is
// not grouped to match: its first 16 rows are stylising settings, while gamma and exposure follow
// at 16 and 17. Do not infer a parameter's tab from its index.
constexpr const char* scene_tabs[] = {"Tonemapping", "Colors", "Vignetting", "Style"};

// Each input is Singleton, so a scene has at most one source for each role and no merging of, say,
// two skyboxes has to be defined. Positions run from Shading at 0 to Rendering at 3. The Shading
// row matches the Singleton output of the Shading node, so that link is one to one from both ends.
constexpr Pin_Row scene_inputs[] = {
    {"Shading", "Represents shading data.", Singleton, shading_node_types},
    {"Skybox", "Represents skybox data.", Singleton, skybox_node_types},
    {"Ground", "Represents ground data.", Singleton, ground_node_types},
    {"Rendering", "Represents volume data.", Singleton, volume_node_types},
};

// Any_Links applies to this end only: the output does not limit its links, while the Scene input
// of the Render node is Singleton and takes one. The allowed kinds come from capture_node_types,
// supplied by an included header, and must keep agreeing with the scene list used on the Render
// side.
constexpr Pin_Row scene_outputs[] = {
    {"Scene", "Represents scene data.", Any_Links, capture_node_types},
};

// Defaults mostly start an effect neutral: contrast, brightness and saturation (22 to 24) are 0 in
// the middle of {-1, 1}, and vignette_intensity is 0. Quantization is off at its maximum, not at
// 0: rows 25 to 28 default to 64, while 4 would leave four values. Keep the last digits of row 29,
// since 0.15 is a different 64-bit value. The helper sets the value's type, so integer(8) and
// real(8) are not interchangeable. Labels repeat, such as "Contrast" in 3, 5 and 22; the names are
// distinct.
constexpr Parameter_Row scene_parameters[] = {
    {"post_proc_extra_AKF_radius", "Kuwahara radius", real(6), {1, 25}, Unbounded, "", 0, Overridable, // 0
     "Size of the colored blobs."},
    {"post_proc_extra_AKF_aniso", "Kuwahara anisotropy", real(50), {0, 100}, Unbounded, "%", 0.25, Overridable, // 1
     "Anisotropy of the colored blobs."},
    {"post_proc_extra_FDOG_sigma_m", "Strokes length", real(3), {0, 15}, Unbounded, "", 0, Overridable, // 2
     "FDOG_sigma_m."},
    {"post_proc_extra_FDOG_phi", "Contrast", real(2), {0, 5}, Unbounded, "", 0, Overridable, // 3
     "Post contrast."},
    {"post_proc_extra_FXDOG_sigma_m", "Strokes length", real(4.4), {0, 10}, Unbounded, "", 0, Overridable, // 4
     "Length of strokes."},
    {"post_proc_extra_FXDOG_contrast", "Contrast", real(0.017), {0, 1}, Unbounded, "", 4, Overridable, // 5
     "Post contrast."},
    {"post_proc_extra_FXDOG_luminosity", "Luminosity", real(0.3), {0, 1}, Unbounded, "", 0, Overridable, // 6
     "Post luminosity."},
    {"post_proc_extra_GAU_sigma", "Flow smoothness", real(6), {1, 15}, Unbounded, "", 0, Overridable, // 7
     "Smoothness of the flow, higher value will align the flow on a larger scale, lower value will do that more locally."},
    {"post_proc_extra_AKF_sharpness", "Sharpness", real(70), {0, 99}, Unbounded, "%", 0, Overridable, // 8
     "Sharpness of the blobs."},
    {"post_proc_extra_LIC_sigma", "Strokes length", real(8), {0, 15}, Unbounded, "", 0, Overridable, // 9
     "Length of the strokes/lines. Higer values will increase the length/extension of the lines, lower value will shorten them."},
    {"post_proc_extra_P_FDOG_sigma_e", "P_FDOG_sigma_e", real(1), {0, 15}, Unbounded, "", 0, Overridable, // 10
     "P_FDOG_sigma_e."},
    {"post_proc_extra_P_FDOG_sigma_r", "Strokes thickness", real(1.6), {0, 10}, Unbounded, "", 0, Overridable, // 11
     "Thickness of the strokes."},
    {"post_proc_extra_P_FDOG_tau", "P_FDOG_tau", real(0.99), {0, 15}, Unbounded, "", 0, Overridable, // 12
     "P_FDOG_tau."},
    {"post_proc_extra_P_FXDOG_sigma", "Strokes width", real(1.4), {0, 8}, Unbounded, "", 0, Overridable, // 13
     "P_FXDOG_sigma."},
    {"post_proc_extra_P_FXDOG_k", "P_FXDOG_k", real(1.6), {0, 15}, Unbounded, "", 0, Overridable, // 14
     "P_FXDOG_k."},
    {"post_proc_extra_P_FXDOG_p", "P_FXDOG_p", real(21.7), {0, 50}, Unbounded, "", 0, Overridable, // 15
     "P_FXDOG_p."},
    {"real_gamma", "Gamma", real(2.2), {0.5, 4}, Bound_Lower, "", 0, Overridable, // 16
     "Gamma correction applied to convert the image from HDR to LDR."},
    {"exposure", "Exposure", real(1), {0.1, 5}, Bound_Lower, "", 0, Overridable, // 17
     "Exposure of the scene. Default value is 1.0, you can under or overexpose depending on your scene global lightness."},
    {"color_vibrance", "Color vibrance", real(0), {-1, 1}, Unbounded, "", 0, Overridable, // 18
     "Vibrance of the colors. Higher than zero values will emphasis the tint of the colors. Lower than zero values can desaturate and even invert the colors."},
    {"channels_swizzling", "Channels swizzling", enumerator(Swizzle_Components::RGB), {0, 0}, Unbounded, "", 0, Overridable, // 19
     "Swizzling of the channels of the rendering, basically changing the order of the R, G and B components."},
    {"hdr_tonemapping_mode", "HDR Tonemapping", enumerator(Tonemapping_Mode::Lottes), {0, 0}, Unbounded, "", 0, Overridable, // 20
     "Tonemapping curve used to convert from HDR to LDR range of colors."},
    {"tonemap_dithering", "Tonemap dithering", real(0), {0, 2}, Unbounded, "%", 0, Overridable, // 21
     "Intensity of the tonemap dithering. Increasing this value will help to get rid of color banding in the scene."},
    {"contrast", "Contrast", real(0), {-1, 1}, Unbounded, "", 0, Overridable, // 22
     "Intensity of the color contrast correction."},
    {"brightness", "Brightness", real(0), {-1, 1}, Unbounded, "", 0, Overridable, // 23
     "Intensity of the color brightness correction."},
    {"saturation", "Saturation", real(0), {-1, 1}, Unbounded, "", 0, Overridable, // 24
     "Intensity of the color saturation correction."},
    {"quantization_RGB", "RGB quantization", integer(64), {1, 64}, Unbounded, "", 0, Overridable, // 25
     "Number of possible values for the RGB components of the scene colors. A value of 64 means no quantization."},
    {"quantization_Hue", "Hue quantization", integer(64), {1, 64}, Unbounded, "", 0, Overridable, // 26
     "Number of possible values for the hue of the scene colors. A value of 64 means no quantization."},
    {"quantization_Value", "Value quantization", integer(64), {1, 64}, Unbounded, "", 0, Overridable, // 27
     "Number of possible values for the value (luminosity) of the scene colors. A value of 64 means no quantization."},
    {"quantization_Saturation", "Saturation quantization", integer(64), {1, 64}, Unbounded, "", 0, Overridable, // 28
     "Number of possible values for the saturation of the scene colors. A value of 64 means no quantization."},
    {"quantization_dithering", "Quantization dither", real(0.15000000000000002), {0, 1}, Unbounded, "", 0, Overridable, // 29
     "Amount of dithering used to compensate the action of the quantization."},
    {"dither_type", "Dithering mode", enumerator(Dither_Mode::Bayer_2x2), {0, 0}, Unbounded, "", 0, Overridable, // 30
     "Dithering pattern used."},
    {"bloom_intensity", "Bloom Intensity", real(1), {0, 5}, Bound_Lower, "", 0, Overridable, // 31
     "Intensity of the bloom post effect. This will blur the brightest pixels in the scene, blur them and add them back in the scene."},
    {"bloom_radius", "Bloom Radius", real(0.5), {0.01, 1}, Bound_Lower, "", 0, Overridable, // 32
     "Radius of the blur filter used for the bloom post effect."},
    {"rendering_style", "Rendering style", enumerator(Rendering_Style::Realistic), {0, 0}, Unbounded, "", 0, Overridable, // 33
     "Style of rendering used in the scene. Realistic : no filtering is applied, Kuwahara : a kuwahara filter is applied which makes blobs of similar colors, Pixelized : reduce the rendering resolution of the scene, Edge detect : emphasis on the edges of the rendering, Stylized : Extract differences between the original colors and a blurred version of the scene."},
    {"translucency_limit", "Translucency limit", real(0.5), {0, 1}, Unbounded, "", 0, Overridable, // 34
     "Limitation of the translucency of the cells during the raymarching process."},
    {"translucency_sharpen", "Translucency sharpening", real(0), {0, 100}, Unbounded, "", 0, Overridable, // 35
     "Sharpening of the translucency of smoke/flames/fluel during the raymarching process. 0% is regular, 100% is sharper."},
    {"pixel_size", "Pixel size", integer(8), {2, 16}, Unbounded, "", 0, Overridable, // 36
     "Size of the pixels."},
    {"edge_detect_color", "Edge color", rgb(1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 37
     "Color of the edge."},
    {"edge_detect_ramp", "Edge ramp", real(1), {0.1, 10}, Unbounded, "", 0, Overridable, // 38
     "Limit of the edge detection, higher values will detect more edges."},
    {"edge_detect_style", "Detection type", enumerator(Edge_Detect_Style::Sobel_Color), {0, 0}, Unbounded, "", 0, Overridable, // 39
     "Edge detection method. Alpha based method will only detect outer borders."},
    {"edge_detect_base", "Base color", real(80), {0, 100}, Unbounded, "%", 0, Overridable, // 40
     "Intensity of the base color. The edges will be added on top of this."},
    {"kuwahara_intensity", "Kuwahara intensity", real(150), {0, 500}, Unbounded, "%", 0, Overridable, // 41
     "Intensity of the Kuwahara filtering."},
    {"remap_ramp", "Remap ramp", real(1), {0.1, 10}, Unbounded, "", 0, Overridable, // 42
     "Remapping ramp for the greyscale to color ramp."},
    {"remap_color", "Color ramp", rgba_gradient(1, 1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 43
     "Color ramp used when remapping style is not none."},
    {"remap_style", "Remapping style", enumerator(Color_Remap_Style::None), {0, 0}, Unbounded, "", 0, Overridable, // 44
     "Remapping style (done after all post process)."},
    {"remap_weight_channels", "Weight channels", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 45
     "If active, this will weight the RGB channels according to their luminosity."},
    {"remap_dither_type", "Dithering type", enumerator(Color_Remap_Dither_type::None), {0, 0}, Unbounded, "", 0, Overridable, // 46
     "Dithering used in palette mode to compensate for the low color count."},
    {"remap_dither_intensity", "Dithering intensity", real(1), {0, 2}, Unbounded, "", 0, Overridable, // 47
     "Intensity of the dithering pattern."},
    {"remap_dither_size", "Pattern size", integer(4), {2, 32}, Unbounded, "", 0, Overridable, // 48
     "Size of the dithering pattern."},
    {"chromatic_abb_distort", "Distortion", real(40), {0, 100}, Unbounded, "%", 0, Overridable, // 49
     "Distortion intensity of the chromatic abberation."},
    {"chromatic_abb_iterations", "iterations", integer(12), {3, 100}, Unbounded, "%", 0, Overridable, // 50
     "Number of iterations used in the chromatic abberation."},
    {"vignette_width", "Width", integer(300), {1, 400}, Unbounded, "pixels", 0, Overridable, // 51
     "Width of the vignetting in pixels."},
    {"vignette_offset", "Offset", integer(100), {0, 1500}, Unbounded, "pixels", 0, Overridable, // 52
     "Offset toward outside of pictur for the vignetting,  in pixels."},
    {"vignette_roundness", "Roundness", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 53
     "Roundness of the vignetting."},
    {"vignette_intensity", "Intensity", real(0), {0, 100}, Bound_Lower, "%", 0, Overridable, // 54
     "Intensity of the vignetting."},
};

// Only get_parameters is specific to this node; init and delete_ take the shared defaults, and
// unnamed slots such as update and get_tabs are left for registry completion. The tab list is
// given directly, so no function is needed to supply it. The initializers must keep the declared
// member order, and the arrays must stay above this object. Adding a parameter or pin needs no
// edit here, since the whole array is passed and its length comes with it.
constexpr Descriptor_Row scene_descriptor{
    .label = "Scene",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_scene_get_parameters},
    .description = "This node represents a scene.",
    .tabs = scene_tabs,
    .inputs = scene_inputs,
    .outputs = scene_outputs,
    .parameters = scene_parameters,
    .max_instances = 1,
    .toggleable = false,
};

} // namespace

// The one name in this source that others can link to; the tables have internal linkage. It passes
// on 4 inputs, 1 output, 4 tabs and 55 parameters, indices 0 to 54. Its result does not depend on
// whether the Shading or Render descriptors were requested earlier, because the tables refer to
// those nodes by Node_Kind and not through their descriptors.
Node_Info scene_info() {
    // Powers left at 0 are resolved by registry completion, while rows 1 and 5 carry their own,
    // 0.25 and 4. Read these fields from the completed entry: in the raw rows a power of 0 means
    // "to be filled", not an exponent to apply.
    return make_node_info(scene_descriptor);
}

} // namespace graph
