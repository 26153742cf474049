#!/usr/bin/env bash
# The image and sound seeds of the fuzz corpus are what their writer makes: the writer run
# into an empty folder gives the same files, byte for byte, and no others.
#
# Usage: fuzz_seeds_test.sh <kirrow_make_fuzz_seeds> <fuzz/corpus folder>
set -euo pipefail
writer="$1"
corpus="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$writer" "$work"
failures=0
for kind in image audio; do
  if ! diff <(cd "$corpus/$kind" && ls) <(cd "$work/$kind" && ls) >/dev/null; then
    echo "FAIL $kind: the corpus holds other files than the writer makes:"
    diff <(cd "$corpus/$kind" && ls) <(cd "$work/$kind" && ls) || true
    failures=$((failures + 1))
    continue
  fi
  for file in "$work/$kind"/*; do
    if ! cmp -s "$file" "$corpus/$kind/$(basename "$file")"; then
      echo "FAIL $kind/$(basename "$file") differs from what the writer makes"
      failures=$((failures + 1))
    fi
  done
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failed; write them again with: $writer $corpus"
  exit 1
fi
echo "PASS: the $(find "$work" -type f | wc -l) image and sound seeds are what their writer makes"
