#!/usr/bin/env bash
# The seeds of the fuzz corpus that a writer makes are what it makes: the image and sound
# writer and the skeleton seed writer run into an empty folder give the same files, byte for
# byte, and no others in the folders they write whole (every folder but skeleton/, which
# holds hand-written seeds beside the one written).
#
# Usage: fuzz_seeds_test.sh <kirrow_make_fuzz_seeds> <make_skeleton_seeds.sh> <fuzz/corpus folder>
set -euo pipefail
writer="$1"
skeletonWriter="$2"
corpus="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$writer" "$work"
"$skeletonWriter" "$work"
failures=0
for kind in image audio skeleton_binary; do
  if ! diff <(cd "$corpus/$kind" && ls) <(cd "$work/$kind" && ls) >/dev/null; then
    echo "FAIL $kind: the corpus holds other files than the writer makes:"
    diff <(cd "$corpus/$kind" && ls) <(cd "$work/$kind" && ls) || true
    failures=$((failures + 1))
  fi
done
while IFS= read -r file; do
  seed="${file#"$work"/}"
  if ! cmp -s "$file" "$corpus/$seed"; then
    echo "FAIL $seed differs from what its writer makes"
    failures=$((failures + 1))
  fi
done < <(find "$work" -type f | sort)
if [ "$failures" -ne 0 ]; then
  echo "$failures failed; write them again with: $writer $corpus; $skeletonWriter $corpus"
  exit 1
fi
echo "PASS: the $(find "$work" -type f | wc -l) image, sound and skeleton seeds are what their writers make"
