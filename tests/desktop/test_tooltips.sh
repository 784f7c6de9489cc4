#!/usr/bin/env bash
# Hovering each icon docked in an XEmbed tray (trayer) shows its name in a tooltip: Previous Song,
# Play, Pause, Stop, Next Song, in the order the icons read.
source "$(dirname "$0")/lib.sh" "$@"
start_world
start_brellow

five_icons() { [ "$(icon_count)" -eq 5 ]; }
wait_until 10 five_icons || fatal "the icons did not appear"
wait_until 10 settled_icons || log "the icons keep moving"

no_new_window() { ! new_window "$1" >/dev/null; }

# read_text ID X Y W H: the text shown in that window, read off the screen. The tooltip's frame
# is cut away and its small print scaled up eight times, on a white margin, and read as one line.
read_text() {
  local png=$DESK_TMP/tip-$1.png
  import -window root -crop "${4}x${5}+${2}+${3}" +repage png:- 2>/dev/null |
    convert - -shave 3x3 -colorspace Gray -resize 800% -bordercolor white -border 60 "$png" \
      2>/dev/null || return 0
  cp "$png" "$DESK_ART/" 2>/dev/null
  tesseract "$png" - --psm 7 2>/dev/null | tr -s ' ' | sed 's/^ //; s/ $//' | grep -v '^$' | head -1
}

windows=$(top_windows)  # what shows while no tooltip does
names=("Previous Song" "Play" "Pause" "Stop" "Next Song")
for n in 1 2 3 4 5; do
  # Away from the icons first, until the tooltip of the icon before has gone.
  xdotool mousemove 600 500
  wait_until 5 no_new_window "$windows" || log "a tooltip stays after the pointer left"
  # shellcheck disable=SC2046
  xdotool mousemove $(icon_center $n)
  sleep 0.1
  xdotool mousemove_relative 1 0  # a motion inside the icon starts the tooltip's delay
  tip=""
  text=""
  if wait_until 5 new_window "$windows" >/dev/null; then
    tip=$(new_window "$windows")
    sleep 0.3  # drawn
    # shellcheck disable=SC2086
    text=$(read_text $tip)
    log "icon $n: tooltip $tip reads \"$text\""
  fi
  check "hovering icon $n shows the tooltip \"${names[n - 1]}\"" test "$text" = "${names[n - 1]}"
done
kill "$DESK_PID"
wait_exit 10 || fatal "the program did not end on TERM"
