#!/usr/bin/env bash
# Configures and builds Mirevale with CMake + Ninja through ccache.
#   scripts/build.sh [--sanitize] [--release] [--fuzz] [--print-dir]
# The build folder is build/ (build-asan/ with --sanitize). All configure and
# build output (progress, compiler errors) goes to the terminal; a failed
# build exits non-zero. --print-dir only prints the build folder's path for
# the given options and builds nothing: scripts that run what was built take
# the path from it. --fuzz also builds the reader's libFuzzer target into
# <build>/fuzz (see tests/serialize/CMakeLists.txt); the test suite does not.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
build_type=RelWithDebInfo
print_dir=0
fuzz=OFF
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=ON ;;
    --release) build_type=Release ;;
    --print-dir) print_dir=1 ;;
    --fuzz) fuzz=ON ;;
    *) echo "build.sh: unknown option '$a'" >&2; exit 2 ;;
  esac
done

build_dir="$top/build"
[ "$sanitize" = ON ] && build_dir="$top/build-asan"
if [ "$print_dir" = 1 ]; then
  echo "$build_dir"
  exit 0
fi

# Let clones in other folders (CI, worktrees) reuse each other's objects.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}

cmake -S "$top" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="$build_type" \
  -DMV_SANITIZE="$sanitize" \
  -DMV_BUILD_FUZZERS="$fuzz"
# Run no more jobs than the available memory holds (scripts/job-cap.sh), and
# start none while the machine is loaded well past its cores (several builds
# may share it). The limit leaves room for the build's own jobs: at one load
# per core, a machine running nothing else but this build's jobs would often
# start no second job.
jobs=$("$top/scripts/job-cap.sh")
cmake --build "$build_dir" -j "$jobs" -- -l "$(( $(nproc) * 2 ))"
echo "build.sh: built into $build_dir"
