#!/usr/bin/env bash
# First start without a state file: the centred splash, then five docked icons and silence; the
# menu of an empty player opens at the cursor and Escape closes it.
source "$(dirname "$0")/lib.sh" "$@"
start_world

start_brellow
splash=""
find_splash() { splash=$(window_sized 400 300); }
check "the 400 x 300 splash shows" wait_until 3 find_splash
if [ -n "$splash" ]; then
  read -r _ x y _ _ <<<"$(win_geometry "$splash")"
  check "the splash is centred on the 1024 x 768 screen (at $x,$y)" test "$x $y" = "312 234"
  check "no icon is docked during the splash" test "$(icon_count)" -eq 0
  f=$(shot splash)
  check "the splash shows a picture, not an empty window" \
    at_least "$(lit_fraction "$f" 312 234 400 300)" 0.5
fi

five_icons() { [ "$(icon_count)" -eq 5 ]; }
check "five icons are docked after the splash" wait_until 6 five_icons
gone_after=$(( ($(date +%s%N) - DESK_START_NS) / 1000000 ))
check "the splash is gone" test -z "$(window_sized 400 300)"
# The splash lasts two seconds counted from the window's creation; polling adds a little.
check "the splash lasted about two seconds (${gone_after} ms to the icons)" \
  test "$gone_after" -ge 1500 -a "$gone_after" -le 4000
tray_icons | while read -r id x y w h; do log "icon $id at $x,$y size ${w}x$h"; done
shot icons >/dev/null
check "nothing sounds after the splash" held_tone silence 2

# The menu of an empty player opens where the right button was released.
check "a right-button release on an icon opens the menu" open_menu "$ICON_STOP"
if [ -n "$MENU" ]; then
  read -r _ mx my mw mh <<<"$MENU"
  read -r cx cy <<<"$MENU_AT"
  check "the menu's corner is at the cursor ($mx,$my vs $cx,$cy)" \
    test $((mx - cx)) -ge -2 -a $((mx - cx)) -le 4 -a $((my - cy)) -ge -2 -a $((my - cy)) -le 4
  f=$(shot menu-empty)
  check "the menu is drawn" at_least "$(lit_fraction "$f" "$mx" "$my" "$mw" "$mh")" 0.9
  # Twelve visible rows of which three separators; a menu with songs or "Full Screen" is taller.
  check "the menu is a plausible size for the empty player (${mw}x$mh)" \
    test "$mh" -ge 120 -a "$mh" -le 400 -a "$mw" -ge 80
  # The disabled "Remove Song" ignores its mnemonic; the menu stays open.
  xdotool key r
  sleep 0.5
  check "the disabled Remove Song does not open" window_open "${MENU%% *}"
  menu_keys Escape
  check "Escape closes the menu" window_gone "${MENU%% *}"
fi
check "still nothing sounds" held_tone silence 1
check "the program still runs" brellow_running
