#!/usr/bin/env bash
# Installs the dependencies, builds Mirevale and starts it with the given
# arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
# The build's output reaches the terminal; a failed build stops here.
"$top/scripts/build.sh"
build_dir=$("$top/scripts/build.sh" --print-dir)
exec "$build_dir/src/app/mirevale" "$@"
