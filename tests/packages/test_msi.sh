#!/usr/bin/env bash
# The Windows installer as a user meets it, under 64-bit Wine: installed with msiexec, the files,
# the Start-menu shortcut and the installed-programs entry in place; the program started from
# that shortcut by a user who cannot write Program Files, its icons docked, Exit saving into the
# user's %LOCALAPPDATA%\Brellow; another build of the same version and then a newer package
# installed over it, each leaving one entry; and the uninstall taking away everything it
# installed, but not the user's state file.
#   $1..$8 as for ../windows/winlib.sh ($1: the shipped Brellow.exe), $9 the .msi,
#   ${10} the Windows build folder (its icon, for building the newer package)
source "$(dirname "$0")/../windows/winlib.sh" "$@"
msi=${9:?the .msi}
win_build=${10:?the Windows build folder}
src=$(cd "$WIN_LIB/../.." && pwd)
msi_table() { msiinfo export "$msi" "$1" | tr -d '\r'; }
msi_property() { msi_table Property | awk -F'\t' -v p="$1" '$1 == p {print $2}'; }
# The package's version, and the next one a later release would have.
VERSION_OLD=$(msi_property ProductVersion)
VERSION_NEW=$(awk -F. -v OFS=. '{$NF = $NF + 1; print}' <<<"$VERSION_OLD")
[ -n "$VERSION_OLD" ] || fatal "no ProductVersion in $msi"
log "package version $VERSION_OLD, the newer one $VERSION_NEW"
start_world

# ---- a Windows user of their own: Wine runs as that Unix user in a prefix the user owns --------
# Windows keeps standard users out of Program Files by its ACLs, which Wine has not; run as root,
# Wine would let the program write there. The installer runs as that user (Wine has no
# elevation) and the folder's write bits go before the program starts, as the ACL would have it.
user=nobody
home=$DESK_TMP/home-$user
uprefix=$home/wine
mkdir -p "$home" "$DESK_TMP/pkg"
cp "$msi" "$DESK_TMP/pkg/"
chown -R "$user" "$home"
chmod 755 "$DESK_TMP" "$DESK_TMP/pkg"
chmod 644 "$DESK_TMP/pkg/"*
as_user() {
  (cd "$home" && setpriv --reuid=$user --regid=nogroup --clear-groups \
    env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS HOME="$home" WINEPREFIX="$uprefix" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@")
}
user_wineserver() { as_user "$WINESERVER" "$@" >/dev/null 2>&1; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
msiexec() {  # msiexec ARGS...: Wine's msiexec as the user; its exit code
  local rc
  as_user "$WINE" msiexec "$@" >>"$DESK_TMP/msiexec.log" 2>&1
  rc=$?
  log "msiexec $*: exit $rc"
  return "$rc"
}

check "a Wine prefix of the user's own" as_user "$WINE" wineboot -i
user_wineserver -w
drive=$uprefix/drive_c
appdir="$drive/Program Files/Brellow"
# The Start menu of every user, where Windows puts a per-machine package's shortcut; Wine 8.0 puts
# it in the installing user's own Start menu instead (seen in this test), so either is taken.
shortcuts=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quenloft.lnk"
  "$drive/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quenloft.lnk")
find_shortcut() {
  local s
  for s in "${shortcuts[@]}"; do [ -e "$s" ] && { echo "$s"; return 0; }; done
  return 1
}
state="$drive/users/$user/AppData/Local/Brellow/Brellow.dat"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# entries: the installed-programs entries named Brellow, their DisplayVersion one a line.
entries() {
  as_user "$WINE" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { if (name == "Brellow") print version; name = version = "" }
    $1 == "DisplayName" { sub(/^[ \t]*DisplayName[ \t]+REG_SZ[ \t]+/, ""); name = $0 }
    $1 == "DisplayVersion" { sub(/^[ \t]*DisplayVersion[ \t]+REG_SZ[ \t]+/, ""); version = $0 }
    END { if (name == "Brellow") print version }'
}
# product_icon: the icon Windows Installer keeps for the entry (the package's ARPPRODUCTICON,
# which the installed-programs list shows), as a path in the prefix.
product_icon() {
  local p
  p=$(as_user "$WINE" reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null |
    tr -d '\r' | awk '$1 == "ProductIcon" { sub(/^[ \t]*ProductIcon[ \t]+REG_SZ[ \t]+/, ""); print }' |
    grep -i 'Brellow.ico$' | head -1)
  [ -n "$p" ] || return 1
  p=${p#[Cc]:}
  printf '%s%s' "$drive" "${p//\\//}"
}
entry_is() {  # entry_is VERSION: exactly one entry, of that version, and its icon is there
  local e icon
  e=$(entries)
  icon=$(product_icon)
  log "installed-programs entries: ${e:-none}; icon: ${icon:-none}"
  [ -n "$e" ] && [ "$(wc -l <<<"$e")" -eq 1 ] && [ "$e" = "$1" ] &&
    [ -n "$icon" ] && cmp -s "$icon" "$win_build/app/Brellow.ico"
}
installed_files_are_there() {
  cmp -s "$WIN_EXE" "$appdir/Brellow.exe" &&
    cmp -s "$src/dist/windows/README.txt" "$appdir/README.txt" &&
    cmp -s "$win_build/LICENSE.txt" "$appdir/LICENSE.txt"
}
# build_msi VERSION OUT: the same package at that version, built anew from the same source as the
# build makes it (a new product code, as every build of the package has).
build_msi() {
  (cd "$win_build" && bash "$src/dist/windows/build-msi.sh" "$2" "$1" \
    "$(msi_table File | awk -F'\t' '$1 == "BrellowExe" {print $5}')" "$(msi_property Manufacturer)" \
    "$(realpath --relative-to=. "$WIN_EXE")" app/Brellow.ico \
    "$(realpath --relative-to=. "$src/dist/windows/README.txt")" LICENSE.txt) >"$DESK_TMP/wixl.log" 2>&1 ||
    fatal "could not build the package at $1: $(cat "$DESK_TMP/wixl.log")"
  chmod 644 "$2"
}
shortcut_targets_program() {
  local s
  s=$(find_shortcut) || return 1
  log "shortcut: $s"
  # A shell link holds its target's path (as ANSI or as UTF-16 text).
  grep -aqi 'Brellow\\Brellow.exe' "$s" ||
    iconv -f UTF-16LE -t UTF-8 "$s" 2>/dev/null | grep -aqi 'Brellow\\Brellow.exe'
}

# ---- what the package says of itself --------------------------------------------------------------
check "the publisher is The Brellow authors" test "$(msi_property Manufacturer)" = "The Brellow authors"
# Windows Installer compares the version of a file it would replace; Brellow.exe's is its version
# resource's, four fields of the package's version.
check "the File table gives Brellow.exe its version" \
  test "$(msi_table File | awk -F'\t' '$1 == "BrellowExe" {print $5}')" = "$VERSION_OLD.0"
# ico_sizes ICO: the widths of the images in an icon file (a width of 256 is stored as 0).
ico_sizes() {
  od -An -v -tu1 -j6 "$1" | tr -s ' \n' '\n\n' | grep . |
    awk -v n="$(od -An -tu2 -j4 -N2 "$1")" 'NR <= 16 * n && NR % 16 == 1 {print ($1 == 0 ? 256 : $1)}'
}
# Nothing shipped names the folder it was built in (the tables and the program; the program is
# also compared with the one built elsewhere by packages_reproducible).
check "neither the package nor the program names the build folder" \
  bash -c "! grep -aqF '$win_build' '$msi' && ! grep -aqF '$win_build' '$WIN_EXE' &&
           ! grep -aqF '$src' '$WIN_EXE'"
has_256() { ico_sizes "$win_build/app/Brellow.ico" | grep -qx 256; }
check "the installed programs' icon has a 256-pixel image ($(ico_sizes "$win_build/app/Brellow.ico" | tr '\n' ' '))" \
  has_256

# ---- install ------------------------------------------------------------------------------------
check "msiexec /i installs the package" msiexec /i "$(winpath "$DESK_TMP/pkg/${msi##*/}")" /qn
check "Brellow.exe, its readme and its licence are in Program Files\\Brellow" installed_files_are_there
check "the Start menu has the shortcut to it" shortcut_targets_program
check "one installed-programs entry, with the version and the icon" entry_is "$VERSION_OLD"

# ---- another build of the same version over it -------------------------------------------------------
# Every build of the package is a new product to Windows Installer; one of the same version must
# replace the installed one, not stand beside it in the installed programs.
build_msi "$VERSION_OLD" "$DESK_TMP/pkg/Brellow-again-win64.msi"
check "msiexec /i installs another build of the same version" \
  msiexec /i "$(winpath "$DESK_TMP/pkg/Brellow-again-win64.msi")" /qn
check "one installed-programs entry remains, of that version" entry_is "$VERSION_OLD"
check "the program is there" installed_files_are_there
check "the shortcut is there" shortcut_targets_program

# ---- the installed program, from the shortcut, by a user who cannot write its folder ------------
chmod a-w "$appdir"
check "the user cannot write the program's folder" \
  bash -c "! setpriv --reuid=$user --regid=nogroup --clear-groups touch '$appdir/x' 2>/dev/null"
user_wineserver -k
user_wineserver -w
(as_user "$WINE" start /wait /unix "$(find_shortcut)" >"$DESK_TMP/brellow.out" 2>"$DESK_TMP/brellow.err") &
DESK_PID=$!
log "started from the Start-menu shortcut, pid $DESK_PID"
if ! wait_until 60 five_icons; then
  check "five icons dock in the tray" false
  fatal "no icons to go on with"
fi
log "icons: $(icon_names)"
check "the installed program is the one running" \
  bash -c "pgrep -f -- 'Program Files/Brellow/Brellow.exe' >/dev/null ||
           pgrep -f -- 'Program Files\\\\Brellow\\\\Brellow.exe' >/dev/null"
win_menu_shuffle || fatal "the menu does not open for Shuffle"
menu_exit || fatal "the menu does not open for Exit"
check "Exit ends the program" wait_exit 20
check "Exit saved into %LOCALAPPDATA%\\Brellow, with Shuffle on" \
  bash -c "[ \"\$(head -1 '$state' | tr -d '\r')\" = 'Shuffle Mode' ]"
check "nothing was written beside the program" test ! -e "$appdir/Brellow.dat"
cp "$state" "$DESK_TMP/state.kept" 2>/dev/null
chmod u+w "$appdir"
user_wineserver -k
user_wineserver -w

# ---- a newer package over it ---------------------------------------------------------------------
# The same package at a higher version, as the next release would be.
build_msi "$VERSION_NEW" "$DESK_TMP/pkg/Brellow-next-win64.msi"
check "msiexec /i installs the newer package over the older" \
  msiexec /i "$(winpath "$DESK_TMP/pkg/Brellow-next-win64.msi")" /qn
check "one installed-programs entry remains, the newer" entry_is "$VERSION_NEW"
check "the program is there" installed_files_are_there
check "the shortcut is there" shortcut_targets_program

# ---- uninstall ------------------------------------------------------------------------------------
check "msiexec /x removes it" msiexec /x "$(winpath "$DESK_TMP/pkg/Brellow-next-win64.msi")" /qn
user_wineserver -w
check "Program Files\\Brellow is gone" test ! -e "$appdir"
check "the shortcut is gone" eval '! find_shortcut >/dev/null'
check "no installed-programs entry is left" test -z "$(entries)"
check "the user's state file is left as Exit wrote it" cmp "$state" "$DESK_TMP/state.kept"
# Nothing of the package anywhere in the prefix but the user's state (Windows Installer's own
# cache of the package and its icon included), and nothing in the machine's registry.
# Wine's menu entries for the shortcut live in the user's home, outside the prefix.
left=$(find "$home" \( -iname '*brellow*' -o -iname '*quenloft*' \) ! -path "$(dirname "$state")*" \
  2>/dev/null)
check "no file of the package is left in the prefix${left:+: $left}" test -z "$left"
check "no registry key of the package is left" \
  bash -c "! grep -qi 'brellow\\|quenloft' '$uprefix/system.reg'"
