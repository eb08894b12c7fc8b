#!/usr/bin/env bash
# Usage: packaging/build-deb.sh BUILD_DIR
# Builds the Debian package in BUILD_DIR from a release build with Debian's own compiler flags
# (no tests or benchmarks) and prints its path. Two runs on one source give the same package.
# BUILD_DIR is the script's own: a run with a SOURCE_DATE_EPOCH (by default the last commit's
# time, or an archive's commit's) other than its last run's there empties it and builds afresh.
. "$(dirname "$0")/../scripts/lib/usage.sh"
check_arguments 1 1 "$@"
set -euo pipefail
# The package takes over the modes of what the install stages.
umask 022
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
package=threadtest

for tool in cmake cpack file dpkg-buildflags dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "build-deb: $tool is missing (scripts/install-deps test installs it)" >&2
    exit 1
  fi
done

# dpkg-buildflags maps the folder it runs in out of the program's paths: the source's root.
cd "$source_dir"
# As a Debian build does, every tool that writes a time stamp takes the release's, the one the
# build takes (cmake/SourceDate.cmake): Qt's resource compiler dates the window's icon from it.
SOURCE_DATE_EPOCH=$(cmake -DSOURCE_DIR="$source_dir" -P "$source_dir/cmake/SourceDate.cmake")
export SOURCE_DATE_EPOCH
# The build does not know that the resource compiler's output depends on it: another time
# stamp builds again from scratch.
stamp_file=$build_dir/source-date-epoch
if [ -f "$stamp_file" ] && [ "$(cat "$stamp_file")" != "$SOURCE_DATE_EPOCH" ]; then
  rm -rf "$build_dir"
  mkdir -p "$build_dir"
fi
echo "$SOURCE_DATE_EPOCH" >"$stamp_file"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DTHREADTEST_BUILD_BENCH=OFF \
  -DTHREADTEST_WARNINGS_AS_ERRORS="${THREADTEST_WERROR:-OFF}" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build_dir" >&2
rm -f "$build_dir"/"$package"_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/"$package"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "build-deb: expected one package, found: ${debs[*]}" >&2
  exit 1
fi
echo "${debs[0]}"
