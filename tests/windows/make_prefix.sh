#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix at $1 for the Windows desktop tests: wineboot with the Mono
# and Gecko installers switched off (nothing may ask a question), then waits until Wine has
# written everything and its server is gone.
set -euo pipefail
prefix=${1:?usage: make_prefix.sh PREFIX}
wine64=${WINE64:-/usr/lib/wine/wine64}
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No display is needed to make a prefix; one left over from the caller must not get a window.
env -u DISPLAY -u WAYLAND_DISPLAY "$wine64" wineboot -i >"$prefix.log" 2>&1
"$wineserver" -w
[ -f "$prefix/system.reg" ] || { cat "$prefix.log"; exit 1; }
echo "Wine prefix ready: $prefix"
