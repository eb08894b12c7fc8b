# What the release's tests share; sourced by them. Their command line:
#   TEST WORK WINE_RUN STATE MSI STAGE DRIVER VERSION -- CMAKE -D…
# MSI is the build's package, made from the files in STAGE at project version VERSION; DRIVER
# is the program driver; CMAKE and its definitions run windows_release.cmake as the build does.
set -euo pipefail

if [ $# -lt 9 ] || [ "$8" != "--" ]; then
  echo "usage: $0 WORK WINE_RUN STATE MSI STAGE DRIVER VERSION -- CMAKE -D…" >&2
  exit 2
fi
work=$1 wine_run=$2 state=$3 msi=$4 stage=$5 driver=$6 version=$7
shift 8
cmake_definitions=("$@")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

wine() { timeout 120 "$wine_run" "$state" "$@"; }

# Stages a release in $1 and makes its MSI as $2, at version $3 (the project's by default).
make_release() {
  "${cmake_definitions[@]}" -DVERSION="${3:-$version}" -DSTAGE="$1" -DOUTPUT="$2" \
    -P "$source_dir/cmake/windows_release.cmake"
}

rm -rf "$work"
mkdir -p "$work"
