#!/usr/bin/env bash
# Runs the end-to-end tests on a loaded machine, to show that none of them
# depends on timing: one busy loop per core runs beside them all along.
#
#   scripts/stress-e2e.sh [--repeat N] [--loops N] [--no-suite] [--build DIR]
#
# First every e2e test N times in a row (default 20; ctest stops a test at
# its first failure), all tests in parallel; then the whole suite, as
# scripts/test.sh runs it, with twice as many parallel jobs as cores.
# --loops sets the number of busy loops (default: one per core); --no-suite
# leaves out the second part; --build names the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=20
cores=$(nproc)
loops=$cores
suite=1
build=build
while (($#)); do
  case "$1" in
    --repeat) repeat=$2; shift ;;
    --loops) loops=$2; shift ;;
    --no-suite) suite=0 ;;
    --build) build=$2; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -- -j"$cores"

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
ctest --test-dir "$build" -L e2e --repeat "until-fail:$repeat" -j "$cores" --output-on-failure

if ((suite)); then
  echo "== the whole suite with $((2 * cores)) jobs"
  ctest --test-dir "$build" --output-on-failure -j "$((2 * cores))"
fi
echo "stress run passed"
