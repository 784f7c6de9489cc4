#!/usr/bin/env bash
# How light the real program is: resident memory and CPU time of Brellow sitting in the tray, then
# playing ten seconds of an MP3, a MIDI file and a video, each in a world of its own (Xvfb, tray
# host, PulseAudio null sink) from the desktop test harness. Prints one line per case.
#
#   bash bench/footprint.sh build/app/Brellow build/tests/desktop/brellow_tone_probe
set -u
bin=${1:?usage: footprint.sh BRELLOW TONE_PROBE}
probe=${2:?}
out=$(mktemp -d)
here=$(cd "$(dirname "$0")" && pwd)

case_script() {  # case_script NAME STATE-SETUP: a small scenario on the desktop harness
  cat >"$out/$1.sh" <<SCRIPT
source "$here/../tests/desktop/lib.sh" "\$@"
start_world
sox -n -r 44100 -c 2 -b 16 "\$DESK_MEDIA/t.wav" synth 30 sine 440 vol 0.5
ffmpeg -loglevel error -y -i "\$DESK_MEDIA/t.wav" "\$DESK_MEDIA/t.mp3"
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 30 -c:v mpeg1video "\$DESK_MEDIA/t.mpg"
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\20\0\300\23\0\220\105\144\236\0\200\105\0\0\377\57\0' >"\$DESK_MEDIA/t.mid"
$2
start_brellow
sleep 3
before=\$(awk '{print \$14 + \$15}' /proc/\$DESK_PID/stat)
sleep 10
after=\$(awk '{print \$14 + \$15}' /proc/\$DESK_PID/stat)
level=\$(sound 2 | awk '{print \$1}')
rss=\$(awk '/VmRSS/ {print \$2}' /proc/\$DESK_PID/status)
hwm=\$(awk '/VmHWM/ {print \$2}' /proc/\$DESK_PID/status)
echo "RESULT $1: rss \$((rss / 1024)) MiB, peak \$((hwm / 1024)) MiB, cpu \$(( (after - before) * 10 )) ms per 10 s, sound level \$level dB"
SCRIPT
}

case_script idle ':'
case_script mp3 'write_state "$DESK_MEDIA/t.mp3" "$DESK_MEDIA/t.mp3"'
case_script midi 'write_state "$DESK_MEDIA/t.mid" "$DESK_MEDIA/t.mid"'
case_script video 'write_state "$DESK_MEDIA/t.mpg" "$DESK_MEDIA/t.mpg"'
for c in ${CASES:-idle mp3 midi video}; do
  bash "$out/$c.sh" "$bin" "$out/art" "$probe" >"$out/$c.log" 2>&1
  grep "^RESULT" "$out/$c.log" | sed "s/^RESULT //" || { echo "$c: failed"; tail -5 "$out/$c.log"; }
done
[ -n "${KEEP:-}" ] || rm -rf "$out"; [ -n "${KEEP:-}" ] && echo "kept $out"
