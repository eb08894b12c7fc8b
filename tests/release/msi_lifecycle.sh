#!/usr/bin/env bash
# The MSI's tables as Windows Installer reads them, then its life in the build's Wine prefix,
# as a user meets it: a broken package is refused, the package installs, its program starts
# from where it was installed, a build higher in the fourth version field replaces it, the
# older one is refused over it, and removal leaves the machine as it was.
#   msi_lifecycle.sh WORK WINE_RUN STATE MSI STAGE DRIVER VERSION -- CMAKE -D…   (see release_test.sh)
# shellcheck source=release_test.sh
source "$(dirname "$0")/release_test.sh"
here=$(cd "$(dirname "$0")" && pwd)
IFS=. read -r major minor patch tweak <<<"$version"
next_version=$major.$minor.$patch.$((tweak + 1))

# No menu entries of the host's own for what the installer puts in the Start menu.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
drive_c=$state/prefix/drive_c
folder="$drive_c/Program Files/threadtest"
installed_exe='C:\Program Files\threadtest\threadtest.exe'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

windows_path() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${path//\//\\}"
}
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r\0'; }
# msiexec's status, as Wine hands it to the host: its low eight bits.
msiexec_status() {
  local status=0
  wine msiexec "$@" </dev/null >"$work/msiexec.out" 2>&1 || status=$?
  echo "$status"
}
property() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}
# A cell of an MSI's table: MSI TABLE KEY COLUMN, KEY the row's first column; fails without one.
cell() {
  msiinfo export "$1" "$2" | tr -d '\r' | awk -F'\t' -v key="$3" -v column="$4" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == column) at = i }
    NR > 3 && at && $1 == key { print $at; found = 1 }
    END { exit !found }'
}
package_code() { msiinfo suminfo "$1" | sed -n 's/^Revision number (UUID): //p'; }
# The uninstall entries named threadtest, one key a line.
entries() {
  wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { key = $0 } $1 == "DisplayName" && $3 == "threadtest" && NF == 3 { print key }'
}
value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }'
}
# A product code as Windows Installer's own keys spell it.
packed() {
  local code=${1//[\{\}-]/} out
  out=$(rev <<<"${code:0:8}")$(rev <<<"${code:8:4}")$(rev <<<"${code:12:4}")
  for ((i = 16; i < 32; i += 2)); do out+=${code:i+1:1}${code:i:1}; done
  echo "$out"
}
product_keys() {
  local packed_code
  packed_code=$(packed "$1")
  echo "HKCR\\Installer\\Products\\$packed_code"
  echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products\\\
$packed_code"
  echo "$uninstall_key\\$1"
}
expect_product_gone() {
  local key
  while read -r key; do
    if wine reg query "$key" >/dev/null 2>&1; then
      fail "$2: $key is still there"
    fi
  done < <(product_keys "$1")
}
# The machine's uninstall keys and every folder an install may write to.
snapshot() {
  wine reg export "$uninstall_key" "$(windows_path "$work/uninstall.reg")" /y >/dev/null 2>&1 ||
    fail "cannot export $uninstall_key"
  iconv -f UTF-16 -t UTF-8 "$work/uninstall.reg"
  (cd "$drive_c" && find "Program Files" ProgramData/Microsoft/Windows windows/Installer \
    users/*/AppData/Roaming/Microsoft/Windows/"Start Menu" | LC_ALL=C sort)
}

old_code=$(property "$msi" ProductCode)
old_version=$(property "$msi" ProductVersion)
next_msi=$work/threadtest-$next_version-win64.msi
make_release "$work/next-stage" "$next_msi" "$next_version" >"$work/next-msi.log" 2>&1 ||
  { cat "$work/next-msi.log" >&2; fail "cannot make the MSI of $next_version"; }
next_code=$(property "$next_msi" ProductCode)
next_version_msi=$(property "$next_msi" ProductVersion)
echo "installing $old_version ($old_code), then $next_version_msi ($next_code)"
IFS=. read -r a1 a2 a3 _ <<<"$old_version"
IFS=. read -r b1 b2 b3 _ <<<"$next_version_msi"
[ "$a1.$a2.$a3" != "$b1.$b2.$b3" ] ||
  fail "project versions differing in the fourth field give MSI versions $old_version and \
$next_version_msi, the same to Windows Installer"

# The cells wixl does not write itself, in both packages. The program is a versioned file with
# the version and language of its own record, whatever the package's; short names for the program, its
# folder and the shortcut; the entry's InstallLocation set once the folder is resolved.
table_cases=(
  "File threadtest.exe Version $version"
  "File threadtest.exe Language 1049"
  "File threadtest.exe FileName THREAD~1.EXE|threadtest.exe"
  "Directory INSTALLDIR DefaultDir THREAD~1|threadtest"
  "Shortcut StartMenuShortcut Name THREAD~1|threadtest"
  "CustomAction SetInstallLocation Type 51"
  "CustomAction SetInstallLocation Source ARPINSTALLLOCATION"
  "CustomAction SetInstallLocation Target [INSTALLDIR]"
)
for package in "$msi" "$next_msi"; do
  for case in "${table_cases[@]}"; do
    read -r table key column expected <<<"$case"
    actual=$(cell "$package" "$table" "$key" "$column") ||
      fail "$(basename "$package"): $table has no row $key"
    [ "$actual" = "$expected" ] ||
      fail "$(basename "$package"): $table $key $column is '$actual', not '$expected'"
  done
  ! cell "$package" MsiFileHash threadtest.exe Options >/dev/null ||
    fail "$(basename "$package"): the versioned threadtest.exe has a MsiFileHash row"
  cell "$package" MsiFileHash README.txt Options >/dev/null ||
    fail "$(basename "$package"): the unversioned README.txt lost its MsiFileHash row"
  at=$(cell "$package" InstallExecuteSequence SetInstallLocation Sequence) ||
    fail "$(basename "$package"): SetInstallLocation is not in the InstallExecuteSequence"
  [ "$at" -gt "$(cell "$package" InstallExecuteSequence CostFinalize Sequence)" ] &&
    [ "$at" -lt "$(cell "$package" InstallExecuteSequence RegisterProduct Sequence)" ] ||
    fail "$(basename "$package"): SetInstallLocation runs at $at, not between CostFinalize \
and RegisterProduct"
done
echo "tables: $(printf '%s; ' "${table_cases[@]}")no MsiFileHash row for threadtest.exe;" \
  "SetInstallLocation at $at"

# A package code per content: another payload at the same version and time gets its own,
# the same payload made again the same one.
mkdir -p "$work/changed-source/app" "$work/changed-source/packaging"
cp -r "$source_dir/app/icons" "$work/changed-source/app/"
cp -r "$source_dir/packaging/windows" "$work/changed-source/packaging/"
cp "$source_dir/LICENSE" "$work/changed-source/"
readme=""
for definition in "${cmake_definitions[@]}"; do
  case "$definition" in -DREADME=*) readme=${definition#-DREADME=} ;; esac
done
[ -r "$readme" ] || fail "the release's definitions name no readable README ($readme)"
mkdir -p "$work/changed-readme"
{ cat "$readme"; echo "One more line."; } >"$work/changed-readme/README.txt"
"${cmake_definitions[@]}" -DVERSION="$version" -DSTAGE="$work/changed-stage" \
  -DOUTPUT="$work/changed.msi" -DSOURCE_DIR="$work/changed-source" \
  -DREADME="$work/changed-readme/README.txt" \
  -P "$source_dir/cmake/windows_release.cmake" >"$work/changed-msi.log" 2>&1 ||
  { cat "$work/changed-msi.log" >&2; fail "cannot make the MSI of a changed README"; }
make_release "$work/again-stage" "$work/again.msi" >"$work/again-msi.log" 2>&1 ||
  { cat "$work/again-msi.log" >&2; fail "cannot make the MSI again"; }
[ "$(package_code "$work/changed.msi")" != "$(package_code "$msi")" ] ||
  fail "a package with another README shares the package code $(package_code "$msi")"
[ "$(package_code "$work/again.msi")" = "$(package_code "$msi")" ] ||
  fail "the same payload made again has the package code $(package_code "$work/again.msi"), \
not $(package_code "$msi")"
echo "package codes: $(package_code "$msi"), another README $(package_code "$work/changed.msi")"

# Whatever an interrupted run left installed goes first, and goes however this run ends.
remove_both() {
  wine msiexec /x "$next_code" /qn </dev/null >/dev/null 2>&1 || true
  wine msiexec /x "$old_code" /qn </dev/null >/dev/null 2>&1 || true
}
remove_both
trap 'status=$?; [ $status -eq 0 ] || remove_both; exit $status' EXIT
# Windows always has its Installer folder; a new Wine prefix makes it at its first install only.
mkdir -p "$drive_c/windows/Installer"
snapshot >"$work/before.txt"

# A package cut short is refused, and nothing changes.
head -c "$(($(stat -c %s "$msi") / 2))" "$msi" >"$work/truncated.msi"
status=$(msiexec_status /i "$(windows_path "$work/truncated.msi")" /qn)
[ "$status" -ne 0 ] || fail "msiexec installed a truncated MSI"
snapshot >"$work/after-truncated.txt"
diff -u "$work/before.txt" "$work/after-truncated.txt" >&2 ||
  fail "refusing a truncated MSI changed the machine"
echo "a truncated MSI is refused (status $status) and changes nothing"

# Installs, with the files of the stage and nothing else.
status=$(msiexec_status /i "$(windows_path "$msi")" /qn /l*v "$(windows_path "$work/install.log")")
[ "$status" -eq 0 ] || fail "msiexec /i $(basename "$msi") /qn ended with status $status"
installed=$(cd "$folder" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "./LICENSE ./README.txt ./threadtest.exe " ] ||
  fail "Program Files\\threadtest holds: $installed"
for file in threadtest.exe README.txt LICENSE; do
  cmp -s "$stage/$file" "$folder/$file" || fail "the installed $file is not the one packed"
done
echo "installed: $installed"

# The shortcut is where the installer puts the Start menu's programs, pointing at the program.
menu=$(tr -d '\r\0' <"$work/install.log" |
  sed -n 's/^Property(S): ProgramMenuFolder = //p' | head -n 1)
[ -n "$menu" ] || fail "the install log names no ProgramMenuFolder"
shortcut=$(unix_path "$menu")/threadtest.lnk
[ -f "$shortcut" ] || fail "no shortcut threadtest.lnk in the Start menu ($menu)"
python3 "$here/shortcut_target.py" "$shortcut" >"$work/shortcut.txt"
grep -qxF "target $installed_exe" "$work/shortcut.txt" ||
  fail "the shortcut does not point at $installed_exe: $(cat "$work/shortcut.txt")"
shortcut_icon=$(sed -n 's/^icon //p' "$work/shortcut.txt")
cmp -s "$stage/threadtest.ico" "$(unix_path "$shortcut_icon")" ||
  fail "the shortcut's icon $shortcut_icon is not the program's"
echo "shortcut ${menu}threadtest.lnk -> $installed_exe"

# One entry in the installed programs, with its name, publisher, version, icon and removal.
check_entry() {
  local code=$1 version=$2 list key icon
  list=$(entries)
  [ "$(wc -l <<<"$list")" -eq 1 ] && [ -n "$list" ] ||
    fail "the installed programs list threadtest $(grep -c . <<<"$list") times, not once: $list"
  [[ "${list,,}" == *"\\${code,,}" ]] || fail "the entry is $list, not the product $code"
  key=$uninstall_key\\$code
  [ "$(value "$key" Publisher)" = "The Threadtest developers" ] ||
    fail "the entry's publisher is '$(value "$key" Publisher)'"
  [ "$(value "$key" DisplayVersion)" = "$version" ] ||
    fail "the entry's version is '$(value "$key" DisplayVersion)', not $version"
  [ "$(value "$key" UninstallString)" = "MsiExec.exe /X$code" ] ||
    fail "the entry's uninstall command is '$(value "$key" UninstallString)'"
  [ "$(value "$key" InstallLocation)" = 'C:\Program Files\threadtest\' ] ||
    fail "the entry's InstallLocation is '$(value "$key" InstallLocation)'"
  # The list shows the icon the installer registered for the product.
  icon=$(value "HKCR\\Installer\\Products\\$(packed "$code")" ProductIcon)
  cmp -s "$stage/threadtest.ico" "$(unix_path "$icon")" ||
    fail "the entry's icon '$icon' is not the program's"
}
check_entry "$old_code" "$old_version"
echo "uninstall entry: threadtest, The Threadtest developers, $old_version, MsiExec.exe /X$old_code," \
  "in C:\\Program Files\\threadtest\\"

# The installed program passes the driver's start-up checks.
if ! wine "$driver" "$installed_exe" \
    --gtest_filter='StartUp.*:TaskbarTitle.OwnerWindowCarriesTheNameByTheRule' \
    >"$work/driver.out" 2>&1; then
  cat "$work/driver.out" >&2
  fail "the installed program fails the start-up checks"
fi
grep -E '^\[  PASSED  \]' "$work/driver.out"

# A build one higher in the fourth field replaces it.
status=$(msiexec_status /i "$(windows_path "$next_msi")" /qn)
[ "$status" -eq 0 ] ||
  fail "installing $next_version over the older build ended with status $status"
check_entry "$next_code" "$next_version_msi"
expect_product_gone "$old_code" "the upgrade left the older product registered"
echo "upgraded: one entry, at $next_version_msi"

# The older one is refused over it, with the package's message, and changes nothing.
snapshot >"$work/before-downgrade.txt"
status=$(msiexec_status /i "$(windows_path "$msi")" /qn \
  /l*v "$(windows_path "$work/downgrade.log")")
[ "$status" -ne 0 ] || fail "msiexec installed the older build over the newer one"
check_entry "$next_code" "$next_version_msi"
snapshot >"$work/after-downgrade.txt"
diff -u "$work/before-downgrade.txt" "$work/after-downgrade.txt" >&2 ||
  fail "the refused downgrade changed the machine"
# Wine's installer may finish writing its log a moment after msiexec has returned.
deadline=$((SECONDS + 30))
until tr -d '\r\0' 2>/dev/null <"$work/downgrade.log" | grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = '; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the older build was refused, but not as a downgrade"
  sleep 0.2
done
message=$(msiinfo export "$msi" LaunchCondition | tr -d '\r' |
  awk -F'\t' '$1 == "NOT WIX_DOWNGRADE_DETECTED" { print $2 }')
[ -n "$message" ] || fail "the MSI carries no message for a downgrade"
echo "downgrade refused (status $status): $message"

# Removal leaves the machine as it found it.
status=$(msiexec_status /x "$(windows_path "$next_msi")" /qn)
[ "$status" -eq 0 ] || fail "msiexec /x ended with status $status"
[ ! -e "$folder" ] || fail "removal left Program Files\\threadtest: $(ls -A "$folder")"
[ ! -e "$shortcut" ] || fail "removal left the shortcut $shortcut"
expect_product_gone "$next_code" "removal left the product registered"
snapshot >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" >&2 ||
  fail "removal left the uninstall keys or the folders changed"
echo "removed: the uninstall keys and the folders are as before"
