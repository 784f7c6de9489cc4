# Harness of the desktop tests, sourced by each test_*.sh as
#
#   source "$(dirname "$0")/lib.sh" "$@"     # $1 Brellow, $2 artifacts folder, $3 tone probe,
#                                             # $4 the media maker (brellow_make_media)
#
# It gives the test a world of its own: an Xvfb display, a tray host (trayer), a PulseAudio server
# whose only sink is a null sink recorded from the start, and a temporary folder with a copy of
# the program (its state file lives beside the executable). Everything it starts runs in one
# process group that is killed when the test ends, however it ends.
#
# Conventions: functions that wait poll with a deadline and return non-zero when it passes;
# `check` records a failure and goes on, `fatal` ends the test. The test's exit code is the number
# of failed checks (capped), so ctest reports a scenario as failed when any of its checks failed.

# A process group of our own, so that the cleanup can end everything we started and nothing else
# (ctest itself may share the group we were started in).
if [ -z "${DESK_IN_OWN_GROUP:-}" ]; then
  DESK_IN_OWN_GROUP=1 exec setsid --wait bash "$0" "$@"
fi

set -uo pipefail

DESK_BIN=${1:?usage: test.sh BRELLOW ARTIFACTS TONE_PROBE}
DESK_NAME=$(basename "$0" .sh)
DESK_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DESK_ART=${2:?}/$DESK_NAME
DESK_PROBE=${3:?}
DESK_MAKE_MEDIA=${4:-}
DESK_WATCH=$(dirname "$DESK_PROBE")/brellow_tray_watch  # built beside the tone probe
DESK_TMP=$(mktemp -d "/tmp/brellow-desk.XXXXXX")
DESK_APP=$DESK_TMP/app           # the program's folder: Brellow and Brellow.dat
DESK_MEDIA=$DESK_TMP/media       # the songs and videos made for this test
DESK_REC=$DESK_TMP/rec.raw       # everything the null sink played, from the start
DESK_RATE=16000
DESK_TONES="330 440 550 660 880 990"
DESK_FAILS=0
DESK_PID=""                      # the running Brellow, if any
rm -rf "$DESK_ART"
mkdir -p "$DESK_ART" "$DESK_APP" "$DESK_MEDIA"

log() { printf '[%s %6.1fs] %s\n' "$DESK_NAME" "$(desk_elapsed)" "$*"; }
DESK_T0=$(date +%s.%N)
desk_elapsed() { awk -v a="$(date +%s.%N)" -v b="$DESK_T0" 'BEGIN{print a - b}'; }

check() {  # check DESCRIPTION COMMAND...: one assertion; a failure is counted and logged
  local what=$1; shift
  if "$@"; then
    log "ok: $what"
  else
    log "FAIL: $what"
    DESK_FAILS=$((DESK_FAILS + 1))
    shot "fail-$DESK_FAILS" >/dev/null 2>&1 || true
  fi
}

fatal() {
  log "FATAL: $*"
  DESK_FAILS=$((DESK_FAILS + 1))
  shot "fatal" >/dev/null 2>&1 || true
  exit 1
}

desk_cleanup() {
  local rc=$?
  trap - EXIT
  trap '' TERM
  if [ -n "$DESK_PID" ] && kill -0 "$DESK_PID" 2>/dev/null; then
    log "the program was still running; its stderr:"
    sed 's/^/  | /' "$DESK_TMP/brellow.err" 2>/dev/null | tail -20
  fi
  # Everything we started shares our process group; the group id is our own pid.
  kill -TERM -- -$$ 2>/dev/null
  # Give the display server time to go: one killed mid-teardown can leave its socket behind for
  # the next test's server to trip over.
  local left i
  for i in $(seq 30); do
    left=$(pgrep -g $$ | grep -vx $$ || true)
    [ -z "$left" ] && break
    sleep 0.1
  done
  left=$(pgrep -g $$ | grep -vx $$ || true)
  [ -n "$left" ] && kill -KILL $left 2>/dev/null
  wait 2>/dev/null
  # A sanitizer build of the program reports memory and undefined-behaviour faults on stderr;
  # such a report fails the test even when every visible check passed.
  if grep -qE 'AddressSanitizer|runtime error:' "$DESK_TMP"/brellow*.err 2>/dev/null; then
    log "FAIL: the program reported a sanitizer error"
    DESK_FAILS=$((DESK_FAILS + 1))
  fi
  if [ "$DESK_FAILS" -gt 0 ]; then
    cp "$DESK_TMP"/*.err "$DESK_TMP"/*.out "$DESK_TMP"/*.log "$DESK_ART"/ 2>/dev/null
    [ "$rc" -eq 0 ] && rc=1
  fi
  # File systems a test mounted inside its folder (DESK_MOUNTS), before the folder goes.
  local m
  for m in ${DESK_MOUNTS:-}; do umount "$m" 2>/dev/null; done
  rm -rf "$DESK_TMP"
  log "done: $DESK_FAILS failed check(s); artifacts in $DESK_ART"
  exit "$rc"
}
trap desk_cleanup EXIT
trap 'exit 143' TERM INT

# wait_until SECONDS COMMAND...: polls COMMAND every 0.2 s until it succeeds or time runs out.
wait_until() {
  local deadline
  deadline=$(($(date +%s%N) + ${1%.*} * 1000000000))
  shift
  while true; do
    if "$@"; then return 0; fi
    [ "$(date +%s%N)" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

# ---------------------------------------------------------------------------------------------
# The world: display, tray host, sound server.

start_display() {
  local fd_file=$DESK_TMP/display
  : >"$fd_file"
  # -displayfd lets the server pick a free display number and tell us which.
  # -noreset: the server stays as it is when its last client leaves (a test that stops one tray
  # host before starting the next would otherwise have it reset under the next one's start).
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp -br -noreset 9>"$fd_file" >"$DESK_TMP/xvfb.log" 2>&1 &
  wait_until 10 grep -q '[0-9]' "$fd_file" || fatal "Xvfb did not start"
  export DISPLAY=:$(tr -dc 0-9 <"$fd_file")
  wait_until 10 xdpyinfo >/dev/null 2>&1 || fatal "display $DISPLAY does not answer"
  log "display $DISPLAY"
}

tray_window() {  # the tray host's panel, once it is mapped
  local w
  for w in $(xdotool search --class trayer 2>/dev/null); do
    if xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable'; then echo "$w"; return 0; fi
  done
  return 1
}

# DESK_TRAY_EDGE / DESK_TRAY_ALIGN move the panel (default: top left); with no window manager a
# video's own window opens at the top left corner and would cover the icons there.
tray_or_gone() { tray_window || ! kill -0 "$1" 2>/dev/null; }

start_tray() {
  local attempt pid
  DESK_PANEL=""
  # The tray host can fail to connect right after the display came up; it then exits at once,
  # and a second start finds the display ready.
  for attempt in 1 2 3; do
    trayer --edge "${DESK_TRAY_EDGE:-top}" --align "${DESK_TRAY_ALIGN:-left}" --widthtype request --height 24 --SetDockType true \
      --SetPartialStrut true --transparent false --tint 0x000000 --iconspacing 4 \
      >>"$DESK_TMP/trayer.log" 2>&1 &
    pid=$!
    DESK_TRAY_PID=$pid
    wait_until 10 tray_or_gone "$pid" >/dev/null
    tray_window >/dev/null && break
    log "trayer (attempt $attempt) exited before mapping its panel"
    sleep 0.5
  done
  tray_window >/dev/null || fatal "trayer did not map its panel"
  DESK_TRAY=$(tray_window)
  log "tray host window $DESK_TRAY"
}

# stop_tray: ends the tray host (trayer or a panel) and waits until its window is gone.
stop_tray() {
  kill "$DESK_TRAY_PID" 2>/dev/null
  wait_until 10 window_gone "$DESK_TRAY" || fatal "the tray host did not go"
  wait "$DESK_TRAY_PID" 2>/dev/null
  log "tray host gone"
}

# start_icewm: icewm as the window manager, with its taskbar and the notification area in it (the
# closest thing to a Windows desktop here; without a window manager Wine waits about 2 s on every
# window it hides). Its settings are its own, in the world's folder. DESK_TRAY is the
# notification area.
icewm_tray() {
  xwininfo -root -tree 2>/dev/null | awk '/"SystemTray"/ {print $1; exit}'
}
start_icewm() {
  export ICEWM_PRIVCFG=$DESK_TMP/icewm
  mkdir -p "$ICEWM_PRIVCFG"
  printf '%s\n' 'TaskBarShowTray=1' 'TaskBarShowClock=0' 'TaskBarShowMailboxStatus=0' \
    'TaskBarShowCPUStatus=0' 'TaskBarShowNetStatus=0' 'TaskBarAtTop=0' 'ShowTaskBar=1' \
    >"$ICEWM_PRIVCFG/preferences"
  icewm >"$DESK_TMP/icewm.log" 2>&1 &
  wait_until 10 eval '[ -n "$(icewm_tray)" ]' || fatal "icewm's notification area did not come"
  DESK_TRAY=$(icewm_tray)
  log "icewm, notification area $DESK_TRAY"
}

start_sound() {
  local rt=$DESK_TMP/pulse
  mkdir -p "$rt/state"
  # A server of our own, independent of any session: its own runtime folder and socket, no
  # configuration read (-n), anonymous access, and a null sink as the only (default) sink.
  XDG_RUNTIME_DIR=$rt PULSE_RUNTIME_PATH=$rt PULSE_STATE_PATH=$rt/state HOME=$rt \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --disable-shm --log-target=stderr \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$rt/native" \
    --load="module-null-sink sink_name=rec rate=44100" \
    --load="module-always-sink" >"$DESK_TMP/pulse.log" 2>&1 &
  export PULSE_SERVER=unix:$rt/native
  export PULSE_COOKIE=$rt/cookie
  wait_until 10 pactl info >/dev/null 2>&1 || fatal "PulseAudio did not start"
  # Record the sink's monitor, mono, from now to the end, as raw samples that can be read while
  # they are being written; a small latency keeps the file close to what is sounding now.
  parec --device=rec.monitor --raw --format=s16le --rate=$DESK_RATE --channels=1 \
    --latency-msec=20 "$DESK_REC" 2>"$DESK_TMP/parec.err" &
  wait_until 5 test -s "$DESK_REC" || fatal "parec records nothing"
  log "sound server $PULSE_SERVER, recording"
}

# start_session_bus: a session bus of the world's own, in DBUS_SESSION_BUS_ADDRESS, and the XDG
# folders inside the test's temporary folder, so that nothing the world starts (the program, a
# panel, xfconfd, playerctl) reads or writes the user's settings or meets the user's session.
# The folders are exported before the bus starts: services it activates (xfconfd) inherit them.
# The daemon runs in the foreground in our process group, so the cleanup ends it (and the services
# it started) with everything else. Calling it again is harmless.
start_session_bus() {
  [ -n "${DESK_BUS_PID:-}" ] && return 0
  # Caches stay where they were: they hold no settings, and an empty one would make every start
  # of the program rescan GStreamer's plugins (seconds on a loaded machine).
  export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache}
  export HOME=$DESK_TMP/home
  export XDG_CONFIG_HOME=$DESK_TMP/config XDG_STATE_HOME=$DESK_TMP/state
  export XDG_DATA_HOME=$DESK_TMP/data
  export XDG_RUNTIME_DIR=$DESK_TMP/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_PID DBUS_SESSION_BUS_WINDOWID AT_SPI_BUS_ADDRESS
  local addr=$DESK_TMP/bus.address
  : >"$addr"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
    --print-address=9 9>"$addr" >"$DESK_TMP/dbus.log" 2>&1 &
  DESK_BUS_PID=$!
  wait_until 10 grep -q '^unix:' "$addr" || fatal "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$addr")
  wait_until 10 desk_bus_answers || fatal "the session bus does not answer"
  log "session bus $DBUS_SESSION_BUS_ADDRESS, pid $DESK_BUS_PID"
}
desk_bus_answers() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# bus_has NAME: someone owns NAME on the world's session bus.
bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

start_world() {
  start_display
  # The bus after the display, so that services it activates see DISPLAY; before every client.
  # Nobody on it owns org.kde.StatusNotifierWatcher, so the icons use the X11 tray that trayer
  # speaks.
  start_session_bus
  start_tray
  start_sound
  export QT_QPA_PLATFORM=xcb
  unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY
}

# ---------------------------------------------------------------------------------------------
# StatusNotifier panels: hosts that take the icons over D-Bus and draw them themselves.

# start_panel xfce|lxqt|gtk|plasma: one panel along the top of the screen holding only the
# notification area, configured through files in the world's XDG_CONFIG_HOME (start_session_bus
# made it ours); Plasma's is its default panel along the bottom. Waits until the panel is mapped
# and the StatusNotifier watcher is on the bus; DESK_TRAY is the panel's window.
start_panel() {
  DESK_PANEL=$1
  local cls
  case "$1" in
    xfce)
      # xfconfd, activated on the bus, reads this file; plugin "systray" hosts both XEmbed icons
      # and StatusNotifier items.
      local dir=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
      mkdir -p "$dir"
      cat >"$dir/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
      # No window manager runs here; the panel waits for one unless told not to.
      xfce4-panel --disable-wm-check >>"$DESK_TMP/panel.log" 2>&1 &
      cls=xfce4-panel
      ;;
    lxqt)
      mkdir -p "$XDG_CONFIG_HOME/lxqt"
      cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'CONF'
[General]
__userfile__=true

[panel1]
alignment=-1
lineCount=1
panelSize=32
iconSize=22
plugins=tray
position=Top
width=100
widthPercent=true
hidable=false

[tray]
type=statusnotifier
CONF
      QT_QPA_PLATFORM=xcb lxqt-panel >>"$DESK_TMP/panel.log" 2>&1 &
      cls=lxqt-panel
      ;;
    gtk)
      # gtk-sni-tray's bar: a GTK host that reads the menu through libdbusmenu; it runs the
      # watcher itself.
      gtk-sni-tray-standalone --top --beginning --watcher --size 28 --color black \
        >>"$DESK_TMP/panel.log" 2>&1 &
      cls=gtk-sni-tray-standalone
      ;;
    plasma)
      # KDE Plasma as a Plasma session runs it: the watcher is a module of kded5 (a session
      # loads it at start; here it is asked for), and plasmashell, whose panel holds the system
      # tray among other applets, is its host. The shell is drawn in software: Xvfb has no GPU.
      # plasmashell alone restarts (kded5 and its watcher stay, as in a session).
      if [ -z "${DESK_KDED_PID:-}" ]; then
        kded5 >>"$DESK_TMP/kded.log" 2>&1 &
        DESK_KDED_PID=$!
        wait_until 30 bus_has org.kde.kded5 || fatal "kded5 is not on the bus"
        gdbus call --session --dest org.kde.kded5 --object-path /kded \
          --method org.kde.kded5.loadModule statusnotifierwatcher >>"$DESK_TMP/kded.log" 2>&1
      fi
      QT_QUICK_BACKEND=software QT_QPA_PLATFORM=xcb plasmashell --no-respawn \
        >>"$DESK_TMP/panel.log" 2>&1 &
      cls=plasmashell
      ;;
    *) fatal "start_panel: no panel named $1" ;;
  esac
  DESK_TRAY_PID=$!
  DESK_PANEL_CLASS=$cls
  wait_until 40 panel_or_gone >/dev/null
  if ! panel_window >/dev/null && ! kill -0 "$DESK_TRAY_PID" 2>/dev/null && [ -z "${2:-}" ]; then
    # gtk-sni-tray sometimes fails in its own start-up, racing its own watcher ("Pattern match
    # failure" after UnknownObject); a second start finds the bus settled.
    log "$1 panel ended before mapping its window; starting it again"
    start_panel "$1" again
    return
  fi
  panel_window >/dev/null || fatal "$1 panel did not map its window"
  wait_until 20 bus_has org.kde.StatusNotifierWatcher || fatal "$1 panel owns no StatusNotifier watcher"
  DESK_TRAY=$(panel_window)
  log "$1 panel window $DESK_TRAY"
}

# panel_window: the panel's own bar, a viewable window of its class across most of the screen
# and less than 100 pixels high (plasmashell's desktop is a window of the same class).
panel_window() {
  local w
  for w in $(xdotool search --class "$DESK_PANEL_CLASS" 2>/dev/null); do
    win_geometry "$w" | awk '$4 >= 500 && $5 < 100 {print $1; f=1} END{exit !f}' && return 0
  done
  return 1
}

panel_or_gone() { panel_window || ! kill -0 "$DESK_TRAY_PID" 2>/dev/null; }

# start_panel_world xfce|lxqt|gtk|plasma: display, session bus, sound, and that panel as the tray host.
start_panel_world() {
  start_display
  start_session_bus
  start_panel "$1"
  start_sound
  export QT_QPA_PLATFORM=xcb
  unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY
}

# sni_registered: the items registered with the panel's watcher, "service/path" one a line.
sni_registered() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems 2>/dev/null | grep -o "'[^']*'" | tr -d "'"
}

# sni_py ARGS...: the D-Bus reader of items and menus (sni_items.py), on the world's bus.
sni_py() { /usr/bin/python3 "$DESK_LIB/sni_items.py" "$@"; }
sni_count() { sni_registered | wc -l; }

# plasma_script JAVASCRIPT: what the script prints, run by plasmashell's own scripting interface.
plasma_script() {
  dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell \
    org.kde.PlasmaShell.evaluateScript string:"$1" 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'
}

# plasma_tray: the system tray applet's rectangle on the screen, "x y w h". Plasma's panel holds
# other applets too, the task manager's launchers among them, whose pictures may look like ours;
# the shell gives each applet's place in the panel's window.
plasma_tray() {
  local g t
  g=$(win_geometry "$DESK_TRAY") || return 1
  t=$(plasma_script 'var r = ""; panels().forEach(function (p) { p.widgets().forEach(function (w) {
      if (w.type == "org.kde.plasma.systemtray") { var g = w.geometry;
        r = [g.x, g.y, g.width, g.height].map(Math.round).join(" "); } }); }); print(r);')
  [ -n "$t" ] || return 1
  # shellcheck disable=SC2086
  set -- $g $t
  echo "$(($2 + $6)) $(($3 + $7)) $8 $9"
}

# sni_area: where on the screen the program's icons are looked for, "x y w h": the panel's window,
# or on Plasma its system tray and room to the tray's left for five more icons (the tray grows to
# the left as items come; the task manager before it keeps its launchers at the panel's start).
sni_area() {
  if [ "${DESK_PANEL:-}" = plasma ]; then
    local t
    t=$(plasma_tray) || return 1
    # shellcheck disable=SC2086
    set -- $t
    echo "$(($1 + $3 - 260)) $2 260 $4"
  else
    win_geometry "$DESK_TRAY" | awk '{print $2, $3, $4, $5}'
  fi
}

# sni_icons: our icons on the panel, "- x y w h" left to right, found by the olive face every one
# of them has: each run of screen columns holding olive pixels inside the panel (on Plasma, inside
# its system tray) is one icon.
sni_icons() {
  local g
  if [ "${DESK_PANEL:-}" = plasma ]; then
    g=$(plasma_tray) || return 0
  else
    g=$(win_geometry "$DESK_TRAY" | awk '{print $2, $3, $4, $5}') || return 0
  fi
  # shellcheck disable=SC2086
  set -- $g
  import -window root png:- 2>/dev/null | olive_icons "$1" "$2" "$3" "$4"
}

# olive_icons X Y W H: the icons inside that rectangle of the screenshot on stdin, as sni_icons
# gives them (also for a Wayland screen, shot by grim).
olive_icons() {
  convert - -crop "${3}x${4}+${1}+${2}" +repage -fuzz 10% -fill white -opaque '#808000' \
      -fill black +opaque white -colorspace Gray txt:- 2>/dev/null |
    awk -F'[,: ]+' -v ox="$1" -v oy="$2" '
      /#FFFFFF|white/ { n[$1]++; if (!($1 in lo) || $2 < lo[$1]) lo[$1] = $2; if ($2 > hi[$1]) hi[$1] = $2 }
      END {
        for (x = 0; x <= 4096; x++) {
          if ((x in n) && n[x] >= 2) {
            if (!open) { open = 1; x0 = x; top = lo[x]; bot = hi[x] }
            if (lo[x] < top) top = lo[x]
            if (hi[x] > bot) bot = hi[x]
            x1 = x
          } else if (open) {
            open = 0
            if (x1 - x0 >= 6) printf "- %d %d %d %d\n", ox + x0, oy + top, x1 - x0 + 1, bot - top + 1
          }
        }
      }'
}

# watch_icons_from_exec NAME X Y W H [ARGUMENT...]: starts the program with the icon watcher
# (brellow_tray_watch --screen) reading that rectangle of the screen from just before the exec;
# the watcher runs until five icons have stood for 4 s. Checks that five were drawn and that no
# icon moved, changed its picture or went from the moment it was first drawn, and logs the rows
# seen and the time from exec to five icons drawn (DESK_EXEC_FIVE, in ms).
watch_icons_from_exec() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 out rc
  shift 5
  out=$DESK_TMP/watch-$name.txt
  "$DESK_WATCH" --screen "$x" "$y" "$w" "$h" 5 4000 25000 >"$out" 2>&1 &
  local watcher=$!
  start_brellow "$@"
  wait "$watcher"
  rc=$?
  sed "s/^/  [$name] /" "$out"
  DESK_EXEC_FIVE=$(awk '/^all /{print $2}' "$out")
  log "$name: exec to five icons drawn: ${DESK_EXEC_FIVE:-never} ms; rows seen: $(grep -c '^row ' "$out")"
  check "$name: five icons drawn" grep -q '^all ' "$out"
  check "$name: no icon moved, changed or went from the moment it was drawn, until 4 s after all five" \
    test "$rc" -eq 0
}

# check_transport_order: proves which command each icon runs, by sound, clicking them by their
# place on the screen from left to right. Needs a playlist whose first three songs sound 330,
# 440 and 550 Hz, the first one playing. Every step's outcome tells the icons apart: only Next
# turns 330 into 440, only Previous turns 440 back into 330, only Pause silences on the first
# click and resumes on the second, and of Play and Stop only Play starts a stopped song.
check_transport_order() {
  check "icon 5 is Next: 330 Hz becomes 440 Hz" desk_click_hears $ICON_NEXT 440
  check "icon 1 is Previous: back to 330 Hz" desk_click_hears $ICON_PREV 330
  check "icon 4 is Stop: silence" desk_click_hears $ICON_STOP silence
  check "icon 2 is Play: 330 Hz again" desk_click_hears $ICON_PLAY 330
  check "icon 3 is Pause: silence" desk_click_hears $ICON_PAUSE silence
  check "icon 3 again resumes: 330 Hz" desk_click_hears $ICON_PAUSE 330
}
desk_click_hears() {
  click_icon "$1"
  wait_tone "$2" 10
}

# ---------------------------------------------------------------------------------------------
# Sound: what the null sink played.

# sound SECONDS: loudness and dominant known tone of the last SECONDS of the recording,
# e.g. "-9.3 550" or "-200.0 silence".
sound() { "$DESK_PROBE" "$DESK_REC" "$DESK_RATE" "-$1" "$1" $DESK_TONES; }
tone_now() { sound "${1:-0.5}" | awk '{print $2}'; }
# wait_tone TONE SECONDS: until the last half second is that tone ("silence" works too).
wait_tone() { wait_until "$2" desk_tone_is "$1"; }
desk_tone_is() { [ "$(tone_now 0.5)" = "$1" ]; }
# held_tone TONE SECONDS: the tone holds for the whole SECONDS (sampled every 0.25 s).
held_tone() {
  local end=$(($(date +%s%N) + $(awk -v s="$2" 'BEGIN{printf "%d", s * 1000}') * 1000000))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    local t
    t=$(tone_now 0.25)
    if [ "$t" != "$1" ]; then log "expected $1 held, heard $t"; return 1; fi
    sleep 0.25
  done
}

# tone FILE FREQ SECONDS: a sine song of FREQ Hz, as a WAV file.
make_tone() { sox -n -r 44100 -c 2 -b 16 "$1" synth "$3" sine "$2" vol 0.5; }

# ---------------------------------------------------------------------------------------------
# The program.

# write_state LINE...: the state file beside the executable, CR LF line ends.
write_state() {
  : >"$DESK_APP/Brellow.dat"
  local l
  for l in "$@"; do printf '%s\r\n' "$l" >>"$DESK_APP/Brellow.dat"; done
}

# state_is LINE...: the state file holds exactly these lines, each ending in CR LF.
state_is() {
  local want=$DESK_TMP/state.want l
  : >"$want"
  for l in "$@"; do printf '%s\r\n' "$l" >>"$want"; done
  if cmp -s "$want" "$DESK_APP/Brellow.dat"; then return 0; fi
  log "state file differs; expected / got:"
  od -c "$want" | sed 's/^/  want /' | head -20
  od -c "$DESK_APP/Brellow.dat" 2>&1 | sed 's/^/  got  /' | head -20
  return 1
}

# place_program [PROGRAM]: a copy of the program (the build's by default) as $DESK_APP/Brellow,
# with the media engine module that the build put beside it, where the copy looks for it.
place_program() {
  local bin=${1:-$DESK_BIN} module
  cp "$bin" "$DESK_APP/Brellow"
  for module in "$(dirname "$bin")"/brellow-*.so; do
    [ -f "$module" ] && cp "$module" "$DESK_APP/"
  done
  return 0
}

# app_folder: what the program's folder holds, sorted, on one line, leaving out the engine module
# that place_program put there, so a test sees only what the program itself wrote.
app_folder() {
  ls -A "$DESK_APP" | grep -v '^brellow-.*\.so$' | sort | tr '\n' ' '
}

start_brellow() {  # start_brellow [ARGUMENT...]: the program reads none; a test may pass some
  place_program
  DESK_STARTS=$(( ${DESK_STARTS:-0} + 1 ))
  if [ -n "${DESK_GDB:-}" ]; then
    # For a person chasing a crash: DESK_GDB=1 runs the program under gdb, whose backtrace goes
    # to the program's stderr (kept with the artifacts when a check fails).
    (cd "$DESK_TMP" && exec gdb -q -batch -ex run -ex bt --args "$DESK_APP/Brellow" "$@" \
      >"$DESK_TMP/brellow.out" 2>"$DESK_TMP/brellow.err") &
    sleep 1
    DESK_PID=$(pgrep -P $! -x Brellow || echo $!)
  else
    (cd "$DESK_TMP" && exec "$DESK_APP/Brellow" "$@" >"$DESK_TMP/brellow.out" 2>"$DESK_TMP/brellow.err") &
    DESK_PID=$!
  fi
  DESK_START_NS=$(date +%s%N)
  log "Brellow started, pid $DESK_PID"
}

brellow_running() { [ -n "$DESK_PID" ] && kill -0 "$DESK_PID" 2>/dev/null; }

# wait_exit SECONDS: waits for the program to end; its exit code is in DESK_RC.
wait_exit() {
  if wait_until "$1" desk_gone; then
    wait "$DESK_PID" 2>/dev/null
    DESK_RC=$?
    DESK_PID=""
    return 0
  fi
  return 1
}
desk_gone() { ! kill -0 "$DESK_PID" 2>/dev/null || [ "$(ps -o stat= -p "$DESK_PID")" = "Z" ]; }

# ---------------------------------------------------------------------------------------------
# Windows.

# program_windows: visible top-level windows of the program as "id x y w h", one a line.
program_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$DESK_PID" 2>/dev/null); do
    win_geometry "$w" || continue
  done
}

win_geometry() {  # "id x y w h" of a viewable window, absolute
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  grep -q IsViewable <<<"$info" || return 1
  awk -v id="$1" '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print id, x, y, w, h}' <<<"$info"
}

# top_windows: every viewable child of the root except the tray host, "id x y w h".
top_windows() {
  local w
  for w in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/{print $1}'); do
    [ "$((w))" -eq "$((DESK_TRAY))" ] && continue
    win_geometry "$w" || true
  done
}

# window_sized W H: the id of a viewable top-level window of that size, if there is one.
window_sized() { top_windows | awk -v w="$1" -v h="$2" '$4==w && $5==h {print $1; f=1; exit} END{exit !f}'; }

# tray_icons: the program's icons in the tray host, "id x y w h", in the order they read on the
# screen: left to right, then top to bottom. That is Previous, Play, Pause, Stop, Next when the
# program orders them right.
# trayer wraps each docked icon in a socket window of its own, so the icons are the deepest
# windows of the tray host's tree. A StatusNotifier panel draws its items itself: they are found
# on a screenshot of the panel instead (sni_icons).
tray_icons() {
  if [ -n "${DESK_PANEL:-}" ]; then
    sni_icons
    return
  fi
  local w
  for w in $(xwininfo -id "$DESK_TRAY" -tree 2>/dev/null | awk '
      /^ +0x/ {match($0, /^ +/); depth[++n]=RLENGTH; id[n]=$1; if (RLENGTH > max) max=RLENGTH}
      END {for (i=1; i<=n; i++) if (depth[i]==max && max > 5) print id[i]}'); do
    win_geometry "$((w))" || true
  done | awk '$4>=8 && $4<=32 && $5>=8 && $5<=32' | sort -k2,2n -k3,3n
}

icon_count() { tray_icons | wc -l; }

# settled_icons: five icons that stay where they are for a second: the tray lays them out as
# they come, so their places are worth reading only then.
settled_icons() {
  local a b
  a=$(tray_icons)
  sleep 1
  b=$(tray_icons)
  [ "$a" = "$b" ] && [ "$(wc -l <<<"$a")" -eq 5 ]
}

# icon_center N: the screen position of icon N (1 = Previous ... 5 = Next).
icon_center() { tray_icons | sed -n "${1}p" | awk '{printf "%d %d\n", $2 + $4/2, $3 + $5/2}'; }

ICON_PREV=1; ICON_PLAY=2; ICON_PAUSE=3; ICON_STOP=4; ICON_NEXT=5

# click_icon N [BUTTON]: a press and release of BUTTON (1 left, 3 right) over icon N.
click_icon() {
  local xy
  # A panel lights up the icon under the pointer (Plasma's is no longer olive then): the pointer
  # leaves the panel before the icons are found.
  if [ -n "${DESK_PANEL:-}" ]; then
    xdotool mousemove 512 300
    sleep 0.3
  fi
  xy=$(icon_center "$1")
  [ -n "$xy" ] || fatal "icon $1 is not docked"
  # shellcheck disable=SC2086
  xdotool mousemove $xy
  sleep 0.15
  xdotool click "${2:-1}"
}

# ---------------------------------------------------------------------------------------------
# Screenshots.

# shot NAME: the whole screen, kept as NAME.png under the artifacts folder; prints its path.
shot() {
  # Numbered by what is already there: shot usually runs in a command substitution's subshell.
  local f
  f=$DESK_ART/$(printf '%02d' "$(find "$DESK_ART" -name '*.png' | wc -l)")-$1.png
  import -window root "$f" 2>/dev/null || return 1
  echo "$f"
}

# lit_fraction PNG X Y W H: the share of pixels in that rectangle that are not the black root.
lit_fraction() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -fill white +opaque black -colorspace Gray \
    -format '%[fx:mean]' info: 2>/dev/null
}

# at_least A B: A >= B for decimal numbers.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN{exit !(a >= b)}'; }

# ---------------------------------------------------------------------------------------------
# Menus and dialogs. Qt's popup menus and dialogs are top-level windows of their own (there is no
# window manager here), so each is found as the window that was not there before.

# new_window BEFORE: the first viewable top-level window, "id x y w h", whose id is not in the
# list BEFORE (a string of "id x y w h" lines, as top_windows prints them).
new_window() {
  local before=$1 line
  while read -r line; do
    [ -n "$line" ] || continue
    grep -q "^${line%% *} " <<<"$before" || { echo "$line"; return 0; }
  done < <(top_windows)
  return 1
}

# open_menu [ICON]: a right-button press and release over an icon (default: Play); waits for the
# menu window and leaves its "id x y w h" in MENU and the cursor position in MENU_AT.
open_menu() {
  local before
  before=$(top_windows)
  click_icon "${1:-$ICON_PLAY}" 3
  MENU_AT=$(xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')
  if ! wait_until 5 new_window "$before" >/dev/null; then
    MENU=""
    return 1
  fi
  MENU=$(new_window "$before")
  log "menu at cursor ($MENU_AT): $MENU"
}

menu_height() { awk '{print $5}' <<<"$MENU"; }
window_gone() { ! win_geometry "$1" >/dev/null; }
window_open() { win_geometry "$1" >/dev/null; }

# menu_keys KEY...: keys typed into the open menu (mnemonics, arrows, Return); waits until it
# closes when the keys end with Return or Escape.
menu_keys() {
  xdotool key --delay 120 "$@"
  case "${*: -1}" in
    Return|Escape) wait_until 5 window_gone "${MENU%% *}" ;;
  esac
}

# Menu items by their mnemonics. Three items share "S" (Save Playlist, Add Song, Shuffle): the
# menu moves to the next one at each press, so Return picks the one reached.
menu_new()      { open_menu && menu_keys n; }
menu_open()     { open_menu && menu_keys o; }
menu_save()     { open_menu && menu_keys s Return; }
menu_add()      { open_menu && menu_keys s s Return; }
menu_shuffle()  { open_menu && menu_keys s s s Return; }
menu_about()    { open_menu && menu_keys a; }
menu_exit()     { open_menu && menu_keys x; }
menu_full()     { open_menu && menu_keys f; }

# wait_dialog SECONDS: waits for a window that is neither the splash nor a small one (a file
# dialog or a message box; the box of a short text such as "Disk full." is 125 pixels wide) and
# leaves its "id x y w h" in DIALOG.
dialog_window() {
  top_windows | awk '!($4==400 && $5==300) && $4>=100 && $5>=80 && !($4>=1000 && $5>=700)' | head -1
}
wait_dialog() {
  wait_until "$1" desk_has_dialog || { DIALOG=""; return 1; }
  DIALOG=$(dialog_window)
  log "dialog: $DIALOG \"$(xdotool getwindowname "${DIALOG%% *}" 2>/dev/null)\""
}
desk_has_dialog() { [ -n "$(dialog_window)" ]; }

# choose_file PATH: in the file dialog that is open, types PATH into the file-name field and
# confirms; waits until the dialog is gone.
choose_file() {
  local id=${DIALOG%% *}
  xdotool windowfocus "$id" 2>/dev/null || true
  sleep 0.3
  xdotool key --delay 40 ctrl+a
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  wait_until 5 window_gone "$id"
}

