#!/usr/bin/env bash
# Configures and builds Mirevale with CMake + Ninja through ccache.
#   scripts/build.sh [--sanitize] [--release]
# The build folder is build/ (build-asan/ with --sanitize).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
build_type=RelWithDebInfo
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=ON ;;
    --release) build_type=Release ;;
    *) echo "build.sh: unknown option '$a'" >&2; exit 2 ;;
  esac
done

build_dir="$top/build"
[ "$sanitize" = ON ] && build_dir="$top/build-asan"

# Let clones in other folders (CI, worktrees) reuse each other's objects.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}

cmake -S "$top" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="$build_type" \
  -DMV_SANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir"
echo "$build_dir"
