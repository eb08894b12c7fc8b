#!/usr/bin/env bash
# The window as the user meets it: its place and outer size on the screen, a press of "start"
# that brings counts into the label, and a close through the window manager that ends the
# program cleanly. With the desktop entry, that its StartupWMClass is the window's class.
#   window.sh PROGRAM ARTEFACT_DIR [DESKTOP_ENTRY]
set -euo pipefail
source "$(dirname "$0")/harness.sh"
desktop_entry=${3:-}
e2e_setup "$1" "$2"
e2e_start_x

e2e_launch
e2e_wait_window
e2e_wait_painted

# Openbox reparents the window into a frame of its own, a child of the root window, which
# draws the border and the title bar; that frame is the window's outer extent on the screen.
# _NET_FRAME_EXTENTS added to the client area must give the same rectangle, which checks that
# the right window was measured.
frame=$(e2e_frame "$e2e_win")
frame_report() {
    local cx cy cwidth cheight left right top bottom
    read -r x y width height <<<"$(e2e_outer_geometry "$frame")"
    read -r cx cy cwidth cheight <<<"$(e2e_outer_geometry "$e2e_win")"
    read -r left right top bottom <<<"$(xprop -id "$e2e_win" -notype _NET_FRAME_EXTENTS |
        sed 's/.*= //; s/,//g')"
    echo "frame ${width}x${height} at $x,$y; client ${cwidth}x${cheight} at $cx,$cy;" \
        "extents left $left right $right top $top bottom $bottom"
    [ "$((cx - left)) $((cy - top)) $((cwidth + left + right)) $((cheight + top + bottom))" = \
        "$x $y $width $height" ] ||
        e2e_fail "the frame does not match the client area and its extents"
}
# The fit comes once the window is framed (app/qt/outer_geometry.h), a little later.
deadline=$(($(e2e_now_ms) + 10000))
while frame_report >"$e2e_work/frame" && [ "$x $y $width $height" != "192 107 135 103" ] &&
    [ "$(e2e_now_ms)" -lt "$deadline" ]; do
    sleep 0.1
done
cat "$e2e_work/frame"
[ "$x $y $width $height" = "192 107 135 103" ] ||
    e2e_fail "the window covers ${width}x${height} at $x,$y, not 135x103 at 192,107"

# Docks match a running window to its desktop entry by the window's class.
if [ -n "$desktop_entry" ]; then
    wm_class=$(xprop -id "$e2e_win" -notype WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
    entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
    echo "window class \"$wm_class\", desktop entry's StartupWMClass \"$entry_class\""
    [ "$wm_class" = "$entry_class" ] ||
        e2e_fail "the window's class is \"$wm_class\", the desktop entry names \"$entry_class\""
fi

# Openbox closes a window that takes part in WM_DELETE_WINDOW by sending it that message, and
# kills any other.
xprop -id "$e2e_win" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW ||
    e2e_fail "the window does not take part in WM_DELETE_WINDOW"

# The label shows its design text, then a count: text again, a digit or two where "Label1" is six
# characters. A label that went blank, or shows some other word, is no count.
before=$e2e_work/label.before
e2e_capture_label "$before"
read -r dark design_width <<<"$(e2e_label_text "$before")"
[ "$dark" -gt 0 ] || e2e_fail "before the press the label shows no text"
echo "before the press the label's text is $design_width px wide"
e2e_press_start
now=$e2e_work/label.now
seen="unchanged"
deadline=$(($(e2e_now_ms) + 10000))
while :; do
    e2e_expect_running "while its label was watched"
    e2e_capture_label "$now"
    if ! cmp -s "$before" "$now"; then
        read -r dark width <<<"$(e2e_label_text "$now")"
        if [ "$dark" -eq 0 ]; then
            seen="blank"
        elif [ $((2 * width)) -ge "$design_width" ]; then
            seen="text $width px wide, too wide for a count"
        else
            break
        fi
    fi
    [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "10 s after a press the label is $seen"
    sleep 0.05
done
echo "after the press the label's text is $width px wide"
screenshot=$e2e_artefacts/window-after-start.png
timeout 30 import -silent -window "$frame" "$screenshot"
echo "screenshot: $screenshot"

e2e_expect_running "before the close"
# Counts in the label must not make the window grow or move.
frame_report
[ "$x $y $width $height" = "192 107 135 103" ] ||
    e2e_fail "after the press the window covers ${width}x${height} at $x,$y"
e2e_close_and_expect_exit
echo "exit code 0, $e2e_exit_ms ms after the close"
