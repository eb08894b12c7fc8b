#!/usr/bin/env bash
# Each script a person runs answers -h and --help with its usage on stdout and status 0, and an
# unknown option with its usage on stderr and status 2, started as it is and (a bash script)
# with sh, and does none of its work meanwhile: the tools its work calls are stubs here, and a
# call to one fails the test.
#   usage.sh SOURCE_DIR WORK
set -euo pipefail
source_dir=$1
work=$2

scripts=(
  scripts/install-deps
  scripts/lint
  scripts/run
  scripts/test
  packaging/build-deb.sh
  packaging/check-deb.sh
  packaging/check-reproducible.sh
  packaging/collect-release.sh
  packaging/windows/sign
  cmake/wine-run
  .ci/run
  tools/make_icon.py
  tools/screenshot
)

rm -rf "$work"
mkdir -p "$work/bin"
for tool in apt-get sudo dpkg cmake ctest cpack ninja clang-tidy clang-format lintian Xvfb \
  wine wineboot wineserver osslsigncode; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 97\n' "$tool" "$work" >"$work/bin/$tool"
done
# Every package is installed, as far as install-deps can tell.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
chmod +x "$work"/bin/*
export PATH=$work/bin:$PATH

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME COMMAND...: runs COMMAND from the source's root within a deadline, leaving its status
# in $status and its streams in $work/NAME.out and $work/NAME.err.
run() {
  local name=$1
  shift
  rm -f "$work/called"
  status=0
  (cd "$source_dir" && timeout 30 "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err") ||
    status=$?
  if [ -s "$work/called" ]; then
    fail "$* ran its work: $(tr '\n' ';' <"$work/called")"
  fi
}

# expect_usage SCRIPT NAME STREAM: the usage of SCRIPT is on STREAM (out or err) of run NAME,
# and nothing is on the other stream.
expect_usage() {
  local script=$1 name=$2 stream=$3 other=err
  [ "$stream" = out ] || other=out
  grep -qiE "^usage: .*$(basename "$script")" "$work/$name.$stream" ||
    fail "$script: no usage on std$stream ($name): $(head -c 300 "$work/$name.$stream")"
  [ ! -s "$work/$name.$other" ] ||
    fail "$script: std$other is not empty ($name): $(head -c 300 "$work/$name.$other")"
}

for script in "${scripts[@]}"; do
  starts=("./$script")
  if head -n 1 "$source_dir/$script" | grep -q bash; then
    starts+=("sh $script")
  fi
  for start in "${starts[@]}"; do
    read -ra command <<<"$start"
    for option in --help -h; do
      run help "${command[@]}" "$option"
      [ "$status" -eq 0 ] || fail "$start $option: status $status, not 0"
      expect_usage "$script" help out
    done
    run bogus "${command[@]}" --no-such-option
    [ "$status" -eq 2 ] || fail "$start --no-such-option: status $status, not 2"
    expect_usage "$script" bogus err
  done
done

# status, a text that stderr holds (-: stderr is empty), the command line: arguments that the
# scripts take as before, and numbers of them that they refuse.
cases=(
  "0|-|scripts/install-deps"
  "0|-|scripts/install-deps test"
  "2|unknown set of packages other|scripts/install-deps other"
  "2|too few arguments|scripts/lint"
  "2|too many arguments|scripts/run extra"
  "2|too many arguments|cmake/wine-run $work/state --start extra"
  "2|too few arguments|cmake/wine-run $work/state"
  # Past its arguments, started with sh: bash runs it, with pipefail set.
  "2|$work/no-build has no compile_commands.json|sh scripts/lint $work/no-build"
)
for case in "${cases[@]}"; do
  IFS='|' read -r expected pattern line <<<"$case"
  read -ra command <<<"$line"
  run case "${command[@]}"
  [ "$status" -eq "$expected" ] || fail "$line: status $status, not $expected"
  if [ "$pattern" = - ]; then
    [ ! -s "$work/case.err" ] || fail "$line: stderr is not empty: $(head -c 300 "$work/case.err")"
  elif ! grep -qE -- "$pattern" "$work/case.err"; then
    fail "$line: stderr lacks \"$pattern\": $(head -c 300 "$work/case.err")"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "${#scripts[@]} scripts answer -h, --help and an unknown option as they should"
