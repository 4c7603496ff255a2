#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, the same under ASan and UBSan, and the rest;
# then builds the Release configuration a packager builds, so that it stays warning-free too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_UNIT_ONLY=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit

scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release
