#!/usr/bin/env bash
# The five icons on XEmbed trays that place new icons differently: trayer puts each new icon
# first, tint2 sorts its icons by window name (ours all have the same one). On each:
# from the moment all five icon windows are first seen, none moves, goes or is replaced for the
# next 3 s (the tray's children sampled every 20 ms by brellow_tray_watch, started before the
# program); they read Previous, Play, Pause, Stop, Next, told apart by sound; and the time from
# the program's start to all five docked is logged.
source "$(dirname "$0")/lib.sh" "$@"

start_display
start_session_bus
start_sound
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY

make_tone "$DESK_MEDIA/a.wav" 330 120
make_tone "$DESK_MEDIA/b.wav" 440 120
make_tone "$DESK_MEDIA/c.wav" 550 120

# window_of CLASS: a viewable window of that WM_CLASS (instance or class), holding the tray.
window_of() {
  local w
  for w in $(xdotool search --class "$1" 2>/dev/null); do
    if xwininfo -id "$w" 2>/dev/null | grep -q IsViewable; then echo "$w"; return 0; fi
  done
  return 1
}

# start_host trayer|tint2: the tray along the top of the screen; DESK_TRAY is the
# window the icons are embedded in.
start_host() {
  local cls conf=$DESK_TMP/$1.conf
  DESK_PANEL=""
  case "$1" in
    trayer)
      start_tray
      return
      ;;
    tint2)
      # tint2 waits for a window manager to announce itself; none runs here, so the root window
      # announces itself as one (once tint2 has named the property it waits for: xprop sets
      # only properties whose names the server knows).
      cat >"$conf" <<'CONF'
panel_items = S
panel_position = top left horizontal
panel_size = 50% 28
wm_menu = 0
panel_dock = 0
systray_padding = 2 2 4
systray_icon_size = 22
systray_sort = ascending
CONF
      tint2 -c "$conf" >>"$DESK_TMP/tint2.log" 2>&1 &
      wait_until 10 announce_wm || fatal "the root window does not announce a window manager"
      cls=tint2
      ;;
  esac
  DESK_TRAY_PID=$!
  wait_until 15 window_of "$cls" >/dev/null || fatal "$1 did not map its tray"
  DESK_TRAY=$(window_of "$cls")
  log "$1: tray window $DESK_TRAY"
}

five_icons() { [ "$(icon_count)" -eq 5 ]; }
announce_wm() {
  local root
  root=$(xwininfo -root | awk '/Window id:/{print $4}')
  xprop -root -f _NET_SUPPORTING_WM_CHECK 32x -set _NET_SUPPORTING_WM_CHECK "$root" 2>/dev/null
  xprop -root -f _NET_WM_NAME 8u -set _NET_WM_NAME none 2>/dev/null
  # Read back as a number: "_NET_SUPPORTING_WM_CHECK(CARDINAL) = 1293".
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "= $((root))\$"
}

try_host() {  # try_host HOST
  start_host "$1"
  write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"
  local watch=$DESK_TMP/watch-$1.txt
  "$DESK_WATCH" "$DESK_TRAY" 5 3000 20000 >"$watch" 2>&1 &
  local watcher=$!
  start_brellow
  wait "$watcher"
  local rc=$?
  sed "s/^/[$1] /" "$watch"
  check "$1: all five icon windows docked" grep -q '^all ' "$watch"
  check "$1: from all five on, no icon window changed for 3 s" test "$rc" -eq 0
  log "$1: exec to five icons docked: $(awk '/^all /{print $2}' "$watch") ms"
  wait_until 10 five_icons || fatal "$1: the icons are not there"
  shot "$1" >/dev/null
  check "$1: the remembered song sounds (330 Hz)" wait_tone 330 10
  check_transport_order
  kill "$DESK_PID"
  wait_exit 10 || fatal "the program did not end on TERM"
  stop_tray
}

try_host trayer
# Last: the window-manager announcement it needs stays on the root window.
try_host tint2
