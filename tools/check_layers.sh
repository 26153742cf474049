#!/usr/bin/env bash
# Checks that every file under src/ includes only headers of its own layer or the layers
# below, as src/layers.txt orders them, apart from the includes that file allows by name.
# Prints each offending include as "src/file:line: ..." and exits 1; exits 0 when all hold.
# Usage: tools/check_layers.sh [source folder]   (default: the project's src/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$(cd "${1:-$root/src}" && pwd)"
map="$src/layers.txt"
cd "$src"

mapfile -t files < <(find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) \
  | sed 's#^\./##' | LC_ALL=C sort)
mapfile -t folders < <(find . -mindepth 1 -maxdepth 1 -type d | sed 's#^\./##' | LC_ALL=C sort)

awk -v mapfile="$map" -v folderlist="${folders[*]}" '
function folder_of(path,    f, best) {
  best = ""
  for (f in rank)
    if ((path == f || index(path, f "/") == 1) && length(f) > length(best))
      best = f
  return best
}
function glob_to_regex(g,    r) {
  r = g
  gsub(/[.+^$(){}|\[\]\\]/, "\\\\&", r)
  gsub(/\*/, ".*", r)
  gsub(/\?/, ".", r)
  return "^" r "$"
}
BEGIN {
  layers = 0; allows = 0; bad = 0
  while ((getline line < mapfile) > 0) {
    sub(/#.*/, "", line)
    n = split(line, w, /[ \t]+/)
    first = (w[1] == "") ? 2 : 1
    if (n < first) continue
    if (w[first] == "layer") {
      layers++
      name[layers] = ""
      for (i = first + 1; i <= n; i++) if (w[i] != "") {
        rank[w[i]] = layers
        name[layers] = name[layers] (name[layers] == "" ? "" : " ") w[i]
      }
    } else if (w[first] == "allow") {
      allows++
      allow_file[allows] = glob_to_regex(w[first + 1])
      allow_header[allows] = glob_to_regex(w[first + 2])
    } else if (w[first] != "") {
      printf "%s: unknown entry \"%s\"\n", mapfile, w[first] > "/dev/stderr"
      bad = 1
    }
  }
  close(mapfile)
  if (layers == 0) {
    printf "%s: no layers\n", mapfile > "/dev/stderr"
    exit 2
  }
  split(folderlist, top, " ")
  for (i in top) if (!(top[i] in rank)) {
    printf "src/%s/: folder not in %s; give it a layer\n", top[i], mapfile
    bad = 1
  }
}
FNR == 1 { here = folder_of(FILENAME) }
/^[ \t]*#[ \t]*include[ \t]*"/ {
  header = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", header)
  sub(/".*/, "", header)
  there = folder_of(header)
  if (here == "" || there == "" || rank[there] <= rank[here]) next
  for (a = 1; a <= allows; a++)
    if (FILENAME ~ allow_file[a] && header ~ allow_header[a]) next
  printf "src/%s:%d: includes \"%s\" (layer %d: %s) from layer %d (%s); src/layers.txt allows it nowhere\n", \
    FILENAME, FNR, header, rank[there], name[rank[there]], rank[here], name[rank[here]]
  bad = 1
}
END { exit bad }
' "${files[@]}"
