#!/usr/bin/env bash
# The program on KDE Plasma 5.27's system tray: plasmashell with kded5's StatusNotifier watcher
# (sni_scenarios.sh). The panel's task manager also holds a launcher whose icon has the olive of
# ours, as another application's may: only the icons inside the system tray are the program's.
source "$(dirname "$0")/lib.sh" "$@"
start_panel_world plasma

# The launcher: an application of the world's own, pinned to the task manager.
convert -size 48x48 xc:'#808000' "$DESK_TMP/olive.png"
mkdir -p "$XDG_DATA_HOME/applications"
launcher=$XDG_DATA_HOME/applications/olive-player.desktop
printf '[Desktop Entry]\nType=Application\nName=Olive Player\nExec=true\nIcon=%s\n' \
  "$DESK_TMP/olive.png" >"$launcher"
plasma_script "panels().forEach(function (p) { p.widgets().forEach(function (w) {
    if (w.type == 'org.kde.plasma.icontasks') { w.currentConfigGroup = ['General'];
      w.writeConfig('launchers', ['file://$launcher']); w.reloadConfig(); } }); });" >/dev/null
# olive_outside_tray: olive pictures on the panel left of the system tray.
olive_outside_tray() {
  read -r _ px py _ ph <<<"$(win_geometry "$DESK_TRAY")"
  read -r tx _ _ _ <<<"$(plasma_tray)"
  [ -n "$tx" ] && [ -n "$(import -window root png:- 2>/dev/null |
    olive_icons "$px" "$py" "$((tx - px))" "$ph")" ]
}
check "the task manager shows the olive launcher, outside the tray" wait_until 20 olive_outside_tray

source "$DESK_LIB/sni_scenarios.sh"
