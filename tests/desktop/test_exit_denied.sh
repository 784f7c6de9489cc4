#!/usr/bin/env bash
# A state file that cannot be written at Exit (a folder of that name beside the program): the
# message box "File access denied.", the icons stay, the program runs on; Exit again after the
# folder is gone ends the run and writes the file.
source "$(dirname "$0")/lib.sh" "$@"
start_world
mkdir "$DESK_APP/Brellow.dat"
touch "$DESK_APP/Brellow.dat/keep"

start_brellow
five_icons() { [ "$(icon_count)" -eq 5 ]; }
wait_until 8 five_icons || fatal "the icons did not appear (a folder as state file must be ignored)"
check "nothing was read, nothing sounds" held_tone silence 1

menu_exit
check "a message box shows" wait_dialog 5
if [ -n "$DIALOG" ]; then
  id=${DIALOG%% *}
  title=$(xdotool getwindowname "$id")
  log "message box \"$title\": $DIALOG"
  check "the message box is captioned Quenloft" test "$title" = Quenloft
  # The message text itself is in the screenshot: Qt's message box offers no way to read it back.
  shot access-denied >/dev/null
fi
sleep 1
check "the program keeps running" brellow_running
check "the five icons stay" test "$(icon_count)" -eq 5
check "the folder is left alone" test -d "$DESK_APP/Brellow.dat" -a -e "$DESK_APP/Brellow.dat/keep"
if [ -n "$DIALOG" ]; then
  xdotool windowfocus "${DIALOG%% *}" 2>/dev/null
  xdotool key Return
  check "OK closes the message box" wait_until 5 window_gone "${DIALOG%% *}"
fi
check "the program still runs after the message" brellow_running

rm -rf "$DESK_APP/Brellow.dat"
menu_exit
check "Exit chosen again ends the program" wait_exit 8
check "the exit code is 0" test "${DESK_RC:-none}" = 0
check "the state file is now written: one empty line" state_is ""
