#!/usr/bin/env bash
# Installs what building and running need, builds Quillery and starts it on
# its default data location. A build folder made here leaves out the tests
# and benchmarks (scripts/test.sh turns them on again); one made before keeps
# them as they were. Warnings never stop this build: it is always configured
# with QUILLERY_WERROR off (scripts/test.sh turns it on again).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -G Ninja -DQUILLERY_TESTS=OFF -DQUILLERY_BENCHMARKS=OFF -DQUILLERY_WERROR=OFF
else
  cmake -S . -B build -DQUILLERY_WERROR=OFF >/dev/null
fi
cmake --build build --target quillery
exec build/quillery "$@"
