#!/usr/bin/env bash
# An archive of the last commit made by git archive builds, without git's history, the same
# Debian package, holding the same program, as a checkout of that commit, made later and
# elsewhere. A source that is no checkout has no commit to archive: the test is then skipped.
#   source_archive.sh SOURCE_DIR WORK
set -euo pipefail
source_dir=$1
work=$2
# A source unpacked inside another repository is no checkout of that repository's commit.
top_level=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) || true
commit=$(git -C "$source_dir" rev-parse --verify --quiet 'HEAD^{commit}' 2>/dev/null) || true
if [ -z "$commit" ] || [ "$(realpath "$top_level")" != "$(realpath "$source_dir")" ]; then
  echo "skipped: $source_dir is no git checkout with a commit"
  exit 77
fi
unset SOURCE_DATE_EPOCH
# The two trees of one commit are kept for the next run, which then only builds what changed:
# nothing, unless the tools did.
if [ "$(cat "$work/commit" 2>/dev/null)" != "$commit" ]; then
  rm -rf "$work"
  mkdir -p "$work/archive"
  git -C "$source_dir" archive "$commit" | tar -xf - -C "$work/archive"
  git clone -q --no-checkout "$source_dir" "$work/checkout"
  git -C "$work/checkout" checkout -q --detach "$commit"
  echo "$commit" >"$work/commit"
fi

for tree in checkout archive; do
  echo "building the package from the $tree"
  "$work/$tree/packaging/build-deb.sh" "$work/$tree/build/deb" >/dev/null 2>"$work/$tree.log" || {
    cat "$work/$tree.log" >&2
    echo "FAIL: the $tree of $commit does not build its package" >&2
    exit 1
  }
done
status=0
for artifact in build/deb/app/qt/threadtest build/deb/threadtest_*_amd64.deb; do
  read -r first path < <(sha256sum "$work"/checkout/$artifact)
  read -r second _ < <(sha256sum "$work"/archive/$artifact)
  artifact=${path#"$work"/checkout/}
  echo "$first $second $artifact"
  if [ "$first" != "$second" ]; then
    echo "FAIL: $artifact differs between the archive and the checkout of one commit" >&2
    status=1
  fi
done
[ "$status" -ne 0 ] || echo "the archive builds the checkout's bytes"
exit "$status"
