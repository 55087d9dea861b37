# Writes a C++ source holding every file under shaders/ as a byte array, in
# sorted path order, so the program carries its GLSL inside the executable.
# Run as a script: cmake -DROOT=<source dir> -DOUT=<file.cpp> -P EmbedShaders.cmake
# Bytes are written as hex so the texts stay exact (line ends, byte-order
# marks) whatever the compiler does with raw string literals.

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/shaders/*)
list(SORT files)

set(arrays "")
set(rows "")
set(index 0)
foreach(rel ${files})
  file(READ ${ROOT}/${rel} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "static const unsigned char shader_${index}[] = {${bytes}0};\n")
  string(APPEND rows "    {\"${rel}\", {reinterpret_cast<const char*>(shader_${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from the shaders/ folder at build time; do not edit.\n")
string(APPEND text "#include \"simulator/embedded_shaders.h\"\n\nnamespace simulator {\n\nnamespace {\n")
string(APPEND text "${arrays}")
string(APPEND text "const Embedded_Shader table[] = {\n${rows}};\n} // namespace\n\n")
string(APPEND text "std::span<const Embedded_Shader> embedded_shaders() { return table; }\n\n} // namespace simulator\n")

# Rewrite only on change, so an unchanged tree does not recompile.
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
