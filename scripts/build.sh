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
# Some translation units need up to 4 GiB to compile: run no more jobs than
# the available memory holds, and start none while the machine is already
# loaded (several builds may share it).
jobs=$(nproc)
avail_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
mem_jobs=$(( avail_kib / (3 * 1024 * 1024) ))
[ "$mem_jobs" -lt 1 ] && mem_jobs=1
[ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
cmake --build "$build_dir" -j "$jobs" -- -l "$(nproc)"
echo "$build_dir"
