#!/usr/bin/env bash
# How often the real program wakes: the context switches of all its threads (voluntary and not,
# from /proc/PID/task/*/status) over a minute idle in the tray, a minute playing an MP3, and a
# minute stopped after it played, each counted after a few seconds' settling; and, beside each,
# the sound server's, which a client's open stream wakes too. One world (Xvfb, a tray host, a
# PulseAudio null sink) from the desktop test harness.
#
#   bash bench/wakeups.sh build        # about 4 minutes; SPAN=60 seconds counted per state
#
# Threads that end inside a span take their counts with them, so a span counts the threads alive
# at its end. The harness records the null sink all the time, which keeps the sound server busy
# whatever the program does. Never run by the tests.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in app/Brellow tests/desktop/brellow_tone_probe; do
  [ -x "$build/$f" ] || { echo "wakeups: $build/$f is missing; build first" >&2; exit 2; }
done
out=$(mktemp -d /tmp/brellow-wakeups.XXXXXX)

cat >"$out/world.sh" <<'WORLD'
source "$WAKE_HERE/../tests/desktop/lib.sh" "$@"
start_world
SERVER=$(pgrep -P $$ -x pulseaudio | head -1)

switches() {  # switches PID: "TID COUNT" of each thread, its context switches so far
  local t
  for t in /proc/"$1"/task/*; do
    awk -v t="${t##*/}" '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print t, n + 0}' \
      "$t/status" 2>/dev/null
  done
}
# rate BEFORE AFTER: switches per second of the threads alive at the end (one that began inside
# the span counts from 0).
rate() {
  awk -v s="$SPAN" 'NR == FNR {was[$1] = $2; next} {n += $2 - was[$1]} END {printf "%.2f", n / s}' \
    "$1" "$2"
}
names() { cat /proc/"$1"/task/*/comm 2>/dev/null | sort | uniq -c | awk '{printf "%s%s×%s", (NR > 1 ? ", " : ""), $2, $1}'; }

count() {  # count STATE: the program's and the server's wake-ups per second over SPAN seconds
  switches "$DESK_PID" >"$DESK_TMP/p0"; switches "$SERVER" >"$DESK_TMP/s0"
  sleep "$SPAN"
  switches "$DESK_PID" >"$DESK_TMP/p1"; switches "$SERVER" >"$DESK_TMP/s1"
  echo "RESULT $1 $(rate "$DESK_TMP/p0" "$DESK_TMP/p1") $(rate "$DESK_TMP/s0" "$DESK_TMP/s1")" \
    "$(names "$DESK_PID")"
}

make_tone "$DESK_MEDIA/long.wav" 440 $((SPAN * 2 + 30))
ffmpeg -nostdin -loglevel error -y -i "$DESK_MEDIA/long.wav" -c:a libmp3lame -b:a 192k \
  "$DESK_MEDIA/long.mp3"

# Idle: no song remembered, so none starts.
start_brellow
sleep "$SETTLE"
count idle
kill -TERM "$DESK_PID"; wait_exit 10

# Playing the remembered song, which starts after the splash; then stopped over MPRIS, as the
# tray's Stop does.
write_state "$DESK_MEDIA/long.mp3" "$DESK_MEDIA/long.mp3"
start_brellow
wait_tone 440 15 || fatal "the song never sounded"
sleep "$SETTLE"
count playing
playerctl -p quenloft stop
wait_tone silence 5 || fatal "Stop did not silence it"
sleep "$SETTLE"
count stopped
playerctl -p quenloft play
if wait_tone 440 5; then echo "RESULT play-after-stop sounds"; else echo "RESULT play-after-stop silent"; fi
kill -TERM "$DESK_PID"; wait_exit 10
WORLD

WAKE_HERE=$here SPAN=${SPAN:-60} SETTLE=${SETTLE:-8} \
  bash "$out/world.sh" "$build/app/Brellow" "$out/art" "$build/tests/desktop/brellow_tone_probe" \
  >"$out/world.log" 2>&1
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC'), ${SPAN:-60} s per state; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| state | Brellow wake-ups/s | sound server wake-ups/s | Brellow's threads at the end |"
echo "|---|---|---|---|"
grep '^RESULT' "$out/world.log" | grep -v play-after |
  awk '{t = $5; for (i = 6; i <= NF; i++) t = t " " $i; printf "| %s | %s | %s | %s |\n", $2, $3, $4, t}'
grep '^RESULT play-after' "$out/world.log" | sed 's/^RESULT /Play after Stop: /'
grep -q '^RESULT' "$out/world.log" || { echo "wakeups: the run failed; see $out/world.log" >&2; tail -20 "$out/world.log" >&2; exit 1; }
[ -n "${KEEP:-}" ] && echo "kept $out" || rm -rf "$out"
