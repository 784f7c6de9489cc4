#!/usr/bin/env bash
# The program on lxqt-panel's StatusNotifier tray (sni_scenarios.sh).
source "$(dirname "$0")/lib.sh" "$@"
start_panel_world lxqt
source "$DESK_LIB/sni_scenarios.sh"
