#!/usr/bin/env bash
# Checks that the fuzz programs still compile with the clang that builds them (tools/fuzz.sh),
# in a few minutes where their build takes far longer: every source of the fuzz build (the
# engine, the fuzz entries, the libFuzzer side) goes through clang's front end once, with the
# flags of that build (-fsyntax-only: parsed and checked, templates instantiated; no code is
# generated and nothing is linked). CI runs it after the tests (.ci/run).
#
#   tools/fuzz_check.sh        KIRROW_FUZZ_CHECK_JOBS compilers at a time (default: nproc),
#                              KIRROW_FUZZ_BUILD_DIR the build folder (default: build-fuzz/)
#
# Uses build-fuzz/ as tools/fuzz.sh does (configured the same way when it is not there yet):
# the precompiled header the engine's sources include is built there once, and the fuzz build
# then finds it made. Needs clang-14 (tools/packages.txt). Warnings count as errors, as in the
# main build of CI. Exits 1 when a source does not compile, after every source was tried;
# clang's messages say which.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KIRROW_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${KIRROW_FUZZ_CHECK_JOBS:-$(nproc)}"

command -v clang++-14 >/dev/null || { echo "fuzz_check: clang++-14 is missing (tools/install-deps.sh installs it)" >&2; exit 1; }

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
"$root/tools/fuzz_configure.sh" "$build"

exec python3 - "$build" "$jobs" <<'PYTHON'
import json, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

build, jobs = sys.argv[1], int(sys.argv[2])
entries = json.load(open(f"{build}/compile_commands.json"))

def output(entry):
    args = shlex.split(entry["command"])
    return args[args.index("-o") + 1]

# The precompiled headers the sources include: made by the build itself.
headers = sorted({output(e) for e in entries if e["file"].endswith("cmake_pch.hxx.cxx")})
if headers:
    subprocess.run(["ninja", "-C", build] + headers, check=True, stdout=subprocess.DEVNULL)

# Each source once (the libFuzzer side is one file compiled once per target, alike but for
# the target's name), front end only.
checks, seen = [], set()
for e in entries:
    if e["file"].endswith("cmake_pch.hxx.cxx") or e["file"] in seen:
        continue
    seen.add(e["file"])
    args = shlex.split(e["command"])
    if "ccache" in args[0]:
        args = args[1:]
    # Without the object file and its dependency file.
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif a not in ("-c", "-MD", "-MMD"):
            kept.append(a)
    # A warning fails the check, as it fails the main build in CI.
    checks.append((e["file"], e["directory"], kept + ["-fsyntax-only", "-Werror"]))

def check(job):
    source, directory, args = job
    run = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return source, run.returncode, run.stdout

failed = 0
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for source, code, output in pool.map(check, checks):
        if output:
            sys.stdout.write(output)
        if code != 0:
            failed += 1
            print(f"fuzz_check: {source} does not compile", file=sys.stderr)
print(f"fuzz_check: {len(checks) - failed} of {len(checks)} sources of the fuzz build compile with clang")
sys.exit(1 if failed else 0)
PYTHON
