# Harness of the Windows desktop tests: the desktop world of ../desktop/lib.sh (Xvfb, trayer or
# icewm, a PulseAudio null sink, a session bus, a temporary folder) with the Windows program in it, run by
# the Wine of its architecture (BRELLOW_WINE_ARCH, wine_env.sh) in the prefix made for the run. Sourced by each test_*.sh here as
#
#   source "$(dirname "$0")/winlib.sh" "$@"   # $1 Brellow.exe, $2 artifacts folder,
#                                             # $3 tone probe, $4 media maker, $5 the Linux
#                                             # Brellow, $6 the icon reference writer,
#                                             # $7 the Wine prefix made for this run,
#                                             # $8 taskbar_restart.exe
#
# Wine's notification area docks each icon into the XEmbed tray (trayer) as a window of its own,
# so the icons are found, clicked and counted as the Linux program's are.
WIN_LINUX=${5:?the Linux Brellow}
WIN_ICON_REFS=${6:?the icon reference writer}
WIN_PREFIX=${7:?the Wine prefix}
WIN_TASKBAR_RESTART=${8:?taskbar_restart.exe}
WIN_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../desktop/lib.sh" "$@"
WIN_EXE=$DESK_BIN
source "$WIN_LIB/wine_env.sh" || fatal "no Wine for ${BRELLOW_WINE_ARCH:-win64}"

# Wine's own processes (wineserver, the desktop's explorer) outlive the program and are bound to
# the display they started on: each test ends them before it starts and when it ends, so the
# next test's world starts a Wine of its own.
win_stop_wine() { WINEPREFIX=$WIN_PREFIX "$WINESERVER" -k >/dev/null 2>&1; WINEPREFIX=$WIN_PREFIX "$WINESERVER" -w >/dev/null 2>&1; }
win_cleanup() {
  local rc=$?
  win_stop_wine
  (exit "$rc")
  desk_cleanup
}
trap win_cleanup EXIT
[ -d "$WIN_PREFIX/drive_c" ] || fatal "no Wine prefix at $WIN_PREFIX"
win_stop_wine
export WINEPREFIX=$WIN_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The icons as drawn, to tell from a screenshot which icon docked where.
mkdir -p "$DESK_TMP/refs"
"$WIN_ICON_REFS" "$DESK_TMP/refs" || fatal "cannot write the icon references"

# start_win [start /min]: Brellow.exe from the program's folder (its state file lives beside
# it), the working folder the test's temporary one. "min" starts it as a shortcut set to
# "Run: Minimized" does: start.exe sets STARTUPINFO's wShowWindow to SW_SHOWMINNOACTIVE.
# DESK_PID is the Wine process that ends with the program.
start_win() {
  cp "$WIN_EXE" "$DESK_APP/Brellow.exe"
  rm -f "$DESK_APP/Brellow"
  DESK_STARTS=$(( ${DESK_STARTS:-0} + 1 ))
  if [ "${1:-}" = min ]; then
    (cd "$DESK_TMP" && exec "$WINE" start /min /wait /unix "$DESK_APP/Brellow.exe" \
      >"$DESK_TMP/brellow.out" 2>"$DESK_TMP/brellow.err") &
  else
    (cd "$DESK_TMP" && exec "$WINE" "$DESK_APP/Brellow.exe" \
      >"$DESK_TMP/brellow.out" 2>"$DESK_TMP/brellow.err") &
  fi
  DESK_PID=$!
  DESK_START_NS=$(date +%s%N)
  log "Brellow.exe started under Wine, pid $DESK_PID"
}

# start_linux: the Linux program of the same tree, in the same folder and the same world.
start_linux() {
  rm -f "$DESK_APP/Brellow.exe"
  DESK_BIN=$WIN_LINUX start_brellow
}

ms_since_start() { echo $(( ($(date +%s%N) - DESK_START_NS) / 1000000 )); }

# The splash: a viewable 400 x 300 window, centred, showing the picture (not a blank window).
SPLASH_X=$(( (1024 - 400) / 2 ))
SPLASH_Y=$(( (768 - 300) / 2 ))
picture_window() { window_sized 400 300; }
picture_drawn() {
  picture_window >/dev/null || return 1
  local f=$DESK_TMP/drawn.png
  import -window root "$f" 2>/dev/null || return 1
  # The title picture is dark blue with light letters: more blue than red, unlike the black root
  # and the grey of a window whose picture is not painted yet.
  at_least "$(convert "$f" -crop "400x300+${SPLASH_X}+${SPLASH_Y}" +repage \
    -format '%[fx:mean.b - mean.r]' info: 2>/dev/null)" 0.05
}
picture_at() {  # picture_at X Y: the picture window's top-left corner is there
  local g
  g=$(win_geometry "$(picture_window)") || return 1
  [ "$(awk '{print $2, $3}' <<<"$g")" = "$1 $2" ]
}

# A new top-level window, as ../desktop/lib.sh finds menus and dialogs, but never one of Wine's
# tooltips (an icon's hint pops up under the cursor as a window of its own).
new_window() {
  local before=$1 line
  while read -r line; do
    [ -n "$line" ] || continue
    # shellcheck disable=SC2086
    set -- $line
    [ "$4" -ge 60 ] && [ "$5" -ge 60 ] || continue
    grep -q "^${line%% *} " <<<"$before" || { echo "$line"; return 0; }
  done < <(top_windows)
  return 1
}

# Wine's menus run the first item whose mnemonic is the key pressed, where Windows moves from one
# such item to the next ("S" is Save Playlist, Add Song and Shuffle): Shuffle is reached by its
# place instead, the sixth item that can be selected (New, Open, Save, Add Song, Remove Song).
win_menu_shuffle() { open_menu && menu_keys Down Down Down Down Down Down Return; }

five_icons() { [ "$(icon_count)" -eq 5 ]; }

# icon_names: which picture each docked icon shows, left to right ("prev play pause stop next"
# when they read in transport order), from a screenshot and the pictures as drawn.
icon_names() {
  local shot=$DESK_TMP/icons.ppm names=(prev play pause stop next) rects=() line k
  import -window root -depth 8 "ppm:$shot" 2>/dev/null || return 1
  while read -r line; do
    # shellcheck disable=SC2086
    set -- $line
    rects+=("$2,$3,$4,$5")
  done < <(tray_icons)
  [ "${#rects[@]}" -gt 0 ] || return 1
  for k in $(python3 "$WIN_LIB/which_icon.py" "$shot" "$DESK_TMP/refs" "${rects[@]}"); do
    if [ "$k" = "?" ]; then printf '? '; else printf '%s ' "${names[$k]}"; fi
  done
  echo
}

# icon_of NAME: the place (1 = leftmost) of the icon showing NAME's picture.
icon_of() {
  local i=1 n
  for n in $(icon_names); do
    [ "$n" = "$1" ] && { echo "$i"; return 0; }
    i=$((i + 1))
  done
  return 1
}

# Boxes of the program (message boxes, file dialogs): Wine draws them as top-level windows.
box_window() { top_windows | awk '$4 < 400 && $4 >= 80 && $5 >= 40 && $5 < 300' | head -1; }
wait_box() { wait_until "$1" desk_has_box; }
desk_has_box() { [ -n "$(box_window)" ]; }
# close_box: OK on the open box, by the keyboard once the box has the focus; waits until it goes.
close_box() {
  local box
  box=$(box_window) || return 1
  [ -n "$box" ] || return 1
  xdotool windowfocus "${box%% *}" 2>/dev/null
  sleep 0.3
  xdotool key Return
  wait_until 5 window_gone "${box%% *}"
}

# private_kib PID: the process's private memory (private clean + dirty pages), in KiB.
private_kib() {
  awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$1/smaps_rollup" 2>/dev/null
}
# win_process: the pid of the Windows program's own process (Wine runs it as a Linux process
# named after the executable).
win_process() { pgrep -n -f -- "$DESK_APP/Brellow.exe" | head -1; }

