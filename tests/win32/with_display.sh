#!/usr/bin/env bash
# Runs a Windows test program that makes windows under Wine (wine_env.sh) on an X display of its own
# (Xvfb, through xvfb-run). Wine's desktop process stays bound to the display it started on, so
# the Wine of the prefix is ended before and after: the program's Wine starts on this display,
# and the next program's on its own.
#
#   with_display.sh PROGRAM.exe ARGS...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../windows/wine_env.sh"
wine_env_up || exit 1
stop_wine() { "$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w >/dev/null 2>&1; }
stop_wine
xvfb-run -a -s "-screen 0 1024x768x24" "$WINE" "$@"
status=$?
stop_wine
wine_env_down
exit $status
