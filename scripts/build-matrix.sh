#!/usr/bin/env bash
# Builds everything (program, tests, benchmarks) with each compiler in each
# CMake build type, one build folder per pair under build-matrix/, and
# prints one line per pair. Fails when any pair fails to build; a warning is
# a failure too (QUILLERY_WERROR), as in CI.
#
#   scripts/build-matrix.sh [--jobs N] [--compilers "gcc clang"]
#                           [--types "Debug Release RelWithDebInfo MinSizeRel"]
#                           [--clean]
#
# --clean removes each build folder once it has built; a failed build keeps
# its folder and its log (build-matrix/<compiler>-<type>.log).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
compilers="gcc clang"
types="Debug Release RelWithDebInfo MinSizeRel"
clean=0
while (($#)); do
  case "$1" in
    --jobs) jobs=$2; shift ;;
    --compilers) compilers=$2; shift ;;
    --types) types=$2; shift ;;
    --clean) clean=1 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh --test
mkdir -p build-matrix
failed=()
for compiler in $compilers; do
  case $compiler in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
    *) echo "unknown compiler: $compiler" >&2; exit 2 ;;
  esac
  for type in $types; do
    dir=build-matrix/$compiler-$type
    log=build-matrix/$compiler-$type.log
    start=$SECONDS
    if CC=$cc CXX=$cxx cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
         -DQUILLERY_TESTS=ON -DQUILLERY_BENCHMARKS=ON -DQUILLERY_WERROR=ON >"$log" 2>&1 &&
       cmake --build "$dir" -- -j"$jobs" >>"$log" 2>&1; then
      echo "$compiler $type: built in $((SECONDS - start)) s"
      rm -f "$log"
      ((clean)) && rm -rf "$dir"
    else
      echo "$compiler $type: FAILED (see $log)"
      grep -E "error|FAILED" "$log" | head -n 10 || true
      failed+=("$compiler-$type")
    fi
  done
done
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
