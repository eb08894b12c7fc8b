#!/usr/bin/env bash
# The time stamp a build takes (cmake/SourceDate.cmake), in each kind of source: a checkout
# takes its last commit's time, an archive made by git archive the time it carries, also when
# unpacked inside another repository, and SOURCE_DATE_EPOCH overrides both; a source that is
# neither, or a SOURCE_DATE_EPOCH that is no number, stops the build with the reason.
#   source_date.sh SOURCE_DIR WORK
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/repo/cmake"
cd "$work/repo"
cp "$source_dir/.gitattributes" .
cp "$source_dir/cmake/SourceDate.cmake" "$source_dir/cmake/commit_time.txt" cmake/
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org
unset SOURCE_DATE_EPOCH
commit() {
  GIT_AUTHOR_DATE="@$1 +0000" GIT_COMMITTER_DATE="@$1 +0000" \
    git -c init.defaultBranch=main commit -q --allow-empty -m "at $1"
}
git -c init.defaultBranch=main init -q
git add -A
commit 1600000000
mkdir ../archive ../copy
git archive HEAD | tar -xf - -C ../archive
cp -r .gitattributes cmake ../copy/
# A later commit of the repository the second archive is unpacked in.
commit 1700000000
mkdir inside
git archive HEAD~1 | tar -xf - -C inside

failures=0
# expect NAME SOURCE ENV EXPECTED: the printed time, or for "fails: TEXT" the error's text.
expect() {
  local name=$1 dir=$2 env=$3 expected=$4 output status=0
  output=$(env ${env:+"$env"} cmake -DSOURCE_DIR="$dir" -P "$work/repo/cmake/SourceDate.cmake" 2>&1) ||
    status=$?
  # CMake breaks its messages' lines.
  output=$(tr -s ' \n' '  ' <<<"$output")
  output=${output% }
  case $expected in
    fails:*)
      if [ "$status" -ne 0 ] && [[ $output == *"${expected#fails: }"* ]]; then return; fi ;;
    *)
      if [ "$status" -eq 0 ] && [ "$output" = "$expected" ]; then return; fi ;;
  esac
  echo "FAIL: $name: expected $expected, got (status $status) $output" >&2
  failures=$((failures + 1))
}
expect "a checkout takes its last commit's time" "$work/repo" "" 1700000000
expect "SOURCE_DATE_EPOCH comes before the checkout's time" "$work/repo" SOURCE_DATE_EPOCH=42 42
expect "an archive takes its commit's time" "$work/archive" "" 1600000000
expect "an archive inside another repository takes its own commit's time" \
  "$work/repo/inside" "" 1600000000
expect "SOURCE_DATE_EPOCH comes before the archive's time" "$work/archive" SOURCE_DATE_EPOCH=42 42
expect "a copy without history or archive's time is refused" "$work/copy" "" \
  "fails: neither a git checkout with a commit nor an archive made by git archive"
expect "a SOURCE_DATE_EPOCH that is no number is refused" "$work/archive" SOURCE_DATE_EPOCH=soon \
  "fails: not a number of seconds"
[ "$failures" -eq 0 ] || exit 1
echo "every kind of source is dated as it should be"
