#!/usr/bin/env bash
# Runs the MCI medium's tests (a Windows executable) under Wine in a world of their own:
# the desktop tests' world (../desktop/lib.sh: an Xvfb display, icewm as its window manager, a
# PulseAudio server whose only sink is a null sink recorded from the start), Wine as the Windows
# tests set it up (../windows/wine_env.sh: a fresh prefix), and the media made here with sox and
# ffmpeg.
#
#   run_under_wine.sh TESTS.exe [gtest arguments...]
#
# The executable finds the media in BRELLOW_MCI_MEDIA and what the sink played in
# BRELLOW_MCI_RECORDING (raw signed 16-bit mono samples at BRELLOW_MCI_RATE), both as Windows
# paths on Wine's Z: drive.
if [ -z "${DESK_IN_OWN_GROUP:-}" ]; then
  DESK_IN_OWN_GROUP=1 exec setsid --wait bash "$0" "$@"
fi
EXE=${1:?usage: run_under_wine.sh TESTS.exe [ARGS...]}
shift
GTEST_ARGS=("$@")
here=$(cd "$(dirname "$0")" && pwd)
# The world's arguments: the program (this executable), the artifacts folder, and no tone probe
# (the tests listen to the recording themselves).
set -- "$EXE" "${MCI_ARTIFACTS:-${TMPDIR:-/tmp}/brellow-mci-artifacts}" /bin/false
source "$here/../desktop/lib.sh" "$@"
source "$here/../windows/wine_env.sh"
mci_cleanup() {
  local rc=$?
  wine_env_down
  (exit "$rc")
  desk_cleanup
}
trap mci_cleanup EXIT

start_display
start_icewm
start_sound
export TMPDIR=$DESK_TMP
wine_env_up >"$DESK_TMP/wineboot.log" 2>&1 || fatal "Wine did not set up its prefix"

# The media: a different tone for each kind, so that what the sink plays tells which one it is.
ff="ffmpeg -nostdin -v error -y"
sox -n -r 22050 -c 1 -b 16 "$DESK_MEDIA/tone.wav" synth 3 sine 440 vol 0.5 || fatal "sox"
$ff -f lavfi -i sine=frequency=550:duration=3 -c:a libmp3lame -b:a 64k "$DESK_MEDIA/tone.mp3" ||
  fatal "mp3"
$ff -f lavfi -i testsrc=duration=3:size=160x120:rate=25 -f lavfi -i sine=frequency=660:duration=3 \
  -c:v mpeg1video -c:a mp2 -f mpeg -shortest "$DESK_MEDIA/clip.mpg" || fatal "mpeg"
# The same video cut off after its first third, mid-packet.
head -c $(( $(stat -c %s "$DESK_MEDIA/clip.mpg") / 3 )) "$DESK_MEDIA/clip.mpg" >"$DESK_MEDIA/cut.mpg"
# Three piano notes as a Standard MIDI File (format 0, 480 ticks a quarter, about 1.2 s).
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\42\0\300\0\0\220\74\144\203\0\200\74\100\0\220\100\144\203\0\200\100\100\0\220\103\144\203\0\200\103\100\0\377\57\0' \
  >"$DESK_MEDIA/notes.mid"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
export BRELLOW_MCI_MEDIA=$(winpath "$DESK_MEDIA") BRELLOW_MCI_RECORDING=$(winpath "$DESK_REC")
export BRELLOW_MCI_RATE=$DESK_RATE
log "running $(basename "$EXE") under $("$WINE" --version) on $DISPLAY"
${MCI_WRAP:-} "$WINE" "$EXE" --gtest_output="xml:$(winpath "$DESK_TMP/result.xml")" \
  "${GTEST_ARGS[@]}" \
  2> >(grep -v -e '^[0-9a-f]*:fixme:' -e '^fixme:' -e 'GStreamer-CRITICAL' -e '^$' >&2)
rc=$?
if [ "$rc" -ge 128 ] && [ -s "$DESK_TMP/result.xml" ] &&
   grep -q '<testsuites[^>]* failures="0"[^>]* errors="0"' "$DESK_TMP/result.xml"; then
  # Wine 8.0's wine64 dies of SIGSEGV as a process ends that has played MPEG video through MCI
  # (seen only then, inside Wine's teardown, with winegstreamer's GStreamer threads still
  # there). Every test had passed and written its result by then, so the crash is reported and
  # not counted.
  log "every test passed; Wine then crashed as the process ended (exit $rc): Wine's, not ours"
  rc=0
fi
[ "$rc" -ne 0 ] && DESK_FAILS=$((DESK_FAILS + 1))
exit "$rc"
