#!/usr/bin/env bash
# The program on waybar under a headless sway, clicked as a user clicks: one virtual pointer
# (brellow_wl_pointer) held for the whole run moves over waybar's icons and presses the buttons.
# Each left click must run its icon's command once, seen through MPRIS and heard on the null
# sink; a right click opens waybar's menu (drawn by waybar from the program's exported menu),
# and an entry picked in it runs once. The program's own windows go to the world's X display,
# as they would to XWayland.
source "$(dirname "$0")/lib.sh" "$@"
DESK_POINTER=$(dirname "$DESK_PROBE")/brellow_wl_pointer
[ -x "$DESK_POINTER" ] || fatal "no $DESK_POINTER (needs the Wayland client library)"

start_display
start_session_bus
start_sound
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY

# sway refuses to run as root (it checks that root cannot be regained); in a user namespace of
# its own with no user mapped it cannot, and it still reaches our files as before.
sway_run() {
  if [ "$(id -u)" -eq 0 ]; then unshare --user "$@"; else "$@"; fi
}
mkdir -p "$XDG_CONFIG_HOME/waybar"
cat >"$DESK_TMP/sway.conf" <<'CONF'
output HEADLESS-1 mode 1024x600 position 0 0
default_border none
CONF
WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway_run sway -c "$DESK_TMP/sway.conf" >"$DESK_TMP/sway.log" 2>&1 &
SWAY_PID=$!
sway_socket() { ls "$XDG_RUNTIME_DIR" 2>/dev/null | grep -m1 -x 'wayland-[0-9]*'; }
wait_until 10 sway_socket >/dev/null || fatal "sway did not start: $(tail -3 "$DESK_TMP/sway.log")"
SWAY_DISPLAY=$(sway_socket)
log "sway $(sway --version | awk '{print $3}') on $SWAY_DISPLAY, pid $SWAY_PID"
sway_alive() { kill -0 "$SWAY_PID" 2>/dev/null; }

# waybar with nothing but its tray, along the top; it runs the StatusNotifier watcher itself.
cat >"$XDG_CONFIG_HOME/waybar/config" <<'CONF'
{ "layer": "top", "position": "top", "height": 30, "modules-left": ["tray"],
  "tray": { "icon-size": 22, "spacing": 6 } }
CONF
cat >"$XDG_CONFIG_HOME/waybar/style.css" <<'CSS'
* { font-family: "DejaVu Sans"; font-size: 13px; }
window#waybar { background: #202020; }
CSS
BAR_H=30
WAYLAND_DISPLAY=$SWAY_DISPLAY waybar >"$DESK_TMP/waybar.log" 2>&1 &
wait_until 20 bus_has org.kde.StatusNotifierWatcher || fatal "waybar owns no StatusNotifier watcher"
log "waybar $(waybar --version | awk '{print $2}')"

# The screen as sway shows it.
grab() { WAYLAND_DISPLAY=$SWAY_DISPLAY grim "${@:--}" 2>/dev/null; }
wshot() { local f; f=$DESK_ART/$(printf '%02d' "$(find "$DESK_ART" -name '*.png' | wc -l)")-$1.png; grab "$f" && echo "$f"; }
sway_icons() { grab | olive_icons 0 0 "$SCREEN_W" "$BAR_H"; }

# The pointer: one device for the run, driven line by line.
coproc POINTER { WAYLAND_DISPLAY=$SWAY_DISPLAY exec "$DESK_POINTER" 2>>"$DESK_TMP/pointer.err"; }
read -r -t 10 ready size <&"${POINTER[0]}" || fatal "the pointer did not start: $(cat "$DESK_TMP/pointer.err")"
[ "$ready" = ready ] || fatal "the pointer said: $ready $size"
SCREEN_W=${size%x*}
log "virtual pointer on a ${size} output"
pointer() {  # pointer COMMAND...: sends it and waits for the compositor to have taken it
  local reply
  echo "$*" >&"${POINTER[1]}" || return 1
  read -r -t 5 reply <&"${POINTER[0]}" && [ "$reply" = ok ]
}
# sway_click N [left|right]: moves onto icon N (1 = Previous ... 5 = Next), then clicks. The
# places are the ones read before the pointer came near: sway draws the cursor into the picture.
sway_click() {
  local x y
  read -r x y < <(sed -n "${1}p" <<<"$ICONS" | awk '{printf "%d %d\n", $2 + $4/2, $3 + $5/2}')
  [ -n "$x" ] || { log "icon $1 is not on the bar"; return 1; }
  pointer move "$x" "$y" && sleep 0.15 && pointer click "${2:-left}"
}

pc() { playerctl -p quenloft "$@" 2>>"$DESK_TMP/playerctl.err"; }
pc_is() { local want=$1; shift; [ "$(pc "$@")" = "$want" ]; }
stays() { local i; for i in 1 2 3 4 5 6 7 8; do "$@" || return 1; sleep 0.2; done; }

make_tone "$DESK_MEDIA/a.wav" 330 120
make_tone "$DESK_MEDIA/b.wav" 440 120
make_tone "$DESK_MEDIA/c.wav" 550 120
write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"
start_brellow
DESK_EXEC_AT=$(date +%s.%N)
five_icons() { [ "$(sway_icons | wc -l)" -eq 5 ]; }
wait_until 15 five_icons || fatal "waybar shows no five icons"
log "exec to five icons seen: $(awk -v a="$(date +%s.%N)" -v b="$DESK_EXEC_AT" 'BEGIN{printf "%d", (a - b) * 1000}') ms"
ICONS=""
five_settled() {  # five icons, in the same places for a second
  local now
  now=$(sway_icons)
  [ "$(wc -l <<<"$now")" -eq 5 ] && [ "$now" = "$ICONS" ] && return 0
  ICONS=$now
  sleep 1
  return 1
}
check "the five stay in their places" wait_until 20 five_settled
while read -r _ x y w h; do log "icon at $x,$y ${w}x$h"; done <<<"$ICONS"
wshot icons >/dev/null
check "the remembered song sounds (330 Hz)" wait_tone 330 10
check "MPRIS: Playing a.wav" wait_until 5 pc_is a.wav metadata xesam:title

# Each click once; what must hold afterwards tells one command from two (a second Next would
# reach c.wav, a second Pause would resume, a second Stop and Play would be no different from
# one, so those two are told apart by the sound they start or end).
# clicked N WHAT TITLE STATUS TONE: after one click on icon N, MPRIS shows TITLE and STATUS and
# keeps showing them, and the sink plays TONE.
clicked() {
  local n=$1 what=$2 title=$3 status=$4 tone=$5
  sway_click "$n" || return 1
  wait_until 5 pc_is "$status" status || { log "$what: status $(pc status)"; return 1; }
  wait_until 5 pc_is "$title" metadata xesam:title || { log "$what: title $(pc metadata xesam:title)"; return 1; }
  stays pc_is "$status" status && stays pc_is "$title" metadata xesam:title && wait_tone "$tone" 3
}
check "Next once: b.wav Playing (440 Hz)" clicked $ICON_NEXT Next b.wav Playing 440
check "Previous once: a.wav Playing (330 Hz)" clicked $ICON_PREV Previous a.wav Playing 330
check "Pause once: Paused, silent" clicked $ICON_PAUSE Pause a.wav Paused silence
check "Pause again resumes: Playing (330 Hz)" clicked $ICON_PAUSE Pause a.wav Playing 330
check "Stop once: Stopped, silent" clicked $ICON_STOP Stop a.wav Stopped silence
check "Play once: Playing (330 Hz)" clicked $ICON_PLAY Play a.wav Playing 330
check "sway is still running" sway_alive

# The menu: a right click opens waybar's menu and runs nothing. It is found by its words, read
# off the screen below the bar (a tooltip there has other words).
menu_words() {  # "word x y w h" for each word below the bar
  grab | convert png:- -crop "${SCREEN_W}x$(( ${size#*x} - BAR_H ))+0+$BAR_H" +repage png:- |
    tesseract stdin stdout tsv 2>/dev/null |
    awk -F'\t' -v oy="$BAR_H" 'NR > 1 && $12 ~ /[A-Za-z]/ {print $12, $7, $8 + oy, $9, $10}'
}
# (The entry's check box and picture sometimes make the word read "shuffle".)
shuffle_shown() { menu_words | grep -qi '^shuffle '; }
check "MPRIS: shuffle Off" pc_is Off shuffle
no_menu() { ! shuffle_shown; }
check "no menu before the right click" no_menu
check "a right click on an icon" sway_click $ICON_PLAY right
check "waybar shows the program's menu" wait_until 8 shuffle_shown
wshot menu >/dev/null
log "menu words: $(menu_words | awk '{printf "%s ", $1}')"
check "the right click ran no command" stays pc_is Playing status
read -r _ sx sy sw sh < <(menu_words | grep -m1 -i '^shuffle ')
if [ -n "${sx:-}" ]; then
  pointer move $((sx + sw / 2)) $((sy + sh / 2))
  sleep 0.3
  pointer click left
  check "Shuffle picked in the menu: MPRIS shows it On" wait_until 5 pc_is On shuffle
  check "and it stays On (one toggle)" stays pc_is On shuffle
  check "the menu closes" wait_until 5 no_menu
fi
check "the song played on through the menu (330 Hz)" wait_tone 330 3
check "sway is still running" sway_alive
echo quit >&"${POINTER[1]}"
