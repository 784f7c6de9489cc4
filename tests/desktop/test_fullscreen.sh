#!/usr/bin/env bash
# Full-screen mode from the state file: the video covers the screen; no key leaves it; a click on
# it hides the window and stops the video; the menu switches the mode on again and a click leaves
# it; Exit stores the mode as off.
source "$(dirname "$0")/lib.sh" "$@"
start_world
clip=$DESK_MEDIA/clip.mpg
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=660:sample_rate=44100 -t 30 \
  -c:v mpeg1video -q:v 5 -c:a mp2 -b:a 128k "$clip" || fatal "ffmpeg could not make the video"
write_state "Fullscreen Mode" "$clip" "$clip"

start_brellow
cover=""
find_cover() { cover=$(top_windows | awk '$2<=0 && $3<=0 && $4>=1024 && $5>=768 {print; exit}'); [ -n "$cover" ]; }
check "after the splash a window covers the screen" wait_until 8 find_cover
check "the video's sound plays (660 Hz)" wait_tone 660 4
if [ -n "$cover" ]; then
  # The window takes no keyboard input: only a mouse press leaves full screen.
  xdotool key --delay 150 Escape Return space q F11 alt+F4 ctrl+w
  check "no key leaves full screen" window_open "${cover%% *}"
  check "nor stops the video" held_tone 660 1
  sleep 1
  f=$(shot fullscreen)
  lit=$(lit_fraction "$f" 0 0 1024 768)
  check "most of the screen is the video, not the black root ($lit lit)" at_least "$lit" 0.8
  # testsrc is colour bars and a moving gradient: a plain panel would be one flat colour.
  colours=$(convert "$f" -crop 640x480+192+144 +repage -colors 64 -format '%k' info:)
  check "the covering window shows a picture ($colours colours in the middle)" test "$colours" -ge 8
  xdotool mousemove 500 400 sleep 0.15 click 1
  check "a click hides the full-screen window" wait_until 4 window_gone "${cover%% *}"
  check "and stops the video" wait_tone silence 2
  check "no other song follows" held_tone silence 2
fi
check "the icons stay" test "$(icon_count)" -eq 5

# The menu offers Full Screen for a video current song; choosing it turns the mode on again.
cover=""
check "the menu's Full Screen turns the mode on" menu_full
check "the window covers the screen again" wait_until 5 find_cover
if [ -n "$cover" ]; then
  xdotool mousemove 300 300 sleep 0.15 click 3
  check "a right-button click leaves it as well" wait_until 4 window_gone "${cover%% *}"
fi

menu_exit
check "Exit ends the program" wait_exit 8
check "the exit code is 0" test "${DESK_RC:-none}" = 0
check "the mode is off in the state file" state_is "$clip" "$clip"
