#!/usr/bin/env bash
# The program on xfce4-panel's StatusNotifier tray (sni_scenarios.sh).
source "$(dirname "$0")/lib.sh" "$@"
start_panel_world xfce
source "$DESK_LIB/sni_scenarios.sh"
