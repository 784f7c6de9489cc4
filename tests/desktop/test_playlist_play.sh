#!/usr/bin/env bash
# Songs added through the real file dialog sound at once; Previous and Next follow the playlist;
# a press that is never released does nothing; Exit writes the state file and a second start
# plays the remembered song after its splash.
source "$(dirname "$0")/lib.sh" "$@"
start_world
# Long songs, so that no song ends while the transport is checked.
make_tone "$DESK_MEDIA/low.wav" 330 60
make_tone "$DESK_MEDIA/mid.wav" 550 60
make_tone "$DESK_MEDIA/high.wav" 880 60

start_brellow
five_icons() { [ "$(icon_count)" -eq 5 ]; }
wait_until 8 five_icons || fatal "the icons did not appear"
open_menu || fatal "the menu does not open"
empty_height=$(menu_height)
menu_keys Escape

# Add Song through the dialog: the first song of an empty playlist starts at once.
add_song() {
  menu_add || return 1
  wait_dialog 5 || { log "no file dialog"; return 1; }
  choose_file "$1"
}
check "Add Song opens the file dialog and takes a typed path" add_song "$DESK_MEDIA/mid.wav"
check "the first added song sounds at once (550 Hz)" wait_tone 550 3
open_menu && {
  one_height=$(menu_height)
  shot menu-one-song >/dev/null
  check "the menu now lists the song (taller: $empty_height -> $one_height)" \
    test "$one_height" -gt "$empty_height"
  menu_keys Escape
}

check "a second song can be added" add_song "$DESK_MEDIA/high.wav"
check "a third song can be added" add_song "$DESK_MEDIA/low.wav"
check "adding to a playlist that has songs leaves the playing song alone" held_tone 550 1
open_menu && {
  cp "$(shot menu-three-songs)" "$DESK_ART/menu.png"
  check "the menu grows with each song ($one_height -> $(menu_height))" \
    test "$(menu_height)" -gt "$one_height"
  menu_keys Escape
}

# Next and Previous: playlist 550, 880, 330 with 550 current.
steps=(
  "$ICON_NEXT 880"
  "$ICON_NEXT 330"
  "$ICON_NEXT 550"   # wraps to the first
  "$ICON_PREV 330"   # and back to the last
  "$ICON_PREV 880"
)
for s in "${steps[@]}"; do
  read -r icon want <<<"$s"
  click_icon "$icon"
  check "icon $icon: now $want Hz" wait_tone "$want" 3
done

# A press held on Next without a release changes nothing, nor does its release elsewhere.
read -r nx ny <<<"$(icon_center $ICON_NEXT)"
xdotool mousemove "$nx" "$ny" sleep 0.15 mousedown 1
check "a held press on Next changes nothing" held_tone 880 1.5
xdotool mousemove 500 500 sleep 0.15
sleep 0.3
xdotool mouseup 1
check "releasing the button away from the icon changes nothing" held_tone 880 1.5

# Pause holds the song, Pause again resumes it; Play restarts it.
click_icon $ICON_PAUSE
check "Pause silences" wait_tone silence 2
check "the pause holds" held_tone silence 2
click_icon $ICON_PAUSE
check "Pause again resumes the same song" wait_tone 880 2
click_icon $ICON_STOP
check "Stop silences" wait_tone silence 2
check "the stop holds" held_tone silence 2
click_icon $ICON_PLAY
check "Play starts the current song again" wait_tone 880 2

# Exit: the state file, the icons gone, exit code 0, silence.
menu_exit
check "Exit ends the program" wait_exit 8
check "the exit code is 0" test "${DESK_RC:-none}" = 0
check "the icons are gone" test "$(icon_count)" -eq 0
check "the sound stops with the program" wait_tone silence 2
check "the state file holds the current song and the playlist, CR LF" \
  state_is "$DESK_MEDIA/high.wav" "$DESK_MEDIA/mid.wav" "$DESK_MEDIA/high.wav" "$DESK_MEDIA/low.wav"

# The second start reads it back: silence during the splash, then the remembered song.
start_brellow
splash_seen() { [ -n "$(window_sized 400 300)" ]; }
check "the splash shows again" wait_until 3 splash_seen
check "nothing sounds during the splash" test "$(tone_now 0.3)" = silence
check "the icons come back" wait_until 6 five_icons
check "the remembered song sounds after the splash" wait_tone 880 3
click_icon $ICON_NEXT
check "the playlist came back too: Next gives the third song (330 Hz)" wait_tone 330 3
