#!/usr/bin/env bash
# In a Wayland session the program runs on XWayland when there is one, since it places its own
# windows (splash, About, video). The compositor here is a socket that only counts who connects:
# with X11 there the program must never connect to it. Without X11 it runs on Wayland itself, and
# a compositor that is gone ends it with one line and a non-zero exit code, never a crash.
source "$(dirname "$0")/lib.sh" "$@"
start_world
unset QT_QPA_PLATFORM
export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/wayland-test XDG_SESSION_TYPE=wayland
callers=$DESK_TMP/wayland-callers
: >"$callers"
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
while True:
    c, _ = s.accept()
    with open(sys.argv[2], "a") as f:
        f.write("connected\n")
    c.close()
' "$WAYLAND_DISPLAY" "$callers" &
wait_until 5 test -S "$WAYLAND_DISPLAY" || fatal "the stand-in compositor did not start"

start_brellow
find_splash() { window_sized 400 300 >/dev/null; }
check "the splash shows on the X display" wait_until 10 find_splash
five_icons() { [ "$(icon_count)" -eq 5 ]; }
check "the icons dock in the X tray" wait_until 10 five_icons
check "the program runs on" brellow_running
check "it never connected to the Wayland compositor" test ! -s "$callers"
kill "$DESK_PID" 2>/dev/null
wait_exit 10 || fatal "the program did not end on TERM"

cd "$DESK_APP" || fatal "no program folder"
ulimit -c unlimited 2>/dev/null || true
WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/wayland-gone env -u DISPLAY timeout 20 ./Brellow >out.txt 2>err.txt
rc=$?
log "without X11: exit code $rc; stderr: $(cat err.txt)"
check "without X11 the exit code is not zero" test "$rc" -ne 0
check "without X11 the program ends by itself, not by a signal or the time limit" test "$rc" -lt 124
check "without X11 stderr holds exactly one line" test "$(wc -l <err.txt)" -eq 1
check "no core file" test -z "$(find . -maxdepth 1 -iname 'core*')"
