#!/usr/bin/env bash
# The program on KDE Plasma 5.27's system tray: plasmashell with kded5's StatusNotifier watcher
# (sni_scenarios.sh).
source "$(dirname "$0")/lib.sh" "$@"
start_panel_world plasma
source "$DESK_LIB/sni_scenarios.sh"
