#!/usr/bin/env bash
# Makes a fresh Wine prefix at $1 for the Windows desktop tests, of the architecture
# BRELLOW_WINE_ARCH names (wine_env.sh; 64-bit by default): wineboot with the Mono and Gecko
# installers switched off (nothing may ask a question), then waits until Wine has written
# everything and its server is gone.
set -euo pipefail
prefix=${1:?usage: make_prefix.sh PREFIX}
source "$(dirname "$0")/wine_env.sh"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix
# No display is needed to make a prefix; one left over from the caller must not get a window.
env -u DISPLAY -u WAYLAND_DISPLAY "$WINE" wineboot -i >"$prefix.log" 2>&1
"$WINESERVER" -w
[ -f "$prefix/system.reg" ] || { cat "$prefix.log"; exit 1; }
echo "Wine prefix ready ($WINEARCH): $prefix"
