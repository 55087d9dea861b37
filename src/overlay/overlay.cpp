#include "overlay/overlay.h"

#include <epoxy/gl.h>

#include "base/context.h"
#include "overlay/vertex_shapes.h"

namespace overlay {

Overlay_State* create_overlay_state(std::array<int32_t, 2> target_size) {
    auto* state = new Overlay_State{};
    // The meshes are the whole overlay; without them no manipulator could
    // be drawn or shown consistently, so a shortage here ends start-up.
    if (!generate_vertex_shapes(*state)) MV_PANIC("Out of memory while building the overlay meshes");
    upload_overlay_vertices(*state);
    state->target_size = target_size;
    return state;
}

void destroy_overlay_state(Overlay_State* state) {
    if (!state) return;
    glDeleteVertexArrays(1, &state->vertex_array);
    glDeleteBuffers(1, &state->vertex_buffer.id);
    glDeleteBuffers(1, &state->line_vertex_buffer.id);
    delete state;
}

} // namespace overlay
