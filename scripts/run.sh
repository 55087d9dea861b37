#!/usr/bin/env bash
# Installs the dependencies, builds Mirevale and starts it with the given
# arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build_dir=$("$top/scripts/build.sh" | tail -n 1)
exec "$build_dir/src/app/mirevale" "$@"
