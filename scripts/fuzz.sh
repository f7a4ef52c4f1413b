#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for
# a bounded time, starting from its seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh                 every target for 20 seconds
#   scripts/fuzz.sh --long          every target for 30 minutes
#   scripts/fuzz.sh --seconds N     every target for N seconds
#   scripts/fuzz.sh --seed N        the same mutations on every run (CI uses one)
#   scripts/fuzz.sh ... NAME...     only the named targets (e.g. settings_fuzz)
#
# The corpus a run grows is kept in build-fuzz/corpus/<target>/ (the seeds in
# the source tree are not touched), so a later run starts where the last one
# stopped. A crash leaves its input in build-fuzz/crashes/ and makes the
# script fail. The last lines list the executions per target.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
seed=()
targets=()
while (($#)); do
  case "$1" in
    --long) seconds=1800 ;;
    --seconds) seconds=$2; shift ;;
    --seed) seed=(-seed="$2"); shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

scripts/install-deps.sh --fuzz
build=build-fuzz
instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLERY_FUZZ=ON -DQUILLERY_TESTS=OFF -DQUILLERY_BENCHMARKS=OFF -DQUILLERY_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$instrument" >/dev/null
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build" --target "${targets[@]}" -- -j"${FUZZ_JOBS:-2}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/crashes" "$build/logs"
declare -A executions
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  [[ -d "fuzz/corpus/$target" ]] && cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  log="$build/logs/$target.log"
  echo "== $target: $seconds s"
  if "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "${seed[@]}" \
       -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/crashes/$target-" \
       "$corpus" >"$log" 2>&1; then
    :
  else
    failed+=("$target")
    tail -n 40 "$log"
  fi
  executions[$target]=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
done

echo
echo "executions per target ($seconds s each):"
for target in "${targets[@]}"; do
  printf '  %-24s %s\n' "$target" "${executions[$target]:-?}"
done
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
