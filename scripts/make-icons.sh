#!/usr/bin/env bash
# Renders icons/orvane.svg into the icon files and the pages' logo. Its output is committed, so a
# build needs none of these tools; run it again only after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (packages librsvg2-bin, icoutils)" >&2; exit 1; }
done

svg=icons/orvane.svg
render() { rsvg-convert --width "$1" --height "$1" --format png "$svg" --output "$2"; }

render 32 icons/32x32.png
render 128 icons/128x128.png
render 512 icons/icon.png
render 192 giao-dien/logo.png

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
entries=()
for size in 16 24 32 48 64 256; do
  render "$size" "$work/$size.png"
  entries+=(--raw="$work/$size.png")
done
# --raw keeps each size as a PNG entry (32 bpp RGBA) instead of a bitmap.
icotool --create --output=icons/icon.ico "${entries[@]}"
