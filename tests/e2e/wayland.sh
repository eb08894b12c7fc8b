#!/usr/bin/env bash
# The window under a Wayland compositor where Qt draws the frame: weston, without a screen. The
# compositor, not the program, places a window there, so what the design promises is its outer
# size: 135x103, Qt's frame included, the whole of it drawn, and nothing on stderr. Weston takes
# no input but from devices, so the press and the close are the X11 managers' tests' to judge.
#   wayland.sh PROGRAM ARTEFACT_DIR
set -euo pipefail
source "$(dirname "$0")/harness.sh"
e2e_setup "$@"
e2e_start_weston
e2e_launch

# On the black screen the window is all that shows: the box around what is not black is its
# outer extent, once two pictures in a row agree on it.
screen=$e2e_work/screen.png
box="" previous=""
deadline=$(($(e2e_now_ms) + 60000))
while :; do
    e2e_expect_running "before its window appeared"
    if e2e_wayland_screenshot "$screen"; then
        box=$(convert "$screen" -format '%@' info:)
        [ "$box" != "$previous" ] || [ "${box%%x*}" -le 1 ] || break
        previous=$box
    fi
    [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "no window on weston's screen within 60 s"
    sleep 0.2
done
cp "$screen" "$e2e_artefacts/screen.png"
echo "the window covers $box on weston's screen (picture in $e2e_artefacts/screen.png)"
[ "${box%%+*}" = 135x103 ] ||
    e2e_fail "the window covers ${box%%+*}, not 135x103, frame included"
colours=$(convert "$screen" -crop "$box" +repage -format %k info:)
[ "$colours" -gt 8 ] || e2e_fail "the window is not drawn: $colours colours"
e2e_expect_running "once its window was drawn"
[ ! -s "$e2e_stderr" ] || e2e_fail "printed on stderr:
$(cat "$e2e_stderr")"
