#!/usr/bin/env bash
# Prints how many compile jobs this machine can run now: one per core, and
# no more than the available memory holds, since some translation units need
# up to 4 GiB to compile (3 GiB per job on average). Used by build.sh and by
# the nested build of the fuzz target, so both follow the same cap.
set -euo pipefail
jobs=$(nproc)
avail_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
avail_kib=${avail_kib:-0}
mem_jobs=$(( avail_kib / (3 * 1024 * 1024) ))
[ "$mem_jobs" -lt 1 ] && mem_jobs=1
[ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
echo "$jobs"
