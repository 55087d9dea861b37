// Skybox — the parameters shown for its background style.

#include "graph/node_skybox.h"

#include "graph/node_support.h"

namespace graph {

// The tab name is ignored, so every tab gets the same list. A null list needs no check here
// because append drops entries for it.
void node_skybox_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Skybox* sky = node_cast<Node_Skybox>(node);
    append(out, "background_style");
    // The style selector is already in the list, so None shows it alone. The other three styles
    // share background_intensity.
    switch (sky->background_style) {
    case Background_Style::None: break;
    case Background_Style::Uniform_Color: append(out, {"background_color", "background_intensity"}); break;
    case Background_Style::Atmosphere:
        append(out, {"background_atm_color", "background_intensity", "background_atm_MIE", "background_atm_RAYLEIGH"});
        break;
    case Background_Style::Shade:
        append(out, {"background_color", "background_secondary_color", "background_intensity", "background_shade_min",
                     "background_shade_max"});
        break;
    }
}

} // namespace graph
