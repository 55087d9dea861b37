#pragma once
// The GLSL sources built into the executable: every file under shaders/,
// stored under its relative path ("shaders/Common/enums.glinc"), in sorted
// path order. The table is generated at build time from the source tree.

#include <span>
#include <string_view>

namespace simulator {

struct Embedded_Shader {
    std::string_view filename;
    std::string_view source;
};

std::span<const Embedded_Shader> embedded_shaders();

} // namespace simulator
