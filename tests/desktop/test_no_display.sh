#!/usr/bin/env bash
# Started without a display: one line on stderr, a non-zero exit code, no crash and no core file.
source "$(dirname "$0")/lib.sh" "$@"

place_program
cd "$DESK_APP"
ulimit -c unlimited 2>/dev/null || true
set +e
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 20 ./Brellow >out.txt 2>err.txt
rc=$?

log "exit code $rc; stderr: $(cat err.txt)"
check "the exit code is not zero" test "$rc" -ne 0
check "the program ended by itself, not by a signal or the time limit" test "$rc" -lt 124
check "stderr holds exactly one line" test "$(wc -l <err.txt)" -eq 1
check "the line is not empty" test -n "$(tr -d '[:space:]' <err.txt)"
check "nothing on stdout" test ! -s out.txt
check "no core file" test -z "$(ls | grep -i core)"
check "no state file is written" test ! -e Brellow.dat
