#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "shaders/Common/enums.glinc"
#include "shaders/Common/color_spaces.glinc"

// Channel packing of exported images: output channel c takes input channel
// mapping[c] (a negative entry keeps the output's value), then channels whose
// connection flag is 0 get the disconnected colour. Output rows are flipped.
// output_sampler and output_image are the same texture.
layout(binding = 0) uniform sampler2D input_sampler;
layout(binding = 1) uniform sampler2D output_sampler;
layout(binding = 0) uniform writeonly image2D output_image;
uniform ivec4 mapping;
uniform ivec4 connected_channels;
uniform vec4 disconnected_color;
uniform ivec2 input_offset;
uniform ivec2 output_offset;
uniform ivec2 size;

void main() {
    ivec2 index = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(index, size))) return;
    ivec2 output_index = ivec2(index.x, size.y - 1 - index.y);

    vec4 in_color = texelFetch(input_sampler, index + input_offset, 0);
    vec4 out_color = texelFetch(output_sampler, output_index + output_offset, 0);
    for (int c = 0; c < 4; c++) {
        if (mapping[c] >= 0) out_color[c] = in_color[mapping[c]];
    }
    for (int c = 0; c < 4; c++) {
        out_color[c] = mix(disconnected_color[c], out_color[c], float(connected_channels[c]));
    }
    imageStore(output_image, output_index + output_offset, out_color);
}
