#!/usr/bin/env bash
# The program on GNOME Shell 43 with its AppIndicator extension, the tray most Linux users have:
# gnome-shell runs as the X11 window manager and compositor of the test's display, on the world's
# session bus and a system bus of its own (it waits for a login manager on one), with the
# extension switched on in the world's own settings. The shell starts once; then the program
# starts five times, and each time: five items register once, within a second; five icons show
# on the top bar, all in one go and none moving after (the bar's pixels read from the exec on),
# reading Previous to Next (told apart by sound, each clicked as GNOME users do:
# there a single click opens the menu and a double click activates); a song is picked in the
# shell's menu; Exit ends the program with code 0.
source "$(dirname "$0")/lib.sh" "$@"
EXTENSION=ubuntu-appindicators@ubuntu.com
[ -d "/usr/share/gnome-shell/extensions/$EXTENSION" ] || fatal "the AppIndicator extension is not installed"

start_display
start_session_bus
# The system bus: a daemon of the world's own, at a private address, with nobody on it.
DESK_SYSBUS=$DESK_TMP/system_bus
dbus-daemon --session --nofork --nopidfile --address="unix:path=$DESK_SYSBUS" \
  >"$DESK_TMP/sysbus.log" 2>&1 &
wait_until 10 test -S "$DESK_SYSBUS" || fatal "the system bus did not start"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$DESK_SYSBUS
# The extension on, in the world's dconf (XDG_CONFIG_HOME is the world's).
gsettings set org.gnome.shell enabled-extensions "['$EXTENSION']"
gsettings set org.gnome.shell disable-user-extensions false
start_sound
gnome-shell --x11 --replace >"$DESK_TMP/gnome-shell.log" 2>&1 &
DESK_TRAY_PID=$!
wait_until 60 bus_has org.kde.StatusNotifierWatcher || fatal "GNOME Shell runs no StatusNotifier watcher"
log "GNOME Shell with $EXTENSION is up"
# The shell opens on its overview at the first start; a user leaves it with Escape.
sleep 2
xdotool key Escape
# The icons are looked for on the top bar, the screen's top 32 rows (the bar is drawn by the
# compositor, it is no window of its own).
DESK_PANEL=gnome
DESK_TRAY=topbar
eval "$(declare -f win_geometry | sed '1s/^win_geometry/desk_window_geometry/')"
win_geometry() {
  if [ "$1" = topbar ]; then
    xwininfo -root | awk '/^ *Width:/{print "topbar 0 0", $2, 32}'
  else
    desk_window_geometry "$@"
  fi
}
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY

make_tone "$DESK_MEDIA/a.wav" 330 120
make_tone "$DESK_MEDIA/b.wav" 440 120
make_tone "$DESK_MEDIA/c.wav" 550 120

five_icons() { [ "$(icon_count)" -eq 5 ]; }
registrations() { grep -c 'member=RegisterStatusNotifierItem' "$1"; }
spread() {
  grep 'member=RegisterStatusNotifierItem' "$1" | sed -n 's/.*time=\([0-9.]*\).*/\1/p' |
    awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.3f\n", hi - lo}'
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# double_click N: GNOME's activation, two presses of the left button within the double-click time.
double_click() {
  local xy
  xy=$(icon_center "$1")
  [ -n "$xy" ] || fatal "icon $1 is not on the bar"
  # shellcheck disable=SC2086
  xdotool mousemove $xy click --repeat 2 --delay 80 1
}
hears_after_double() { double_click "$1"; wait_tone "$2" 10; }

# pick_song N: a single click on the Play icon opens the shell's menu of the program; the keyboard
# walks down to the Nth song (after New, Open, Save, Add Song, Remove Song and Shuffle; the
# current song's line and the separators take no focus) and takes it. With three songs, N = 4 is
# About and 5 is Exit.
pick_song() {
  local xy
  xy=$(icon_center "$ICON_PLAY")
  # shellcheck disable=SC2086
  xdotool mousemove $xy click 1
  sleep 1.5  # the double-click time, then the menu opens
  xdotool key --delay 150 $(printf 'Down %.0s' $(seq $((6 + $1)))) Return
}
# pick_exit: the same menu, walked down past the three songs and About to Exit.
pick_exit() { pick_song 5; }

for run in 1 2 3 4 5; do
  log "start $run"
  write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"
  monitor=$DESK_TMP/registrations-$run.log
  dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierWatcher',member='RegisterStatusNotifierItem'" \
    >"$monitor" 2>&1 &
  monitor_pid=$!
  sleep 0.5
  # The top bar's pixels from the exec on: five icons, drawn in their places, none moving after.
  watch_icons_from_exec "run$run" $(win_geometry topbar | cut -d' ' -f2-)
  wait_until 10 five_icons || fatal "run $run: the icons are not on the bar"
  kill "$monitor_pid" 2>/dev/null
  log "run $run: $(registrations "$monitor") registrations, $(spread "$monitor") s from the first to the last"
  check "run $run: each item registered once" test "$(registrations "$monitor")" -eq 5
  check "run $run: all five within a second" at_most "$(spread "$monitor")" 1.0
  shot "gnome-run$run" >/dev/null
  check "run $run: the remembered song sounds (330 Hz)" wait_tone 330 10
  check "run $run: icon 5 is Next: 330 Hz becomes 440 Hz" hears_after_double $ICON_NEXT 440
  check "run $run: icon 1 is Previous: back to 330 Hz" hears_after_double $ICON_PREV 330
  check "run $run: icon 4 is Stop: silence" hears_after_double $ICON_STOP silence
  check "run $run: icon 2 is Play: 330 Hz again" hears_after_double $ICON_PLAY 330
  check "run $run: icon 3 is Pause: silence" hears_after_double $ICON_PAUSE silence
  check "run $run: icon 3 again resumes: 330 Hz" hears_after_double $ICON_PAUSE 330
  pick_song 3
  check "run $run: the third song picked in the shell's menu plays (550 Hz)" wait_tone 550 10
  pick_exit
  check "run $run: Exit picked in the shell's menu ends the program" wait_exit 15
  check "run $run: with exit code 0" test "${DESK_RC:-x}" = 0
  [ -n "${DESK_PID:-}" ] && { kill "$DESK_PID"; wait_exit 10; }
  # The shell takes the items away before the next start.
  wait_until 10 eval '[ "$(icon_count)" -eq 0 ]' || log "run $run: icons still on the bar"
done
