#!/usr/bin/env bash
# Fuzzes every input format the engine reads (the entries in fuzz/FuzzEntries.h) with
# libFuzzer, the address sanitizer and the undefined-behaviour sanitizer.
#
#   tools/fuzz.sh [seconds] [target...]     (default: 60 seconds, every target)
#
# Installs clang-14 and libclang-rt-14-dev when they are missing, configures build-fuzz/
# (KIRROW_FUZZ=ON, no tests or benchmarks), builds the fuzz programs, seeds each target's
# corpus (build-fuzz/corpus/<target>/) from fuzz/corpus/, the test fixtures, the sample game
# and the saved crashes of tests/fuzz/regressions/, then runs the targets, at most
# KIRROW_FUZZ_PARALLEL (3) at a time on the cores in KIRROW_FUZZ_CPUS (2-7), after a build of
# KIRROW_FUZZ_JOBS (3) jobs. A run goes on past a finding; every crashing, leaking,
# out-of-memory or timed-out input is kept in build-fuzz/findings/<target>/, and each run's
# output in build-fuzz/logs/<target>.log.
# Prints per target the inputs executed, the coverage reached (libFuzzer's cov: and ft:)
# and the findings of this run. Exits 1 when any target found something.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
all_targets=(script expression settings parser_stack object_tree vnvar global_save cipher_map image audio tilemap csv_table skeleton skeleton_atlas skeleton_binary lua_chunk save_load)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
build="$root/build-fuzz"
parallel="${KIRROW_FUZZ_PARALLEL:-3}"
cpus="${KIRROW_FUZZ_CPUS:-2-7}"
jobs="${KIRROW_FUZZ_JOBS:-3}"

# ---- Tools ---------------------------------------------------------------------------------
missing=()
for pkg in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- Build ---------------------------------------------------------------------------------
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
"$root/tools/fuzz_configure.sh" "$build"
taskset -c "$cpus" nice cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

# ---- Corpora -------------------------------------------------------------------------------
# Test fixtures and sample-game files that are valid inputs of a target, besides its own
# seeds in fuzz/corpus/<target>/.
fixtures_of() {
  case "$1" in
    script) echo games/demo/Data/Scripts/*.txt ;;
    settings) echo games/demo/settings.xml ;;
    parser_stack) echo tests/script/golden/parser_stack.xml ;;
    global_save) echo tests/script/golden/global0.xml ;;
    vnvar) echo tests/expr/golden/vnvar_*.xml ;;
    image) echo games/demo/Data/Images/*.png ;;
    csv_table) echo games/demo/Data/Scripts/*.csv ;;
    lua_chunk) echo games/demo/Data/Scripts/*.lua ;;
  esac
}
# XML inputs stay short: a document nested a few thousand levels deep is a known stack
# exhaustion of the recursive loaders, and would stop every run at once.
max_len_of() {
  case "$1" in
    image|audio) echo 65536 ;;
    # The seed saves of the sample game are a few hundred kilobytes.
    save_load) echo 524288 ;;
    *) echo 4096 ;;
  esac
}
dict_of() {
  case "$1" in
    settings|parser_stack|object_tree|vnvar|global_save|save_load) echo "$root/fuzz/dict/xml.dict" ;;
    expression) echo "$root/fuzz/dict/expression.dict" ;;
    script) echo "$root/fuzz/dict/script.dict" ;;
    cipher_map|tilemap|skeleton) echo "$root/fuzz/dict/json.dict" ;;
  esac
}

run_target() {
  local target="$1"
  local corpus="$build/corpus/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  local seed
  for seed in "$root/fuzz/corpus/$target"/* "$root/tests/fuzz/regressions/$target"/* $(cd "$root" && fixtures_of "$target"); do
    case "$seed" in /*) ;; *) seed="$root/$seed" ;; esac
    [ -f "$seed" ] && cp -f "$seed" "$corpus/seed-$(basename "$seed")"
  done
  local args=(-close_fd_mask=3 -print_final_stats=1 -timeout=20 -rss_limit_mb=3072
              -max_len="$(max_len_of "$target")" -artifact_prefix="$findings/")
  local dict
  dict="$(dict_of "$target")"
  [ -n "$dict" ] && args+=(-dict="$dict")
  # No input may make the engine ask for more than the largest picture it accepts (16384
  # x 16384 RGBA, 1 GiB): a larger request fails at once (a library then reports it, the
  # engine's own containers throw and the run records a crash) instead of spending seconds
  # on the sanitizer's bookkeeping of a block that is never used.
  # libFuzzer stops at the first finding; the run starts again on the grown corpus until
  # the time is used up, so one crash does not end the search for others.
  : >"$log"
  local end=$(( $(date +%s) + seconds )) executions=0 rounds=0 left status round_log units
  round_log="$build/logs/$target.round.log"
  while left=$(( end - $(date +%s) )); [ "$left" -gt 0 ] && [ "$rounds" -lt 100 ]; do
    rounds=$((rounds + 1))
    status=0
    # The engine's temporary game folder lies in a folder of the target's own: a finding
    # ends the process before it can remove it.
    mkdir -p "$build/tmp/$target"
    (cd "$build" && env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$build/tmp/$target" \
       SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 \
       ALSOFT_DRIVERS=null TZ=UTC ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=1100 LSAN_OPTIONS=suppressions="$root/fuzz/lsan.supp" \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       taskset -c "$cpus" nice "$build/fuzz/fuzz_$target" "${args[@]}" -max_total_time="$left" "$corpus" \
       >"$round_log" 2>&1) || status=$?
    echo "==== round $rounds (exit $status)" >>"$log"
    cat "$round_log" >>"$log"
    # The final statistics, or after a finding the last status line.
    units="$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$round_log" | tail -n 1)"
    [ -z "$units" ] && units="$(sed -nE 's/^#([0-9]+)[[:space:]].*/\1/p' "$round_log" | tail -n 1)"
    executions=$(( executions + ${units:-0} ))
    [ "$status" -eq 0 ] && break
  done
  rm -rf "$round_log" "$build/tmp/$target"
  echo "fuzz.sh: executions: $executions rounds: $rounds" >>"$log"
}

# Findings of this run are the files newer than this mark (earlier ones stay until moved
# to tests/fuzz/regressions/ or deleted).
mkdir -p "$build/findings"
stamp="$build/findings/.run-start"
touch "$stamp"
sleep 1

running=0
for target in "${targets[@]}"; do
  echo "fuzzing $target for ${seconds}s"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

# ---- Report --------------------------------------------------------------------------------
found=0
printf '%-14s %12s %8s %8s %8s  %s\n' target executions cov ft corpus findings
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  # libFuzzer's status lines: "#N <event> cov: C ft: F corp: K/S ...", the last one of the
  # last round (its corpus holds everything found before).
  last="$(grep -aE '^#[0-9]+[[:space:]].* cov: ' "$log" | tail -n 1 || true)"
  execs="$(sed -nE 's/^fuzz.sh: executions: ([0-9]+).*/\1/p' "$log")"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")"
  ft="$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")"
  corp="$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$last")"
  count="$(find "$build/findings/$target" -maxdepth 1 -type f -newer "$stamp" | wc -l)"
  kinds="$(find "$build/findings/$target" -maxdepth 1 -type f -newer "$stamp" -printf '%f\n' | sed -E 's/-.*//' | sort | uniq -c |
           awk '{printf "%s%s %s", sep, $1, $2; sep=", "}')"
  printf '%-14s %12s %8s %8s %8s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
    "$count${kinds:+ ($kinds)}"
  [ "$count" -gt 0 ] && found=1
done
echo "findings: $build/findings/<target>/, logs: $build/logs/<target>.log"
exit "$found"
