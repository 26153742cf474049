#!/usr/bin/env bash
# The layer check on small source trees: what it lets through and what it names.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/check_layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

tree() {  # tree <name> <layers.txt body>: a fresh tree with three layers' worth of files
  rm -rf "$work/$1"; mkdir -p "$work/$1/base" "$work/$1/mid/sub" "$work/$1/top"
  printf '%s\n' "$2" > "$work/$1/layers.txt"
  printf '#pragma once\n' > "$work/$1/base/B.h"
  printf '#pragma once\n#include "base/B.h"\n#include "mid/sub/S.h"\n' > "$work/$1/mid/M.h"
  printf '#pragma once\n#include "base/B.h"\n' > "$work/$1/mid/sub/S.h"
  printf '#include "mid/M.h"\n#include <vector>\n' > "$work/$1/top/T.cpp"
}
expect() {  # expect <name> <exit code> <text the output must hold, or "">
  local out rc=0
  out="$("$check" "$work/$1" 2>&1)" || rc=$?
  if [ "$rc" != "$2" ] || { [ -n "$3" ] && ! grep -qF -- "$3" <<<"$out"; }; then
    echo "FAIL $1: exit $rc (want $2), output:"; echo "$out"; echo "(want: $3)"
    failures=$((failures + 1))
  fi
}

map='layer base
layer mid/sub
layer mid
layer top'
tree clean "$map"
expect clean 0 ""

tree upward "$map"
printf '#pragma once\n#include "top/T.h"\n' > "$work/upward/base/B.h"
expect upward 1 'src/base/B.h:2: includes "top/T.h" (layer 4: top) from layer 1 (base)'

tree nested "$map"
printf '#include "mid/M.h"\n' >> "$work/nested/mid/sub/S.h"
expect nested 1 'src/mid/sub/S.h:3: includes "mid/M.h" (layer 3: mid) from layer 2 (mid/sub)'

tree allowed "$map
allow base/B.h top/*  the base may name the top here"
printf '#pragma once\n#include "top/T.h"\n' > "$work/allowed/base/B.h"
expect allowed 0 ""

tree samelayer 'layer base
layer mid/sub mid top'
printf '#pragma once\n#include "top/T.h"\n' > "$work/samelayer/mid/sub/S.h"
expect samelayer 0 ""

tree unmapped "$map"
mkdir -p "$work/unmapped/extra"
expect unmapped 1 'src/extra/: folder not in'

tree badentry "$map
layre top"
expect badentry 1 'unknown entry "layre"'

[ "$failures" -eq 0 ] && echo "all layer-check cases pass"
exit "$failures"
