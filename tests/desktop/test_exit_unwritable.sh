#!/usr/bin/env bash
# Exit in a folder the user may not write, for real: the program runs as an unprivileged user
# (nobody) from a folder owned by root. A state file there that the user may write is read, but
# never written in place: the state goes to the user's state folder, and a write that fails
# there at Exit (its disk full) leaves both files as they were. Where the folder can hold no state file of the user's, Exit shows "File access denied.",
# the run goes on with its icons, and Exit can be chosen again.
source "$(dirname "$0")/lib.sh" "$@"
start_world
NOBODY=65534
# The world's folders are root's and closed; the program's user must reach its own folder.
chmod 755 "$DESK_TMP"
chown root:root "$DESK_APP"
chmod 755 "$DESK_APP"
NOBODY_HOME=$DESK_TMP/nobody
mkdir -p "$NOBODY_HOME"
chown $NOBODY:$NOBODY "$NOBODY_HOME"

# start_nobody [ENV...]: the program as nobody, its environment changed as env(1) is told.
start_nobody() {
  place_program
  chmod 755 "$DESK_APP/Brellow"
  DESK_STARTS=$(( ${DESK_STARTS:-0} + 1 ))
  (cd "$NOBODY_HOME" && exec setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups \
    env "$@" XDG_CACHE_HOME="$NOBODY_HOME/.cache" "$DESK_APP/Brellow" \
    >"$DESK_TMP/brellow-$DESK_STARTS.out" 2>"$DESK_TMP/brellow-$DESK_STARTS.err") &
  DESK_PID=$!
  log "Brellow started as nobody, pid $DESK_PID"
  five_icons() { [ "$(icon_count)" -eq 5 ]; }
  wait_until 15 five_icons || fatal "the icons did not appear"
  check "run $DESK_STARTS runs as nobody" test "$(ps -o uid= -p "$DESK_PID" | tr -d ' ')" = $NOBODY
}
only_in_app() { [ "$(app_folder)" = "$* " ]; }
crlf() { printf '%s\r\n' "$@"; }

# 1. A state file the user may write, in the folder the user may not write: read at start, never
# written. Exit saves to the user's state folder. Where that folder's disk is full, Exit shows
# "Disk full." and both files keep their bytes; once there is room, Exit saves there.
crlf "$DESK_MEDIA/gone.wav" "$DESK_MEDIA/gone.wav" "$DESK_MEDIA/also-gone.wav" >"$DESK_APP/Brellow.dat"
chmod 666 "$DESK_APP/Brellow.dat"
cp "$DESK_APP/Brellow.dat" "$DESK_TMP/before.dat"
USER_FOLDER=$NOBODY_HOME/state/brellow
USER_STATE=$USER_FOLDER/Brellow.dat
mkdir -p "$USER_FOLDER"
chown -R $NOBODY:$NOBODY "$NOBODY_HOME/state"
# A small file system of the user's own, filled up: every write to it fails with ENOSPC.
if mount -t tmpfs -o size=64k,mode=755,uid=$NOBODY,gid=$NOBODY brellow-full "$USER_FOLDER" 2>/dev/null; then
  DESK_MOUNTS=$USER_FOLDER
  dd if=/dev/zero of="$USER_FOLDER/fill" bs=4k 2>/dev/null
  start_nobody HOME="$NOBODY_HOME" XDG_STATE_HOME="$NOBODY_HOME/state"
  menu_shuffle || fatal "the menu does not open"
  menu_exit || fatal "the menu does not open"
  check "the failed write shows a message box" wait_dialog 8
  if [ -n "$DIALOG" ]; then
    check "it is captioned Quenloft" test "$(xdotool getwindowname "${DIALOG%% *}")" = Quenloft
    shot disk-full >/dev/null  # the box's text, "Disk full.", is in the picture only
    xdotool windowfocus "${DIALOG%% *}" 2>/dev/null
    xdotool key Return
    check "OK closes it" wait_until 5 window_gone "${DIALOG%% *}"
  fi
  check "the program runs on" brellow_running
  check "the state file beside the program keeps its bytes" cmp -s "$DESK_TMP/before.dat" "$DESK_APP/Brellow.dat"
  check "nothing was left in the program's folder" only_in_app Brellow Brellow.dat
  check "nothing was left in the user's state folder" test "$(ls -A "$USER_FOLDER")" = fill
  kill -TERM "$DESK_PID"
  wait_exit 10
  umount "$USER_FOLDER"
  DESK_MOUNTS=
else
  log "skip: no tmpfs can be mounted here, so no full disk for the failing Exit"
fi

start_nobody HOME="$NOBODY_HOME" XDG_STATE_HOME="$NOBODY_HOME/state"
menu_shuffle || fatal "the menu does not open"
menu_exit || fatal "the menu does not open"
check "Exit ends the run" wait_exit 10
check "the exit code is 0" test "${DESK_RC:-none}" = 0
crlf "Shuffle Mode" "$DESK_MEDIA/gone.wav" "$DESK_MEDIA/gone.wav" "$DESK_MEDIA/also-gone.wav" \
  >"$DESK_TMP/user-state.want"
check "the state went to the user's state folder" cmp -s "$DESK_TMP/user-state.want" "$USER_STATE"
check "the state file beside the program still keeps its bytes" cmp -s "$DESK_TMP/before.dat" "$DESK_APP/Brellow.dat"
check "it is still root's, with its mode" test "$(stat -c '%U %a' "$DESK_APP/Brellow.dat")" = "root 666"
check "nothing else was left in the folder" only_in_app Brellow Brellow.dat

# 2. A state file the user may only read, and nowhere else to keep one (no home, no state
# folder): Exit reports the refusal and the run goes on; the file stays as it was.
chmod 644 "$DESK_APP/Brellow.dat"
cp "$DESK_APP/Brellow.dat" "$DESK_TMP/before.dat"
start_nobody -u HOME -u XDG_STATE_HOME
menu_shuffle || fatal "the menu does not open"
menu_exit || fatal "the menu does not open"
check "a message box shows" wait_dialog 8
if [ -n "$DIALOG" ]; then
  check "it is captioned Quenloft" test "$(xdotool getwindowname "${DIALOG%% *}")" = Quenloft
  shot access-denied >/dev/null  # the box's text, "File access denied.", is in the picture only
  xdotool windowfocus "${DIALOG%% *}" 2>/dev/null
  xdotool key Return
  check "OK closes it" wait_until 5 window_gone "${DIALOG%% *}"
fi
check "the program runs on" brellow_running
check "with its five icons" test "$(icon_count)" -eq 5
check "the state file is as it was" cmp -s "$DESK_TMP/before.dat" "$DESK_APP/Brellow.dat"
check "nothing was left in the folder" only_in_app Brellow Brellow.dat
menu_exit || fatal "the menu does not open"
check "Exit chosen again shows the refusal again" wait_dialog 8
if [ -n "$DIALOG" ]; then
  xdotool windowfocus "${DIALOG%% *}" 2>/dev/null
  xdotool key Return
  wait_until 5 window_gone "${DIALOG%% *}"
fi
check "and the run still goes on" brellow_running
kill -TERM "$DESK_PID"
wait_exit 10
