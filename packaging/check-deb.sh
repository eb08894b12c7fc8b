#!/usr/bin/env bash
# Builds the Debian package from a release build with Debian's own compiler flags, checks it
# with lintian, installs it, starts the installed program in a private X server, closes its
# window through the window manager and expects a clean exit, then removes the package. The
# package is removed again however the check ends.
#   packaging/check-deb.sh [BUILD_DIR]     (default: build/deb; the folder is this script's own)
set -euo pipefail
# The package takes over the modes of what the install stages.
umask 022

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build/deb}
package=threadtest
program=/usr/bin/threadtest

fail() {
    echo "check-deb: $*" >&2
    exit 1
}

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    fail "installing the package needs root or sudo"
fi
for tool in cmake cpack file dpkg-buildflags dpkg-shlibdeps lintian Xvfb xauth mcookie openbox \
    xdotool xprop wmctrl; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps test installs it)"
done
# Someone's own copy stays untouched: this check would replace and then remove it.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    fail "$package is installed already; remove it first"
fi

# True while PID runs; a child that has ended but is not yet reaped counts as ended.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ] && [ "${stat%% *}" != X ]
}

work=$(mktemp -d "${TMPDIR:-/tmp}/threadtest-deb.XXXXXX")
installed=no
pids=() # the program, the window manager and the X server, last started first
cleanup() {
    local status=$? pid
    trap - EXIT
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$installed" = yes ]; then
        echo "Removing $package"
        "${as_root[@]}" dpkg --purge "$package" >/dev/null || status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Build: hardened as a Debian build would be, no tests or benchmarks.
echo "Building the package in $build_dir"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DTHREADTEST_BUILD_BENCH=OFF \
    -DTHREADTEST_WARNINGS_AS_ERRORS="${THREADTEST_WERROR:-OFF}" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build_dir"
rm -f "$build_dir"/"$package"_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/"$package"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one package, found: ${debs[*]}"
fi
deb=${debs[0]}
echo "Package: $deb"
dpkg-deb --field "$deb"

# Errors and warnings fail the check; infos are shown.
lintian_options=(--fail-on "error,warning" --display-info)
[ "$(id -u)" -ne 0 ] || lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb"
echo "lintian: no errors or warnings"

installed=yes
"${as_root[@]}" dpkg -i "$deb" >/dev/null
[ "$(dpkg-query -S "$program" 2>/dev/null)" = "$package: $program" ] ||
    fail "$program does not come from $package"

# A private X server on a display it picks itself, reachable through the unix socket with a
# cookie of its own. The number is known only once the server runs, so the cookie is stored
# for any host and any display: family ffff, empty address and display number.
xauthority=$work/xauthority
touch "$xauthority"
cookie_name=$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
printf 'ffff 0000  0000  0012 %s 0010 %s\n' "$cookie_name" "$(mcookie)" |
    xauth -q -f "$xauthority" nmerge -
Xvfb -displayfd 3 -auth "$xauthority" -nolisten tcp -screen 0 1024x768x24 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids=("$xvfb_pid" "${pids[@]}")
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    running "$xvfb_pid" || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report its display within 30 s"
display=:$(head -n1 "$work/display")
export DISPLAY=$display XAUTHORITY=$xauthority

# Openbox answers a close request with WM_DELETE_WINDOW, as a desktop's close button does.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids=("$!" "${pids[@]}")
for _ in $(seq 300); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not come up within 30 s: $(cat "$work/openbox.log")"

# The installed program, in an environment like a desktop session's.
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" QT_QPA_PLATFORM=xcb \
    "$program" >"$work/program.log" 2>"$work/program.stderr" &
program_pid=$!
pids=("$program_pid" "${pids[@]}")
window=""
for _ in $(seq 600); do
    running "$program_pid" ||
        fail "the program ended before its window appeared: $(cat "$work/program.stderr")"
    window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Test$' 2>/dev/null |
        head -n1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window \"Test\" within 60 s"
echo "Window \"Test\" is up"

# The desktop entry's StartupWMClass must be the class the window really carries, or a
# desktop would not match the running window to its launcher.
wm_class=$(xprop -id "$window" -notype WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
desktop_entry=$(dpkg-query -L "$package" | grep '^/usr/share/applications/.*\.desktop$')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[ "$wm_class" = "$entry_class" ] ||
    fail "the window's class is \"$wm_class\", the desktop entry says \"$entry_class\""

wmctrl -i -c "$window"
for _ in $(seq 100); do
    running "$program_pid" || break
    sleep 0.1
done
! running "$program_pid" || fail "still running 10 s after its window was closed"
code=0
wait "$program_pid" || code=$?
pids=("${pids[@]:1}")
[ "$code" -eq 0 ] || fail "the program ended with code $code: $(cat "$work/program.stderr")"
[ ! -s "$work/program.stderr" ] || fail "the program printed on stderr: $(cat "$work/program.stderr")"
echo "The installed program closed cleanly"
