#!/usr/bin/env bash
# Runs the MCI medium's tests (a Windows executable) under 64-bit Wine in a world of their own:
# an Xvfb display (a video device opens a window), a PulseAudio server whose only sink is a null
# sink recorded from the start (Wine plays through it), a fresh Wine prefix, and the media made
# here with sox and ffmpeg.
#
#   run_under_wine.sh TESTS.exe [gtest arguments...]
#
# The executable finds the media in BRELLOW_MCI_MEDIA and what the sink played in
# BRELLOW_MCI_RECORDING (raw signed 16-bit mono samples at BRELLOW_MCI_RATE), both as Windows
# paths on Wine's Z: drive.
if [ -z "${MCI_IN_OWN_GROUP:-}" ]; then
  MCI_IN_OWN_GROUP=1 exec setsid --wait bash "$0" "$@"
fi
set -uo pipefail

EXE=${1:?usage: run_under_wine.sh TESTS.exe [ARGS...]}
shift
WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
TMP=$(mktemp -d /tmp/brellow-mci.XXXXXX)
RATE=16000

log() { printf '[mci] %s\n' "$*" >&2; }
fatal() { log "FATAL: $*"; exit 1; }
cleanup() {
  local rc=$?
  trap - EXIT
  trap '' TERM
  [ -n "${WINEPREFIX:-}" ] && "$WINESERVER" -k >/dev/null 2>&1
  # Everything started here shares this process group, whose id is our own pid.
  kill -TERM -- -$$ 2>/dev/null
  local i left
  for i in $(seq 30); do
    left=$(pgrep -g $$ | grep -vx $$ || true)
    [ -z "$left" ] && break
    sleep 0.1
  done
  left=$(pgrep -g $$ | grep -vx $$ || true)
  [ -n "$left" ] && kill -KILL $left 2>/dev/null
  wait 2>/dev/null
  if [ "$rc" -ne 0 ]; then
    for f in "$TMP"/*.log; do [ -f "$f" ] && { log "--- $f"; tail -20 "$f" >&2; }; done
  fi
  rm -rf "$TMP"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

wait_until() {  # wait_until SECONDS COMMAND...
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

# The display.
: >"$TMP/display"
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$TMP/display" >"$TMP/xvfb.log" 2>&1 &
wait_until 10 grep -q '[0-9]' "$TMP/display" || fatal "Xvfb did not start"
export DISPLAY=:$(tr -dc 0-9 <"$TMP/display")
# A window manager, as every Windows desktop has one: without it Wine waits about 2 s for each
# top-level window it hides (a video device's own window among them).
icewm >"$TMP/icewm.log" 2>&1 &
wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fatal "icewm did not start"

# The sound server: its own runtime folder, no configuration read, a null sink recorded.
rt=$TMP/pulse
mkdir -p "$rt/state"
XDG_RUNTIME_DIR=$rt PULSE_RUNTIME_PATH=$rt PULSE_STATE_PATH=$rt/state HOME=$rt \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  --disable-shm --log-target=stderr \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$rt/native" \
  --load="module-null-sink sink_name=rec rate=44100" \
  --load="module-always-sink" >"$TMP/pulse.log" 2>&1 &
export PULSE_SERVER=unix:$rt/native PULSE_COOKIE=$rt/cookie
wait_until 10 pactl info >/dev/null 2>&1 || fatal "PulseAudio did not start"
parec --device=rec.monitor --raw --format=s16le --rate=$RATE --channels=1 --latency-msec=20 \
  "$TMP/rec.raw" 2>"$TMP/parec.log" &
wait_until 5 test -s "$TMP/rec.raw" || fatal "parec records nothing"

# A fresh prefix for this run: no Mono or Gecko installer may ask anything.
export WINEPREFIX=$TMP/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
env -u DISPLAY "$WINE64" wineboot -i >"$TMP/wineboot.log" 2>&1
"$WINESERVER" -w
[ -f "$WINEPREFIX/system.reg" ] || fatal "wineboot made no prefix"

# The media: a different tone for each kind, so that what the sink plays tells which one it is.
media=$TMP/media
mkdir -p "$media"
ff="ffmpeg -nostdin -v error -y"
sox -n -r 22050 -c 1 -b 16 "$media/tone.wav" synth 3 sine 440 vol 0.5 || fatal "sox"
$ff -f lavfi -i sine=frequency=550:duration=3 -c:a libmp3lame -b:a 64k "$media/tone.mp3" || fatal "mp3"
$ff -f lavfi -i testsrc=duration=3:size=160x120:rate=25 -f lavfi -i sine=frequency=660:duration=3 \
  -c:v mpeg1video -c:a mp2 -f mpeg -shortest "$media/clip.mpg" || fatal "mpeg"
# The same video cut off after its first third, mid-packet.
head -c $(( $(stat -c %s "$media/clip.mpg") / 3 )) "$media/clip.mpg" >"$media/cut.mpg"
# Three piano notes as a Standard MIDI File (format 0, 480 ticks a quarter, about 1.2 s).
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\42\0\300\0\0\220\74\144\203\0\200\74\100\0\220\100\144\203\0\200\100\100\0\220\103\144\203\0\200\103\100\0\377\57\0' \
  >"$media/notes.mid"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
export BRELLOW_MCI_MEDIA=$(winpath "$media") BRELLOW_MCI_RECORDING=$(winpath "$TMP/rec.raw")
export BRELLOW_MCI_RATE=$RATE
log "running $(basename "$EXE") under $("$WINE64" --version) on $DISPLAY"
${MCI_WRAP:-} "$WINE64" "$EXE" --gtest_output="xml:$(winpath "$TMP/result.xml")" "$@" \
  2> >(grep -v -e '^[0-9a-f]*:fixme:' -e '^fixme:' -e 'GStreamer-CRITICAL' -e '^$' >&2)
rc=$?
if [ "$rc" -ge 128 ] && [ -s "$TMP/result.xml" ] &&
   grep -q '<testsuites[^>]* failures="0"[^>]* errors="0"' "$TMP/result.xml"; then
  # Wine 8.0's wine64 dies of SIGSEGV as a process ends that has played MPEG video through MCI
  # (seen only then, inside Wine's teardown, with winegstreamer's GStreamer threads still
  # there). Every test had passed and written its result by then, so the crash is reported and
  # not counted.
  log "every test passed; Wine then crashed as the process ended (exit $rc): Wine's, not ours"
  rc=0
fi
exit "$rc"
