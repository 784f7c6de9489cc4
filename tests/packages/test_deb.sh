#!/usr/bin/env bash
# The Debian package as a user meets it: built from the tree (scripts/build-deb.sh, which also runs
# lintian and appstreamcli on it), installed with apt-get, the installed program started from
# /usr/bin by a user who cannot write there (five icons, the remembered song heard through the
# installed media engine, Exit saving into the user's state folder), then purged, leaving no file
# of the package behind and the user's state file where it was.
#   $1 /usr/bin/Brellow, $2 artifacts folder, $3 tone probe, $4 media maker (../desktop/lib.sh)
source "$(dirname "$0")/../desktop/lib.sh" "$@"
src=$(cd "$DESK_LIB/../.." && pwd)

purge_package() {
  dpkg-query -W -f='${Status}' brellow 2>/dev/null | grep -q 'ok installed' || return 0
  DEBIAN_FRONTEND=noninteractive apt-get purge -y brellow >>"$DESK_TMP/apt.log" 2>&1
}
# However the test ends, the machine is left without the package.
deb_cleanup() {
  local rc=$?
  purge_package
  (exit "$rc")
  desk_cleanup
}
trap deb_cleanup EXIT
if dpkg-query -W -f='${Status}' brellow 2>/dev/null | grep -q 'ok installed'; then
  log "brellow was installed before the test; purging it first"
  purge_package || fatal "cannot purge the brellow installed before"
fi

# ---- build ------------------------------------------------------------------------------------
t0=$(date +%s)
(cd "$src" && bash scripts/build-deb.sh) >"$DESK_TMP/build-deb.out" 2>&1 || {
  tail -40 "$DESK_TMP/build-deb.out"
  fatal "scripts/build-deb.sh failed"
}
deb=$(tail -1 "$DESK_TMP/build-deb.out")
log "built $deb ($(stat -c %s "$deb") bytes) in $(( $(date +%s) - t0 )) s; lintian and appstreamcli:"
sed '$d' "$DESK_TMP/build-deb.out" | sed 's/^/  | /'

# ---- install ----------------------------------------------------------------------------------
t0=$(date +%s)
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$DESK_TMP/apt.log" 2>&1; }
check "apt-get install ./brellow_...deb" apt_get install -y "$deb"
log "installed in $(( $(date +%s) - t0 )) s: $(grep -E '^(Unpacking|Setting up) brellow' "$DESK_TMP/apt.log" | tr '\n' ' ')"
dpkg -L brellow >"$DESK_TMP/files" 2>/dev/null
check "the program is /usr/bin/Brellow" test -x /usr/bin/Brellow
check "its media engine is under /usr/lib" grep -q '^/usr/lib/.*/brellow/.*\.so$' "$DESK_TMP/files"
check "its menu entry, icons, manual page and AppStream description are there" \
  bash -c "grep -q '^/usr/share/applications/quenloft.desktop$' '$DESK_TMP/files' &&
           grep -q '^/usr/share/icons/hicolor/.*/apps/quenloft.png$' '$DESK_TMP/files' &&
           grep -q '^/usr/share/man/man1/Brellow.1.gz$' '$DESK_TMP/files' &&
           grep -q '^/usr/share/metainfo/quenloft.metainfo.xml$' '$DESK_TMP/files'"

# ---- the installed program, run by a user ------------------------------------------------------
start_world
user=nobody
home=$DESK_TMP/home-$user
saved=$home/.local/state/brellow/Brellow.dat   # the default $XDG_STATE_HOME
mkdir -p "$(dirname "$saved")"
chmod 755 "$DESK_TMP" "$DESK_MEDIA"
check "the user cannot write /usr/bin" \
  bash -c "! setpriv --reuid=$user --regid=nogroup --clear-groups touch /usr/bin/x 2>/dev/null"
# The sound server's own folder is root's: a second socket of it, where the user reaches it.
mkdir -m 755 "$DESK_TMP/pulse-user"
pactl load-module module-native-protocol-unix auth-anonymous=1 \
  socket="$DESK_TMP/pulse-user/native" >/dev/null || fatal "no socket for the user's sound"
chmod 777 "$DESK_TMP/pulse-user/native" 2>/dev/null

# The remembered song: a 440 Hz tone, current and the only one in the playlist.
song=$DESK_MEDIA/tone.wav
make_tone "$song" 440 30
chmod 644 "$song"
printf '%s\r\n%s\r\n' "$song" "$song" >"$saved"
chown -R "$user" "$home"

(cd / && exec setpriv --reuid=$user --regid=nogroup --clear-groups env -u XDG_RUNTIME_DIR \
  -u DBUS_SESSION_BUS_ADDRESS -u XDG_STATE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME \
  HOME="$home" PULSE_SERVER="unix:$DESK_TMP/pulse-user/native" PULSE_COOKIE="$home/.pulse-cookie" \
  /usr/bin/Brellow >"$DESK_TMP/brellow.out" 2>"$DESK_TMP/brellow.err") &
DESK_PID=$!
log "/usr/bin/Brellow started as $user, pid $DESK_PID"
five_icons() { [ "$(icon_count)" -ge 5 ]; }
check "the five icons dock" wait_until 20 five_icons
check "the remembered song is heard" wait_tone 440 20
engine_from_package() {
  grep -qE ' /usr/lib/[^ ]*/brellow/[^/ ]*\.so$' "/proc/$DESK_PID/maps" 2>/dev/null
}
check "it plays through the installed media engine" engine_from_package
menu_shuffle || fatal "the menu does not open for Shuffle"
menu_exit || fatal "the menu does not open for Exit"
check "Exit ends the program" wait_exit 15
check "with exit status 0" test "${DESK_RC:-1}" = 0
check "Exit saved into the user's state folder, with Shuffle on" \
  bash -c "[ \"\$(head -1 '$saved' | tr -d '\r')\" = 'Shuffle Mode' ]"
check "nothing was written beside the program" test ! -e /usr/bin/Brellow.dat
cp "$saved" "$DESK_TMP/state.kept"

# ---- purge ------------------------------------------------------------------------------------
t0=$(date +%s)
check "apt-get purge brellow" apt_get purge -y brellow
log "purged in $(( $(date +%s) - t0 )) s"
check "the package is gone from dpkg's list" \
  bash -c "! dpkg-query -W -f='\${Status}' brellow 2>/dev/null | grep -q 'ok installed'"
# Every file of the package is gone; a folder of it may stay only while another package owns it.
left_behind() {
  local p
  while read -r p; do
    [ "$p" = /. ] && continue
    [ -e "$p" ] || [ -L "$p" ] || continue
    if [ -d "$p" ] && [ ! -L "$p" ] && dpkg -S "$p" >/dev/null 2>&1; then continue; fi
    echo "$p"
  done <"$DESK_TMP/files"
}
left=$(left_behind)
check "no file of the package is left${left:+: $left}" test -z "$left"
check "the user's state file is where Exit left it" cmp "$saved" "$DESK_TMP/state.kept"
