#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1, with extra CMake options after it),
# with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}; shift || true
cmake -S . -B "$dir" -G Ninja -DORVANE_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
