#!/usr/bin/env bash
# Idle private memory of Brellow.exe against the least Win32 tray program (bench/win32_floor.cpp),
# both under the same Wine in one run, on the desktop tests' world (Xvfb, trayer, a PulseAudio
# null sink): the floor starts first (it brings Wine's server and desktop up, as Windows is always
# up), then Brellow.exe; once its splash has gone and its icons are docked, both are read.
#
#   bash bench/win32_memory.sh BRELLOW_EXE [WINE_PREFIX]
#   PLAY=FILE.wav bash bench/win32_memory.sh BRELLOW_EXE [WINE_PREFIX]
#
# With PLAY, both play that file while they are read: the floor as the barest MCI player (it opens
# and plays the file itself), Brellow.exe from a state file naming it as its current song.
# BRELLOW_WINE_ARCH=win32 runs the 32-bit program (and a 32-bit floor) under 32-bit Wine.
#
# Prints the stripped size of the executable, each program's private memory (private clean +
# dirty pages) and their ratio, then where Brellow.exe's private memory goes beyond the floor's,
# by mapping (each DLL with all its sections, the heaps and other anonymous memory), largest first.
# Without a prefix one is made for the run. Never run by the tests.
set -u
exe=$(realpath "${1:?usage: win32_memory.sh BRELLOW_EXE [WINE_PREFIX]}")
prefix=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d /tmp/brellow-win32mem.XXXXXX)
source "$here/wine_bench.sh"
wine_bench_prepare || exit 1

wine_bench_world_head >"$out/world.sh"
cat >>"$out/world.sh" <<'WORLD'
song=()
if [ -n "$WB_PLAY" ]; then
  song=("Z:${WB_PLAY//\//\\}")
  write_state "${song[0]}" "${song[0]}"
fi
(cd "$DESK_TMP" && exec "$wine" "$WB_OUT/floor.exe" "${song[@]}" >/dev/null 2>&1) &
sleep 4
(cd "$DESK_TMP" && exec "$wine" "$DESK_APP/Brellow.exe" >/dev/null 2>&1) &
sleep "${WB_SETTLE:-12}"  # the splash's 2 s, the icons docked, whatever follows at rest
for name in floor.exe "$DESK_APP/Brellow.exe"; do
  pid=$(win_pid "$name")
  [ -n "$pid" ] || { echo "no process for $name" >&2; exit 1; }
  cp "/proc/$pid/smaps" "$WB_OUT/$(basename "$name").smaps"
done
"$wine" taskkill /im Brellow.exe >/dev/null 2>&1
"$wine" taskkill /im floor.exe >/dev/null 2>&1
sleep 1
"$wineserver" -k >/dev/null 2>&1
WORLD

play=${PLAY:+$(realpath "$PLAY")}
WB_HERE=$here WB_EXE=$exe WB_PREFIX=$prefix WB_OUT=$out WB_PLAY=$play \
  bash "$out/world.sh" "$exe" "$out/art" none >"$out/world.log" 2>&1 ||
  { echo "win32_memory: the run failed; see $out/world.log" >&2; exit 1; }

# groups SMAPS: "private_kib name" per mapping group (a DLL's sections together; anonymous
# memory as [anon]).
groups() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = NF >= 6 ? $6 : "[anon]"
      if (name !~ /^\[/) { sub(/.*\//, "", name) }
      next
    }
    /^Private_(Clean|Dirty):/ { p[name] += $2 }
    END { for (n in p) print p[n] + 0, n }' "$1"
}
total() { groups "$1" | awk '{s += $1} END {print s + 0}'; }
brellow=$(total "$out/Brellow.exe.smaps")
floor=$(total "$out/floor.exe.smaps")
state=idle
[ -n "$play" ] && state="playing $(basename "$play")"
echo "private memory $state ($BRELLOW_WINE_ARCH): Brellow.exe $brellow KiB, win32_floor.exe $floor KiB," \
  "ratio $(awk -v a="$brellow" -v b="$floor" 'BEGIN {printf "%.2f", a / b}')"
echo "beyond the floor, by mapping (KiB: Brellow.exe, floor, difference):"
join -j 2 -a 1 -a 2 -e 0 -o 0,1.1,2.1 <(groups "$out/Brellow.exe.smaps" | sort -k 2) \
  <(groups "$out/floor.exe.smaps" | sort -k 2) |
  awk '{d = $2 - $3; if (d != 0) printf "%8d %8d %+8d  %s\n", $2, $3, d, $1}' | sort -k 3 -n -r |
  head -"${TOP:-20}"
echo "(details: $out)"
