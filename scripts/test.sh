#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite.
#   scripts/test.sh [--sanitize] [ctest arguments...]
# Tests labelled `window` need a display: the suite runs under xvfb-run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build_args=()
ctest_args=()
for a in "$@"; do
  case "$a" in
    --sanitize) build_args+=(--sanitize) ;;
    *) ctest_args+=("$a") ;;
  esac
done

"$top/scripts/install-deps.sh"
# The folders of src/ depend on each other one way (a second's check).
"$top/scripts/check-includes.sh"
# The build's output reaches the terminal; a failed build stops here.
"$top/scripts/build.sh" "${build_args[@]}"
build_dir=$("$top/scripts/build.sh" "${build_args[@]}" --print-dir)

jobs=$(nproc)
# Leaks inside third-party libraries are not ours to mend (tests/lsan.supp).
for a in "${build_args[@]}"; do
  [ "$a" = --sanitize ] && export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
done
cd "$build_dir"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure --timeout 600 -j "$jobs" "${ctest_args[@]}"
