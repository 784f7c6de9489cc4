#!/usr/bin/env bash
# The desktop's media controls: playerctl on the world's session bus finds the player, reads its
# status and song, and drives it; each command is checked by what the null sink hears. The tray
# icons and the menu agree with the remote afterwards, Quit saves the state as Exit does, and a
# follower sees the playlist advance by itself.
source "$(dirname "$0")/lib.sh" "$@"
start_world
# Long songs for the commands (nothing advances by itself meanwhile), short ones for the advance.
make_tone "$DESK_MEDIA/a.wav" 330 90
make_tone "$DESK_MEDIA/b.wav" 550 90
make_tone "$DESK_MEDIA/c.wav" 880 90
make_tone "$DESK_MEDIA/x.wav" 440 3
make_tone "$DESK_MEDIA/y.wav" 660 3
write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"

pc() { playerctl -p quenloft "$@" 2>>"$DESK_TMP/playerctl.err"; }
# pc_is EXPECTED ARG...: playerctl's answer to ARG... is EXPECTED.
pc_is() { local want=$1; shift; [ "$(pc "$@")" = "$want" ]; }
pc_says() { wait_until 5 pc_is "$@"; }
listed() { playerctl -l 2>/dev/null | grep -qx quenloft; }
length_is_90s() { local l; l=$(pc metadata mpris:length); [ "${l:-0}" -ge 89000000 ] && [ "$l" -le 91000000 ]; }
# Calls Quit, which playerctl has no command for, as a desktop's "close player" does.
mpris_quit() {
  dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.quenloft \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
}

start_brellow
check "the remembered first song starts after the splash" wait_tone 330 8
check "playerctl -l lists the player" wait_until 5 listed
check "status: Playing" pc_says Playing status
check "metadata: the title is the file name" pc_says a.wav metadata xesam:title
check "metadata: the URL" pc_says "file://$DESK_MEDIA/a.wav" metadata xesam:url
track_is() { pc metadata | grep -q "mpris:trackid .*$1"; }
check "metadata: the track is the playlist slot" wait_until 5 track_is /org/quenloft/Brellow/Slot0
check "metadata: the length in microseconds" wait_until 5 length_is_90s
check "shuffle: Off" pc_says Off shuffle
check "loop: Playlist" pc_says Playlist loop

pc next
check "next: the second song sounds" wait_tone 550 3
check "next: its title" pc_says b.wav metadata xesam:title
check "next: its slot" wait_until 5 track_is /org/quenloft/Brellow/Slot1
pc previous
check "previous: the first song sounds again" wait_tone 330 3
pc play-pause
check "play-pause pauses: silence" wait_tone silence 3
check "play-pause pauses: status Paused" pc_says Paused status
pc play-pause
check "play-pause resumes: the first song" wait_tone 330 3
check "play-pause resumes: status Playing" pc_says Playing status
pc stop
check "stop: silence" wait_tone silence 3
check "stop: status Stopped" pc_says Stopped status
check "stop: it stays silent" held_tone silence 2
pc pause
check "pause of a stopped song does nothing" held_tone silence 2
pc play
check "play starts the stopped song" wait_tone 330 3
pc shuffle Toggle
check "shuffle Toggle: On" pc_says On shuffle

# The icons and the menu see the same player.
click_icon $ICON_NEXT
check "the Next icon plays the second song" wait_tone 550 3
check "playerctl sees the icon's song" pc_says b.wav metadata xesam:title
click_icon $ICON_PAUSE
check "the Pause icon: playerctl sees Paused" pc_says Paused status
pc play
check "play resumes what the icon paused" wait_tone 550 3
menu_shuffle
check "the menu's Shuffle: playerctl sees Off" pc_says Off shuffle
pc shuffle Toggle
check "shuffle back On" pc_says On shuffle
# Raw calls as a client with a mistake sends them: a wrong type is refused with InvalidArgs, a
# loop or a rate the player does not have with NotSupported, and neither changes anything.
mpris_set() {  # mpris_set PROPERTY TYPE:VALUE: prints dbus-send's answer
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.quenloft /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player "string:$1" \
    "variant:$2" 2>&1
}
set_refused() {  # set_refused PROPERTY TYPE:VALUE ERROR
  local answer; answer=$(mpris_set "$1" "$2")
  log "Set $1 $2: $(head -1 <<<"$answer")"
  grep -q "^Error org.freedesktop.DBus.Error.$3:" <<<"$answer"
}
# With shuffle Off, so that a value wrongly taken as true shows.
set_taken() { mpris_set "$1" "$2" | grep -q '^method return'; }
check "a boolean Shuffle is taken" set_taken Shuffle boolean:false
check "and turns shuffle Off" pc_says Off shuffle
while read -r property value error; do
  check "Set $property to $value is refused with $error" set_refused "$property" "$value" "$error"
done <<'CASES'
Shuffle string:no InvalidArgs
Shuffle string:false InvalidArgs
Shuffle int32:2 InvalidArgs
Shuffle byte:1 InvalidArgs
Shuffle double:0 InvalidArgs
Volume string:0.5 InvalidArgs
LoopStatus boolean:false InvalidArgs
LoopStatus string:Track NotSupported
Rate double:2.0 NotSupported
CASES
stays() { local i; for i in 1 2 3 4 5; do "$@" || return 1; sleep 0.2; done; }  # for a second
check "after the refusals shuffle stays Off" stays pc_is Off shuffle
check "after the refusals the loop stays Playlist" stays pc_is Playlist loop
rate_is_1() { [ "$(dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.quenloft \
  /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player \
  string:Rate | tr -s ' ')" = " variant double 1" ]; }
check "after the refusals the rate is still 1" rate_is_1
check "the song plays on through the refusals" held_tone 550 1
pc shuffle on
check "playerctl's shuffle on is taken" pc_says On shuffle
loop_refused() { ! pc loop Track && tail -1 "$DESK_TMP/playerctl.err" | grep -q NotSupported; }
check "playerctl's loop Track fails with NotSupported" loop_refused
check "playerctl's loop Track leaves the loop at Playlist" stays pc_is Playlist loop
introspected() {
  dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.quenloft \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Introspectable.Introspect >"$DESK_TMP/introspect.xml" &&
    grep -q '<property name="Shuffle" type="b" access="readwrite"/>' "$DESK_TMP/introspect.xml" &&
    grep -q '<method name="PlayPause">' "$DESK_TMP/introspect.xml" &&
    grep -q 'interface name="org.freedesktop.DBus.Properties"' "$DESK_TMP/introspect.xml"
}
check "Introspect describes the two interfaces and the standard ones" introspected
check "Peer.Ping answers" dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.quenloft \
  /org/mpris/MediaPlayer2 org.freedesktop.DBus.Peer.Ping
check "no message box came up" bash -c "! xdotool search --onlyvisible --name '^Quenloft$' >/dev/null"

mpris_quit
check "Quit ends the program" wait_exit 10
check "exit code 0" test "${DESK_RC:-1}" = 0
check "Quit wrote the state file as Exit does" state_is "Shuffle Mode" "$DESK_MEDIA/b.wav" \
  "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"
check "the bus name went with the program" wait_until 5 bash -c "! playerctl -l 2>/dev/null | grep -qx quenloft"

# The playlist advancing by itself, as a follower sees it.
write_state "$DESK_MEDIA/x.wav" "$DESK_MEDIA/x.wav" "$DESK_MEDIA/y.wav"
start_brellow
check "the short first song starts" wait_tone 440 8
check "the player is on the bus again" wait_until 5 listed
playerctl -p quenloft --follow status >"$DESK_TMP/follow.status" 2>/dev/null &
follow_status=$!
playerctl -p quenloft --follow metadata --format '{{xesam:title}}' >"$DESK_TMP/follow.title" 2>/dev/null &
follow_title=$!
check "the second song follows by itself" wait_tone 660 6
follower_saw() { grep -qx "$2" "$1"; }
check "--follow metadata sees the second title" wait_until 3 follower_saw "$DESK_TMP/follow.title" y.wav
# The song's end is a stop of its own until the watch starts the next one.
saw_advance() { tr '\n' ' ' <"$DESK_TMP/follow.status" | grep -q "Playing Stopped Playing"; }
check "--follow status sees the end and the next start" wait_until 3 saw_advance
log "follow status: $(tr '\n' ' ' <"$DESK_TMP/follow.status")"
kill "$follow_status" "$follow_title" 2>/dev/null
