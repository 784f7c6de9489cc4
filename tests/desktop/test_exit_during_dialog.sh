#!/usr/bin/env bash
# Exit chosen from the tray while the Add Song dialog still waits: the state is saved, the run
# ends with code 0, and nothing the closing dialog returns is lost or half-done.
source "$(dirname "$0")/lib.sh" "$@"
start_world
make_tone "$DESK_MEDIA/a.wav" 440 30
write_state "Shuffle Mode" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav"

start_brellow
check "the remembered song starts after the splash" wait_tone 440 6
menu_add || fatal "the menu did not open"
wait_dialog 5 || fatal "the Add Song dialog did not open"
shot add-dialog-open >/dev/null

# The dialog keeps the tray working: Exit from the menu while it waits.
menu_exit || fatal "the menu did not open over the dialog"
check "the program ends" wait_exit 10
check "its exit code is 0" test "${DESK_RC:-x}" = 0
check "the state file holds the modes, the song and the playlist" \
  state_is "Shuffle Mode" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav"
check "the sound stops with the program" wait_tone silence 3
