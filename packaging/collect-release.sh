#!/usr/bin/env bash
# Usage: packaging/collect-release.sh WINDOWS_BUILD DEB_BUILD OUT [TAG]
# Gathers what a release publishes into OUT, a new folder: the Debian package from DEB_BUILD
# (packaging/build-deb.sh's), the ZIP and the MSI from WINDOWS_BUILD (the windows preset's),
# and one SHA256SUMS for the three, after checking each against the SHA256SUMS that cpack wrote
# beside it. With TAG, the version tag being released, it refuses a tag other than "v" and the
# version the packages were built with (project(VERSION) in CMakeLists.txt).
. "$(dirname "$0")/../scripts/lib/usage.sh"
check_arguments 3 4 "$@"
set -euo pipefail
windows=$1
deb=$2
out=$3
tag=${4:-}

fail() {
  echo "collect-release: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt" 2>/dev/null) ||
  true
[ -n "$version" ] || fail "$windows is no configured Windows build"
if [ -n "$tag" ] && [ "$tag" != "v$version" ]; then
  fail "the tag $tag is not v$version, the version the packages were built with"
fi
[ ! -e "$out" ] || fail "$out exists already"

packages=("$deb/threadtest_${version}_amd64.deb" "$windows/threadtest-$version-win64.zip"
  "$windows/threadtest-$version-win64.msi")
for package in "${packages[@]}"; do
  [ -f "$package" ] || fail "$package is missing"
done
# Each build's SHA256SUMS lists its packages as they are now.
for build in "$deb" "$windows"; do
  (cd "$build" && sha256sum --check --strict --quiet SHA256SUMS) ||
    fail "$build/SHA256SUMS does not match its packages"
done

mkdir -p "$out"
collected=no
trap '[ "$collected" = yes ] || rm -rf "$out"' EXIT
cp "${packages[@]}" "$out/"
cat "$deb/SHA256SUMS" "$windows/SHA256SUMS" >"$out/SHA256SUMS"
listed=$(cut -c67- "$out/SHA256SUMS" | sort)
expected=$(for package in "${packages[@]}"; do basename "$package"; done | sort)
[ "$listed" = "$expected" ] ||
  fail "SHA256SUMS lists ${listed//$'\n'/ }, not the three packages ${expected//$'\n'/ }"
(cd "$out" && sha256sum --check --strict SHA256SUMS)
collected=yes
