#!/usr/bin/env bash
# Save Playlist, New Playlist, Open Playlist and Add Song through the real dialogs: the same songs
# come back in the same order; the saved file is the plain list with CR LF line ends. The program
# keeps no settings but its state file: the user's configuration folder stays as it was.
source "$(dirname "$0")/lib.sh" "$@"
start_world
make_tone "$DESK_MEDIA/a.wav" 330 60
make_tone "$DESK_MEDIA/b.wav" 550 60
make_tone "$DESK_MEDIA/c.wav" 880 60
make_tone "$DESK_MEDIA/d.wav" 440 60
mkdir -p "$DESK_TMP/lists"
write_state "$DESK_MEDIA/b.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"

# Every entry of the user's configuration folder with its size and time of change.
config_snapshot() { (cd "$XDG_CONFIG_HOME" && find . -printf '%y %p %s %T@\n' | sort); }
config_before=$(config_snapshot)
config_unchanged() {
  [ "$(config_snapshot)" = "$config_before" ] && return 0
  diff <(echo "$config_before") <(config_snapshot) | sed 's/^/  | /'
  return 1
}

start_brellow
check "the remembered song plays" wait_tone 550 8
open_menu || fatal "no menu"
full_height=$(menu_height)
menu_keys Escape

# Saved under a name without extension: ".m3u" is appended.
menu_save
check "Save Playlist opens a dialog" wait_dialog 5
[ -n "$DIALOG" ] && choose_file "$DESK_TMP/lists/mine"
list=$DESK_TMP/lists/mine.m3u
check "the playlist file is written as mine.m3u" wait_until 3 test -f "$list"
printf '%s\r\n' "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav" >"$DESK_TMP/want.m3u"
check "it holds the three paths in order, CR LF" cmp "$DESK_TMP/want.m3u" "$list"

menu_new
sleep 0.5
open_menu && {
  empty_height=$(menu_height)
  check "New Playlist empties the menu's song list ($full_height -> $empty_height)" \
    test "$empty_height" -lt "$full_height"
  menu_keys Escape
}
check "the song plays on after New Playlist" held_tone 550 1

menu_open
check "Open Playlist opens a dialog" wait_dialog 5
[ -n "$DIALOG" ] && choose_file "$list"
sleep 0.5
open_menu && {
  check "the songs are back in the menu" test "$(menu_height)" -eq "$full_height"
  menu_keys Escape
}
check "the song still plays" held_tone 550 1

menu_add
check "Add Song opens a dialog" wait_dialog 5
[ -n "$DIALOG" ] && choose_file "$DESK_MEDIA/d.wav"
sleep 0.5
open_menu && {
  check "the added song is in the menu" test "$(menu_height)" -gt "$full_height"
  menu_keys Escape
}

menu_exit
check "Exit ends the program" wait_exit 8
check "the exit code is 0" test "${DESK_RC:-none}" = 0
check "the state file holds the songs in order, the added one last" \
  state_is "$DESK_MEDIA/b.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav" \
  "$DESK_MEDIA/d.wav"
check "the user's configuration folder is as it was" config_unchanged
