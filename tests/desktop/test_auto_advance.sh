#!/usr/bin/env bash
# Short songs follow one another and the playlist wraps; a paused song holds the advance until it
# resumes; after Stop nothing follows.
source "$(dirname "$0")/lib.sh" "$@"
start_world
make_tone "$DESK_MEDIA/a.wav" 330 3
make_tone "$DESK_MEDIA/b.wav" 550 3
make_tone "$DESK_MEDIA/c.wav" 880 3
write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"

start_brellow
check "the remembered first song starts after the splash" wait_tone 330 6
# Each song lasts 3 s and the watch looks once a second: the next one starts within about 4 s.
check "the second song follows" wait_tone 550 5
check "the third song follows" wait_tone 880 5
check "the playlist wraps to the first song" wait_tone 330 5

# Pause within the first song; its 3 s pass while paused and no other song starts.
click_icon $ICON_PAUSE
check "Pause silences" wait_tone silence 2
check "a paused song holds the advance" held_tone silence 4
click_icon $ICON_PAUSE
check "Pause again resumes the first song" wait_tone 330 2
check "after the resumed song ends, the second follows" wait_tone 550 5

click_icon $ICON_STOP
check "Stop silences" wait_tone silence 2
check "no song follows a stopped one" held_tone silence 5
check "the program still runs" brellow_running
