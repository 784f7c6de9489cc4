#!/usr/bin/env bash
# The tray menu as a client that never asks for a refresh reads it (a global menu, a script): the
# StatusNotifier items register with a bare watcher, no panel calls AboutToShow, and the program
# is driven over MPRIS. After a Next or a Shuffle set remotely the exported layout shows the new
# marks with a new revision, and the change is announced on the bus. Oversized group calls are
# refused at once, and a second client's GetLayout sent meanwhile is answered at once.
source "$(dirname "$0")/lib.sh" "$@"
start_display
start_session_bus
/usr/bin/python3 "$DESK_LIB/sni_watcher.py" >"$DESK_TMP/watcher.out" 2>"$DESK_TMP/watcher.err" &
wait_until 10 bus_has org.kde.StatusNotifierWatcher || fatal "the watcher did not start"
start_sound
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY

make_tone "$DESK_MEDIA/a.wav" 330 90
make_tone "$DESK_MEDIA/b.wav" 550 90
make_tone "$DESK_MEDIA/c.wav" 880 90
write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"

pc() { playerctl -p quenloft "$@" 2>>"$DESK_TMP/playerctl.err"; }
pc_is() { local want=$1; shift; [ "$(pc "$@")" = "$want" ]; }
# The menu as read without AboutToShow: "depth id type enabled visible toggle label" lines.
layout() { sni_py layout 1 >"$DESK_TMP/layout" 2>>"$DESK_TMP/layout.err"; }
revision() { layout && awk -F'\t' '$1 == "revision" {print $2}' "$DESK_TMP/layout"; }
# checked_songs: the labels of the song entries carrying a check mark.
checked_songs() { layout && awk -F'\t' '$6 == 1 && $7 ~ /^_[0-9]/ {print $7}' "$DESK_TMP/layout"; }
checked_is() { [ "$(checked_songs)" = "$1" ]; }
shuffle_mark_is() { layout && [ "$(awk -F'\t' '$7 == "_Shuffle" {print $6}' "$DESK_TMP/layout")" = "$1" ]; }
five_items() { [ "$(sni_count)" -eq 5 ]; }

dbus-monitor --session "type='signal',interface='com.canonical.dbusmenu'" \
  >"$DESK_TMP/signals" 2>&1 &
start_brellow
check "the five items register with the watcher" wait_until 20 five_items
check "the remote is on the bus" wait_until 10 pc_is Playing status
check "the first song is checked" wait_until 5 checked_is "_1. a.wav"
check "Shuffle is unchecked" shuffle_mark_is 0
before=$(revision)
cp "$DESK_TMP/signals" "$DESK_TMP/signals.before"

pc next
check "Next over MPRIS: the second song plays" wait_until 5 pc_is b.wav metadata xesam:title
check "Next over MPRIS: the layout checks it, with no AboutToShow" wait_until 2 checked_is "_2. b.wav"
after=$(revision)
check "Next over MPRIS: the revision moved on ($before -> $after)" test "$after" -gt "$before"
announced() { [ "$(grep -c 'member=ItemsPropertiesUpdated' "$DESK_TMP/signals")" -gt \
  "$(grep -c 'member=ItemsPropertiesUpdated' "$DESK_TMP/signals.before")" ]; }
check "Next over MPRIS: ItemsPropertiesUpdated went out" wait_until 2 announced

pc shuffle On
check "Shuffle set over MPRIS: the remote says On" wait_until 5 pc_is On shuffle
check "Shuffle set over MPRIS: the layout checks Shuffle" wait_until 2 shuffle_mark_is 1

# The oversized calls: refused, each answered within a second, and so is the GetLayout another
# client sends while each is on its way. A call of 33 MB takes the bus itself seconds to carry on
# a busy machine (the log shows it beside the same message sent to a path the program does not
# serve), so only its refusal and the other client's answer are checked.
sni_py flood 1 >"$DESK_TMP/flood" 2>"$DESK_TMP/flood.err"
log "flood (name, answer, ms, GetLayout meanwhile ms): $(tr '\n\t' '; ' <"$DESK_TMP/flood")"
field() { awk -F'\t' -v m="$1" -v f="$2" '$1 == m {print $f}' "$DESK_TMP/flood"; }
for call in AboutToShowGroup EventGroup EventGroup-33MB; do
  check "$call of 10,000: refused with InvalidArgs" \
    test "$(field "$call" 2)" = org.freedesktop.DBus.Error.InvalidArgs
  check "$call of 10,000: another client's GetLayout answered within 1 s" \
    test "$(field "$call" 4)" -lt 1000
done
check "AboutToShowGroup of 10,000: answered within 1 s" test "$(field AboutToShowGroup 3)" -lt 1000
check "EventGroup of 10,000: answered within 1 s" test "$(field EventGroup 3)" -lt 1000
check "the program still answers and plays on" wait_until 5 pc_is Playing status
check "the menu still reads" checked_is "_2. b.wav"
