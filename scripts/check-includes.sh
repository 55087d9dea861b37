#!/usr/bin/env bash
# Checks that the folders of src/ depend on each other one way only.
#   scripts/check-includes.sh [src folder]
# Every folder of src/ stands on one line (level) of the list below, lowest
# first. A file may include headers of its own folder and of the folders on
# lower levels; folders on one level are independent of each other. A
# subfolder that is not listed belongs to its nearest listed parent
# (qui2/renderer is part of qui2).
#
# Every include is found as the compiler finds it, whatever its spelling:
# a quoted name in the including file's folder, then in src/, then in the
# folder above src/ (where "shaders/..." lives); an angled name in src/ and
# in the folder above it; "." and ".." are followed. An include through a
# macro (#include NAME) takes the macro's definition in src/; FreeType's
# header macros (FT_*_H) name dependency headers.
#
# Fails, naming the file, its line, the include and the rule it breaks, when
#   - a file includes a header of another folder of its own level or of a
#     higher level;
#   - an include of a project file names no file: a quoted name found
#     nowhere, an angled name under a folder of src/ found nowhere, or a
#     macro defined nowhere in src/ (or as something other than a header
#     name);
#   - a file lies in a folder that has no level.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=$(cd "${1:-$top/src}" && pwd)
root=$(dirname "$src")
src_name=$(basename "$src")

levels=$(cat <<'EOF'
base
logging midi http expr_lang platform qui2/qprofiler
platform/monitor ini color_gradient splashscreen exr fga
asset_cache qui2
graph fbxsdk qui2/onboarding qui2/panel_tree qui2/selection qui2/reorderable qui2/value_curve qui2/color_gradient qui2/tools
serialize simulator qui2/gl
renderer sim_setup vdb qui2/sdl
overlay
app/core
app/export
app/ui/widgets
app/ui/graph app/ui/parameters app/ui/timeline app/ui/viewport
app/ui
app
EOF
)

# Includes that break the order today and are kept until their owner moves
# the shared records: "<including file> <included header>".
allowed=$(cat <<'EOF'
EOF
)

cd "$root"
# Every file an include may name: the source tree and the shader folder.
search=("$src_name")
[ -d shaders ] && search+=(shaders)
find "${search[@]}" -type f | sort |
  awk -v src="$src_name" -v levels="$levels" -v allowed="$allowed" '
    function fail(message) { print "check-includes: " message; bad = 1 }
    function shown(path) { return substr(path, length(src) + 2) }

    # The path with "." and ".." followed and empty parts dropped; "" when
    # it climbs above the folder it is relative to.
    function normalise(path,   parts, n, i, depth, out) {
      n = split(path, parts, "/")
      depth = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (depth == 0) return ""; depth--; continue }
        stack[++depth] = parts[i]
      }
      out = ""
      for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") stack[i]
      return out
    }
    function dir_of(path) { if (path !~ /\//) return ""; sub(/\/[^\/]*$/, "", path); return path }
    function found(path) { path = normalise(path); return (path != "" && path in known) ? path : "" }

    # The file an include names, as the compiler searches: quoted from the
    # including file folder first, then src/ and the folder above it;
    # angled from src/ and the folder above it. "" when no file has the name.
    function resolve(file, kind, name,   hit) {
      if (kind == "\"" && (hit = found(dir_of(file) "/" name)) != "") return hit
      if ((hit = found(src "/" name)) != "") return hit
      return found(name)
    }

    # The folder of src/ that orders a file: its nearest listed folder.
    function unit(path,   d) {
      d = dir_of(shown(path)); if (d == "") d = "."
      while (!(d in level)) {
        if (d !~ /\//) return ""
        sub(/\/[^\/]*$/, "", d)
      }
      return d
    }

    # Whether an angled name that names no file claims to be a project
    # header: it starts in a folder of src/ or with "." or "..".
    function claims_project(name,   first) {
      first = name; sub(/\/.*/, "", first)
      return first == "." || first == ".." || (first in top_folder)
    }

    # Checks one include of `file` (kind "\"", "<" or the macro tag "m").
    function check(file, line, kind, name, spelling, depth,   hit, a, b, value, i, n, values) {
      if (kind == "m") {
        if (!(name in definition)) {
          if (name ~ /^FT_[A-Z0-9_]+_H$/) return # FreeType names its own headers
          fail(sprintf("%s:%d includes %s: a macro no file of %s/ defines, so its header cannot be placed; spell the header out", shown(file), line, spelling, src))
          return
        }
        if (depth > 8) {
          fail(sprintf("%s:%d includes %s: its macros expand too deeply to be placed", shown(file), line, spelling))
          return
        }
        n = split(definition[name], values, "\n")
        for (i = 2; i <= n; i++) {
          value = values[i]
          if (value ~ /^"[^"]*"$/) check(file, line, "\"", substr(value, 2, length(value) - 2), spelling, depth + 1)
          else if (value ~ /^<[^>]*>$/) check(file, line, "<", substr(value, 2, length(value) - 2), spelling, depth + 1)
          else if (value ~ /^[A-Za-z_][A-Za-z0-9_]*$/) check(file, line, "m", value, spelling, depth + 1)
          else fail(sprintf("%s:%d includes %s: the macro %s is defined as %s, which is no header name", shown(file), line, spelling, name, value))
        }
        return
      }
      hit = resolve(file, kind, name)
      if (hit == "") {
        if (kind == "\"" || claims_project(name))
          fail(sprintf("%s:%d includes %s: no file of %s/ has that name (a project header is found from the including file\047s folder or from %s/; system and dependency headers are included as <...>)", shown(file), line, spelling, src, src))
        return
      }
      if (substr(hit, 1, length(src) + 1) != src "/") return # a shader header: shared by GLSL, orders nothing
      a = unit(file); b = unit(hit)
      if (a == "" || b == "" || a == b || (shown(file) " " shown(hit)) in exempt) return
      if (level[b] >= level[a])
        fail(sprintf("%s:%d includes %s (%s): a file of %s (level %d) may include only folders of lower levels, and %s is on level %d", \
          shown(file), line, spelling, shown(hit), a, level[a], b, level[b]))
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
      includes = 0
    }
    {
      known[$0] = 1
      if (substr($0, 1, length(src) + 1) != src "/") next
      rest = substr($0, length(src) + 2)
      if (rest ~ /\//) { first = rest; sub(/\/.*/, "", first); top_folder[first] = 1 }
      if ($0 !~ /\.(h|hh|hpp|hxx|inl|inc|c|cc|cpp|cxx)$/) next
      sources[++source_count] = $0
    }
    END {
      # Read every source once: its includes and its macro definitions.
      for (s = 1; s <= source_count; s++) {
        file = sources[s]
        if (unit(file) == "") {
          fail(sprintf("%s: its folder has no level in the list (scripts/check-includes.sh)", shown(file)))
        }
        line = 0
        while ((status = (getline text < file)) > 0) {
          line++
          if (text !~ /^[ \t]*#[ \t]*(include|define)/) continue
          directive = text
          sub(/^[ \t]*#[ \t]*/, "", directive)
          if (directive ~ /^define[ \t]/) {
            sub(/^define[ \t]+/, "", directive)
            if (!match(directive, /^[A-Za-z_][A-Za-z0-9_]*/)) continue
            macro = substr(directive, 1, RLENGTH)
            value = substr(directive, RLENGTH + 1)
            if (value ~ /^\(/) continue # a function-like macro names no header by itself
            sub(/^[ \t]+/, "", value); sub(/[ \t]*(\/\/.*|\/\*.*)?$/, "", value)
            definition[macro] = definition[macro] "\n" value
            continue
          }
          if (directive !~ /^include/) continue
          sub(/^include[ \t]*/, "", directive)
          includes++
          inc_file[includes] = file; inc_line[includes] = line
          if (match(directive, /^"[^"]*"/) || match(directive, /^<[^>]*>/)) {
            inc_kind[includes] = substr(directive, 1, 1)
            inc_name[includes] = substr(directive, 2, RLENGTH - 2)
            inc_spelling[includes] = substr(directive, 1, RLENGTH)
          } else if (match(directive, /^[A-Za-z_][A-Za-z0-9_]*/) && substr(directive, RLENGTH + 1) !~ /^[ \t]*\(/) {
            inc_kind[includes] = "m"
            inc_name[includes] = substr(directive, 1, RLENGTH)
            inc_spelling[includes] = inc_name[includes]
          } else {
            inc_kind[includes] = "?"
            inc_spelling[includes] = directive
          }
        }
        if (status < 0) fail(sprintf("%s: cannot be read", shown(file)))
        close(file)
      }
      for (i = 1; i <= includes; i++) {
        if (inc_kind[i] == "?")
          fail(sprintf("%s:%d includes %s: a computed include whose header cannot be placed; spell the header out", shown(inc_file[i]), inc_line[i], inc_spelling[i]))
        else
          check(inc_file[i], inc_line[i], inc_kind[i], inc_name[i], inc_spelling[i], 0)
      }
      exit bad
    }
  ' && echo "check-includes: the folders of $src depend on each other one way"
