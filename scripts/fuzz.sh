#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs them one after
# another, each for a number of seconds, growing a work corpus under
# build-fuzz/fuzz-work/<target>. Prints the executions of each run.
#
#   scripts/fuzz.sh [--seconds N] [--merge | --merge-only] [target...]
#
# Targets: documents platform net update channels (default: all).
# --merge       afterwards, minimise each kept corpus (tests/<target>/fuzz/corpus)
#               with what the run found, so the test command replays it; named
#               inputs (seeds, regression_*) are kept as they are.
# --merge-only  no run: minimise the kept corpora with the work corpora.
# A crash, leak, time-out or broken invariant stops the run; its input is
# left in build-fuzz/fuzz-work/ as crash-*, leak-*, timeout-* or oom-*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds=60
merge=0
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --merge) merge=1; shift ;;
    --merge-only) merge=1; seconds=0; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ ${#targets[@]} -eq 0 ]] && targets=(documents platform net update channels)

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMEDROVA_FUZZ=ON -DMEDROVA_BUILD_BENCH=OFF \
    -DMEDROVA_UPDATE_PUBLIC_KEY="$(cat "$root/tests/update/update-test-key.pub")"
fi
cmake --build "$build" --parallel 2 --target "${targets[@]/#/fuzz_}"

total=0
for target in "${targets[@]}"; do
  kept="$root/tests/$target/fuzz/corpus"
  work="$build/fuzz-work/$target"
  mkdir -p "$work"
  dict=()
  [[ -f "$root/tests/$target/fuzz/$target.dict" ]] && dict=(-dict="$root/tests/$target/fuzz/$target.dict")
  log="$build/fuzz-work/$target.log"
  if [[ $seconds -gt 0 ]]; then
    # One job: the machine is shared. Leaks are checked at every input's end.
    (cd "$build/fuzz-work" && "$build/bin/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 -detect_leaks=1 "$work" "$kept") >"$log" 2>&1 || {
      echo "fuzz_$target stopped on a fault; see $log and $build/fuzz-work/" >&2
      tail -n 40 "$log" >&2
      exit 1
    }
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    echo "fuzz_$target: $runs executions in ${seconds}s, no crash, leak or hang"
    total=$((total + runs))
  fi
  if [[ $merge -eq 1 ]]; then
    fresh="$build/fuzz-work/$target.merged"
    rm -rf "$fresh" && mkdir -p "$fresh"
    "$build/bin/fuzz_$target" -merge=1 "$fresh" "$kept" "$work" >"$log.merge" 2>&1
    # Named inputs (seeds, regression_*) stay; what an earlier merge found is
    # replaced by the minimised set (libFuzzer names those by their SHA-1).
    find "$kept" -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
    # The merge copies named inputs too, under their SHA-1: not kept twice.
    for named in "$kept"/*; do
      [[ -f "$named" ]] || continue
      rm -f "$fresh/$(sha1sum < "$named" | cut -d ' ' -f 1)"
    done
    cp "$fresh"/* "$kept"/
    echo "fuzz_$target: kept corpus now $(find "$kept" -type f | wc -l) inputs"
  fi
done
echo "all targets: $total executions"
