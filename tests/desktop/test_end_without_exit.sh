#!/usr/bin/env bash
# Only Exit writes the state file: a run ended by SIGTERM, by SIGKILL or by its X display going
# away (the session ending) leaves the file exactly as the last Exit wrote it, and leaves nothing
# else beside it.
source "$(dirname "$0")/lib.sh" "$@"
start_world
make_tone "$DESK_MEDIA/low.wav" 330 60
make_tone "$DESK_MEDIA/high.wav" 880 60
write_state "$DESK_MEDIA/low.wav" "$DESK_MEDIA/low.wav" "$DESK_MEDIA/high.wav"

five_icons() { [ "$(icon_count)" -eq 5 ]; }
# start_changed: a run that plays the remembered song, then changes the state an Exit would write
# (Shuffle flipped, the current song moved on).
start_changed() {
  start_brellow
  wait_until 10 five_icons || fatal "the icons did not appear"
  check "run $DESK_STARTS plays the remembered song" wait_tone 330 5
  menu_shuffle || fatal "the menu does not open"
  click_icon "$ICON_NEXT"
  check "run $DESK_STARTS: Next plays the second song" wait_tone 880 5
}
# unchanged_since_exit: the state file is byte for byte the copy taken after the last Exit, and
# the program's folder holds nothing else (no temporary file, no second state file).
unchanged_since_exit() {
  cmp -s "$DESK_TMP/last-exit.dat" "$DESK_APP/Brellow.dat" || {
    od -c "$DESK_APP/Brellow.dat" | head -10
    return 1
  }
  [ "$(app_folder)" = "Brellow Brellow.dat " ] || {
    ls -A "$DESK_APP"
    return 1
  }
  [ -z "$(find "$XDG_STATE_HOME" -type f 2>/dev/null)" ]
}
cp "$DESK_APP/Brellow.dat" "$DESK_TMP/last-exit.dat"

start_changed
kill -TERM "$DESK_PID"
check "SIGTERM ends the run" wait_exit 10
log "exit status after SIGTERM: $DESK_RC"
check "after SIGTERM the state file is the one the run started from" unchanged_since_exit

# An Exit in between: from now on its file is the one to keep.
start_changed
menu_exit || fatal "the menu does not open"
check "Exit ends the run" wait_exit 10
check "Exit wrote the changed state" state_is "Shuffle Mode" "$DESK_MEDIA/high.wav" \
  "$DESK_MEDIA/low.wav" "$DESK_MEDIA/high.wav"
cp "$DESK_APP/Brellow.dat" "$DESK_TMP/last-exit.dat"

# The next run starts with the song the Exit stored, so "remembered" is now the high one.
start_brellow
wait_until 10 five_icons || fatal "the icons did not appear"
check "the run after Exit plays the song it stored" wait_tone 880 5
menu_shuffle || fatal "the menu does not open"
click_icon "$ICON_NEXT"
check "Next plays the first song" wait_tone 330 5
kill -KILL "$DESK_PID"
check "SIGKILL ends the run" wait_exit 10
check "after SIGKILL the state file is the last Exit's" unchanged_since_exit

# The display going away, as when the X session ends.
start_brellow
wait_until 10 five_icons || fatal "the icons did not appear"
check "the last run plays the stored song" wait_tone 880 5
menu_shuffle || fatal "the menu does not open"
menu_new || fatal "the menu does not open"
xvfb=$(pgrep -g $$ -x Xvfb)
[ -n "$xvfb" ] || fatal "no display server of ours"
kill -TERM $xvfb
check "the run ends with its display" wait_exit 15
log "exit status after the display went: ${DESK_RC:-}"
check "after the display went the state file is the last Exit's" unchanged_since_exit
