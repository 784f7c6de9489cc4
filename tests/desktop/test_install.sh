#!/usr/bin/env bash
# Installation: `cmake --install` into a fresh prefix gives the program, a valid .desktop file
# that offers to open no file and names the program's window class, the icon at the hicolor sizes
# and as the same picture scalable, the manual page and the AppStream description. The installed
# program, run by a user who cannot write its folder,
# keeps its state in that user's XDG state folder: it reads a state file beside the executable
# until it has one of its own, remembers across an Exit and a new start, and Exit never fails.
source "$(dirname "$0")/lib.sh" "$@"
build=$(cd "$(dirname "$DESK_BIN")/.." && pwd)
prefix=$DESK_TMP/prefix

check "cmake --install into a temporary prefix" \
  cmake --install "$build" --prefix "$prefix" >"$DESK_TMP/install.log" 2>&1
check "the program is in bin" test -x "$prefix/bin/Brellow"
desktop=$prefix/share/applications/quenloft.desktop
check "the .desktop file is installed" test -f "$desktop"
check "desktop-file-validate accepts it" desktop-file-validate "$desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
check "Name is Quenloft" test "$(entry Name)" = Quenloft
check "Exec is Brellow" test "$(entry Exec)" = Brellow
check "Categories" test "$(entry Categories)" = "AudioVideo;Audio;Player;"
# The program opens no file it is handed, so no file manager may offer it for one.
check "no MimeType: the entry offers to open no file" bash -c "! grep -q '^MimeType=' '$desktop'"
check "StartupWMClass is the program's window class" test "$(entry StartupWMClass)" = Brellow
icon=$(entry Icon)
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  check "the ${size}x${size} icon is a PNG of that size" \
    bash -c "file '$png' | grep -q 'PNG image data, $size x $size'"
done
# The scalable icon is the same picture: drawn at 16 and at 64 pixels it is the PNG of that size,
# pixel for pixel.
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
svg_draws() {  # svg_draws SIZE
  local differ
  rsvg-convert -w "$1" -h "$1" "$svg" -o "$DESK_TMP/svg$1.png" || return 1
  differ=$(compare -metric AE "$DESK_TMP/svg$1.png" \
    "$prefix/share/icons/hicolor/${1}x$1/apps/$icon.png" null: 2>&1)
  log "the scalable icon drawn at $1 pixels differs from the PNG in ${differ:-?} pixels"
  [ "$differ" = 0 ]
}
for size in 16 64; do
  check "the scalable icon draws the $size-pixel picture" svg_draws $size
done

check "the manual page is installed and reads as one" \
  bash -c "man -l '$prefix/share/man/man1/Brellow.1' 2>/dev/null | grep -q '^NAME'"
metainfo=$prefix/share/metainfo/quenloft.metainfo.xml
check "the AppStream description names the .desktop file's id" \
  bash -c "grep -q '<id>quenloft</id>' '$metainfo' &&
           grep -q '<launchable type=\"desktop-id\">quenloft.desktop</launchable>' '$metainfo'"
# The id is not yet a reverse domain name: that one finding is information, not a failure.
check "appstreamcli validates it" appstreamcli validate --no-net \
  --override=cid-desktopapp-is-not-rdns=info "$metainfo"

# ---- the installed program, run by a user who cannot write its folder ----
start_world
user=nobody
home=$DESK_TMP/home-$user
state=$DESK_TMP/xdg-state-$user
mkdir -p "$home" "$state"
chown "$user" "$home" "$state"
chmod 755 "$DESK_TMP"  # the user reaches its folders and the program; the prefix stays root's
check "the user cannot write the program's folder" \
  bash -c "! setpriv --reuid=$user --regid=nogroup --clear-groups touch '$prefix/bin/x' 2>/dev/null"

# What the administrator left beside the executable: shuffle on, read-only for the user.
printf 'Shuffle Mode\r\n\r\n' >"$prefix/bin/Brellow.dat"
chmod 644 "$prefix/bin/Brellow.dat"

start_installed() {
  (cd / && exec setpriv --reuid=$user --regid=nogroup --clear-groups env -u XDG_RUNTIME_DIR \
    -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_STATE_HOME="$state" "$prefix/bin/Brellow" \
    >"$DESK_TMP/brellow.out" 2>"$DESK_TMP/brellow.err") &
  DESK_PID=$!
  log "installed Brellow started as $user, pid $DESK_PID"
}
saved=$state/brellow/Brellow.dat
saved_is() { [ "$(od -An -c "$saved" 2>/dev/null | tr -s ' ')" = "$(printf "$1" | od -An -c | tr -s ' ')" ]; }
no_box() { ! xdotool search --onlyvisible --name '^Quenloft$' >/dev/null 2>&1; }

# The media engine and GStreamer come with the first song, not before.
engine_from_prefix() { grep -q " $prefix/lib[^ ]*/brellow/[^/ ]*\.so$" "/proc/$DESK_PID/maps" 2>/dev/null; }
no_gstreamer() { ! grep -qE '/(brellow-gstreamer|libgstreamer-1\.0)[^/]*\.so' "/proc/$DESK_PID/maps"; }

start_installed
# The class of the program's windows is what the entry's StartupWMClass names; the splash is the
# first window it shows.
splash_class() {
  local w
  w=$(xdotool search --onlyvisible --pid "$DESK_PID" 2>/dev/null | head -1)
  [ -n "$w" ] && xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"Brellow"$'
}
check "the program's window class is the entry's StartupWMClass" wait_until 5 splash_class
five_icons() { [ "$(icon_count)" -ge 5 ]; }
check "first start: the five icons dock" wait_until 15 five_icons
check "with no song played, neither the engine nor GStreamer is loaded" no_gstreamer
# The state read beside the executable has shuffle on; the menu turns it off.
menu_shuffle
menu_exit
check "first Exit ends the program" wait_exit 10
check "first Exit: exit code 0" test "${DESK_RC:-1}" = 0
check "the state went to the XDG folder: shuffle now off" saved_is '\r\n'
check "nothing was written beside the executable" \
  bash -c "[ \"\$(cat '$prefix/bin/Brellow.dat')\" = \"\$(printf 'Shuffle Mode\r\n\r\n')\" ]"

start_installed
check "second start: the five icons dock" wait_until 15 five_icons
menu_exit
check "second Exit ends the program" wait_exit 10
check "second Exit: exit code 0" test "${DESK_RC:-1}" = 0
# Read back from the XDG folder, not from the file beside the executable (which has shuffle on).
check "the remembered state came back and was saved again" saved_is '\r\n'
check "no message box came up" no_box

# The media engine is a module the program loads at its first song: the installed program opens
# its remembered song through the installed module, not through the one in the build tree. (The
# user reaches no sound server here, so the sound itself is not checked; the other desktop tests
# hear every kind.)
check "the media engine module is installed" bash -c "ls '$prefix'/lib*/brellow/*.so >/dev/null"
song=$DESK_MEDIA/tone.wav
make_tone "$song" 440 30
chmod 644 "$song"
printf '%s\r\n%s\r\n' "$song" "$song" >"$saved"
chown "$user" "$saved"
start_installed
check "third start: the five icons dock" wait_until 15 five_icons
check "the remembered song is opened through the installed engine module" wait_until 20 engine_from_prefix
# The user has no sound server, so the song's Open may keep the program busy up to its deadline;
# what this run was for is done, and the program is simply ended.
kill "$DESK_PID"
check "the third run ends" wait_exit 15
