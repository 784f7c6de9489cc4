#!/usr/bin/env bash
# Every kind the player offers sounds through the real program: wave, MIDI (plain and RIFF),
# MPEG audio layers 3 and 2, a tracker module, and the three video kinds (their sound; the
# picture goes to the video's own window since full-screen mode is off). Each song is picked from
# the menu after a Stop, so the sound that follows can only be that song's.
source "$(dirname "$0")/lib.sh" "$@"
[ -x "$DESK_MAKE_MEDIA" ] || fatal "no media maker given"
kinds="wav mid rmi mp3 mp2 mod avi mpeg mpg"
# shellcheck disable=SC2086
"$DESK_MAKE_MEDIA" "$DESK_MEDIA" $kinds || fatal "the media maker failed"
# A video's own window opens at the top left (no window manager places it): keep the icons clear.
DESK_TRAY_EDGE=bottom DESK_TRAY_ALIGN=right
start_world

playlist=()
for k in $kinds; do playlist+=("$DESK_MEDIA/sample.$k"); done
# No current song: nothing plays after the splash.
write_state "" "${playlist[@]}"
start_brellow
five_icons() { [ "$(icon_count)" -eq 5 ]; }
wait_until 8 five_icons || fatal "the icons did not appear"

loudness() { sound 0.4 | awk '{print $1}'; }
sounding() { at_least "$(loudness)" -60; }
quiet() { ! at_least "$(loudness)" -80; }
# A message box is any dialog-sized window but a video's own 160 x 120 picture window.
no_message_box() { ! dialog_window | awk '!($4 == 160 && $5 == 120)' | grep -q .; }

n=0
for k in $kinds; do
  n=$((n + 1))
  # (Stop with nothing open yet would rightly say "No MCI device open".)
  if [ "$n" -gt 1 ]; then
    click_icon $ICON_STOP
    check "Stop silences before the .$k song" wait_until 3 quiet
  fi
  open_menu || fatal "the menu did not open"
  menu_keys "$n"
  check "the .$k song sounds" wait_until 4 sounding
  check "no message box after the .$k song" no_message_box
  case $k in
    avi | mpeg | mpg) check "the .$k picture shows in its own window" wait_until 3 window_sized 160 120 ;;
  esac
done
check "the program still runs" brellow_running
