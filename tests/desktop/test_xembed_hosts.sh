#!/usr/bin/env bash
# The five icons on XEmbed trays that place new icons differently: trayer and polybar put each
# new icon first, tint2 sorts its icons by window name (ours all have the same one), i3bar (with
# i3 as the window manager, as it needs) appends them. On each: from the program's exec, the
# tray's pixels are read every 20 ms (brellow_tray_watch --screen) and no icon may move, change
# its picture or go once it is drawn, also while the five arrive, and until 4 s after all five;
# from all five icon windows docked, none moves, goes or is replaced for 3 s (the tray's
# windows, sampled by brellow_tray_watch); they read Previous, Play, Pause, Stop, Next, told apart
# by sound; the times from exec to five drawn and to five docked are logged.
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

# start_host trayer|tint2|polybar|i3bar: the tray along the top of the screen; DESK_TRAY is the
# window the icons are embedded in, once there is one (polybar maps its tray only when the first
# icon docks: DESK_TRAY is then set by tray_of_host after the icons came).
start_host() {
  local cls conf=$DESK_TMP/$1.conf
  DESK_PANEL=""
  DESK_TRAY=""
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
      # Announced once more if the panel does not show: the property's name may be known to the
      # server before tint2 watches it (an earlier client named it), and only a change wakes
      # tint2; announcing again and again while it sets up keeps it from ever mapping.
      wait_until 10 announce_wm || fatal "the root window does not announce a window manager"
      if ! wait_until 10 window_of tint2 >/dev/null; then
        announce_wm
        wait_until 15 window_of tint2 >/dev/null || fatal "tint2 did not map its tray"
      fi
      cls=tint2
      ;;
    polybar)
      # A bar holding a label and the tray; the tray window appears with the first icon, so the
      # bar is waited for, and then its claim on the tray selection.
      cat >"$conf" <<'CONF'
[bar/top]
width = 60%
height = 28
background = #000000
foreground = #ffffff
font-0 = DejaVu Sans:size=10
modules-left = label
tray-position = right
tray-maxsize = 22
tray-padding = 2

[module/label]
type = custom/text
content = polybar
CONF
      polybar -c "$conf" -r top >>"$DESK_TMP/polybar.log" 2>&1 &
      DESK_TRAY_PID=$!
      wait_until 15 window_of polybar >/dev/null || fatal "polybar did not map its bar"
      wait_until 10 grep -qi 'tray.*\(activated\|selection\)' "$DESK_TMP/polybar.log" ||
        sleep 2
      log "polybar: bar window $(window_of polybar)"
      return
      ;;
    i3bar)
      # i3 runs the bar; it is the window manager from here on.
      cat >"$conf" <<'CONF'
# i3 config file (v4)
font pango:DejaVu Sans 10
bar {
    position top
    tray_padding 2
}
CONF
      i3 -c "$conf" >>"$DESK_TMP/i3.log" 2>&1 &
      cls=i3bar
      ;;
  esac
  DESK_TRAY_PID=$!
  wait_until 15 window_of "$cls" >/dev/null || fatal "$1 did not map its tray"
  DESK_TRAY=$(window_of "$cls")
  log "$1: tray window $DESK_TRAY"
}

# icons_tray: the window above the one the program's icon windows are embedded in (tray_icons
# looks for them two levels down or deeper).
icons_tray() {
  local w p
  for w in $(xdotool search --onlyvisible --pid "$DESK_PID" 2>/dev/null); do
    win_geometry "$w" | awk '$4 <= 48 && $5 <= 48 {f=1} END{exit !f}' || continue
    p=$(parent_of "$w") && parent_of "$p" && return 0
  done
  return 1
}
parent_of() { xwininfo -id "$1" -children | awk '/Parent window id:/{print $4; f=1} END{exit !f}'; }

five_icons() { [ "$(icon_count)" -eq 5 ]; }
announce_wm() {
  local root
  root=$(xwininfo -root | awk '/Window id:/{print $4}')
  xprop -root -f _NET_SUPPORTING_WM_CHECK 32x -set _NET_SUPPORTING_WM_CHECK "$root" 2>/dev/null
  xprop -root -f _NET_WM_NAME 8u -set _NET_WM_NAME none 2>/dev/null
  # Read back as a number: "_NET_SUPPORTING_WM_CHECK(CARDINAL) = 1293".
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "= $((root))\$"
}

# The strip of the screen where the tray's icons show: the top 48 rows.
STRIP="0 0 $(xwininfo -root | awk '/^ *Width:/{print $2}') 48"

try_host() {  # try_host HOST
  start_host "$1"
  write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"
  local watch=$DESK_TMP/windows-$1.txt watcher=""
  if [ -n "$DESK_TRAY" ]; then
    "$DESK_WATCH" "$DESK_TRAY" 5 3000 20000 >"$watch" 2>&1 &
    watcher=$!
  fi
  # shellcheck disable=SC2086
  watch_icons_from_exec "$1" $STRIP
  if [ -n "$watcher" ]; then
    wait "$watcher"
    local rc=$?
    sed "s/^/[$1] /" "$watch"
    check "$1: all five icon windows docked" grep -q '^all ' "$watch"
    check "$1: from all five on, no icon window changed for 3 s" test "$rc" -eq 0
    log "$1: exec to five icons docked: $(awk '/^all /{print $2}' "$watch") ms"
  fi
  # polybar's tray window comes with the first icon, and i3bar's icons sit right in its bar:
  # both are read from the window above the icons' parent.
  if [ "$1" = polybar ] || [ "$1" = i3bar ]; then
    DESK_TRAY=$(icons_tray) || fatal "$1: no tray window"
    log "$1: icons read under window $DESK_TRAY"
  fi
  wait_until 10 five_icons || fatal "$1: the icons are not there"
  shot "$1" >/dev/null
  check "$1: the remembered song sounds (330 Hz)" wait_tone 330 10
  check_transport_order
  kill "$DESK_PID"
  wait_exit 10 || fatal "the program did not end on TERM"
  if [ "$1" = polybar ] || [ "$1" = i3bar ]; then
    kill "$DESK_TRAY_PID"
    wait "$DESK_TRAY_PID" 2>/dev/null
    wait_until 10 eval "! window_of $1 >/dev/null" || fatal "$1 did not go"
  else
    stop_tray
  fi
}

try_host trayer
try_host tint2
# polybar after tint2 (the window-manager announcement tint2 needs stays on the root window; a
# the order has not been tried the other way round).
try_host polybar
# Last: i3 becomes the display's window manager.
try_host i3bar
