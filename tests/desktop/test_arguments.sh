#!/usr/bin/env bash
# The program reads no command line, and neither does the toolkit under it: started with Qt's own
# options it behaves as without them. Read by Qt, "-platform offscreen" would draw nothing on the
# display and dock no icon, and "-display" would name a display nobody serves.
source "$(dirname "$0")/lib.sh" "$@"
start_world

start_brellow -platform offscreen -reverse -style fusion -display :99999
splash=""
find_splash() { splash=$(window_sized 400 300); }
check "the splash shows on our display" wait_until 3 find_splash
if [ -n "$splash" ]; then
  read -r _ x y _ _ <<<"$(win_geometry "$splash")"
  check "the splash is centred (at $x,$y)" test "$x $y" = "312 234"
fi
five_icons() { [ "$(icon_count)" -eq 5 ]; }
check "five icons are docked after the splash" wait_until 6 five_icons

check "a right-button release opens the menu" open_menu "$ICON_STOP"
if [ -n "$MENU" ]; then
  read -r _ mx my _ _ <<<"$MENU"
  read -r cx cy <<<"$MENU_AT"
  check "the menu opens at the cursor of the cursor ($mx,$my vs $cx,$cy)" \
    test $((mx - cx)) -ge -2 -a $((mx - cx)) -le 4 -a $((my - cy)) -ge -2 -a $((my - cy)) -le 4
  menu_keys Escape
fi
check "the program still runs" brellow_running
