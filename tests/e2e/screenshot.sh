#!/usr/bin/env bash
# The README's picture can be made again: tools/screenshot writes a PNG of two window-sized
# halves, and the half after the press differs from the one before it.
#   screenshot.sh PROGRAM ARTEFACT_DIR
source "$(dirname "$0")/harness.sh"
program=$1
artefacts=$2
command -v Xvfb >/dev/null || e2e_skip "Xvfb is not installed"
rm -rf "$artefacts"
mkdir -p "$artefacts"
picture=$artefacts/window.png
status=0
bash "$(dirname "$0")/../../tools/screenshot" -o "$picture" "$program" || status=$?
[ "$status" -eq 0 ] || e2e_fail "tools/screenshot ended with status $status"
[ -f "$picture" ] || e2e_fail "tools/screenshot made no $picture"

read -r format width height <<<"$(identify -format '%m %w %h\n' "$picture" | head -n 1)"
echo "$picture: $format ${width}x${height}, $(stat -c %s "$picture") bytes"
[ "$format" = PNG ] || e2e_fail "the picture is $format, not PNG"
# Two copies of a window of some 135x103 pixels, each with a margin.
[ "$width" -ge 200 ] && [ "$width" -le 1000 ] && [ "$height" -ge 80 ] && [ "$height" -le 400 ] &&
    [ "$width" -ge $((2 * height)) ] ||
    e2e_fail "the picture is ${width}x${height}, not two small windows side by side"
[ "$((width % 2))" -eq 0 ] ||
    e2e_fail "the picture's width $width does not split into two halves"
half=$((width / 2))
convert "$picture" -crop "${half}x${height}+0+0" +repage "$artefacts/before.png"
convert "$picture" -crop "${half}x${height}+${half}+0" +repage "$artefacts/after.png"
for part in before after; do
    colours=$(identify -format %k "$artefacts/$part.png")
    [ "$colours" -gt 8 ] || e2e_fail "the window $part the press is blank: $colours colours"
done
differing=$(compare -metric AE "$artefacts/before.png" "$artefacts/after.png" null: 2>&1 ||
    true)
echo "$differing pixels differ between the halves"
[ "${differing%%.*}" -gt 0 ] 2>/dev/null ||
    e2e_fail "the window after the press looks the same as before it ($differing pixels differ)"
