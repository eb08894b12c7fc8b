# Shared by the end-to-end tests, which source it: a private X server with a window manager (or a
# Wayland compositor without a screen), the program in a clean session-like environment, and the
# few queries the tests make. Every process started here that still runs is ended when the
# sourcing script exits.

set -euo pipefail

readonly e2e_skip_code=77
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly e2e_dir
# Where the window's controls sit in its client area.
readonly e2e_button_x=$((28 + 57 / 2)) e2e_button_y=$((16 + 17 / 2))
readonly e2e_label_x=4 e2e_label_y=48 e2e_label_width=109 e2e_label_height=21
# How many of the label's rows the client area shows: a tall title bar takes some (window.sh).
e2e_label_rows=$e2e_label_height
# How long the program may take to end once its window is closed: a deadline that tells a hang,
# not a speed target. Under AddressSanitizer's leak scan, with the end-to-end tests side by side
# on two cores, it ends within half a second; a heavy build beside them once made that six.
readonly e2e_close_limit_ms=10000

# The children started here, each beside the start time it had then (e2e_track says why).
e2e_pids=()
declare -A e2e_started=()
e2e_arguments=()
e2e_launches=0
e2e_work=""

e2e_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

e2e_skip() {
    echo "SKIP: $*"
    exit "$e2e_skip_code"
}

e2e_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# e2e_setup PROGRAM ARTEFACT_DIR
e2e_setup() {
    [ $# -ge 2 ] || e2e_fail "usage: $0 PROGRAM ARTEFACT_DIR"
    e2e_program=$1
    e2e_artefacts=$2
    command -v Xvfb >/dev/null ||
        e2e_skip "Xvfb is not installed, so there is no X server to run the window in"
    local tool
    for tool in xauth mcookie dbus-daemon xdotool xwininfo xprop wmctrl import identify \
        convert; do
        command -v "$tool" >/dev/null ||
            e2e_fail "$tool is missing (scripts/install-deps test installs it)"
    done
    [ -x "$e2e_program" ] || e2e_fail "no program at $e2e_program"
    mkdir -p "$e2e_artefacts"
    e2e_work=$(mktemp -d "${TMPDIR:-/tmp}/threadtest-e2e.XXXXXX")
    # Others may need to reach the program's copy and their own session folder in here.
    chmod 711 "$e2e_work"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM HUP
}

e2e_cleanup() {
    local status=$? pid index
    trap - EXIT
    # The program first, the X server last.
    for ((index = ${#e2e_pids[@]} - 1; index >= 0; index--)); do
        pid=${e2e_pids[index]}
        e2e_signal TERM "$pid"
        # A process that ignores the polite request gets the hard one after a second.
        for _ in $(seq 50); do
            e2e_running "$pid" || break
            sleep 0.02
        done
        e2e_signal KILL "$pid"
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$e2e_work" ]; then
        if [ "$status" -ne 0 ] && [ "$status" -ne "$e2e_skip_code" ]; then
            cp "$e2e_work"/*.log "$e2e_work"/*.stderr "$e2e_work"/wm/cache/openbox/*.log \
                "$e2e_artefacts"/ 2>/dev/null || true
            echo "logs kept in $e2e_artefacts" >&2
        fi
        rm -rf "$e2e_work"
    fi
    exit "$status"
}

# Prints "STATE START_TIME" of process PID (its start in clock ticks since boot), or nothing
# once it has gone.
e2e_process() {
    local stat fields
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    # The name, in brackets, may hold spaces; the state is the first field after it.
    read -ra fields <<<"${stat##*) }"
    echo "${fields[0]} ${fields[19]}"
}

# e2e_track PID: records a child just started. Bash reaps a child that ends at once, and the
# system may hand its id to another process within seconds: the id alone names no process, the
# id and the start time it had at birth do.
e2e_track() {
    local state_and_start
    state_and_start=$(e2e_process "$1")
    e2e_pids+=("$1")
    e2e_started[$1]=${state_and_start#* }
}

# True while the child PID is alive; a child that has ended, reaped or not, counts as ended, as
# does a process that has since taken over its id.
e2e_running() {
    local state start
    read -r state start <<<"$(e2e_process "$1")"
    [ -n "$start" ] && [ "$start" = "${e2e_started[$1]:-}" ] && [ "$state" != Z ] &&
        [ "$state" != X ]
}

# e2e_signal SIGNAL PID: signals the child PID if it still runs, and never whoever holds its
# id after it.
e2e_signal() {
    if e2e_running "$2"; then
        kill -"$1" "$2" 2>/dev/null || true
    fi
}

e2e_forget_pid() {
    local pid kept=()
    for pid in "${e2e_pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    e2e_pids=("${kept[@]}")
    unset "e2e_started[$1]"
}

# e2e_start_x [MANAGER]: starts Xvfb on a display number it picks itself, reachable only through
# the unix socket and a cookie of its own, then the window manager MANAGER on it (openbox, the
# default; metacity; i3). Exports DISPLAY and XAUTHORITY.
e2e_start_x() {
    local manager=${1:-openbox} cookie number="" deadline
    e2e_xauth=$e2e_work/xauthority
    cookie=$(mcookie)
    # The display number is known only once the server has chosen it, so the cookie is stored
    # for any address and any display: family ffff, empty address, empty display number.
    touch "$e2e_xauth"
    xauth -q -f "$e2e_xauth" nmerge - <<<"ffff 0000  0000  0012 $(printf %s \
        MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n') 0010 $cookie"
    # Made before the server starts, so that the first read never races its creation.
    : >"$e2e_work/display"
    Xvfb -displayfd 3 -auth "$e2e_xauth" -nolisten tcp -noreset -screen 0 1024x768x24 \
        3>"$e2e_work/display" >"$e2e_work/xvfb.log" 2>&1 &
    e2e_xvfb_pid=$!
    e2e_track "$e2e_xvfb_pid"
    deadline=$(($(e2e_now_ms) + 30000))
    while :; do
        number=$(head -n1 "$e2e_work/display")
        [ -n "$number" ] && break
        e2e_running "$e2e_xvfb_pid" || e2e_fail "Xvfb ended: $(cat "$e2e_work/xvfb.log")"
        [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "Xvfb did not report its display"
        sleep 0.05
    done
    export DISPLAY=:$number XAUTHORITY=$e2e_xauth
    e2e_root=$(xwininfo -root | awk '/Window id:/ {print $4}')

    e2e_start_manager "$manager"
    echo "X server $DISPLAY with $manager is up"
}

# The window managers the tests run under, each as started and as it names itself once it
# manages the screen. Each reads the tests' settings, not the account's.
e2e_start_manager() {
    local command name check deadline
    case $1 in
        openbox)
            command=(openbox --sm-disable --config-file "$e2e_dir/openbox-rc.xml")
            name=Openbox
            ;;
        metacity)
            # Its title bar is tall for the window: the frame keeps the outer size.
            command=(metacity --replace)
            name=Metacity
            ;;
        i3)
            command=(i3 -c "$e2e_dir/i3-config")
            name=i3
            ;;
        *) e2e_fail "no window manager $1 in the tests" ;;
    esac
    command -v "${command[0]}" >/dev/null ||
        e2e_fail "${command[0]} is missing (scripts/install-deps test installs it)"
    mkdir -p "$e2e_work/wm"
    HOME=$e2e_work/wm XDG_CONFIG_HOME=$e2e_work/wm/config XDG_CACHE_HOME=$e2e_work/wm/cache \
        XDG_DATA_HOME=$e2e_work/wm/data XDG_RUNTIME_DIR=$e2e_work/wm GSETTINGS_BACKEND=memory \
        "${command[@]}" >"$e2e_work/$1.log" 2>&1 &
    e2e_wm_pid=$!
    e2e_track "$e2e_wm_pid"
    deadline=$(($(e2e_now_ms) + 30000))
    while :; do
        check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null |
            awk '/window id/ {print $NF}')
        if [ -n "$check" ] &&
            xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | grep -q "\"$name\""; then
            break
        fi
        e2e_running "$e2e_wm_pid" || e2e_fail "$1 ended: $(cat "$e2e_work/$1.log")"
        [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "$1 did not come up"
        sleep 0.05
    done
}

# Starts weston without a screen (its headless backend), where Qt draws the window's frame, and
# sets e2e_wayland to its socket, which the program is given instead of an X display.
e2e_start_weston() {
    local runtime=$e2e_work/weston deadline
    for tool in weston weston-screenshooter; do
        command -v "$tool" >/dev/null ||
            e2e_fail "$tool is missing (scripts/install-deps test installs it)"
    done
    mkdir -m 700 "$runtime"
    # --debug lets the screenshooter take pictures of the screen.
    XDG_RUNTIME_DIR=$runtime HOME=$runtime weston --backend=headless-backend.so --use-pixman \
        --width=1024 --height=768 --socket=wayland-threadtest --config="$e2e_dir/weston.ini" \
        --debug >"$e2e_work/weston.log" 2>&1 &
    e2e_wm_pid=$!
    e2e_track "$e2e_wm_pid"
    e2e_wayland=$runtime/wayland-threadtest
    deadline=$(($(e2e_now_ms) + 30000))
    until [ -S "$e2e_wayland" ]; do
        e2e_running "$e2e_wm_pid" || e2e_fail "weston ended: $(cat "$e2e_work/weston.log")"
        [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "weston did not come up"
        sleep 0.05
    done
    echo "weston on $e2e_wayland is up"
}

# e2e_wayland_screenshot FILE: a picture of weston's whole screen as PNG.
e2e_wayland_screenshot() {
    local shots=$e2e_work/shots
    rm -rf "$shots"
    mkdir -p "$shots"
    (cd "$shots" && XDG_RUNTIME_DIR=$e2e_work/weston WAYLAND_DISPLAY=$e2e_wayland \
        timeout 30 weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$shots"/*.png "$1"
}

# A desktop session for USER, as a login would give it: a home, a private runtime folder and
# a session bus, so that the toolkit finds what it expects and warns about nothing. Sets
# e2e_session to the session's folder.
e2e_session() {
    local user=$1 runner=()
    e2e_session=$e2e_work/session-$user
    [ ! -d "$e2e_session" ] || return 0
    mkdir -p "$e2e_session/home" "$e2e_session/runtime"
    chmod 700 "$e2e_session/runtime"
    if [ -n "${e2e_xauth:-}" ]; then
        cp "$e2e_xauth" "$e2e_session/xauthority"
        chmod 600 "$e2e_session/xauthority"
    fi
    if [ "$user" != "$(id -un)" ]; then
        chown -R "$user:" "$e2e_session"
        runner=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups --)
    fi
    "${runner[@]}" dbus-daemon --config-file="$e2e_dir/session-bus.conf" --nofork \
        --address="unix:path=$e2e_session/runtime/bus" >"$e2e_work/bus-$user.log" 2>&1 &
    local bus=$! deadline=$(($(e2e_now_ms) + 30000))
    e2e_track "$bus"
    until [ -S "$e2e_session/runtime/bus" ]; do
        e2e_running "$bus" || e2e_fail "the session bus ended: $(cat "$e2e_work/bus-$user.log")"
        [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "the session bus did not come up"
        sleep 0.02
    done
}

# e2e_launch [USER]: starts the program as USER (default: this account) with a clean
# environment that keeps only the sanitizers' settings, and with the arguments in the array
# e2e_arguments, if any. Sets e2e_pid and e2e_stderr.
e2e_launch() {
    local user=${1:-$(id -un)} runner=() name passed=() display
    e2e_session "$user"
    if [ -n "${e2e_wayland:-}" ]; then
        display=(WAYLAND_DISPLAY="$e2e_wayland" QT_QPA_PLATFORM=wayland)
    else
        display=(DISPLAY="$DISPLAY" XAUTHORITY="$e2e_session/xauthority" QT_QPA_PLATFORM=xcb)
    fi
    if [ "$user" != "$(id -un)" ]; then
        runner=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups --)
    fi
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
        [ -z "${!name:-}" ] || passed+=("$name=${!name}")
    done
    e2e_launches=$((e2e_launches + 1))
    e2e_stderr=$e2e_work/program.$e2e_launches.stderr
    "${runner[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$e2e_session/home" \
        XDG_RUNTIME_DIR="$e2e_session/runtime" "${display[@]}" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$e2e_session/runtime/bus" "${passed[@]}" "$e2e_program" "${e2e_arguments[@]}" >"$e2e_work/program.$e2e_launches.log" \
        2>"$e2e_stderr" &
    e2e_pid=$!
    e2e_track "$e2e_pid"
}

# Fails, with what the program printed, unless it is still running.
e2e_expect_running() {
    if ! e2e_running "$e2e_pid"; then
        local code=0
        wait "$e2e_pid" || code=$?
        e2e_forget_pid "$e2e_pid"
        e2e_fail "the program ended with code $code $*; its stderr:
$(cat "$e2e_stderr")"
    fi
}

# e2e_wait_window [NAME]: waits for the program's visible window whose name matches the
# pattern NAME (default: "Test") and sets e2e_win to it.
e2e_wait_window() {
    local deadline=$(($(e2e_now_ms) + 60000)) name=${1-^Test$}
    e2e_win=""
    while [ -z "$e2e_win" ]; do
        e2e_expect_running "before its window appeared"
        [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "no window \"$name\" within 60 s"
        sleep 0.05
        e2e_win=$(xdotool search --onlyvisible --pid "$e2e_pid" --name "$name" 2>/dev/null |
            head -n1) || true
    done
}

# Writes the label's pixels as PPM to FILE.
e2e_capture_label() {
    timeout 30 import -silent -window "$e2e_win" \
        -crop "${e2e_label_width}x$e2e_label_rows+$e2e_label_x+$e2e_label_y" +repage "ppm:$1"
}

# Waits until the label has been drawn: not one flat colour, and the same in two captures.
e2e_wait_painted() {
    local deadline=$(($(e2e_now_ms) + 30000)) before=$e2e_work/painted.a after=$e2e_work/painted.b
    e2e_capture_label "$before"
    while :; do
        e2e_expect_running "while its window was being drawn"
        [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "the label was not drawn within 30 s"
        sleep 0.2
        e2e_capture_label "$after"
        if cmp -s "$before" "$after" && [ "$(identify -format %k "ppm:$after")" -gt 1 ]; then
            return
        fi
        mv "$after" "$before"
    done
}

# e2e_label_text FILE: prints "DARK WIDTH" for a captured label: how many of its pixels are dark,
# as text is on the window's face, and how wide the box around them is; "0 0" when it is blank.
e2e_label_text() {
    local dark box=0x0
    dark=$(convert "ppm:$1" -colorspace Gray -threshold 50% -negate \
        -format '%[fx:round(mean * w * h)]' info:)
    if [ "$dark" -gt 0 ]; then
        box=$(convert "ppm:$1" -colorspace Gray -threshold 50% -format '%@' info:)
    fi
    echo "$dark ${box%%x*}"
}

# e2e_wait_label_change REFERENCE SECONDS: true once the label differs from REFERENCE.
e2e_wait_label_change() {
    local deadline=$(($(e2e_now_ms) + $2 * 1000)) now=$e2e_work/label.now
    while [ "$(e2e_now_ms)" -lt "$deadline" ]; do
        e2e_expect_running "while its label was watched"
        e2e_capture_label "$now"
        cmp -s "$1" "$now" || return 0
        sleep 0.05
    done
    return 1
}

# e2e_press_start [TIMES [DELAY_MS]]: clicks the "start" button.
e2e_press_start() {
    xdotool mousemove --window "$e2e_win" "$e2e_button_x" "$e2e_button_y" \
        click --repeat "${1:-1}" --delay "${2:-10}" 1
}

e2e_threads() { awk '/^Threads:/ {print $2}' "/proc/$e2e_pid/status"; }

# e2e_wait_threads COUNT SECONDS: true once the program runs at least COUNT threads.
e2e_wait_threads() {
    local deadline=$(($(e2e_now_ms) + $2 * 1000))
    while [ "$(e2e_threads)" -lt "$1" ]; do
        e2e_expect_running "while its threads were counted"
        [ "$(e2e_now_ms)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}

# The window manager's frame around the window: the top-level window that holds it.
e2e_frame() {
    local window=$1 parent
    while :; do
        parent=$(xwininfo -tree -id "$window" | awk '/Parent window id:/ {print $4}')
        [ "$((parent))" -ne "$((e2e_root))" ] || break
        window=$parent
    done
    echo "$window"
}

# Prints "X Y WIDTH HEIGHT" of what WINDOW covers on the screen, its own border included.
e2e_outer_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} /Border width:/ {b = $NF}
        END {print x - b, y - b, w + 2 * b, h + 2 * b}'
}

# Asks the window manager to close the window, as its close button would: openbox answers
# _NET_CLOSE_WINDOW with WM_DELETE_WINDOW to a window that takes part in that protocol.
e2e_request_close() {
    wmctrl -i -c "$(printf '0x%x' "$e2e_win")"
}

# Closes the window and expects the program to end with code 0 within the limit, having printed
# nothing on stderr. Sets e2e_exit_ms.
e2e_close_and_expect_exit() {
    local start code=0
    start=$(e2e_now_ms)
    e2e_request_close
    while e2e_running "$e2e_pid" && [ $(($(e2e_now_ms) - start)) -le "$e2e_close_limit_ms" ]; do
        sleep 0.01
    done
    e2e_exit_ms=$(($(e2e_now_ms) - start))
    if e2e_running "$e2e_pid"; then
        e2e_signal KILL "$e2e_pid"
        wait "$e2e_pid" || true
        e2e_forget_pid "$e2e_pid"
        e2e_fail "still running $((e2e_close_limit_ms / 1000)) s after the window was closed; its stderr:
$(cat "$e2e_stderr")"
    fi
    wait "$e2e_pid" || code=$?
    e2e_forget_pid "$e2e_pid"
    [ "$code" -eq 0 ] || e2e_fail "ended with code $code after the close; its stderr:
$(cat "$e2e_stderr")"
    [ ! -s "$e2e_stderr" ] || e2e_fail "printed on stderr:
$(cat "$e2e_stderr")"
}
