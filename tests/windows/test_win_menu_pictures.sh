#!/usr/bin/env bash
# Brellow.exe under Wine: the popup menu's pictures sit on the menu's own background, as an item
# is drawn normally and highlighted (their transparent parts show the menu's colour, not a black
# or white square), told from the pixels of a screenshot.
source "$(dirname "$0")/winlib.sh" "$@"
start_world

# Songs in the playlist, so that the menu holds their pictures and Remove Song its submenu.
write_state 'C:\Music\gone.mp3' 'C:\Music\gone.mp3' 'D:\Clips\Intro.avi' 'E:\Songs\tune.wav'
start_win
wait_until 30 five_icons || fatal "no icons to go on with"

# menu_pictures [highlighted]: the open menu's pictures, from a screenshot.
menu_pictures() {
  local png ppm=$DESK_TMP/menu.ppm
  png=$(shot "menu-pictures${1:+-$1}") || return 1
  convert "$png" -depth 8 "ppm:$ppm" 2>/dev/null || return 1
  read -r _ mx my mw mh <<<"$MENU"
  python3 "$WIN_LIB/menu_pictures.py" "$ppm" "$mx" "$my" "$mw" "$mh" "$@" | while read -r l; do log "$l"; done
  return "${PIPESTATUS[0]}"
}

open_menu "$(icon_of stop)" || fatal "no menu after a right click on an icon"
sleep 0.5
check "each picture shows the menu's colour around its drawing" menu_pictures
# The first item (New, with its picture) highlighted from the keyboard.
menu_keys Down
sleep 0.5
check "the highlighted item's picture shows the highlight's colour around its drawing" \
  menu_pictures highlighted
menu_keys Escape

menu_exit || fatal "the menu does not open for Exit"
check "Exit ends the Windows program" wait_exit 15
