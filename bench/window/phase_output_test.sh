#!/usr/bin/env bash
# A window phase prints its figures alone, one `name value unit` a line, and nothing on standard
# error, where no runtime directory is named too (root on a bare machine), so that a run's
# output is only figures.
#   phase_output_test.sh WINDOW_BENCH
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
env -u XDG_RUNTIME_DIR timeout 60 "$1" --phase cpu 1 100 0 >"$work/out" 2>"$work/err" || status=$?
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
[ "$status" -eq 0 ] || fail "the phase ended with status $status"
[ -s "$work/err" ] && fail "the phase wrote to standard error: $(cat "$work/err")"
[ -s "$work/out" ] || fail "the phase printed no figures"
if grep -Evq '^[a-z0-9_]+ [-+.0-9eE]+ [^ ]+$' "$work/out"; then
  fail "the phase printed lines that are not figures: $(grep -Ev '^[a-z0-9_]+ [-+.0-9eE]+ [^ ]+$' "$work/out")"
fi
exit "$failed"
