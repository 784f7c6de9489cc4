# The scenarios every StatusNotifier panel runs, sourced by test_sni_<panel>.sh after
# start_panel_world: the program's five items on the panel, told apart by what a left click on
# each one does; then the menu the panel builds from the program's export: its entries, the check
# mark after a Next, a song, Shuffle and Exit picked in it with the keyboard.

# Long songs, so that none ends while the icons are tried.
make_tone "$DESK_MEDIA/a.wav" 330 120
make_tone "$DESK_MEDIA/b.wav" 440 120
make_tone "$DESK_MEDIA/c.wav" 550 120
write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"

# Every registration the watcher gets, with its time and sender.
dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierWatcher',member='RegisterStatusNotifierItem'" \
  >"$DESK_TMP/registrations.log" 2>&1 &
sleep 0.5
registrations() { grep -c 'member=RegisterStatusNotifierItem' "$DESK_TMP/registrations.log"; }
# spread: seconds between the first and the last registration seen.
spread() {
  grep 'member=RegisterStatusNotifierItem' "$DESK_TMP/registrations.log" |
    sed -n 's/.*time=\([0-9.]*\).*/\1/p' |
    awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.3f\n", hi - lo}'
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
five_icons() { [ "$(icon_count)" -eq 5 ]; }
# The panel's pixels from the exec on: five icons, drawn in their places, none moving after.
read -r px py pw ph <<<"$(sni_area)"
watch_icons_from_exec "$DESK_PANEL" "$px" "$py" "$pw" "$ph"
# Settled is five items, the same ones in the same order for a second.
SNI_LAST=""
sni_settled() {
  local now
  now=$(sni_registered | tr '\n' ' ')
  [ "$now" = "$SNI_LAST" ] && [ "$(wc -w <<<"$now")" -eq 5 ] && return 0
  SNI_LAST=$now
  sleep 1
  return 1
}
check "five items register with the panel's watcher" wait_until 20 sni_settled
wait_until 15 five_icons || fatal "the panel shows no five icons"
log "registrations: $(registrations), $(spread) s from the first to the last"
check "each item registered once" test "$(registrations)" -eq 5
check "five items from five connections" test \
  "$(grep 'member=RegisterStatusNotifierItem' "$DESK_TMP/registrations.log" |
    grep -o 'sender=[^ ]*' | sort -u | wc -l)" -eq 5
check "all five within a second" at_most "$(spread)" 1.0
sni_py props | while IFS=$'\t' read -r service id title tip sizes menu is_menu; do
  log "item $service: Id $id, Title $title, ToolTip \"$tip\", IconPixmap $sizes, Menu $menu, ItemIsMenu $is_menu"
done
tray_icons | while read -r _ x y w h; do log "icon at $x,$y"; done
shot icons >/dev/null
check "the remembered song sounds (330 Hz)" wait_tone 330 10
check_transport_order

# The panel restarts: the items come back to the new watcher, in the same order. Plasma's
# watcher is kded5's and stays: the new panel reads the items it holds. The pointer leaves the
# panel first: an icon lit up under it is not found by its colour.
xdotool mousemove 512 300
kill "$DESK_TRAY_PID"
if [ "$DESK_PANEL" = plasma ]; then
  wait_until 10 window_gone "$DESK_TRAY" || fatal "the panel stayed"
  again=5
else
  wait_until 10 eval '! bus_has org.kde.StatusNotifierWatcher' || fatal "the panel's watcher stayed"
  again=10
fi
start_panel "$DESK_PANEL"
SNI_LAST=""
check "after a panel restart five items are registered" wait_until 20 sni_settled
check "once each again where the watcher is new, not again where it stayed" \
  test "$(registrations)" -eq "$again"
wait_until 15 five_icons || fatal "the restarted panel shows no five icons"
shot icons-after-restart >/dev/null
check_transport_order

# The menu, as the panel reads it and shows it. The panel draws the menu itself from the layout
# the program exports; both are looked at: the layout over D-Bus (what every panel gets) and the
# panel's own menu window (that the panel could build it).
menu_lines() { sni_py menu "${1:-1}"; }
# shown_labels: the visible top-level entries of the exported menu, mnemonic marks removed,
# separators as "-", with a "*" before a checked one.
shown_labels() {
  menu_lines | awk -F'\t' '$1 == 0 && $5 == 1 {
      if ($3 == "separator") { print "-"; next }
      label = $7; gsub(/_/, "", label)
      print ($6 == 1 ? "*" : "") label }'
}
labels_are() {
  local want got
  want=$(printf '%s\n' "$@")
  got=$(shown_labels)
  [ "$want" = "$got" ] && return 0
  log "menu entries differ; expected / got:"
  diff <(echo "$want") <(echo "$got") | sed 's/^/  /' | head -30
  return 1
}
# downs_to LABEL: how many Down presses reach that entry in a freshly opened menu: one for each
# entry a keyboard can land on (visible, enabled, not a separator) up to and including it.
downs_to() {
  menu_lines | awk -F'\t' -v want="$1" '$1 == 0 && $5 == 1 && $4 == 1 && $3 != "separator" {
      n++; label = $7; gsub(/_/, "", label); if (label == want) { print n; found = 1; exit } }
      END { exit !found }'
}

# panel_menu_open [ICON]: a right click on an icon; waits for the panel's menu window (the new
# window taller than a tooltip) and leaves its "id x y w h" in MENU.
panel_menu() {
  local before=$1 line
  while read -r line; do
    [ -n "$line" ] || continue
    grep -q "^${line%% *} " <<<"$before" && continue
    [ "$(awk '{print $5}' <<<"$line")" -ge 100 ] && { echo "$line"; return 0; }
  done < <(top_windows)
  return 1
}
panel_menu_open() {
  local before
  before=$(top_windows)
  click_icon "${1:-$ICON_PLAY}" 3
  wait_until 8 panel_menu "$before" >/dev/null || { MENU=""; return 1; }
  MENU=$(panel_menu "$before")
  log "$DESK_PANEL's menu: $MENU"
}
# pick LABEL: opens the menu from the Play icon and picks LABEL with the keyboard.
pick() {
  local n
  n=$(downs_to "$1") || { log "no entry \"$1\" to pick"; return 1; }
  panel_menu_open || return 1
  sleep 0.3
  xdotool key --delay 150 $(printf 'Down %.0s' $(seq "$n")) Return
  wait_until 5 window_gone "${MENU%% *}"
}

check "a right click opens $DESK_PANEL's menu" panel_menu_open
if [ -n "$MENU" ]; then
  read -r _ mx my mw mh <<<"$MENU"
  f=$(shot "menu-$DESK_PANEL")
  # The menu and the panel above it, for docs/desktops.md.
  convert "$f" -crop "$((mx + mw + 40))x$((my + mh + 10))+0+0" +repage "$DESK_ART/menu-$DESK_PANEL.png"
  check "the panel's menu is drawn" at_least "$(lit_fraction "$f" "$mx" "$my" "$mw" "$mh")" 0.5
  xdotool key Escape
  wait_until 5 window_gone "${MENU%% *}"
fi
check "the menu holds the commands, the current song and the songs, the first one checked" \
  labels_are "New Playlist" "Open Playlist..." "Save Playlist" - "Add Song..." "Remove Song" \
  "Shuffle" - "a.wav" - "*1. a.wav" "2. b.wav" "3. c.wav" - "About..." "Exit"
check "Remove Song lists the three songs" \
  test "$(menu_lines | awk -F'\t' '$1 == 1 && $5 == 1 {gsub(/_/, "", $7); print $7}' | tr '\n' '|')" \
  = "1. a.wav|2. b.wav|3. c.wav|"

check "Next plays the second song (440 Hz)" desk_click_hears $ICON_NEXT 440
check "the check mark follows the Next" labels_are "New Playlist" "Open Playlist..." \
  "Save Playlist" - "Add Song..." "Remove Song" "Shuffle" - "b.wav" - "1. a.wav" "*2. b.wav" \
  "3. c.wav" - "About..." "Exit"

check "picking the third song in the panel's menu plays it (550 Hz)" pick "3. c.wav"
check "it sounds" wait_tone 550 10
check "Shuffle can be picked" pick "Shuffle"
check "Shuffle is checked now" eval 'shown_labels | grep -qx "\*Shuffle"'
check "switching Shuffle on leaves the song playing" held_tone 550 1

check "Exit can be picked" pick "Exit"
check "the program ends" wait_exit 10
check "with exit code 0" test "${DESK_RC:-x}" = 0
check "the state file holds Shuffle, the current song and the playlist" \
  state_is "Shuffle Mode" "$DESK_MEDIA/c.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"
