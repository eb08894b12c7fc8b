#!/usr/bin/env bash
# The window as the user meets it under one X11 window manager, judged by what that kind of
# manager promises: its place and outer size on the screen, a press of Space that reaches the
# "start" button through the focus and brings counts into the label, and a close through the
# window manager that ends the program cleanly. Also the names window lists show: the icon name
# by the file-name rule, for the program and (under openbox) for a renamed copy, and with the
# desktop entry, that its StartupWMClass is the window's class.
#   window.sh PROGRAM ARTEFACT_DIR [MANAGER [DESKTOP_ENTRY]]
# MANAGER is one of
#   openbox   frames the window as asked: the frame is 135x103 at 192,107, the label whole;
#   metacity  the same frame, but its title bar is taller than the design's, so the client area
#             is shorter and shows only the label's top rows;
#   i3        tiles: the window fills the tile it is given, painted whole, the label whole.
set -euo pipefail
source "$(dirname "$0")/harness.sh"
manager=${3:-openbox}
desktop_entry=${4:-}
case $manager in
    openbox | metacity | i3) ;;
    *) e2e_fail "no promises known for the window manager $manager" ;;
esac
e2e_setup "$1" "$2"
e2e_start_x "$manager"

e2e_launch
e2e_wait_window
e2e_wait_painted

# The client area, and the frame the manager reports around it (_NET_FRAME_EXTENTS): together
# the rectangle the window covers on the screen, the frame's visible part. Sets x y width height
# for the outer rectangle and cwidth cheight for the client area.
frame_report() {
    local cx cy left right top bottom
    read -r cx cy cwidth cheight <<<"$(e2e_outer_geometry "$e2e_win")"
    # None reported counts as no frame.
    read -r left right top bottom _ <<<"$(xprop -id "$e2e_win" -notype _NET_FRAME_EXTENTS |
        sed -n 's/.*= //; s/,//gp') 0 0 0 0"
    x=$((cx - left)) y=$((cy - top)) width=$((cwidth + left + right))
    height=$((cheight + top + bottom))
    echo "outer ${width}x${height} at $x,$y; client ${cwidth}x${cheight} at $cx,$cy;" \
        "extents left $left right $right top $top bottom $bottom"
}
frame=$(e2e_frame "$e2e_win")
if [ "$manager" = i3 ]; then
    # The tile's size comes with the map; the window must keep it.
    frame_report >"$e2e_work/frame"
    cat "$e2e_work/frame"
    [ "$cwidth" -gt 135 ] && [ "$cheight" -gt 103 ] ||
        e2e_fail "the window's client area is ${cwidth}x${cheight}, not the tile it was given"
    # Every part of the tile is painted: the far side of it, away from the controls, is the
    # window's face, the one colour of the corner the controls leave empty.
    timeout 30 import -silent -window "$e2e_win" "ppm:$e2e_work/tile.ppm"
    far=$(convert "ppm:$e2e_work/tile.ppm" -crop "$((cwidth - 140))x$((cheight - 110))+140+110" \
        +repage -format '%k %[pixel:p{0,0}]' info:)
    face=$(convert "ppm:$e2e_work/tile.ppm" -format '%[pixel:p{2,2}]' info:)
    echo "tile beyond the controls: $far; the face: $face"
    [ "$far" = "1 $face" ] ||
        e2e_fail "the tile is not painted whole: beyond the controls it shows $far, the face is $face"
else
    # Where the manager tells the frame before mapping, the window is mapped at its place;
    # elsewhere it is fitted once framed (app/qt/outer_geometry.h), a little later.
    deadline=$(($(e2e_now_ms) + 10000))
    while frame_report >"$e2e_work/frame" && [ "$x $y $width $height" != "192 107 135 103" ] &&
        [ "$(e2e_now_ms)" -lt "$deadline" ]; do
        sleep 0.1
    done
    cat "$e2e_work/frame"
    [ "$x $y $width $height" = "192 107 135 103" ] ||
        e2e_fail "the window covers ${width}x${height} at $x,$y, not 135x103 at 192,107"
    # Openbox's frame is a window of that very size, which checks that the right window was
    # measured; metacity's holds invisible borders to grab for resizing.
    if [ "$manager" = openbox ] && [ "$(e2e_outer_geometry "$frame")" != "$x $y $width $height" ]
    then
        e2e_fail "openbox's frame covers $(e2e_outer_geometry "$frame"), not the client area" \
            "and its extents"
    fi
fi
outer="$x $y $width $height"
# The label sits at the same place in the client area under every manager.
e2e_label_rows=$((cheight - e2e_label_y < e2e_label_height ? cheight - e2e_label_y : e2e_label_height))
if [ "$manager" = metacity ]; then
    [ "$e2e_label_rows" -gt 0 ] && [ "$e2e_label_rows" -lt "$e2e_label_height" ] ||
        e2e_fail "$e2e_label_rows of the label's $e2e_label_height rows show under a tall title bar"
    echo "the tall title bar leaves $e2e_label_rows of the label's $e2e_label_height rows"
else
    [ "$e2e_label_rows" -eq "$e2e_label_height" ] && [ "$cwidth" -ge $((e2e_label_x + e2e_label_width)) ] ||
        e2e_fail "the client area ${cwidth}x${cheight} cuts the label"
fi

# The name the file-name rule gives the program's file, its first character as it is.
rule_name() {
    local name=${1##*/} rest
    name=${name%%.*}
    rest=${name:1}
    echo "${name:0:1}${rest,,}"
}
expect_icon_name() {
    local icon_name
    icon_name=$(xprop -id "$e2e_win" -notype _NET_WM_ICON_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')
    echo "icon name \"$icon_name\" for ${e2e_program##*/}"
    [ "$icon_name" = "$1" ] ||
        e2e_fail "the icon name is \"$icon_name\", not the rule's \"$1\" for ${e2e_program##*/}"
}
expect_icon_name "$(rule_name "$e2e_program")"

# Docks match a running window to its desktop entry by the window's class.
if [ -n "$desktop_entry" ]; then
    wm_class=$(xprop -id "$e2e_win" -notype WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
    entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
    echo "window class \"$wm_class\", desktop entry's StartupWMClass \"$entry_class\""
    [ "$wm_class" = "$entry_class" ] ||
        e2e_fail "the window's class is \"$wm_class\", the desktop entry names \"$entry_class\""
fi

# The managers close a window that takes part in WM_DELETE_WINDOW by sending it that message.
xprop -id "$e2e_win" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW ||
    e2e_fail "the window does not take part in WM_DELETE_WINDOW"

# The label shows its design text, then a count: text again, a digit or two where "Label1" is six
# characters. A label that went blank, or shows some other word, is no count. Space reaches the
# button only if the manager gave the new window the focus and the button holds it.
before=$e2e_work/label.before
e2e_capture_label "$before"
read -r dark design_width <<<"$(e2e_label_text "$before")"
[ "$dark" -gt 0 ] || e2e_fail "before the press the label shows no text"
echo "before the press the label's text is $design_width px wide"
xdotool key space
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
    [ "$(e2e_now_ms)" -lt "$deadline" ] ||
        e2e_fail "10 s after Space was pressed in the new window the label is $seen"
    sleep 0.05
done
echo "after the press the label's text is $width px wide"
screenshot=$e2e_artefacts/window-after-start.png
timeout 30 import -silent -window "$frame" "$screenshot"
echo "screenshot: $screenshot"

e2e_expect_running "before the close"
# Counts in the label must not make the window grow or move.
frame_report
[ "$x $y $width $height" = "$outer" ] ||
    e2e_fail "after the press the window covers ${width}x${height} at $x,$y, not as before"
e2e_close_and_expect_exit
echo "exit code 0, $e2e_exit_ms ms after the close"

if [ "$manager" = openbox ]; then
    # A copy under another name takes its names from its own file.
    install -m 755 "$e2e_program" "$e2e_work/MyTEST.v2.bin"
    e2e_program=$e2e_work/MyTEST.v2.bin
    e2e_launch
    e2e_wait_window
    expect_icon_name Mytest
    e2e_close_and_expect_exit
fi
