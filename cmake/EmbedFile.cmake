# Writes a C++ source holding one file as a byte array.
# Run as a script: cmake -DINPUT=<file> -DOUT=<file.cpp> -DSYMBOL=<namespace::name> -P EmbedFile.cmake
# The source defines `extern const unsigned char <name>[]` and
# `extern const size_t <name>_size` in that namespace.

file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "::[^:]*$" "" ns "${SYMBOL}")
string(REGEX REPLACE "^.*::" "" name "${SYMBOL}")
get_filename_component(input_name ${INPUT} NAME)

set(text "// Generated from ${input_name} at build time; do not edit.\n#include <cstddef>\n\nnamespace ${ns} {\n\n")
string(APPEND text "extern const unsigned char ${name}[] = {${bytes}0};\n")
string(APPEND text "extern const size_t ${name}_size = ${size};\n\n} // namespace ${ns}\n")

set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
