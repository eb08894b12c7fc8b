#!/usr/bin/env bash
# Usage: packaging/check-deb.sh [BUILD_DIR]
#          (default: build/deb; the folder is this script's own)
# Builds the Debian package with build-deb.sh (a release build with Debian's own flags), checks it
# with lintian, installs it, starts the installed program in a private X server, closes its
# window through the window manager and expects a clean exit, then removes the package. The
# package is removed again however the check ends. Installing needs root or sudo; a threadtest
# installed already stops the check.
. "$(dirname "$0")/../scripts/lib/usage.sh"
check_arguments 0 1 "$@"
set -euo pipefail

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
for tool in lintian Xvfb xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps test installs it)"
done
# Someone's own copy stays untouched: this check would replace and then remove it.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    fail "$package is installed already; remove it first"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/threadtest-deb.XXXXXX")
installed=no
cleanup() {
    local status=$?
    trap - EXIT
    if [ "$installed" = yes ]; then
        echo "Removing $package"
        "${as_root[@]}" dpkg --purge "$package" >/dev/null || status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

echo "Building the package in $build_dir"
deb=$("$source_dir/packaging/build-deb.sh" "$build_dir")
echo "Package: $deb"
dpkg-deb --field "$deb"
# The checksum a release publishes beside it.
(cd "$(dirname "$deb")" && sha256sum --check --strict SHA256SUMS) ||
    fail "SHA256SUMS beside $(basename "$deb") does not vouch for it"

# Errors and warnings fail the check; infos are shown.
lintian_options=(--fail-on "error,warning" --display-info)
[ "$(id -u)" -ne 0 ] || lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb"
echo "lintian: no errors or warnings"

installed=yes
"${as_root[@]}" dpkg -i "$deb" >/dev/null
[ "$(dpkg-query -S "$program" 2>/dev/null)" = "$package: $program" ] ||
    fail "$program does not come from $package"

# The installed program in the end-to-end tests' X server with its window manager, which
# answers a close request with WM_DELETE_WINDOW as a desktop's close button does. A subshell,
# so that the harness ends its own processes before the package goes.
(
    # shellcheck source=../tests/e2e/harness.sh
    source "$source_dir/tests/e2e/harness.sh"
    e2e_setup "$program" "$work/session"
    e2e_start_x
    e2e_launch
    e2e_wait_window
    echo "Window \"Test\" is up"

    # The desktop entry's StartupWMClass must be the class the window really carries, or a
    # desktop would not match the running window to its launcher.
    wm_class=$(xprop -id "$e2e_win" -notype WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
    desktop_entry=$(dpkg-query -L "$package" | grep '^/usr/share/applications/.*\.desktop$')
    entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
    [ "$wm_class" = "$entry_class" ] ||
        fail "the window's class is \"$wm_class\", the desktop entry says \"$entry_class\""

    e2e_close_and_expect_exit
)
echo "The installed program closed cleanly"
