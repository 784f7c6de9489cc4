#!/usr/bin/env bash
# The program on gtk-sni-tray-standalone, a GTK StatusNotifier host (sni_scenarios.sh).
source "$(dirname "$0")/lib.sh" "$@"
start_panel_world gtk
source "$DESK_LIB/sni_scenarios.sh"
