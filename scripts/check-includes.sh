#!/usr/bin/env bash
# Checks that the folders of src/ depend on each other one way only.
#   scripts/check-includes.sh [src folder]
# Every folder of src/ stands on one line (level) of the list below, lowest
# first. A file may include headers of its own folder and of the folders on
# lower levels; folders on one level are independent of each other. A subfolder that
# is not listed belongs to its nearest listed parent (qui2/renderer is part
# of qui2). Fails, naming the file, the include and the rule it breaks, when
# a file includes a header of another folder of its own level or of a higher
# level, or lies in a folder that has no level.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$top/src}

levels=$(cat <<'EOF'
base
logging midi http exr expr_lang fga platform qui2/qprofiler
platform/monitor ini color_gradient splashscreen
asset_cache qui2
graph fbxsdk qui2/onboarding qui2/panel_tree qui2/selection qui2/reorderable qui2/value_curve qui2/color_gradient qui2/tools
serialize simulator qui2/gl
renderer sim_setup vdb qui2/sdl
overlay
app/core
app/export
app/ui/widgets
app/ui/graph
app/ui/parameters
app/ui/timeline
app/ui/viewport
app/ui
app
EOF
)

# Includes that break the order today and are kept until their owner moves
# the shared records: "<including file> <included header>".
allowed=$(cat <<'EOF'
EOF
)

cd "$src"
find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.inl' \) -printf '%P\n' | sort |
  while IFS= read -r file; do
    # Quoted includes only; the ones that name no file under src/ (the
    # system's and the dependencies' headers) are not ours to order.
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
      while IFS= read -r header; do
        if [ -f "$header" ]; then printf '%s %s\n' "$file" "$header"
        elif [ -f "$(dirname "$file")/$header" ]; then printf '%s %s\n' "$file" "$(dirname "$file")/$header"
        fi
      done
    printf '%s\n' "$file" # files without includes still need a folder
  done |
  awk -v levels="$levels" -v allowed="$allowed" '
    function unit(path,   d) {
      d = path; sub(/\/[^\/]*$/, "", d); if (d == path) d = "."
      while (!(d in level)) {
        if (d !~ /\//) return ""
        sub(/\/[^\/]*$/, "", d)
      }
      return d
    }
    BEGIN {
      n = split(levels, lines, "\n")
      for (i = 1; i <= n; i++) {
        m = split(lines[i], names, " ")
        for (j = 1; j <= m; j++) level[names[j]] = i
      }
      k = split(allowed, pairs, "\n")
      for (i = 1; i <= k; i++) if (pairs[i] != "") exempt[pairs[i]] = 1
      bad = 0
    }
    NF == 1 {
      if (unit($1) == "" && !($1 in unplaced)) {
        unplaced[$1] = 1
        printf "check-includes: %s: its folder has no level in the list (scripts/check-includes.sh)\n", $1
        bad = 1
      }
      next
    }
    {
      a = unit($1); b = unit($2)
      if (a == "" || b == "" || a == b || ($1 " " $2) in exempt) next
      if (level[b] >= level[a]) {
        printf "check-includes: %s includes \"%s\": a file of %s (level %d) may include only folders of lower levels, and %s is on level %d\n", \
          $1, $2, a, level[a], b, level[b]
        bad = 1
      }
    }
    END { exit bad }
  ' && echo "check-includes: the folders of $src depend on each other one way"
