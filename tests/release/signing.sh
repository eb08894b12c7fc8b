#!/usr/bin/env bash
# Signing with a throw-away self-signed code-signing certificate that lives only in WORK: the
# release made with it has its program and MSI signed by that certificate, removing the
# signatures gives back what an unsigned build makes, the signed program runs, and neither the
# password nor the certificate shows in what the build prints. Without a certificate the build
# signs nothing and says so in one line. A table of the sign script's inputs, against an
# osslsigncode that records what it is given: the password from a file or the environment
# reaches every file of one call, and a time stamp is asked for, or refused with the reason.
#   signing.sh WORK WINE_RUN STATE MSI STAGE DRIVER VERSION -- CMAKE -D…   (see release_test.sh)
# shellcheck source=release_test.sh
source "$(dirname "$0")/release_test.sh"
unsigned_exe=$stage/threadtest.exe
unsigned_msi=$msi
sign=$source_dir/packaging/windows/sign

umask 077
unset THREADTEST_SIGN_PKCS12 THREADTEST_SIGN_PASSWORD_FILE THREADTEST_SIGN_PASSWORD \
  THREADTEST_SIGN_TIMESTAMP_URL THREADTEST_SIGN_NO_TIMESTAMP

# The stand-in signs by copying, and writes a line per call: its arguments, with the password
# file's name left out, and the password it read there.
mkdir -p "$work/stub"
cat >"$work/stub/osslsigncode" <<'STUB'
#!/usr/bin/env bash
set -euo pipefail
arguments=() password_file='' in='' out=''
while [ $# -gt 0 ]; do
  case $1 in
    -readpass) password_file=$2; arguments+=("$1" FILE); shift 2; continue ;;
    -in) in=$2 ;;
    -out) out=$2 ;;
  esac
  arguments+=("$1")
  shift
done
password=$(cat "$password_file") ||
  { echo "Failed to read password from file: $password_file" >&2; exit 1; }
echo "${arguments[*]} password=$password" >>"$STUB_LOG"
cp "$in" "$out"
STUB
chmod +x "$work/stub/osslsigncode"
printf 'table-password' >"$work/stub-password"
: >"$work/stub-certificate"
# Never contacted: the stand-in only shows that it is passed on.
unreachable_url=http://timestamp.invalid/rfc3161

# password source, files, time stamp: url, none (THREADTEST_SIGN_NO_TIMESTAMP=1), refused
# (neither), both (a URL and =1) or other (a URL and =yes, a value that means nothing)
sign_cases=(
  "file 1 url"
  "file 2 url"
  "environment 1 url"
  "environment 2 url"
  "file 2 none"
  "environment 2 none"
  "file 1 refused"
  "environment 2 refused"
  "file 1 both"
  "environment 1 other"
)
# What the refusal of each time stamp that signs nothing says.
declare -A refusals=(
  [refused]='THREADTEST_SIGN_TIMESTAMP_URL names no time-stamp server.*invalid when the certificate expires.*THREADTEST_SIGN_NO_TIMESTAMP=1'
  [both]='THREADTEST_SIGN_TIMESTAMP_URL and THREADTEST_SIGN_NO_TIMESTAMP=1 contradict each other'
  [other]="THREADTEST_SIGN_NO_TIMESTAMP is 'yes': set it to 1 or leave it unset"
)
for case in "${sign_cases[@]}"; do
  read -r source count stamp <<<"$case"
  dir=$work/table/${case// /-}
  mkdir -p "$dir"
  files=()
  for ((i = 1; i <= count; i++)); do
    echo "payload $i" >"$dir/file$i.exe"
    files+=("$dir/file$i.exe")
  done
  environment=(THREADTEST_SIGN_PKCS12="$work/stub-certificate" STUB_LOG="$dir/calls"
    PATH="$work/stub:$PATH")
  case $source in
    file) environment+=(THREADTEST_SIGN_PASSWORD_FILE="$work/stub-password") ;;
    environment) environment+=(THREADTEST_SIGN_PASSWORD=table-password) ;;
  esac
  case $stamp in
    url | both | other) environment+=(THREADTEST_SIGN_TIMESTAMP_URL="$unreachable_url") ;;&
    none | both) environment+=(THREADTEST_SIGN_NO_TIMESTAMP=1) ;;
    other) environment+=(THREADTEST_SIGN_NO_TIMESTAMP=yes) ;;
  esac
  status=0
  env "${environment[@]}" "$sign" "${files[@]}" >"$dir/out" 2>&1 || status=$?
  calls=$(cat "$dir/calls" 2>/dev/null || true)
  if [ -n "${refusals[$stamp]:-}" ]; then
    [ "$status" -ne 0 ] && [ -z "$calls" ] ||
      fail "$case: signing went ahead with a time stamp that signs nothing (status $status): $calls"
    tr '\n' ' ' <"$dir/out" | grep -q -- "${refusals[$stamp]}" ||
      fail "$case: the refusal does not say why and what to set: $(cat "$dir/out")"
    echo "sign, $case: refused: $(cat "$dir/out")"
    continue
  fi
  [ "$status" -eq 0 ] || fail "$case: sign failed (status $status): $(cat "$dir/out")"
  [ "$(grep -c . <<<"$calls")" -eq "$count" ] ||
    fail "$case: osslsigncode ran $(grep -c . <<<"$calls") times for $count files: $calls"
  for ((i = 1; i <= count; i++)); do
    line=$(grep -F -- "-in $dir/file$i.exe " <<<"$calls") ||
      fail "$case: file$i.exe was not signed: $calls"
    [[ "$line" == *" password=table-password" ]] ||
      fail "$case: the password did not reach file$i.exe's signing: $line"
    if [ "$stamp" = url ]; then
      [[ "$line" == *" -ts $unreachable_url "* ]] ||
        fail "$case: the time-stamp URL was not passed on for file$i.exe: $line"
    else
      [[ "$line" != *" -ts "* ]] || fail "$case: a time stamp was asked for without a URL: $line"
    fi
  done
  ! grep -q table-password "$dir/out" || fail "$case: sign printed the password"
  echo "sign, $case: $(tr '\n' ' ' <"$dir/out")"
done
rm -f "$work/stub-password"

# Without a certificate: one line, and nothing signed.
make_release "$work/plain" "$work/plain.msi" >"$work/plain.log" 2>&1 ||
  { cat "$work/plain.log" >&2; fail "the release without a certificate failed"; }
[ "$(grep -c . "$work/plain.log")" -eq 1 ] && grep -q '^not signing: ' "$work/plain.log" ||
  fail "without a certificate the build printed, instead of one 'not signing' line:
$(cat "$work/plain.log")"
for artifact in "$work/plain/threadtest.exe" "$work/plain.msi"; do
  ! osslsigncode verify -in "$artifact" >/dev/null 2>&1 ||
    fail "$(basename "$artifact") is signed although no certificate was given"
done
cat "$work/plain.log"

# The certificate and its password, for this run alone.
subject="threadtest throw-away signer"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=$subject" \
  -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl rand -hex 24 >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" \
  -passout file:"$work/password"
password=$(cat "$work/password")

# A release signed without a time stamp that nobody asked to go without stops, saying why.
if THREADTEST_SIGN_PKCS12=$work/cert.p12 THREADTEST_SIGN_PASSWORD_FILE=$work/password \
  make_release "$work/unstamped" "$work/unstamped.msi" >"$work/unstamped.log" 2>&1; then
  fail "the release was signed without a time stamp nobody asked to go without"
fi
grep -q 'invalid when the certificate expires' "$work/unstamped.log" ||
  fail "the release signed without a time stamp failed, but not saying why:
$(cat "$work/unstamped.log")"
echo "a release signed without a time-stamp URL stops: $(grep -m1 'names no time-stamp' \
  "$work/unstamped.log")"
# This certificate lives a day: its signatures need no time stamp, and none is asked for.
export THREADTEST_SIGN_NO_TIMESTAMP=1
THREADTEST_SIGN_PKCS12=$work/cert.p12 THREADTEST_SIGN_PASSWORD_FILE=$work/password \
  make_release "$work/signed" "$work/signed.msi" >"$work/signed.log" 2>&1 ||
  { cat "$work/signed.log" >&2; fail "signing the release failed"; }
cat "$work/signed.log"
expect_no_password() {
  ! grep -qF "$password" "$1" || fail "the build printed the certificate's password"
}
expect_no_password "$work/signed.log"
# The password given in the environment takes the same way, for each file of one call.
cp "$unsigned_msi" "$work/by-environment.msi"
cp "$unsigned_exe" "$work/by-environment.exe"
THREADTEST_SIGN_PKCS12=$work/cert.p12 THREADTEST_SIGN_PASSWORD=$password \
  "$sign" "$work/by-environment.exe" "$work/by-environment.msi" >>"$work/signed.log" 2>&1 ||
  { cat "$work/signed.log" >&2; fail "signing with the password in the environment failed"; }
expect_no_password "$work/signed.log"

for artifact in "$work/signed/threadtest.exe" "$work/signed.msi" "$work/by-environment.exe" \
    "$work/by-environment.msi"; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$artifact" >"$work/verify.txt" 2>&1 ||
    { cat "$work/verify.txt" >&2; fail "$(basename "$artifact") does not verify"; }
  grep -q "Subject: /CN=$subject" "$work/verify.txt" ||
    fail "$(basename "$artifact")'s signature does not name the certificate"
  echo "$(basename "$artifact"): $(grep -m1 'Subject:' "$work/verify.txt" | tr -d '\t');" \
    "$(grep -m1 '^Signature verification' "$work/verify.txt")"
done

# Without its signature the program is the unsigned build's, byte for byte.
osslsigncode remove-signature -in "$work/signed/threadtest.exe" -out "$work/removed.exe" >/dev/null
cmp "$work/removed.exe" "$unsigned_exe" ||
  fail "the signed program without its signature is not the unsigned build's"
echo "threadtest.exe without its signature: the unsigned build's bytes"
# osslsigncode lays out the compound file it writes its own way: every stream of the MSI
# without its signature, the cabinet with the program among them, is the unsigned MSI's.
osslsigncode remove-signature -in "$work/by-environment.msi" -out "$work/removed.msi" >/dev/null
streams() {
  local stream
  msiinfo streams "$1" | LC_ALL=C sort | while read -r stream; do
    printf '%s %s\n' "$(msiinfo extract "$1" "$stream" | sha256sum | cut -c1-64)" "$stream"
  done
}
diff <(streams "$work/removed.msi") <(streams "$unsigned_msi") >&2 ||
  fail "the signed MSI without its signature differs from the unsigned one"
echo "the MSI without its signature: every stream the unsigned MSI's"

# The signed program still starts as the program does.
if ! wine "$driver" "$work/signed/threadtest.exe" \
    --gtest_filter='StartUp.FormIsTheTestWindowAtItsDesignedPlace' >"$work/driver.out" 2>&1; then
  cat "$work/driver.out" >&2
  fail "the signed program does not start as the program does"
fi
echo "the signed threadtest.exe runs: $(grep -E '^\[  PASSED  \]' "$work/driver.out")"
