#!/usr/bin/env bash
# Usage: packaging/check-reproducible.sh [WINDOWS_BUILD [DEB_BUILD]]
#          (default: build/windows, the windows preset's, and build/deb, check-deb.sh's)
# Builds what a release ships a second time, from a copy of the source in another folder, at
# another time, in another time zone and under another umask, and compares the artifacts'
# SHA-256 with the first build's: the Windows program, its ZIP and MSI, and the Debian package.
# The first builds are brought up to date (or made) first. On a mismatch it prints diffoscope's
# report on the first artifact that differs.
. "$(dirname "$0")/../scripts/lib/usage.sh"
check_arguments 0 2 "$@"
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
first_windows=${1:-$source_dir/build/windows}
first_deb=${2:-$source_dir/build/deb}

fail() {
  echo "check-reproducible: $*" >&2
  exit 1
}

for tool in cmake cpack git sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps test installs it)"
done
# The time stamp the first builds take; the copy has no history to take it from.
epoch=$(cmake -DSOURCE_DIR="$source_dir" -P "$source_dir/cmake/SourceDate.cmake")

# The artifacts of a Windows build tree and a Debian build tree, one a line.
artifacts() {
  local windows=$1 deb=$2
  echo "$windows/release/threadtest.exe"
  ls "$windows"/threadtest-*-win64.zip "$windows"/threadtest-*-win64.msi "$deb"/threadtest_*.deb
}
build_windows() {
  cmake --build "$1" --target msi >&2
  (cd "$1" && cpack -G ZIP >/dev/null)
}

started=$SECONDS
if [ ! -f "$first_windows/CMakeCache.txt" ]; then
  (cd "$source_dir" && cmake --preset windows >/dev/null)
fi
build_windows "$first_windows"
"$source_dir/packaging/build-deb.sh" "$first_deb" >/dev/null
mapfile -t first < <(artifacts "$first_windows" "$first_deb")

# Another clock: at least a minute after the first build's newest artifact.
newest=$(stat -c %Y "${first[@]}" | sort -n | tail -n 1)
wait_seconds=$((newest + 60 - $(date +%s)))
if [ "$wait_seconds" -gt 0 ]; then
  echo "Waiting ${wait_seconds} s, so that the second build runs a minute after the first"
  sleep "$wait_seconds"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/threadtest-reproduce.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/source"
# The source as it stands, committed or not, without build trees or ignored files.
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -f "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$work/source"

# The build trees sit where the first ones do beside the source: the paths the compiler sees
# are mapped away, but the relative ones between the two trees stay in what it generates.
second_windows=$work/source/$(realpath --relative-to="$source_dir" "$first_windows")
second_deb=$work/source/$(realpath --relative-to="$source_dir" "$first_deb")
echo "Building again in $work (TZ=Pacific/Kiritimati, umask 002, SOURCE_DATE_EPOCH=$epoch)"
(
  export SOURCE_DATE_EPOCH=$epoch
  export TZ=Pacific/Kiritimati
  umask 002
  cmake -S "$work/source" -B "$second_windows" -G Ninja \
    --toolchain "$work/source/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTHREADTEST_BUILD_BENCH=OFF \
    -DTHREADTEST_WARNINGS_AS_ERRORS="${THREADTEST_WERROR:-OFF}" >/dev/null
  build_windows "$second_windows"
  "$work/source/packaging/build-deb.sh" "$second_deb" >/dev/null
)
mapfile -t second < <(artifacts "$second_windows" "$second_deb")

differing=()
printf '%-36s %-64s %s\n' artifact "first build's SHA-256" "second build's"
for i in "${!first[@]}"; do
  a=$(sha256sum "${first[i]}" | cut -c1-64)
  b=$(sha256sum "${second[i]}" | cut -c1-64)
  verdict=same
  [ "$a" = "$b" ] || { verdict=$b; differing+=("$i"); }
  printf '%-36s %s %s\n' "$(basename "${first[i]}")" "$a" "$verdict"
done
echo "two builds in $((SECONDS - started)) s"

if [ ${#differing[@]} -gt 0 ]; then
  i=${differing[0]}
  if command -v diffoscope >/dev/null; then
    echo "diffoscope's report on $(basename "${first[i]}"):"
    diffoscope --no-progress --text - "${first[i]}" "${second[i]}" 2>&1 | head -n 120 || true
  fi
  fail "${#differing[@]} artifact(s) differ between two builds of one source"
fi
echo "every artifact is the same in both builds"
