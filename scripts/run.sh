#!/usr/bin/env bash
# Sets up, builds and starts Orvane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
if [ -x build/src/orvane ]; then
  exec build/src/orvane
else
  echo "Đã dựng xong; chương trình chưa có cửa sổ." >&2
fi
