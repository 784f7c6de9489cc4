#!/usr/bin/env bash
# The icons under the mouse on an XEmbed tray: the middle button and movement do nothing; a left
# double click runs the command twice; Play while About is open plays and leaves About alone; a
# right release brings About, the window that had the focus last, in front of another program's
# window before the menu opens.
source "$(dirname "$0")/lib.sh" "$@"
start_world
make_tone "$DESK_MEDIA/low.wav" 330 60
make_tone "$DESK_MEDIA/mid.wav" 550 60
make_tone "$DESK_MEDIA/high.wav" 880 60
write_state "$DESK_MEDIA/low.wav" "$DESK_MEDIA/low.wav" "$DESK_MEDIA/mid.wav" "$DESK_MEDIA/high.wav"

start_brellow
five_icons() { [ "$(icon_count)" -eq 5 ]; }
wait_until 10 five_icons || fatal "the icons did not appear"
check "the remembered song plays" wait_tone 330 5
windows_before=$(top_windows)

for icon in $ICON_PREV $ICON_PLAY $ICON_STOP $ICON_NEXT; do click_icon "$icon" 2; done
check "middle clicks on the icons change nothing that sounds" held_tone 330 1.5
for icon in 1 2 3 4 5 4 3 2 1; do
  # shellcheck disable=SC2046
  xdotool mousemove $(icon_center "$icon")
  sleep 0.1
done
check "moving over the icons changes nothing that sounds" held_tone 330 1.5
# Hovering shows an icon's tooltip, a small window of its own; anything taller is a window opened.
opened_windows() {
  local line
  while read -r line; do
    [ -n "$line" ] || continue
    grep -q "^${line%% *} " <<<"$windows_before" && continue
    log "new window: $line"
    [ "$(awk '{print $5}' <<<"$line")" -ge 40 ] && return 0
  done < <(top_windows)
  return 1
}
no_window_opened() { ! opened_windows; }
check "neither opened a window" no_window_opened

xy=$(icon_center "$ICON_NEXT")
# shellcheck disable=SC2086
xdotool mousemove $xy sleep 0.15 click --repeat 2 --delay 120 1
check "a double click on Next advances two songs (880 Hz)" wait_tone 880 5
check "and stays there" held_tone 880 1

click_icon "$ICON_STOP"
check "Stop silences it" wait_tone silence 5
menu_about || fatal "the menu does not open"
about=""
find_about() { about=$(window_sized 400 300); }
wait_until 5 find_about || fatal "no About window"
position() { xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'; }
where=$(position "$about")
click_icon "$ICON_PLAY"
check "Play while About is open plays" wait_tone 880 5
check "About stays open" window_open "$about"
check "where it was" test "$(position "$about")" = "$where"

# Another program's window over About, holding the focus.
xmessage -geometry 600x400+250+200 "another program" &
other=""
find_other() { other=$(window_sized 600 400); }
wait_until 5 find_other || fatal "the other window did not map"
xdotool windowraise "${other%% *}" windowfocus "${other%% *}"
sleep 0.3
# stacking A: A's place in the root's stacking order, counted from the bottom.
stacking() {
  xwininfo -root -children | awk '/^ +0x/{print $1}' | tac |
    awk -v w="$(printf '0x%x' "$1")" '{n++} $1==w {print n; exit}'
}
log "stacking from the bottom before: About $(stacking "$about"), other $(stacking "${other%% *}")"
check "the other window starts above About" \
  test "$(stacking "${other%% *}")" -gt "$(stacking "$about")"
open_menu || fatal "the menu does not open"
log "stacking from the bottom with the menu open: About $(stacking "$about"), other $(stacking "${other%% *}")"
check "a right release brought About above the other window" \
  test "$(stacking "$about")" -gt "$(stacking "${other%% *}")"
check "and gave it the focus" test "$(xdotool getwindowfocus)" = "$((about))"
shot menu-over-about >/dev/null
menu_keys Escape
check "About is still where it was" test "$(position "$about")" = "$where"
check "the song plays on" held_tone 880 1
