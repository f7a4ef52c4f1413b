#!/usr/bin/env bash
# Installs what is missing, builds Quillery and starts it on its default
# data location.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target quillery
exec build/quillery "$@"
