#!/usr/bin/env bash
# Runs the end-to-end tests on a loaded machine, to show that none of them
# depends on timing: busy loops, one per core, run beside them all along.
#
#   scripts/stress-e2e.sh [--repeat N] [--loops N] [--no-suite] [-- TEST-REGEX]
#
# First every e2e test N times in a row (default 20; ctest stops a test at
# its first failure), all of them at once, in build/; then the README's test
# command, scripts/test.sh, with twice as many tests at once as cores.
# --loops sets the number of busy loops (default: one per core); --no-suite
# leaves out the second part; a regular expression after -- picks the e2e
# tests of the first part (e.g. -- 'terminal|keys').
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=20
cores=$(nproc)
loops=$cores
suite=1
pick=()
while (($#)); do
  case "$1" in
    --repeat) repeat=$2; shift ;;
    --loops) loops=$2; shift ;;
    --no-suite) suite=0 ;;
    --) pick=(-R "$2"); shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DQUILLERY_TESTS=ON -DQUILLERY_BENCHMARKS=ON -DQUILLERY_WERROR=ON >/dev/null
cmake --build build

busy=()
stop_loops() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_loops EXIT
for ((i = 0; i < loops; i++)); do
  (while :; do :; done) &
  busy+=($!)
done
echo "$loops busy loops running"

echo "== every e2e test $repeat times in a row"
ctest --test-dir build -L e2e "${pick[@]}" --repeat "until-fail:$repeat" -j "$cores" --output-on-failure

if ((suite)); then
  echo "== scripts/test.sh with $((2 * cores)) tests at once"
  scripts/test.sh --jobs "$((2 * cores))"
fi
echo "stress run passed"
