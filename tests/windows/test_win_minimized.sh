#!/usr/bin/env bash
# Brellow.exe started as a shortcut set to "Run: Minimized" starts it: the splash is never seen,
# the icons still come when the splash would have ended, and the first left-button release on an
# icon brings up the main window, as the About window, besides running the icon's command.
# Later releases run their commands only.
source "$(dirname "$0")/winlib.sh" "$@"
start_world
# A current song that does not exist: Play shows its path in a plain box.
write_state 'C:\Music\gone.mp3'

start_win min
seen=no
# Watched from the start until the icons are there: the picture never shows.
deadline=$(( $(date +%s) + 30 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
  picture_window >/dev/null && seen=yes
  five_icons && break
  sleep 0.1
done
check "the icons come" five_icons || fatal "no icons to go on with"
log "start to five icons docked (minimized): $(ms_since_start) ms (polled)"
check "the splash was never seen" test "$seen" = no
shot icons >/dev/null
sleep 1
check "nor does it show after the icons came" eval '! picture_window >/dev/null'

# The first left release: the window comes up as About (with Ok), and Play runs: the missing
# song's path in a box.
click_icon "$(icon_of play)"
check "the first left release brings up the window" wait_until 10 picture_drawn
check "as About, at the centre" picture_at $SPLASH_X $SPLASH_Y
check "and Play ran: the missing song's box" wait_box 10
shot first-release >/dev/null
check "the box closes with OK" close_box

# Ok hides it; the next release runs its command and brings nothing up.
xdotool mousemove $((SPLASH_X + 200)) $((SPLASH_Y + 150)) click 1
sleep 0.3
xdotool mousemove $((SPLASH_X + 348)) $((SPLASH_Y + 276)) click 1
check "Ok hides the window" wait_until 5 eval '! picture_window >/dev/null'
click_icon "$(icon_of play)"
check "a later release runs Play again" wait_box 10
check "its box closes with OK" close_box
check "and brings no window up" eval '! picture_window >/dev/null'

menu_exit || fatal "the menu does not open for Exit"
check "Exit ends the program" wait_exit 15
check "with exit status 0" test "${DESK_RC:-1}" -eq 0
