# Helpers that give every package and test the same flags and labels.

set(MV_WARNINGS -Wall -Wextra)
# Test programs are compiled for debugging rather than speed (the code
# they test is the packages', built as usual): -Og with line tables keeps
# backtraces and breakpoints by line, and takes a quarter to a third less
# compile time than -O2 with full debug information; the tests are most of
# what a build compiles.
set(MV_TEST_DEBUG_FLAGS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MV_TEST_DEBUG_FLAGS -Og -g1 -fno-var-tracking)
endif()
# The One Definition Rule check (MV_ODR_CHECK_ACTIVE): every package object
# also carries GCC's link-time intermediate code (-ffat-lto-objects: the
# programs still link the machine code, without link-time optimisation, so
# their code is what it was), and `mv_odr_check` merges the intermediate
# code of all the packages in one incremental link without code generation,
# where -Wodr refuses two different definitions of one name (a record, an
# enumeration, an inline procedure) that one program would link.
set(MV_ODR_FLAGS)
if(MV_ODR_CHECK_ACTIVE)
  set(MV_ODR_FLAGS -flto -ffat-lto-objects)
endif()
set(MV_SANITIZE_FLAGS)
if(MV_SANITIZE)
  set(MV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

# mv_embed_file(<out_var> <input file> <namespace::symbol> <what>)
# Generates a source that holds the file's bytes as `symbol` (with
# `symbol_size`) and sets <out_var> to its path; "Embedding <what>" is shown
# while it is made.
function(mv_embed_file out_var input symbol what)
  string(REPLACE "::" "_" stem "${symbol}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding ${what}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# mv_package(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Builds the static library mv_<name> from src/<name>/. Headers are included
# as "<name>/<file>.h" from src/.
function(mv_package name)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(mv_${name} STATIC ${P_SOURCES})
  target_include_directories(mv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(mv_${name} PRIVATE ${MV_WARNINGS} ${MV_ODR_FLAGS})
  target_compile_options(mv_${name} PUBLIC ${MV_SANITIZE_FLAGS})
  set_property(GLOBAL APPEND PROPERTY MV_PACKAGE_LIBRARIES mv_${name})
  target_link_options(mv_${name} PUBLIC ${MV_SANITIZE_FLAGS})
  target_link_libraries(mv_${name} PUBLIC ${P_DEPS} PRIVATE ${P_PRIVATE_DEPS})
endfunction()

# mv_vdb_module_beside(<target>)
# A link to the VDB module beside the target's binary: the program looks
# for its module only beside itself (src/vdb/bridge_loader.cpp), and the
# test and benchmark programs that write VDB files live in other folders.
function(mv_vdb_module_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:mirevale_vdb>
            $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:mirevale_vdb>
    VERBATIM)
  add_dependencies(${target} mirevale_vdb)
endfunction()

# mv_test(<binary> LABELS <package> [gl] [window] SOURCES ... [DEPS ...]
#         [TIMEOUT_PER_CASE <seconds>] [ENVIRONMENT <NAME=value> ...])
# One GoogleTest binary; each of its test suites is registered with CTest as
# one entry that carries the given labels. Keep binaries few: one per package
# and label set. An entry may take 60 s plus 5 s per case (120 s plus 20 s
# per case with `gl` or `window`), four times that in a sanitized build;
# TIMEOUT_PER_CASE replaces the per-case allowance for binaries whose cases
# run longer. ENVIRONMENT sets variables for every entry of the binary (a
# driver setting that must be in place before its GL context starts).
function(mv_test binary)
  cmake_parse_arguments(T "" "TIMEOUT_PER_CASE" "LABELS;SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${binary} ${T_SOURCES})
  target_compile_options(${binary} PRIVATE ${MV_WARNINGS} ${MV_TEST_DEBUG_FLAGS})
  target_link_libraries(${binary} PRIVATE mv_test_support ${T_DEPS} GTest::gtest GTest::gmock)
  # The application and the VDB package write VDB files.
  if(T_DEPS MATCHES "(^|;)mv_(app|vdb)(;|$)")
    mv_vdb_module_beside(${binary})
  endif()
  # The suites are listed when CTest starts (so the build never runs test
  # binaries), one CTest entry each, labelled with T_LABELS.
  set(MV_TEST_NAME ${binary})
  set(MV_TEST_LABELS "${T_LABELS}")
  set(MV_TEST_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  set(MV_TEST_EXE "$<TARGET_FILE:${binary}>")
  set(MV_TEST_ENVIRONMENT "${T_ENVIRONMENT}")
  if("gl" IN_LIST T_LABELS OR "window" IN_LIST T_LABELS)
    set(MV_TEST_TIMEOUT_BASE 120)
    set(MV_TEST_TIMEOUT_PER_CASE 20)
  else()
    set(MV_TEST_TIMEOUT_BASE 60)
    set(MV_TEST_TIMEOUT_PER_CASE 5)
  endif()
  if(T_TIMEOUT_PER_CASE)
    set(MV_TEST_TIMEOUT_PER_CASE ${T_TIMEOUT_PER_CASE})
  endif()
  # The sanitizers' checks run the same cases several times slower.
  if(MV_SANITIZE)
    math(EXPR MV_TEST_TIMEOUT_BASE "${MV_TEST_TIMEOUT_BASE} * 4")
    math(EXPR MV_TEST_TIMEOUT_PER_CASE "${MV_TEST_TIMEOUT_PER_CASE} * 4")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/DiscoverTests.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${binary}_tests.cmake.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${binary}_tests.cmake
    INPUT ${CMAKE_CURRENT_BINARY_DIR}/${binary}_tests.cmake.in)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${binary}_tests.cmake)
endfunction()

# mv_test_library(<name> SOURCES ... [DEPS ...])
# A static library of test helpers (fixtures, writers of sample files) that
# the test binaries of several folders link, so each helper is compiled once
# rather than once per binary; compiled as the tests are.
function(mv_test_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS} ${MV_TEST_DEBUG_FLAGS})
  target_link_libraries(${name} PUBLIC mv_test_support ${L_DEPS} GTest::gtest)
endfunction()

# mv_add_odr_check(): with MV_ODR_CHECK_ACTIVE, the target `mv_odr_check`
# (part of the default build) links the intermediate code of every package
# made by mv_package into one relocatable object (-r: no symbol has to
# resolve, -flinker-output=rel: no code is generated) and fails on a One
# Definition Rule violation or a declaration whose type differs between
# units. GNU ld runs GCC's plugin (lld reads no GCC intermediate code); the
# object is removed again, a stamp marks the check done.
function(mv_add_odr_check)
  if(NOT MV_ODR_CHECK_ACTIVE)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY MV_PACKAGE_LIBRARIES)
  set(files)
  foreach(library ${libraries})
    list(APPEND files $<TARGET_FILE:${library}>)
  endforeach()
  set(object ${CMAKE_BINARY_DIR}/mv_odr_check.o)
  set(stamp ${CMAKE_BINARY_DIR}/mv_odr_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_CXX_COMPILER} -flto -Wodr -Werror=odr -Werror=lto-type-mismatch -O0 -g0
            -r -nostdlib -flinker-output=rel -fuse-ld=bfd
            -Wl,--whole-archive ${files} -Wl,--no-whole-archive -o ${object}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${object}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${libraries}
    COMMENT "Checking the packages for One Definition Rule violations"
    VERBATIM)
  add_custom_target(mv_odr_check ALL DEPENDS ${stamp})
endfunction()
