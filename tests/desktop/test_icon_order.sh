#!/usr/bin/env bash
# The five icons read Previous, Play, Pause, Stop, Next in the tray, left to right on a horizontal
# tray and top to bottom on a vertical one, although trayer puts each new icon first. Which icon
# is which is told by sound, so a picture in the wrong place cannot pass for the right one.
source "$(dirname "$0")/lib.sh" "$@"
start_world
# Long songs, so that none ends while the icons are tried.
make_tone "$DESK_MEDIA/a.wav" 330 120
make_tone "$DESK_MEDIA/b.wav" 440 120
make_tone "$DESK_MEDIA/c.wav" 550 120
write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"

five_icons() { [ "$(icon_count)" -eq 5 ]; }
# along X|Y: the icons' places strictly grow along that axis, in screen order, and stay put on
# the other one (a single row or column).
along() {
  tray_icons | awk -v axis="$1" '
    { a = axis == "X" ? $2 : $3; b = axis == "X" ? $3 : $2 }
    NR > 1 && (a <= last || b != other) { bad = 1 }
    { last = a; other = b }
    END { exit bad || NR != 5 }'
}

try_tray() {  # try_tray X|Y NAME
  start_brellow
  wait_until 10 five_icons || fatal "the icons did not appear"
  check "the remembered song sounds (330 Hz)" wait_tone 330 10
  wait_until 10 settled_icons || log "the icons keep moving"
  tray_icons | while read -r id x y w h; do log "icon $id at $x,$y"; done
  shot "$2" >/dev/null
  check "the icons stand in one line along $1" along "$1"
  check_transport_order
  kill "$DESK_PID"
  wait_exit 10 || fatal "the program did not end on TERM"
}

try_tray X horizontal
stop_tray
DESK_TRAY_EDGE=left
start_tray
try_tray Y vertical
