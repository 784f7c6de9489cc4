#!/usr/bin/env bash
# The About window: the picture with its "Ok", dragged by the picture (left button only), hidden
# by "Ok", shown again where it was left. The splash itself cannot be dragged.
source "$(dirname "$0")/lib.sh" "$@"
start_world
splash=""
find_splash() { splash=$(window_sized 400 300); }

# The picture as the splash first draws it, from a start of its own (the drag below has to
# begin while the splash is still up). The window gives up its buffers while hidden; each later
# showing must draw exactly this again.
start_brellow
wait_until 3 find_splash || fatal "no splash"
splash_shot=""
splash_drawn() { splash_shot=$(shot splash) && at_least "$(lit_fraction "$splash_shot" 312 234 400 300)" 0.5; }
wait_until 3 splash_drawn || fatal "the splash was not drawn"
kill "$DESK_PID"
wait_exit 5 || fatal "the first start did not end"
# same_picture PNG X Y: the window's picture at X,Y in PNG, above the "Ok" row (which the splash
# does not show), is pixel for pixel the splash's.
same_picture() {
  local diff
  convert "$splash_shot" -crop 400x260+312+234 +repage "$DESK_TMP/want.png"
  convert "$1" -crop "400x260+$2+$3" +repage "$DESK_TMP/got.png"
  diff=$(compare -metric AE "$DESK_TMP/want.png" "$DESK_TMP/got.png" null: 2>&1)
  [ "$diff" = 0 ] || { log "the picture differs from the splash's in $diff pixels"; return 1; }
}

start_brellow
wait_until 3 find_splash || fatal "no splash"
# drag WINDOW BUTTON DX DY: press BUTTON at (100,100) within the window, move by DX,DY, release.
drag() {
  local x y
  read -r _ x y _ _ <<<"$(win_geometry "$1")"
  xdotool mousemove $((x + 100)) $((y + 100)) sleep 0.15 mousedown "$2"
  local i
  for i in 1 2 3 4 5; do
    xdotool mousemove $((x + 100 + $3 * i / 5)) $((y + 100 + $4 * i / 5))
    sleep 0.08
  done
  sleep 0.2
  xdotool mouseup "$2"
  sleep 0.3
}
position() { xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'; }
drag "$splash" 1 120 90
check "the splash cannot be dragged" test "$(position "$splash")" = "312 234"

five_icons() { [ "$(icon_count)" -eq 5 ]; }
wait_until 6 five_icons || fatal "the icons did not appear"
menu_about
about=""
find_about() { about=$(window_sized 400 300); }
check "About shows the 400 x 300 window" wait_until 4 find_about
[ -n "$about" ] || fatal "no About window"
check "it shows where the splash was" test "$(position "$about")" = "312 234"
sleep 0.5
f=$(shot about)
cp "$f" "$DESK_ART/about.png"
# "Ok" sits at 312,264 (73 x 25) in the window: its caption must be drawn there.
check "the window shows its picture" at_least "$(lit_fraction "$f" 312 234 400 300)" 0.5
check "the picture is drawn again after the splash hid it, as the splash drew it" \
  same_picture "$f" 312 234

drag "$about" 3 80 80
check "a right-button drag does not move it" test "$(position "$about")" = "312 234"
drag "$about" 1 -150 120
check "a left-button drag on the picture moves it by the same amount" \
  test "$(position "$about")" = "162 354"
shot about-dragged >/dev/null

read -r x y <<<"$(position "$about")"
xdotool mousemove $((x + 348)) $((y + 276)) sleep 0.15 click 1
check "Ok hides the window" wait_until 3 window_gone "$about"

menu_about
about=""
check "About shows it again" wait_until 4 find_about
check "where it was left" test "$(position "${about:-0}")" = "162 354"
sleep 0.5
check "after Ok hid it, the picture is drawn as the splash drew it" same_picture "$(shot about-again)" 162 354
check "nothing sounds throughout" held_tone silence 0.5
