#!/usr/bin/env bash
# The tone analyser against recordings of known content, made with sox: a wrong verdict here
# would make every sound check of the desktop tier meaningless.
set -euo pipefail
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
rate=8000
fail=0

raw() {  # raw FILE SOX-SYNTH-ARGS... : a mono s16le recording at $rate
  local out=$1; shift
  sox -n -r $rate -c 1 -b 16 -e signed-integer -t raw "$out" "$@"
}

# Two seconds of 550 Hz, then two of silence, then two of 880 Hz, as one recording.
raw "$dir/a.raw" synth 2 sine 550 vol 0.3
raw "$dir/b.raw" trim 0 2
raw "$dir/c.raw" synth 2 sine 880 vol 0.3
cat "$dir/a.raw" "$dir/b.raw" "$dir/c.raw" > "$dir/seq.raw"
# A quiet tone (-40 dBFS RMS) still counts; a mix of two tones names neither; noise is "other".
raw "$dir/quiet.raw" synth 1 sine 330 vol 0.014
raw "$dir/mix.raw" synth 1 sine 330 sine 880 remix 1,2 vol 0.3
raw "$dir/noise.raw" synth 1 whitenoise vol 0.3

# file start duration expected-tone
cases=(
  "seq.raw 0.2 1.5 550"
  "seq.raw 2.2 1.5 silence"
  "seq.raw 4.2 1.5 880"
  "seq.raw -1.0 1.0 880"
  "seq.raw -3.0 1.0 silence"
  "mix.raw 0 1 other"        # two tones, half the energy each
  "quiet.raw 0 1 330"
  "noise.raw 0 1 other"
)
for c in "${cases[@]}"; do
  read -r file start dur want <<<"$c"
  got=$("$probe" "$dir/$file" $rate "$start" "$dur" 330 550 880 | awk '{print $2}')
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file from $start for $dur s: expected $want, got $got"
    fail=1
  fi
done

# Bad input is refused with code 2, not answered.
for args in "$dir/missing.raw $rate 0 1 550" "$dir/seq.raw 0 0 1 550" "$dir/seq.raw $rate 100 1 550" \
            "$dir/seq.raw $rate 0 1 9000"; do
  set +e; "$probe" $args >/dev/null 2>&1; rc=$?; set -e
  if [ $rc -ne 2 ]; then echo "FAIL: tone_probe $args exited $rc, expected 2"; fail=1; fi
done
exit $fail
