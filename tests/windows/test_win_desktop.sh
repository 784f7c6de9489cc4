#!/usr/bin/env bash
# Brellow.exe under Wine on a desktop with an XEmbed tray: the splash, the five icons, the menu,
# About with its drag and Ok, Exit; and the state file, which the Windows and the Linux program
# each read from the other and write byte for byte alike.
source "$(dirname "$0")/winlib.sh" "$@"
start_world

# A state of every kind of line: the shuffle flag, a current song that does not exist here (so
# nothing plays at the end of the splash), Windows paths, a name in Windows-1252 ("café" as one
# byte 0xE9, as an older program wrote it) and one in UTF-8 ("Grüße"). Both programs keep every
# byte as it is.
state_lines=("Fullscreen Mode" 'C:\Music\gone.mp3' 'C:\Music\gone.mp3' 'D:\Clips\Intro.AVI'
  $'E:\\Songs\\caf\xe9.wav' $'Gr\xc3\xbc\xc3\x9fe.mid')

# run_linux_toggle: the Linux program on the state file there is, Shuffle chosen once, Exit.
run_linux_toggle() {
  start_linux
  wait_until 20 five_icons || fatal "the Linux program's icons did not appear"
  menu_shuffle || fatal "the Linux program's menu does not open"
  menu_exit || fatal "the Linux program's menu does not open for Exit"
  wait_exit 15 || fatal "the Linux program did not end after Exit"
}

# ---- the Linux program writes the file the Windows program starts from ---------------------------
write_state "${state_lines[@]}"
cp "$DESK_APP/Brellow.dat" "$DESK_TMP/start.dat"
run_linux_toggle
cp "$DESK_APP/Brellow.dat" "$DESK_TMP/linux-1.dat"   # Shuffle on
check "the Linux program added the Shuffle line" state_is "Shuffle Mode" "${state_lines[@]}"

# ---- the Windows program ---------------------------------------------------------------------------
start_win
if wait_until 30 picture_drawn; then
  log "start to the splash drawn: $(ms_since_start) ms (polled)"
  shot splash >/dev/null
  check "the splash is centred on the screen" picture_at $SPLASH_X $SPLASH_Y
else
  check "the splash shows" false
fi
if wait_until 30 five_icons; then
  log "start to five icons docked: $(ms_since_start) ms (polled)"
else
  check "five icons dock in the tray" false
  fatal "no icons to go on with"
fi
shot icons >/dev/null
order=$(icon_names)
log "icons read left to right: $order"
# Every picture docked once; the order is the tray's (see docs/windows.md on trayer's order).
check "each of the five pictures docked once" \
  test "$(tr ' ' '\n' <<<"$order" | sed '/^$/d' | sort | tr '\n' ' ')" = "next pause play prev stop "
check "the splash is gone once the icons are there" wait_until 5 eval '! picture_window >/dev/null'
memory=$(private_kib "$(win_process)")
log "private memory idle: ${memory} KiB"

# Explorer restarted: the new taskbar knows no icon until the program adds them again, which it
# does when the taskbar announces itself.
no_icons() { [ "$(icon_count)" -eq 0 ]; }
"$WINE" "$WIN_TASKBAR_RESTART" >"$DESK_TMP/restart.out" 2>&1 &
restart=$!
check "the restarted taskbar holds none of the icons" wait_until 10 no_icons
wait "$restart"
check "the taskbar's announcement went out" test $? -eq 0
check "the program adds its five icons again" wait_until 10 five_icons
log "icons read left to right after the restart: $(icon_names)"

# The menu opens at the cursor on a right release over any icon.
open_menu "$(icon_of stop)" || fatal "no menu after a right click on an icon"
shot menu >/dev/null
read -r _ mx my _ _ <<<"$MENU"
read -r cx cy <<<"$MENU_AT"
check "the menu opens at the cursor" test "$mx $my" = "$cx $cy"
# The menu as built from the items: 3 songs and the current one make it taller than the empty
# menu; the exact rows are on the screenshot.
check "the menu lists the songs" test "$(menu_height)" -gt 250
menu_keys Escape

# Add Song: the common Open dialog, with the song filter; cancelled, it changes nothing. (Down
# four times: New, Open, Save, Add Song; Wine runs the first "S" item on the key.)
open_menu "$(icon_of play)" && menu_keys Down Down Down Down Return
if check "Add Song opens the file dialog" wait_dialog 15; then
  shot add-song-dialog >/dev/null
  xdotool windowfocus "${DIALOG%% *}" 2>/dev/null
  sleep 0.3
  xdotool key Escape
  check "Cancel closes it" wait_until 5 window_gone "${DIALOG%% *}"
fi

# About: the picture again, where the splash was, with Ok; dragged by its picture; Ok hides it.
menu_about || fatal "the menu does not open for About"
check "About shows the picture" wait_until 5 picture_drawn
shot about >/dev/null
check "About comes up where the splash was" picture_at $SPLASH_X $SPLASH_Y
# Wine gives the first click after a menu closed by a key to the window it activates; a click on
# the picture (a press and release: a drag of nothing) takes that.
xdotool mousemove 500 350 click 1
sleep 0.3
xdotool mousemove 500 350 mousedown 1
for step in 1 2 3 4; do xdotool mousemove $((500 + step * 10)) $((350 + step * 5)); sleep 0.1; done
xdotool mouseup 1
check "About follows the picture it was dragged by" wait_until 3 picture_at $((SPLASH_X + 40)) $((SPLASH_Y + 20))
# Ok: 312, 264 in the picture, 73 x 25.
xdotool mousemove $((SPLASH_X + 40 + 348)) $((SPLASH_Y + 20 + 276)) click 1
check "Ok hides About" wait_until 5 eval '! picture_window >/dev/null'

# Shuffle, then Exit: the file the Linux program wrote, read and changed in the same way.
win_menu_shuffle || fatal "the menu does not open for Shuffle"
menu_exit || fatal "the menu does not open for Exit"
check "Exit ends the Windows program" wait_exit 15
check "with exit status 0" test "${DESK_RC:-1}" -eq 0
cp "$DESK_APP/Brellow.dat" "$DESK_TMP/windows.dat"   # Shuffle off again
check "Exit wrote the state with Shuffle off" state_is "${state_lines[@]}"

# ---- the same change by the Linux program: the same bytes -------------------------------------
cp "$DESK_TMP/linux-1.dat" "$DESK_APP/Brellow.dat"
run_linux_toggle
check "the Linux program writes for the same state byte for byte what the Windows one wrote" \
  cmp "$DESK_APP/Brellow.dat" "$DESK_TMP/windows.dat"

# ---- and reads what the Windows program wrote ---------------------------------------------------
cp "$DESK_TMP/windows.dat" "$DESK_APP/Brellow.dat"
run_linux_toggle
check "the Linux program read the Windows program's file to the same state" \
  cmp "$DESK_APP/Brellow.dat" "$DESK_TMP/linux-1.dat"
