#!/usr/bin/env bash
# What packaging/collect-release.sh gathers for a release, from stand-in build folders: the
# three packages and one SHA256SUMS that checks them; and what it refuses, leaving nothing
# behind: a tag that is not the packages' version, a missing package, a package changed since
# cpack summed it, a build whose SHA256SUMS lists another package.
#   collect_release.sh SOURCE_DIR WORK
set -euo pipefail
collect=$1/packaging/collect-release.sh
work=$2
version=1.2.3.4

# builds: fresh stand-ins for a Windows and a Debian build of $version, as cpack leaves them.
builds() {
  rm -rf "$work/windows" "$work/deb" "$work/out"
  mkdir -p "$work/windows" "$work/deb"
  echo "CMAKE_PROJECT_VERSION:STATIC=$version" >"$work/windows/CMakeCache.txt"
  echo deb >"$work/deb/threadtest_${version}_amd64.deb"
  echo zip >"$work/windows/threadtest-$version-win64.zip"
  echo msi >"$work/windows/threadtest-$version-win64.msi"
  (cd "$work/deb" && sha256sum threadtest_*.deb >SHA256SUMS)
  (cd "$work/windows" && sha256sum threadtest-* >SHA256SUMS)
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# refused NAME TEXT [TAG]: collecting fails with TEXT and leaves no OUT.
refused() {
  local name=$1 text=$2 output status=0
  output=$("$collect" "$work/windows" "$work/deb" "$work/out" ${3:+"$3"} 2>&1) || status=$?
  if [ "$status" -eq 0 ] || [[ $output != *"$text"* ]]; then
    fail "$name: expected a refusal with \"$text\", got status $status: $output"
  elif [ -e "$work/out" ]; then
    fail "$name: the refusal left $work/out behind"
  fi
}

builds
"$collect" "$work/windows" "$work/deb" "$work/out" "v$version" >/dev/null ||
  fail "a release of v$version was not collected"
listed=$(cut -c67- "$work/out/SHA256SUMS" 2>/dev/null | sort | tr '\n' ' ')
[ "$listed" = "threadtest-$version-win64.msi threadtest-$version-win64.zip threadtest_${version}_amd64.deb " ] ||
  fail "SHA256SUMS lists \"$listed\" rather than the three packages"
(cd "$work/out" && sha256sum --check --strict --quiet SHA256SUMS) ||
  fail "the collected SHA256SUMS does not check the collected packages"

builds
refused "a tag of another version" "the tag v1.2.3.5 is not v$version" v1.2.3.5
builds
rm "$work/windows/threadtest-$version-win64.msi"
refused "a missing MSI" "threadtest-$version-win64.msi is missing"
builds
echo changed >"$work/deb/threadtest_${version}_amd64.deb"
refused "a package changed after cpack" "$work/deb/SHA256SUMS does not match its packages"
builds
echo other >"$work/deb/threadtest_0.9_amd64.deb"
(cd "$work/deb" && sha256sum threadtest_*.deb >SHA256SUMS)
refused "a package of another version listed" "not the three packages"

[ "$failures" -eq 0 ] || exit 1
echo "a release is collected whole, and nothing of a refused one is left"
