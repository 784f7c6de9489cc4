#!/usr/bin/env bash
# Brellow.exe under Wine on the desktop tests' world (Xvfb, trayer, a PulseAudio null sink):
#   - the executable's size, as built and stripped;
#   - start to the splash drawn and to the five icons docked, from the X server's own events
#     (brellow_startup_watch): once with Wine cold (its server and desktop process start with the
#     program) and RUNS times warm (Wine already up, as it is on Windows);
#   - private memory idle (private clean + dirty pages of the process), beside the Linux program of
#     the same tree and beside a minimal Win32 tray program (bench/win32_floor.cpp) under the same
#     Wine, which is the floor Wine sets.
#
#   bash bench/windows_footprint.sh BUILD BRELLOW_EXE [WINE_PREFIX]
#
# BUILD is the native build (its Linux Brellow, tone probe and startup watch). Without a prefix one
# is made for the run. Prints one line per figure.
set -u
build=$(cd "${1:?usage: windows_footprint.sh BUILD BRELLOW_EXE [WINE_PREFIX]}" && pwd)
exe=$(realpath "${2:?}")
prefix=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d /tmp/brellow-winbench.XXXXXX)
for f in app/Brellow bench/brellow_startup_watch tests/desktop/brellow_tone_probe; do
  [ -x "$build/$f" ] || { echo "windows_footprint: $build/$f is missing; build first" >&2; exit 2; }
done
source "$here/wine_bench.sh"
wine_bench_prepare || exit 1

wine_bench_world_head >"$out/world.sh"
cat >>"$out/world.sh" <<'WORLD'
private() { awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$1/smaps_rollup"; }
# One start, timed; then the program is asked to close (as Windows asks a program at logoff) and
# awaited.
timed_start() {
  local w=$DESK_TMP/watch.out
  (cd "$DESK_TMP" && exec "$WB_BUILD/bench/brellow_startup_watch" 400 300 5 30000 -- \
    "$wine" "$DESK_APP/Brellow.exe" >"$w" 2>/dev/null)
  echo "$1 $(awk '/^drawn/ {d=$2} /^docked/ {k=$2} END {print d, k}' "$w")" >>"$WB_OUT/startup"
  "$wine" taskkill /im Brellow.exe >/dev/null 2>&1
  wait_until 10 eval '[ -z "$(win_pid "$DESK_APP/Brellow.exe")" ]'
  sleep 0.5
}
timed_start cold
# Wine stays up from here on, held by the floor program, as Windows is always up.
(cd "$DESK_TMP" && exec "$wine" "$WB_OUT/floor.exe" >/dev/null 2>&1) &
sleep 3
for i in $(seq "$RUNS"); do timed_start warm; done
(cd "$DESK_TMP" && exec "$wine" "$DESK_APP/Brellow.exe" >/dev/null 2>&1) &
sleep 8  # the splash's 2 s, the icons docked
echo "Brellow.exe $(private "$(win_pid "$DESK_APP/Brellow.exe")")" >>"$WB_OUT/private"
echo "win32_floor.exe $(private "$(win_pid floor.exe)")" >>"$WB_OUT/private"
"$wine" taskkill /im Brellow.exe >/dev/null 2>&1
"$wine" taskkill /im floor.exe >/dev/null 2>&1
sleep 2
"$wineserver" -k >/dev/null 2>&1
start_brellow
sleep 8
echo "Brellow (Linux, Qt) $(private "$DESK_PID")" >>"$WB_OUT/private"
kill "$DESK_PID"
wait_exit 10
WORLD

WB_HERE=$here WB_BUILD=$build WB_EXE=$exe WB_PREFIX=$prefix WB_OUT=$out RUNS=${RUNS:-5} \
  bash "$out/world.sh" "$build/app/Brellow" "$out/art" "$build/tests/desktop/brellow_tone_probe" \
  >"$out/world.log" 2>&1 || { echo "windows_footprint: the run failed; see $out/world.log" >&2; exit 1; }
awk '$1 == "cold" {print "cold Wine: start to splash drawn", $2, "ms, to five icons docked", $3, "ms"}' "$out/startup"
median_of() {  # median_of COLUMN: the median and the range of the warm runs' column
  awk -v c="$1" '$1 == "warm" && $c != "-" {print $c}' "$out/startup" | sort -n |
    awk '{v[NR] = $1} END {if (NR) printf "median %s ms (%s..%s, %d runs)", v[int((NR + 1) / 2)], v[1], v[NR], NR; else printf "not seen"}'
}
echo "warm Wine: start to splash drawn $(median_of 2), to five icons docked $(median_of 3)"
awk '{name = $0; sub(/ [0-9]+$/, "", name); printf "private memory idle: %s %d KiB\n", name, $NF}' "$out/private"
echo "(details: $out)"
