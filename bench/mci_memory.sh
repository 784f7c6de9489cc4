#!/usr/bin/env bash
# The private and resident memory of the MCI engine playing one file under wine64, read from the
# Wine process's /proc entry 1.5 s after its start (opening) and 5.5 s after (playing), in the
# world of the MCI tests (display, null sink, fresh prefix):
#
#   bash bench/mci_memory.sh build-win64/bench/brellow_engine_memory.exe FILE.mp3
#
# Beside it, the GStreamer engine on the same file: build/bench/brellow_engine_memory FILE.mp3
set -euo pipefail
exe=${1:?usage: mci_memory.sh brellow_engine_memory.exe FILE}
file=$(realpath "${2:?}")
here=$(cd "$(dirname "$0")" && pwd)
measure=$(mktemp /tmp/brellow-mci-measure.XXXXXX)
trap 'rm -f "$measure"' EXIT
cat >"$measure" <<'WRAP'
#!/usr/bin/env bash
figures() {
  awk -v when="$1" '/^Rss:|^Private_(Clean|Dirty):/ { kb[$1] += $2 }
    END { printf "%-8s private %6.1f MiB  resident %6.1f MiB\n", when,
          (kb["Private_Clean:"] + kb["Private_Dirty:"]) / 1024, kb["Rss:"] / 1024 }' \
    "/proc/$2/smaps_rollup"
}
"$@" &
pid=$!
sleep 1.5
figures opening "$pid"
sleep 4
figures playing "$pid"
wait "$pid"
WRAP
chmod +x "$measure"
MCI_WRAP=$measure bash "$here/../tests/mci/run_under_wine.sh" "$exe" "Z:${file//\//\\}" 7 2>&1 |
  grep -E '^(opening|playing|cannot)'
