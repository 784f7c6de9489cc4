#!/usr/bin/env bash
# Brellow.exe plays, under Wine on a desktop with a window manager whose taskbar holds a
# notification area (icewm), through real MCI into the null sink, each song told apart by its
# tone: Next and Previous, Pause and Play, a song picked in the menu, an unplayable file's MCI
# text in the stop box, auto-advance at a song's end, full screen entered from the menu and left
# by a click on the picture; the "Quenloft" entry on the taskbar while the splash and About
# show. Run for the architecture BRELLOW_WINE_ARCH names (winlib.sh).
source "$(dirname "$0")/winlib.sh" "$@"
start_display
start_session_bus
start_icewm
start_sound

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Tones a second or more long are told apart well; b is short, so that it ends by itself.
make_tone "$DESK_MEDIA/a.wav" 330 60
make_tone "$DESK_MEDIA/b.wav" 440 3
make_tone "$DESK_MEDIA/c.wav" 550 60
# A video whose sound is 660 Hz, and a file no device plays. The video lasts long enough to be
# still playing when the menu has moved it to full screen: Wine's device takes seconds to open it,
# and a clip that ended before would let the player go on to the next song instead.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=30:size=160x120:rate=25 \
  -f lavfi -i sine=frequency=660:duration=30 -c:v mpeg1video -c:a mp2 -f mpeg -shortest \
  "$DESK_MEDIA/clip.mpg" || fatal "ffmpeg made no video"
head -c 8192 /dev/urandom >"$DESK_MEDIA/noise.wav"
A=$(winpath "$DESK_MEDIA/a.wav") B=$(winpath "$DESK_MEDIA/b.wav") C=$(winpath "$DESK_MEDIA/c.wav")
V=$(winpath "$DESK_MEDIA/clip.mpg") N=$(winpath "$DESK_MEDIA/noise.wav")

# taskbar_has TITLE: the window manager lists a window of that title for its taskbar (a managed
# client that does not ask to be left off it).
taskbar_has() {
  local w
  for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
    xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q SKIP_TASKBAR && continue
    xprop -id "$w" _NET_WM_NAME WM_NAME 2>/dev/null | grep -q "\"$1\"" && return 0
  done
  return 1
}
# Picking in the menu with the mouse, as a user does: under a window manager the menu gets no
# keyboard focus of its own. Wine's rows are 18 pixels high and its separators 9; the upper items
# are counted from the menu's top, the songs, About and Exit from its bottom.
SONGS=5
menu_click_row() {  # menu_click_row OFFSET: the row centred OFFSET pixels from the top (from the
                    # bottom when negative)
  local y _ mx my mw mh
  read -r _ mx my mw mh <<<"$MENU"
  if [ "$1" -lt 0 ]; then y=$((my + mh + $1)); else y=$((my + $1)); fi
  xdotool mousemove $((mx + mw / 2)) "$y"
  sleep 0.3
  xdotool click 1
  wait_until 5 window_gone "${MENU%% *}"
}
pick_song() { open_menu "$PLAY" && menu_click_row $((-57 - (SONGS - $1) * 18)); }
# Full Screen stands below Shuffle while the current song is a video.
pick_full_screen() { open_menu "$PLAY" && menu_click_row 129; }
pick_about() { open_menu "$PLAY" && menu_click_row -30; }
pick_exit() { open_menu "$PLAY" && menu_click_row -12; }
# close_box_wm: OK on the open box by its default key, once the window manager has made the box
# the active window (under a window manager a box may not get the keyboard focus by itself).
close_box_wm() {
  local box w
  box=$(box_window)
  [ -n "$box" ] || return 1
  for w in $(xdotool search --onlyvisible --name '^Quenloft$' 2>/dev/null); do
    xdotool windowactivate --sync "$w" 2>/dev/null
  done
  sleep 0.3
  xdotool key Return
  wait_until 5 window_gone "${box%% *}"
}
# click_ok: OK on the open box with the mouse (under a window manager the box may not have the
# keyboard focus); waits until it goes.
click_ok() {
  local box _ x y w h
  box=$(box_window)
  [ -n "$box" ] || return 1
  read -r _ x y w h <<<"$box"
  log "box at $x,$y, ${w}x${h}"
  xdotool mousemove $((x + w / 2)) $((y + h - 22))
  sleep 0.3
  # Wine may take a first click to activate the box; a second one then presses OK.
  xdotool click 1
  wait_until 2 window_gone "${box%% *}" && return 0
  xdotool click 1
  wait_until 5 window_gone "${box%% *}"
}
# hears TONE: the tone sounds within 5 s.
hears() { wait_tone "$1" 5; }

# ---- the taskbar and the transport icons ---------------------------------------------------------
write_state "$A" "$A" "$B" "$C" "$N" "$V"  # the current song, then the songs
start_win
check "the splash has a \"Quenloft\" entry on the taskbar" wait_until 10 taskbar_has Quenloft
wait_until 30 five_icons || fatal "no icons docked in icewm's notification area"
shot icons >/dev/null
check "the remembered song plays after the splash (330 Hz)" hears 330
PREV=$(icon_of prev) PLAY=$(icon_of play) PAUSE=$(icon_of pause) NEXT=$(icon_of next)
log "icons: $(icon_names)"

check "Next plays the second song (440 Hz)" desk_click_hears "$NEXT" 440
# b lasts 3 s: the next song starts by itself at its end.
check "at the end of a song the next starts by itself (550 Hz)" wait_tone 550 8
check "Previous plays the one before (440 Hz)" desk_click_hears "$PREV" 440
check "and it advances again at its end (550 Hz)" wait_tone 550 8
check "Pause silences the song" desk_click_hears "$PAUSE" silence
check "Pause again resumes it (550 Hz)" desk_click_hears "$PAUSE" 550
check "Play starts the current song again (550 Hz)" desk_click_hears "$PLAY" 550

# ---- the menu --------------------------------------------------------------------------------
pick_song 1
check "the first song picked in the menu plays (330 Hz)" hears 330

# ---- full screen -----------------------------------------------------------------------------
fullscreen_window() { window_sized 1024 768; }
# The video (song 5) in its own window, then moved to full screen by the menu.
pick_song 5
check "the video plays (660 Hz)" hears 660
pick_full_screen
check "Full Screen puts the video on the whole screen" wait_until 10 eval 'fullscreen_window >/dev/null'
shot full-screen >/dev/null
# Left by a click on the picture: the window goes and the song stops.
xdotool mousemove 512 384 click 1
check "a click on the picture leaves full screen" wait_until 10 eval '! fullscreen_window >/dev/null'
check "and stops the video" wait_tone silence 5

# ---- About on the taskbar, and Exit -------------------------------------------------------------
pick_about || fatal "the menu does not open for About"
check "About shows" wait_until 5 picture_drawn
check "About has a \"Quenloft\" entry on the taskbar" wait_until 5 taskbar_has Quenloft
shot about-taskbar >/dev/null
# ---- an unplayable file: MCI's own text in a stop box -----------------------------------------
# Last before Exit: the harness cannot dismiss a box under icewm yet (neither a click on OK nor
# Return after activating it reached it), and the menu still opens for Exit while it shows.
pick_song 4
if check "picking a file no device plays shows a box" wait_box 10; then
  png=$(shot unplayable-box)
  read -r _ bx by bw bh <<<"$(box_window)"
  convert "$png" -crop "${bw}x${bh}+${bx}+${by}" +repage -resize 300% "$DESK_TMP/box.png"
  text=$(tesseract "$DESK_TMP/box.png" - 2>/dev/null | tr '\n' ' ')
  log "box text (read off the screen): $text"
  check "the box holds MCI's text for the file" grep -q "MCI" <<<"$text"
fi

pick_exit || fatal "the menu does not open for Exit"
check "Exit ends the Windows program" wait_exit 15

