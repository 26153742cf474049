#!/usr/bin/env bash
# Writes the skeleton seeds of the fuzz corpus that tools/make_skeleton_fixture.py makes from
# the descriptions of the test fixtures (tests/sprites/skeleton_fixture/): skeleton_binary/
# holds the rig and the skins in the binary layout of versions 4.2 and 4.1 (4.1.24, as the
# fixtures), with and without the nonessential data; skeleton/rig.json is the rig's JSON
# export. A rerun writes the same files; the test tools.fuzz_seeds checks the committed ones
# are what it writes. The other seeds of skeleton/ are not written here.
#
# Usage: tools/fuzz_seeds/make_skeleton_seeds.sh <fuzz/corpus folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tool="$root/tools/make_skeleton_fixture.py"
fixtures="$root/tests/sprites/skeleton_fixture"
out="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$out/skeleton_binary" "$out/skeleton"
# seed name, description, options of the writer
while read -r name description options; do
    # shellcheck disable=SC2086 # the options are words
    python3 "$tool" "$fixtures/$description.description.json" "$work/$name" $options
    cp "$work/$name.skel" "$out/skeleton_binary/$name.skel"
done <<'SEEDS'
rig rig
rig-essential rig --essential
rig41 rig --version 4.1.24
skins skins
skins41 skins --version 4.1.24
skins41-essential skins --version 4.1.24 --essential
SEEDS
cp "$work/rig.json" "$out/skeleton/rig.json"
