# Finds every third-party library. Each comes from a Debian package installed
# by scripts/install-deps.sh; a missing one stops the configure step with the
# package to install.

find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package 'pkg-config' (scripts/install-deps.sh)")
endif()

macro(mv_require found package)
  if(NOT ${found})
    message(FATAL_ERROR "Missing dependency: install the Debian package '${package}' (scripts/install-deps.sh)")
  endif()
endmacro()

find_package(Threads REQUIRED)

find_package(SDL2 CONFIG QUIET)
mv_require(SDL2_FOUND libsdl2-dev)
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  target_include_directories(SDL2::SDL2 INTERFACE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(SDL2::SDL2 INTERFACE ${SDL2_LIBRARIES})
endif()

find_package(X11 QUIET)
mv_require(X11_FOUND libx11-dev)

find_package(Freetype QUIET)
mv_require(FREETYPE_FOUND libfreetype-dev)

pkg_check_modules(EPOXY QUIET IMPORTED_TARGET epoxy)
mv_require(EPOXY_FOUND libepoxy-dev)
pkg_check_modules(EGL QUIET IMPORTED_TARGET egl)
mv_require(EGL_FOUND libegl-dev)

find_package(TBB CONFIG QUIET)
mv_require(TBB_FOUND libtbb-dev)
find_package(Imath CONFIG QUIET)
mv_require(Imath_FOUND libimath-dev)
find_package(OpenEXR CONFIG QUIET)
mv_require(OpenEXR_FOUND libopenexr-dev)
find_package(Boost 1.74 QUIET COMPONENTS iostreams)
mv_require(Boost_FOUND libboost-iostreams-dev)

find_path(OPENVDB_INCLUDE_DIR openvdb/openvdb.h)
find_library(OPENVDB_LIBRARY openvdb)
if(OPENVDB_INCLUDE_DIR AND OPENVDB_LIBRARY)
  set(OPENVDB_FOUND TRUE)
endif()
mv_require(OPENVDB_FOUND libopenvdb-dev)
add_library(mv_openvdb INTERFACE)
target_include_directories(mv_openvdb SYSTEM INTERFACE ${OPENVDB_INCLUDE_DIR})
target_link_libraries(mv_openvdb INTERFACE ${OPENVDB_LIBRARY} TBB::tbb Imath::Imath Boost::iostreams)

find_package(CURL QUIET)
mv_require(CURL_FOUND libcurl4-openssl-dev)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb)
if(STB_INCLUDE_DIR)
  set(STB_FOUND TRUE)
endif()
mv_require(STB_FOUND libstb-dev)
add_library(mv_stb INTERFACE)
target_include_directories(mv_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

pkg_check_modules(RTMIDI QUIET IMPORTED_TARGET rtmidi)
mv_require(RTMIDI_FOUND librtmidi-dev)

find_package(assimp CONFIG QUIET)
mv_require(assimp_FOUND libassimp-dev)
# The FBX record reader unpacks compressed arrays itself.
find_package(ZLIB QUIET)
mv_require(ZLIB_FOUND zlib1g-dev)

find_package(nlohmann_json 3 CONFIG QUIET)
mv_require(nlohmann_json_FOUND nlohmann-json3-dev)

if(MV_BUILD_TESTS)
  find_package(GTest CONFIG QUIET)
  mv_require(GTest_FOUND "libgtest-dev libgmock-dev")
endif()
if(MV_BUILD_BENCHMARKS)
  find_package(benchmark CONFIG QUIET)
  mv_require(benchmark_FOUND libbenchmark-dev)
endif()
