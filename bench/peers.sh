#!/usr/bin/env bash
# Brellow beside other players on the same files, in one world (Xvfb, a tray host, a PulseAudio
# null sink, from the desktop test harness): peak resident memory, CPU seconds per 10 s of
# playing and the loudness the sink heard, for each kind of medium and player, in interleaved
# rounds, with medians and Brellow's ratio to each peer; then Brellow's start-up (exec to the
# splash mapped and drawn, exec to its five icons docked), the delay from a Next release to the
# next song's tone at the sink, and its memory over many song changes.
#
#   bash scripts/install-deps.sh --peers      # once: the peers and the X headers of the watcher
#   cmake --build build                       # Brellow, the tone probe, the media maker, the watcher
#   bash bench/peers.sh [BUILD_DIR]           # prints markdown tables; takes about 40 minutes
#
# BRELLOW (BUILD_DIR/app/Brellow) names another build of the program; BASELINE names an older
# build to measure beside it as one more player, in the same rounds and world. ROUNDS (3),
# PLAY_S (10 seconds measured), WARM_S (3 seconds before measuring), NEXTS (Next releases per
# round, 4), CHANGES (song changes of the memory run, 500; 0 skips it), KINDS (mp3 mid wav mod
# mpg) and PEERS (gst-play mpv audacious audacious-gtk qmmp vlc; empty for Brellow alone, or
# beside BASELINE) tune the run; MAPS=1 adds, for each kind, what Brellow's memory holds beyond its
# idle figure, by library and mapping (bench/memory_map.sh, first round). Never run by the tests.
#
# audacious runs headless (-H) and with its GTK window (audacious-gtk); qmmp and vlc with their Qt
# windows, vlc as the unprivileged user 65534 since it refuses root. Each player starts once,
# unmeasured, before the rounds: a first start in a fresh world does work the later ones do not
# (audacious scans its plugins, Brellow builds its plugin registry).
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in app/Brellow tests/desktop/brellow_tone_probe tests/media/brellow_make_media \
  bench/brellow_startup_watch; do
  [ -x "$build/$f" ] || { echo "peers: $build/$f is missing; build first" >&2; exit 2; }
done
PEERS=${PEERS-gst-play mpv audacious audacious-gtk qmmp vlc}
for p in $PEERS; do
  [ "$p" = gst-play ] && p=gst-play-1.0
  [ "$p" = audacious-gtk ] && p=audacious
  command -v "$p" >/dev/null || { echo "peers: $p is missing: bash scripts/install-deps.sh --peers" >&2; exit 2; }
done
out=$(mktemp -d /tmp/brellow-peers.XXXXXX)
script=$out/world.sh

cat >"$script" <<'WORLD'
source "$PEERS_HERE/../tests/desktop/lib.sh" "$@"
BUILD=$PEERS_BUILD
BRELLOW=$PEERS_BRELLOW
BASE=$PEERS_BASE
RES=$PEERS_OUT/results   # kind player round rss_kib cpu_ticks rms_db
START=$PEERS_OUT/startup # build round map_ms drawn_ms docked_ms
NEXTT=$PEERS_OUT/next    # build round ms
HZ=$(getconf CLK_TCK)

start_world
M=$DESK_MEDIA
# vlc runs as the unprivileged user, who must reach the media, the sound server's socket and a
# home of its own inside the world's folder.
UNPRIVILEGED=65534
chmod 755 "$DESK_TMP"
chmod 711 "$DESK_TMP/pulse"  # the server's socket admits anyone; its folder let no one through
mkdir -p "$DESK_TMP/vlc-home"
chown "$UNPRIVILEGED:$UNPRIVILEGED" "$DESK_TMP/vlc-home"

# ----- the media: one of each kind, long enough to play through the measurement -----------------
sox -n -r 44100 -c 2 -b 16 "$M/tone.wav" synth 60 sine 440 vol 0.5
ffmpeg -nostdin -loglevel error -y -i "$M/tone.wav" -c:a libmp3lame -b:a 192k "$M/tone.mp3"
sox -n -r 44100 -c 2 -b 16 "$M/next.wav" synth 60 sine 660 vol 0.5
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi \
  -i sine=frequency=440 -t 60 -c:v mpeg1video -c:a mp2 -b:a 192k -f mpeg "$M/tone.mpg"
# A MOD of 127 song positions, each the one pattern of the made sample (about 1.4 s): ~3 min.
"$BUILD/tests/media/brellow_make_media" "$M" mod mid wav mp3 avi mpeg mpg rmi mp2
cp "$M/sample.mod" "$M/tone.mod"
printf '\177' | dd of="$M/tone.mod" bs=1 seek=950 conv=notrunc status=none
# A MIDI song of several voices: a three-note piano chord every half second for 60 s.
midi_chords() {
  local track='\0\300\0' i n
  for i in $(seq 120); do
    for n in 074 100 103; do track+="\\0\\220\\$n\\144"; done
    track+='\140\200\074\0\0\200\100\0\0\200\103\0'
  done
  track+='\0\377\057\0'
  local len
  len=$(printf "$track" | wc -c)
  printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk'
  printf "\\$(printf %03o $((len >> 24 & 255)))\\$(printf %03o $((len >> 16 & 255)))"
  printf "\\$(printf %03o $((len >> 8 & 255)))\\$(printf %03o $((len & 255)))"
  printf "$track"
}
midi_chords >"$M/tone.mid"

# ----- one player on one file ---------------------------------------------------------------------
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
hwm() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

alive() { kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1")" != "Z" ]; }

stop_pid() {
  kill -TERM "$1" 2>/dev/null
  local i
  for i in $(seq 50); do alive "$1" || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  wait_tone silence 5 || log "the sink is not silent after $1 ended"
}

binary() { [ "$1" = brellow-base ] && echo "$BASE" || echo "$BRELLOW"; }

# launch BUILD: that build of the program (brellow or brellow-base) through the start-up watcher,
# with the state file as it is; sets PID and appends the start-up figures.
launch() {
  place_program "$(binary "$1")"
  local w=$DESK_TMP/watch.out
  (cd "$DESK_TMP" && exec "$BUILD/bench/brellow_startup_watch" 400 300 5 10000 -- \
    "$DESK_APP/Brellow" >"$w" 2>"$DESK_TMP/brellow.err")
  PID=$(awk '/^pid/ {print $2}' "$w")
  DESK_PID=$PID
  [ "$ROUND" = warm-up ] ||
    echo "$1 $ROUND $(awk '/^map/ {m=$2} /^drawn/ {d=$2} /^docked/ {k=$2} END {print m, d, k}' "$w")" >>"$START"
}

# launch_song BUILD SONG: the same, remembering SONG (none when empty) as the current song.
launch_song() {
  rm -f "$DESK_APP/Brellow.dat"
  [ -n "$2" ] && write_state "$2" "$2"
  launch "$1"
}

measure() {  # measure KIND PLAYER FILE
  local kind=$1 player=$2 file=$3 t0 t1
  case $player in
    brellow*) launch_song "$player" "$file" ;;  # returns with the icons docked, as the song starts
    gst-play) gst-play-1.0 --no-interactive -q "$file" >/dev/null 2>&1 & PID=$! ;;
    gst-play-mpg123)
      GST_PLUGIN_FEATURE_RANK=mpg123audiodec:MAX gst-play-1.0 --no-interactive -q "$file" \
        >/dev/null 2>&1 & PID=$! ;;
    mpv) mpv --no-video --no-terminal --no-config --ao=pulse "$file" >/dev/null 2>&1 & PID=$! ;;
    audacious) HOME=$DESK_TMP/aud audacious -H "$file" >/dev/null 2>&1 & PID=$! ;;
    audacious-gtk) HOME=$DESK_TMP/aud-gtk audacious "$file" >/dev/null 2>&1 & PID=$! ;;
    qmmp) HOME=$DESK_TMP/qmmp qmmp "$file" >/dev/null 2>&1 & PID=$! ;;
    vlc)
      setpriv --reuid=$UNPRIVILEGED --regid=$UNPRIVILEGED --clear-groups \
        env HOME="$DESK_TMP/vlc-home" XDG_CONFIG_HOME="$DESK_TMP/vlc-home/.config" \
        XDG_CACHE_HOME="$DESK_TMP/vlc-home/.cache" XDG_DATA_HOME="$DESK_TMP/vlc-home/.local" \
        XDG_RUNTIME_DIR="$DESK_TMP/vlc-home" vlc --intf qt --no-qt-privacy-ask "$file" \
        >/dev/null 2>&1 &
      PID=$! ;;
  esac
  [ "$ROUND" = warm-up ] && { sleep "$WARM_S"; stop_pid "$PID"; DESK_PID=""; return; }
  sleep "$WARM_S"
  t0=$(ticks "$PID")
  sleep "$PLAY_S"
  t1=$(ticks "$PID")
  local level rss
  level=$(sound "$((PLAY_S < 5 ? PLAY_S : 5))" | awk '{print $1}')
  rss=$(hwm "$PID")
  # What the mappings held then, for MAPS=1's breakdown.
  cp "/proc/$PID/smaps" "$PEERS_OUT/smaps.$kind.$player.$ROUND" 2>/dev/null
  alive "$PID" || rss=0  # it ended early (or never played): no figure
  echo "$kind $player $ROUND $rss $((t1 - t0)) $level" >>"$RES"
  log "$kind $player: peak $((rss / 1024)) MiB, $((t1 - t0)) ticks, $level dB"
  stop_pid "$PID"
  DESK_PID=""
}

# ----- Next release to the new tone ---------------------------------------------------------------
# The recording's length when the button goes up marks the release in the recording's own time,
# the first 20 ms slice dominated by the next song's tone marks its sound; both lag real time by
# the same recording latency, so their distance is the delay, to within about 10 ms.
next_round() {  # next_round BUILD
  write_state "$M/tone.wav" "$M/tone.wav" "$M/next.wav"
  launch "$1"
  wait_tone 440 10 || { log "the first song never sounded"; stop_pid "$PID"; return; }
  local tones=(660 440) i xy mark at want
  for i in $(seq "$NEXTS"); do
    want=${tones[$(((i - 1) % 2))]}
    xy=$(icon_center "$ICON_NEXT")
    # shellcheck disable=SC2086
    xdotool mousemove $xy
    sleep 0.3
    xdotool mousedown 1
    sleep 0.05
    mark=$(stat -c %s "$DESK_REC")
    xdotool mouseup 1
    wait_tone "$want" 10 || { log "Next did not bring $want"; continue; }
    at=$(onset "$mark" "$want")
    [ -n "$at" ] && echo "$1 $ROUND $at" >>"$NEXTT"
    log "Next -> $want after ${at:-?} ms"
    sleep 1
  done
  stop_pid "$PID"
  DESK_PID=""
}

# The probe needs 50 ms to tell a tone; the first 50 ms window the new tone dominates (holds 60 %
# of its energy) starts about 20-30 ms before the tone did, so its middle is taken as the onset.
onset() {  # onset BYTES TONE: ms from that point of the recording to the first window of TONE
  local from ms
  from=$(awk -v b="$1" -v r="$DESK_RATE" 'BEGIN {printf "%.4f", b / 2 / r}')
  for ms in $(seq -20 5 3000); do
    if [ "$("$DESK_PROBE" "$DESK_REC" "$DESK_RATE" \
      "$(awk -v f="$from" -v m="$ms" 'BEGIN {printf "%.4f", f + m / 1000}')" 0.05 \
      $DESK_TONES 2>/dev/null | awk '{print $2}')" = "$2" ]; then
      echo $((ms + 25))
      return
    fi
  done
}

# ----- memory over many song changes --------------------------------------------------------------
changes_run() {  # changes_run BUILD
  local exts=(wav mid mp3 mod avi mpeg mpg rmi mp2) i
  : >"$DESK_APP/Brellow.dat"
  printf '%s\r\n' "$M/sample.wav" >>"$DESK_APP/Brellow.dat"
  for i in "${exts[@]}"; do printf '%s\r\n' "$M/sample.$i" >>"$DESK_APP/Brellow.dat"; done
  launch "$1"
  sleep 1
  local xy after10=0
  xy=$(icon_center "$ICON_NEXT")
  # shellcheck disable=SC2086
  xdotool mousemove $xy
  for i in $(seq "$CHANGES"); do
    xdotool click 1
    sleep 0.25
    [ "$i" -eq 10 ] && after10=$(awk '/VmRSS/ {print $2}' "/proc/$PID/status")
  done
  sleep 1
  echo "$1 $after10 $(awk '/VmRSS/ {print $2}' "/proc/$PID/status") $(hwm "$PID")" >>"$PEERS_OUT/changes"
  alive "$PID" || echo "$1 ended during the song changes" >>"$PEERS_OUT/ended"
  stop_pid "$PID"
  DESK_PID=""
}

# ----- the rounds ---------------------------------------------------------------------------------
BUILDS=brellow
[ -n "$BASE" ] && BUILDS="brellow brellow-base"
echo "load before: $(uptime)" >"$PEERS_OUT/load"
# One start of each player, measured nowhere, before the rounds.
ROUND=warm-up
log "warm-up"
for p in $BUILDS $PEERS; do measure mp3 "$p" "$M/tone.mp3"; done
for ROUND in $(seq "$ROUNDS"); do
  log "round $ROUND"
  for b in $BUILDS; do measure idle "$b" ""; done
  for kind in $KINDS; do
    f=$M/tone.$kind
    players="$BUILDS"
    for p in $PEERS; do
      [ "$p" = gst-play ] && [ "$kind" = mp3 ] && players+=" gst-play-mpg123"
      players+=" $p"
    done
    for p in $players; do measure "$kind" "$p" "$f"; done
  done
  for b in $BUILDS; do next_round "$b"; done
done
if [ "$CHANGES" -gt 0 ]; then
  for b in $BUILDS; do changes_run "$b"; done
fi
echo "load after: $(uptime)" >>"$PEERS_OUT/load"
WORLD

PEERS=$PEERS PEERS_HERE=$here PEERS_BUILD=$build PEERS_BRELLOW=${BRELLOW:-$build/app/Brellow} PEERS_BASE=${BASELINE:-} PEERS_OUT=$out ROUNDS=${ROUNDS:-3} PLAY_S=${PLAY_S:-10} \
  WARM_S=${WARM_S:-3} NEXTS=${NEXTS:-4} CHANGES=${CHANGES:-500} KINDS=${KINDS-mp3 mid wav mod mpg} \
  bash "$script" "$build/app/Brellow" "$out/art" "$build/tests/desktop/brellow_tone_probe" \
  >"$out/world.log" 2>&1 || { echo "peers: the run failed; see $out/world.log" >&2; tail -20 "$out/world.log" >&2; }

# ----- the tables ---------------------------------------------------------------------------------
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores of $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo),"
echo "$(free -m | awk '/Mem:/ {print $2}') MiB RAM, ${ROUNDS:-3} interleaved rounds, medians."
sed 's/^/  /' "$out/load" 2>/dev/null
echo
echo "| kind | player | peak RSS MiB | CPU s per 10 s | loudness (rms) | Brellow ÷ this (RSS) |"
echo "|---|---|---|---|---|---|"
awk -v play="${PLAY_S:-10}" -v hz="$(getconf CLK_TCK)" '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    key = $1 SUBSEP $2
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    rss[key] = rss[key] " " ($4 > 0 ? $4 : "x")
    cpu[key] = cpu[key] " " $5
    db[key] = db[key] " " $6
  }
  END {
    for (i = 1; i <= n; i++) {
      k = order[i]
      if (rss[k] ~ /x/) { r[k] = -1 } else { r[k] = median(rss[k]) / 1024 }
      c[k] = median(cpu[k]) / hz * 10 / play
      d = median(db[k]); l[k] = d < -100 ? 0 : 10 ^ (d / 20)
    }
    for (i = 1; i <= n; i++) {
      k = order[i]; split(k, kp, SUBSEP)
      mine = kp[1] SUBSEP "brellow"
      ratio = (kp[2] == "brellow" || r[k] <= 0 || !(mine in r)) ? "—" : sprintf("%.2f", r[mine] / r[k])
      name = kp[2] == "brellow" ? "**Brellow**" : kp[2] == "brellow-base" ? "Brellow, baseline" : kp[2]
      printf "| %s | %s | %s | %s | %s | %s |\n", kp[1], name,
        r[k] < 0 ? "ended early" : sprintf("%.1f", r[k]), r[k] < 0 ? "—" : sprintf("%.2f", c[k]),
        l[k] < 0.001 ? "silent" : sprintf("%.3f", l[k]), ratio
    }
  }' "$out/results" 2>/dev/null

stats() {  # stats BUILD COLUMN FILE: "min | median | samples" of a column of that build's rows
  awk -v b="$1" -v c="$2" '$1 == b && $c != "-" && $c != "" {print $c}' "$3" 2>/dev/null | sort -n | awk '
    {a[NR] = $1} END {if (!NR) {print "— | — | 0"; exit}
      m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      printf "%.0f | %.0f | %d\n", a[1], m, NR}'
}
for b in brellow brellow-base; do
  grep -q "^$b " "$out/startup" 2>/dev/null || continue
  echo
  [ "$b" = brellow ] && echo "| Brellow | min ms | median ms | samples |" || echo "| Brellow, baseline | min ms | median ms | samples |"
  echo "|---|---|---|---|"
  echo "| exec to splash mapped | $(stats $b 3 "$out/startup") |"
  echo "| exec to splash drawn | $(stats $b 4 "$out/startup") |"
  echo "| exec to five icons docked | $(stats $b 5 "$out/startup") |"
  echo "| Next release to the new tone at the sink | $(stats $b 3 "$out/next") |"
done
if [ -s "$out/changes" ]; then
  echo
  while read -r b ten last peak; do
    echo "Song changes over all nine kinds ($b): RSS $((ten / 1024)) MiB after 10, $((last / 1024)) MiB" \
      "after ${CHANGES:-500} ($(awk -v a="$last" -v t="$ten" 'BEGIN {printf "%.2f", t ? a / t : 0}')×), peak $((peak / 1024)) MiB."
  done <"$out/changes"
  cat "$out/ended" 2>/dev/null
fi
if [ -n "${MAPS:-}" ]; then
  for kind in ${KINDS-mp3 mid wav mod mpg}; do
    [ -f "$out/smaps.$kind.brellow.1" ] && [ -f "$out/smaps.idle.brellow.1" ] || continue
    echo
    echo "Brellow playing $kind beside idle (KiB, round 1):"
    echo '```'
    bash "$here/memory_map.sh" "$out/smaps.idle.brellow.1" "$out/smaps.$kind.brellow.1" | head -25
    bash "$here/memory_map.sh" "$out/smaps.idle.brellow.1" "$out/smaps.$kind.brellow.1" | tail -1
    echo '```'
  done
fi
[ -n "${KEEP:-}" ] && echo "kept $out" || rm -rf "$out"
