#!/usr/bin/env bash
# Builds Quillery and runs the whole test suite: unit tests and the
# end-to-end tests in tmux. With --sanitize the build is instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/. Every
# warning is an error here (QUILLERY_WERROR), as in CI.
#
#   scripts/test.sh [--sanitize] [--jobs N]
#
# --jobs sets the number of tests run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=()
jobs=$(nproc)
while (($#)); do
  case "$1" in
    --sanitize)
      build=build-sanitize
      flags=(-DQUILLERY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      ;;
    --jobs) jobs=$2; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh --test
cmake -S . -B "$build" -G Ninja -DQUILLERY_TESTS=ON -DQUILLERY_BENCHMARKS=ON -DQUILLERY_WERROR=ON \
  "${flags[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
