#!/usr/bin/env bash
# The long soak: builds the headless soak driver and runs the whole program
# under random keystrokes across every workflow, checking the note index
# after every keystroke and the file after every run.
#
#   scripts/soak.sh                    30 minutes, a new seed
#   scripts/soak.sh --seconds N        N seconds
#   scripts/soak.sh --seed S           repeat the run of a given seed
#   scripts/soak.sh --sanitize ...     in the sanitizer build (build-sanitize/)
#   scripts/soak.sh --no-power-loss    the keystrokes only
#   scripts/soak.sh --backup-kills N   instead: N backups of a large store killed at
#                                      random points (the end-to-end readers test)
#
# Before the keystrokes, the crash-state explorer runs its longer round:
# stores of 40 notes, more crash states from each point of each operation,
# up to 5000 states each (QUILLERY_POWER_NOTES, QUILLERY_POWER_THOROUGH,
# QUILLERY_POWER_LIMIT; see docs/reliability.md). --no-power-loss skips it.
#
# The bounded soak that ctest runs is the test Soak.* in faults_tests; the
# bounded crash states are PowerLoss* and CrashState* in power_tests.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=()
args=(--seconds 1800)
backup_kills=0
power_loss=1
while (($#)); do
  case "$1" in
    --no-power-loss) power_loss=0 ;;
    --sanitize)
      build=build-sanitize
      flags=(-DQUILLERY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
      ;;
    --seconds|--seed|--keys-per-run) args+=("$1" "$2"); shift ;;
    --backup-kills) backup_kills=$2; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh --test
cmake -S . -B "$build" -G Ninja -DQUILLERY_TESTS=ON -DQUILLERY_WERROR=ON "${flags[@]}" >/dev/null
if ((backup_kills > 0)); then
  cmake --build "$build" --target quillery note_store_tool -- -j"${SOAK_JOBS:-2}"
  E2E_BACKUP_KILLS=$backup_kills exec bash tests/e2e/test_program_store_readers.sh "$build"
fi
cmake --build "$build" --target quillery_soak -- -j"${SOAK_JOBS:-2}"
if ((power_loss)); then
  cmake --build "$build" --target power_tests -- -j"${SOAK_JOBS:-2}"
  QUILLERY_POWER_NOTES=40 QUILLERY_POWER_THOROUGH=1 QUILLERY_POWER_LIMIT=5000 \
    "$build/tests/power_tests" --gtest_brief=1
fi
exec "$build/tests/quillery_soak" "${args[@]}"
