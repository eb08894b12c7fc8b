#!/usr/bin/env bash
# Signing with a throw-away self-signed code-signing certificate that lives only in WORK: the
# release made with it has its program and MSI signed by that certificate, removing the
# signatures gives back what an unsigned build makes, the signed program runs, and neither the
# password nor the certificate shows in what the build prints. Without a certificate the build
# signs nothing and says so in one line.
#   signing.sh WORK WINE_RUN STATE MSI STAGE DRIVER VERSION -- CMAKE -D…   (see release_test.sh)
# shellcheck source=release_test.sh
source "$(dirname "$0")/release_test.sh"
unsigned_exe=$stage/threadtest.exe
unsigned_msi=$msi
sign=$source_dir/packaging/windows/sign

umask 077
unset THREADTEST_SIGN_PKCS12 THREADTEST_SIGN_PASSWORD_FILE THREADTEST_SIGN_PASSWORD \
  THREADTEST_SIGN_TIMESTAMP_URL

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

THREADTEST_SIGN_PKCS12=$work/cert.p12 THREADTEST_SIGN_PASSWORD_FILE=$work/password \
  make_release "$work/signed" "$work/signed.msi" >"$work/signed.log" 2>&1 ||
  { cat "$work/signed.log" >&2; fail "signing the release failed"; }
cat "$work/signed.log"
expect_no_password() {
  ! grep -qF "$password" "$1" || fail "the build printed the certificate's password"
}
expect_no_password "$work/signed.log"
# The password given in the environment takes the same way.
cp "$unsigned_msi" "$work/by-environment.msi"
THREADTEST_SIGN_PKCS12=$work/cert.p12 THREADTEST_SIGN_PASSWORD=$password \
  "$sign" "$work/by-environment.msi" >>"$work/signed.log" 2>&1 ||
  { cat "$work/signed.log" >&2; fail "signing with the password in the environment failed"; }
expect_no_password "$work/signed.log"

for artifact in "$work/signed/threadtest.exe" "$work/signed.msi" "$work/by-environment.msi"; do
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
