#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages only.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev googletest libbenchmark-dev
  nlohmann-json3-dev libsodium-dev libicu-dev libcurl4-openssl-dev libbrotli-dev
  libwebkit2gtk-4.1-dev libcups2-dev libglib2.0-dev
  xvfb xauth xdotool x11-utils imagemagick xclip
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils fonts-dejavu-core
  binutils-mingw-w64-x86-64 librsvg2-bin icoutils
  openssl python3 curl node-jsdom
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v node >/dev/null || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
