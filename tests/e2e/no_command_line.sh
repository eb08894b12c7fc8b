#!/usr/bin/env bash
# The program takes no command line. Started with the options by which Qt would pick another
# platform or display, restyle, place, size or name the window, or lay it out from right to left,
# it starts and looks exactly as it does with none: the same title, class, place and pixels.
# (Right to left alone would not show: the controls have fixed places and the texts are Latin.)
#   no_command_line.sh PROGRAM ARTEFACT_DIR
set -euo pipefail
source "$(dirname "$0")/harness.sh"
e2e_setup "$@"
e2e_start_x

stylesheet=$e2e_work/loud.qss
echo '* { background: rgb(255, 0, 255); color: rgb(0, 255, 0); }' >"$stylesheet"

# observe NAME: launches, waits for the fitted window and records what it shows in NAME.*.
observe() {
    local deadline frame
    e2e_launch
    # Any window of the program, so that a wrong title is told at once.
    e2e_wait_window .
    e2e_wait_painted
    frame=$(e2e_frame "$e2e_win")
    deadline=$(($(e2e_now_ms) + 10000))
    while [ "$(e2e_outer_geometry "$frame")" != "192 107 135 103" ] &&
        [ "$(e2e_now_ms)" -lt "$deadline" ]; do
        sleep 0.1
    done
    {
        echo "title $(xdotool getwindowname "$e2e_win")"
        xprop -id "$e2e_win" WM_CLASS
        echo "outer $(e2e_outer_geometry "$frame")"
    } >"$e2e_work/$1.facts"
    timeout 30 import -silent -window "$e2e_win" "ppm:$e2e_work/$1.ppm"
    e2e_close_and_expect_exit
}

observe plain
cat "$e2e_work/plain.facts"
e2e_arguments=(-platform threadtest-no-such-plugin -display :999 -reverse -stylesheet "$stylesheet"
    -style windows -geometry 300x200+500+400 -qwindowgeometry 300x200+500+400
    -qwindowtitle Other -title Other -name other -session other)
observe with-options
echo "started with: ${e2e_arguments[*]}"
if ! diff "$e2e_work/plain.facts" "$e2e_work/with-options.facts" >&2; then
    e2e_fail "the window started with options differs from the one started with none"
fi
if ! cmp -s "$e2e_work/plain.ppm" "$e2e_work/with-options.ppm"; then
    cp "$e2e_work"/*.ppm "$e2e_artefacts"/
    e2e_fail "the window started with options looks different from the one started with none" \
        "(both kept in $e2e_artefacts)"
fi
echo "the same window, title, class, place and pixels as with no arguments"
