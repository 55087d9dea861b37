// Scene — the lists of its tabs, with the colour-ramp warning of the remap.

#include "graph/node_scene.h"

#include "base/context.h"
#include "graph/node_shading.h"
#include "graph/node_support.h"

namespace graph {

namespace {
// Fills the parameter list for one tab of the Scene node, as names that match fields of
// Node_Scene. The Style tab depends on the node's state: rendering_style picks the first group of
// entries and remap_style decides how far the remap block goes. The helper here looks at the
// "Color ramp" input pin and supplies the note that append_with_optional_warning attaches to
// remap_color. Names are added in display order, and a tab that matches none of the strings adds
// nothing.
std::string_view color_ramp_warning(const Node* node) {
    const Input_Pin* pin = find_input_pin(node, "Color ramp");
    if (!pin) return "Expose the Color ramp to use a color gradient";
    return is_gradient_linked(pin) ? "" : "Connect the Color ramp pin to a gradient node";
}
} // namespace

void node_scene_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Scene* scene = node_cast<Node_Scene>(node);
    if (tab == "Tonemapping") {
        append(out, {"real_gamma", "exposure", "color_vibrance", "hdr_tonemapping_mode", "tonemap_dithering", "contrast",
                     "brightness", "saturation"});
    } else if (tab == "Colors") {
        append(out, {"channels_swizzling", "bloom_intensity", "bloom_radius"});
    } else if (tab == "Vignetting") {
        append(out, {"vignette_width", "vignette_offset", "vignette_roundness", "vignette_intensity"});
    } else if (tab == "Style") {
        append(out, "rendering_style");
        using S = Rendering_Style;
        // Several styles share a field, so a value set under one carries over to another:
        // post_proc_extra_GAU_sigma serves five of them and post_proc_extra_AKF_radius three. For
        // Kuwahara the list starts rendering_style, kuwahara_intensity,
        // post_proc_extra_AKF_radius.
        switch (scene->rendering_style) {
        case S::Realistic: break;
        case S::Pixelized: append(out, "pixel_size"); break;
        case S::Edge_detect_filter:
            append(out, {"edge_detect_color", "edge_detect_ramp", "edge_detect_style", "edge_detect_base"});
            break;
        case S::Chromatic_abberation: append(out, {"chromatic_abb_distort", "chromatic_abb_iterations"}); break;
        case S::Kuwahara: append(out, {"kuwahara_intensity", "post_proc_extra_AKF_radius"}); break;
        case S::Anisotropic_Kuwahara:
            append(out, {"post_proc_extra_GAU_sigma", "post_proc_extra_AKF_radius", "post_proc_extra_AKF_aniso",
                         "post_proc_extra_AKF_sharpness"});
            break;
        case S::Colored_thin_strokes: append(out, {"post_proc_extra_GAU_sigma", "post_proc_extra_LIC_sigma"}); break;
        case S::Thick_strokes:
            append(out, {"post_proc_extra_GAU_sigma", "post_proc_extra_P_FXDOG_sigma", "post_proc_extra_FXDOG_sigma_m",
                         "post_proc_extra_FXDOG_contrast", "post_proc_extra_FXDOG_luminosity"});
            break;
        case S::High_contrast_strokes:
            append(out, {"post_proc_extra_GAU_sigma", "post_proc_extra_P_FDOG_sigma_r", "post_proc_extra_FDOG_sigma_m",
                         "post_proc_extra_FDOG_phi"});
            break;
        case S::Colored_thick_strokes:
            append(out, {"post_proc_extra_GAU_sigma", "post_proc_extra_AKF_radius", "post_proc_extra_AKF_aniso",
                         "post_proc_extra_AKF_sharpness", "post_proc_extra_FXDOG_sigma_m", "post_proc_extra_FXDOG_contrast",
                         "post_proc_extra_FXDOG_luminosity", "post_proc_extra_P_FXDOG_sigma"});
            break;
        }
        // Added after the switch, so these entries follow whichever style was chosen, Realistic
        // included.
        append(out, {"quantization_RGB", "quantization_Hue", "quantization_Value", "quantization_Saturation",
                     "quantization_dithering", "dither_type", "translucency_limit", "translucency_sharpen", "remap_style"});
        // remap_style itself is already listed above, so remapping can be turned back on from
        // here.
        if (scene->remap_style == Color_Remap_Style::None) return;
        append_with_optional_warning(out, "remap_color", color_ramp_warning(node));
        append(out, {"remap_dither_type", "remap_dither_intensity", "remap_dither_size"});
        // The two styles named here each add one entry of their own; another style other than None
        // ends with the shared dither entries.
        if (scene->remap_style == Color_Remap_Style::Greyscale_to_colorramp) append(out, "remap_ramp");
        else if (scene->remap_style == Color_Remap_Style::Use_as_palette) append(out, "remap_weight_channels");
    }
}

} // namespace graph
