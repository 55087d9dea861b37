#include "overlay/overlay.h"

#include <epoxy/gl.h>

#include "base/context.h"
#include "overlay/overlay_render.h"
#include "overlay/vertex_shapes.h"

namespace overlay {

Overlay_State* create_overlay_state(std::array<int32_t, 2> target_size,
                                    std::span<const simulator::Cached_Shader> shaders) {
    auto* state = new Overlay_State{};
    // The meshes are the whole overlay; without them no manipulator could
    // be drawn or shown consistently, so a shortage here ends start-up.
    if (!generate_vertex_shapes(*state)) MV_PANIC("Out of memory while building the overlay meshes");
    create_overlay_programs(*state, shaders);
    upload_overlay_vertices(*state);
    state->target_size = target_size;
    return state;
}

void destroy_overlay_state(Overlay_State* state) {
    if (!state) return;
    destroy_overlay_programs(*state);
    glDeleteVertexArrays(1, &state->vertex_array);
    glDeleteBuffers(1, &state->vertex_buffer.id);
    glDeleteBuffers(1, &state->line_vertex_buffer.id);
    delete state;
}

} // namespace overlay
