# The scenarios every StatusNotifier panel runs, sourced by test_sni_<panel>.sh after
# start_panel_world: the program's five items on the panel, told apart by what a left click on
# each one does.

# Long songs, so that none ends while the icons are tried.
make_tone "$DESK_MEDIA/a.wav" 330 120
make_tone "$DESK_MEDIA/b.wav" 440 120
make_tone "$DESK_MEDIA/c.wav" 550 120
write_state "$DESK_MEDIA/a.wav" "$DESK_MEDIA/a.wav" "$DESK_MEDIA/b.wav" "$DESK_MEDIA/c.wav"

start_brellow
five_items() { [ "$(sni_count)" -eq 5 ]; }
five_icons() { [ "$(icon_count)" -eq 5 ]; }
check "five items register with the panel's watcher" wait_until 15 five_items
wait_until 15 five_icons || fatal "the panel shows no five icons"
sni_py props | while IFS=$'\t' read -r service id title tip sizes menu is_menu; do
  log "item $service: Id $id, Title $title, ToolTip \"$tip\", IconPixmap $sizes, Menu $menu, ItemIsMenu $is_menu"
done
tray_icons | while read -r _ x y w h; do log "icon at $x,$y"; done
shot icons >/dev/null
check "the remembered song sounds (330 Hz)" wait_tone 330 10
check_transport_order
