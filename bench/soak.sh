#!/usr/bin/env bash
# What a long run of song changes costs the real program: Brellow plays a playlist of short
# songs of every kind (MP3, WAV, MIDI, MOD, MPEG video) and advances by itself, in a world of its
# own from the desktop test harness (Xvfb, trayer, a session bus, a PulseAudio null sink). Its
# anonymous resident memory (RssAnon), threads and open descriptors are read every half second,
# and each song it opens is counted from its diagnostics.
#
#   bash bench/soak.sh [BUILD_DIR]                  # 350 song changes of 2 s songs
#   CHANGES=600 bash bench/soak.sh build
#   MINUTES=60 SONG_S=30 bash bench/soak.sh build   # an hour of 30 s songs (MP3, WAV, MP3)
#
# Prints, for every 25 changes (or every minute of a timed run) after a warm-up of 50 changes
# (10 minutes), the lowest RssAnon, threads and descriptors seen in it, then the growth per 100
# changes: the least-squares slope through those lowest readings, so the allocator's sawtooth
# does not count. Goal: at most 64 KiB per 100 changes over 300 changes or more, threads and
# descriptors the same in every window. KEEP=1 keeps the samples (one line each: milliseconds,
# songs opened, RssAnon KiB, threads, descriptors) and the world's log. HEAPTRACK=FILE
# injects heaptrack into the program after the warm-up and ends the program at the end of the run,
# so heaptrack's "leaked" allocations are those of the song changes that were still held (the
# memory figures then include heaptrack's own). Never run by the tests.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in app/Brellow platform/gstreamer/brellow-gstreamer.so tests/desktop/brellow_tone_probe \
  tests/media/brellow_make_media; do
  [ -x "$build/$f" ] || { echo "soak: $build/$f is missing; build first" >&2; exit 2; }
done
out=$(mktemp -d /tmp/brellow-soak.XXXXXX)

cat >"$out/world.sh" <<'WORLD'
source "$SOAK_HERE/../tests/desktop/lib.sh" "$SOAK_BUILD/app/Brellow" "$SOAK_OUT/art" \
  "$SOAK_BUILD/tests/desktop/brellow_tone_probe" "$SOAK_BUILD/tests/media/brellow_make_media"
start_world
m=$DESK_MEDIA
s=$SOAK_SONG_S
if [ "$SOAK_MINUTES" -gt 0 ]; then
  # As a user leaves it playing: a long MP3, a WAV as long, and a shorter MP3.
  sox -n -r 44100 -c 2 -b 16 "$m/a.wav" synth "$s" sine 440 vol 0.5
  ffmpeg -nostdin -v error -y -i "$m/a.wav" -b:a 192k "$m/a.mp3"
  sox -n -r 44100 -c 2 -b 16 "$m/b.wav" synth "$((s * 2 / 3))" sine 550 vol 0.5
  ffmpeg -nostdin -v error -y -i "$m/b.wav" -b:a 192k "$m/c.mp3"
  songs=("$m/a.mp3" "$m/a.wav" "$m/c.mp3")
else
  sox -n -r 44100 -c 2 -b 16 "$m/t.wav" synth "$s" sine 440 vol 0.5
  ffmpeg -nostdin -v error -y -i "$m/t.wav" -b:a 128k "$m/t.mp3"
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=duration=$s:size=320x240:rate=25" \
    -f lavfi -i "sine=frequency=550:duration=$s" -c:v mpeg1video -c:a mp2 -f mpeg -shortest \
    "$m/t.mpg"
  # MIDI and MOD as the media tests make them (about 1.2 and 1.4 s).
  "$DESK_MAKE_MEDIA" "$m" mid mod || fatal "brellow_make_media failed"
  songs=("$m/t.mp3" "$m/t.wav" "$m/sample.mid" "$m/sample.mod" "$m/t.mpg")
fi
write_state "${songs[0]}" "${songs[@]}"
# The engine module beside the program, as installed: a rebuild during a long run cannot touch
# the module the program has loaded.
cp "$SOAK_BUILD/platform/gstreamer/brellow-gstreamer.so" "$DESK_APP/"
# Each song the engine opens is one diagnostics line; nothing else is logged while it plays.
export QT_LOGGING_RULES="brellow=true"
start_brellow
wait_until 60 grep -q ": fixed chain\|: playbin" "$DESK_TMP/brellow.err" || fatal "no song started"
t0=$(date +%s%N)
while brellow_running; do
  opened=$(grep -c ': fixed chain\|: playbin' "$DESK_TMP/brellow.err")
  now=$(( ($(date +%s%N) - t0) / 1000000 ))
  anon=$(awk '/^RssAnon/ {print $2}' "/proc/$DESK_PID/status" 2>/dev/null)
  threads=$(awk '/^Threads/ {print $2}' "/proc/$DESK_PID/status" 2>/dev/null)
  fds=$(find "/proc/$DESK_PID/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  [ -n "$anon" ] && echo "$now $opened $anon $threads $fds" >>"$SOAK_OUT/samples"
  if [ -n "$SOAK_HEAPTRACK" ] && [ -z "${tracer:-}" ] && [ "$opened" -gt 50 ]; then
    # From the end of the warm-up on: what is still allocated when the run ends was allocated
    # during the song changes.
    heaptrack -p "$DESK_PID" -o "$SOAK_HEAPTRACK" >"$SOAK_OUT/heaptrack.log" 2>&1 &
    tracer=$!
  fi
  if [ "$SOAK_MINUTES" -gt 0 ]; then
    [ "$now" -ge $((SOAK_MINUTES * 60000)) ] && break
  else
    [ "$opened" -gt "$SOAK_CHANGES" ] && break
  fi
  sleep 0.5
done
brellow_running || { DESK_FAILS=1; log "the program ended during the run"; }
if [ -n "${tracer:-}" ]; then
  # The program ends here, and heaptrack writes what was still allocated.
  kill -TERM "$DESK_PID"
  wait "$tracer"
  DESK_PID=""
fi
grep -v ': fixed chain\|: playbin' "$DESK_TMP/brellow.err" | head -20 >"$SOAK_OUT/other.err"
echo "load: $(uptime)"
WORLD

SOAK_HERE=$here SOAK_BUILD=$build SOAK_OUT=$out SOAK_CHANGES=${CHANGES:-350} \
  SOAK_MINUTES=${MINUTES:-0} SOAK_SONG_S=${SONG_S:-2} SOAK_HEAPTRACK=${HEAPTRACK:-} bash "$out/world.sh" >"$out/world.log" 2>&1
rc=$?
grep '^load:' "$out/world.log"
[ "$rc" -eq 0 ] || { echo "soak: the world failed:"; tail -20 "$out/world.log"; }
[ -s "$out/other.err" ] && { echo "the program's other diagnostics:"; sed 's/^/  /' "$out/other.err"; }

python3 - "$out/samples" "${MINUTES:-0}" <<'SUMMARY'
import sys

samples = [tuple(int(v) for v in line.split()) for line in open(sys.argv[1]) if line.strip()]
minutes = int(sys.argv[2])
timed = minutes > 0
# A window: 25 song changes, or one minute of a timed run. The change counted is the one whose
# song is playing: opened - 1 changes have happened once `opened` songs were opened.
def window_of(sample):
    ms, opened = sample[0], sample[1]
    return ms // 60000 if timed else (opened - 1) // 25

warm = 10 if timed else 50 // 25
windows = {}
for sample in samples:
    w = window_of(sample)
    if w < warm:
        continue
    windows.setdefault(w, []).append(sample)
if not timed:
    # The last window is cut short when the run stops at its count.
    last = max(windows) if windows else None
    if last is not None and max(s[1] for s in windows[last]) - 1 < (last + 1) * 25 - 1:
        del windows[last]
rows = []
print("%-12s %14s %10s %14s" % ("minute" if timed else "changes", "RssAnon low KiB",
                                "threads", "descriptors"))
for w in sorted(windows):
    ss = windows[w]
    low = min(s[2] for s in ss)
    th = (min(s[3] for s in ss), max(s[3] for s in ss))
    fd = (min(s[4] for s in ss), max(s[4] for s in ss))
    x = (w + 0.5) if timed else (w * 25 + 12.5)
    changes_here = [s[1] - 1 for s in ss]
    rows.append((x, low, th, fd, min(changes_here), max(changes_here)))
    label = "%d" % w if timed else "%d-%d" % (w * 25, w * 25 + 24)
    print("%-12s %14d %10s %14s" % (label, low, "%d-%d" % th, "%d-%d" % fd))
if len(rows) < 2:
    print("too few windows for a slope")
    sys.exit(0)
n = len(rows)
mx = sum(r[0] for r in rows) / n
my = sum(r[1] for r in rows) / n
slope = sum((r[0] - mx) * (r[1] - my) for r in rows) / sum((r[0] - mx) ** 2 for r in rows)
total = max(s[1] for s in samples) - 1
first, last = rows[0], rows[-1]
# The highest counts are those while a song plays; the lowest fall between two songs, where a
# reading may come at any point of the change.
th_highs = sorted({r[2][1] for r in rows})
fd_highs = sorted({r[3][1] for r in rows})
if timed:
    changes = last[5] - first[4]
    print("%d song changes in %d minutes; from minute %d to %d the lowest RssAnon went %d -> %d KiB"
          % (total, minutes, warm, int(last[0] + 0.5), first[1], last[1]))
    print("growth after the first %d minutes: %+.0f KiB (slope %+.1f KiB a minute over %d minutes;"
          " %d changes)" % (warm, slope * (last[0] - first[0]), slope, len(rows), changes))
else:
    print("%d song changes; after the first 50 the lowest RssAnon went %d -> %d KiB" %
          (total, first[1], last[1]))
    print("growth: %+.1f KiB per 100 changes (slope through %d windows' lowest readings)" %
          (slope * 100, n))
steady = len(th_highs) == 1 and len(fd_highs) == 1
print("while playing: threads %s, descriptors %s (%s)" %
      ("/".join(map(str, th_highs)), "/".join(map(str, fd_highs)),
       "the same in every window" if steady else "NOT the same in every window"))
SUMMARY
if [ -n "${KEEP:-}" ]; then echo "kept $out"; else rm -rf "$out"; fi
