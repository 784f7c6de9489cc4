#!/usr/bin/env bash
# Where Brellow's start-up time and idle memory go, in one world (Xvfb, a tray host, a session bus,
# a PulseAudio null sink, from the desktop test harness):
#   1. exec to the splash mapped and drawn, timed from the X server's events by
#      brellow_startup_watch, RUNS times (the load average is printed with the figures);
#   2. the same start-up cut into phases by the system calls that mark them (strace, which slows
#      every phase somewhat: compare phases with each other, not with step 1);
#   3. the resident memory of the program idle in the tray, grouped by the library (or kind of
#      mapping) it belongs to, from /proc/PID/smaps, with the peak (VmHWM); and the peak of
#      brellow_qt_floor (bench/qt_floor.cpp), the least a Qt Widgets program does in its place.
#
#   bash bench/idle_startup.sh [BUILD_DIR]      # RUNS=21 by default; BRELLOW names another binary
#
# strace comes with `bash scripts/install-deps.sh --peers`. Never run by the tests.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in app/Brellow bench/brellow_startup_watch bench/brellow_qt_floor \
  tests/desktop/brellow_tone_probe; do
  [ -x "$build/$f" ] || { echo "idle_startup: $build/$f is missing; build first" >&2; exit 2; }
done
command -v strace >/dev/null || { echo "idle_startup: strace is missing: bash scripts/install-deps.sh --peers" >&2; exit 2; }
out=$(mktemp -d /tmp/brellow-idle.XXXXXX)

cat >"$out/world.sh" <<'WORLD'
source "$IS_HERE/../tests/desktop/lib.sh" "$@"
start_world
place_program "$IS_BRELLOW"
rm -f "$DESK_APP/Brellow.dat"
echo "load before: $(uptime)" >"$IS_OUT/load"
for i in $(seq "$RUNS"); do
  w=$DESK_TMP/watch.out
  (cd "$DESK_TMP" && exec "$IS_BUILD/bench/brellow_startup_watch" 400 300 0 10000 -- \
    "$DESK_APP/Brellow" >"$w" 2>/dev/null)
  kill -KILL "$(awk '/^pid/ {print $2}' "$w")" 2>/dev/null
  echo "$(awk '/^map/ {m=$2} /^drawn/ {d=$2} END {print m, d}' "$w")" >>"$IS_OUT/startup"
  sleep 0.3
done
for i in $(seq "$(( (RUNS + 2) / 3 ))"); do
  (cd "$DESK_TMP" && timeout 2.5 strace -f --seccomp-bpf -ttt -e trace=execve,openat,connect,writev \
    -e signal=none -o "$IS_OUT/strace.$i" "$DESK_APP/Brellow" >/dev/null 2>&1)
done
echo "load after: $(uptime)" >>"$IS_OUT/load"
(cd "$DESK_TMP" && exec "$DESK_APP/Brellow" >/dev/null 2>&1) &
DESK_PID=$!
sleep 6  # the splash's 2 s, the icons docked, the session-bus work done
cp "/proc/$DESK_PID/smaps" "$IS_OUT/smaps"
grep -E 'VmHWM|VmRSS' "/proc/$DESK_PID/status" >"$IS_OUT/status"
kill "$DESK_PID"
wait_exit 10
"$IS_BUILD/bench/brellow_qt_floor" >/dev/null 2>&1 &
DESK_PID=$!
sleep 6
awk '/VmHWM/ {print "the least a Qt Widgets program does in its place (brellow_qt_floor):", $2, $3}' \
  "/proc/$DESK_PID/status" >>"$IS_OUT/status"
WORLD

IS_HERE=$here IS_BUILD=$build IS_BRELLOW=${BRELLOW:-$build/app/Brellow} IS_OUT=$out RUNS=${RUNS:-21} \
  bash "$out/world.sh" "$build/app/Brellow" "$out/art" "$build/tests/desktop/brellow_tone_probe" \
  >"$out/world.log" 2>&1 || { echo "idle_startup: the run failed; see $out/world.log" >&2; exit 1; }

sed 's/^/  /' "$out/load"
echo
echo "| exec to ... | min ms | median ms | samples |"
echo "|---|---|---|---|"
for c in 1 2; do
  [ "$c" = 1 ] && what="splash mapped" || what="splash drawn"
  awk -v c="$c" '$c != "-" && $c != "" {print $c}' "$out/startup" | sort -n | awk -v w="$what" '
    {a[NR] = $1} END {if (!NR) {print "| " w " | — | — | 0 |"; exit}
      m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      printf "| %s | %.0f | %.0f | %d |\n", w, a[1], m, NR}'
done

# Phases: the first system call that marks each, in ms since exec, median over the traced runs.
echo
echo "| phase ends (traced, ms since exec, median) | ms |"
echo "|---|---|"
awk '
  FNR == 1 { t0 = $2; run++; lastlib = ""; seen_cpu = 0; delete got }
  function mark(name) { if (!(name in got)) { got[name] = 1; v[name, run] = ($2 - t0) * 1000; names[name] = 1 } }
  /\/sys\/devices\/system\/cpu\/possible/ && !seen_cpu { seen_cpu = 1; if (lastlib != "") { v["libraries opened", run] = lastlib; names["libraries opened"] = 1 } mark("libraries relocated, constructors run") }
  !seen_cpu && /openat\(.*\/lib\/x86_64-linux-gnu\/lib/ && !/ENOENT/ { lastlib = ($2 - t0) * 1000 }
  /openat\(.*plugins\/platforms\/libqxcb\.so"/ { mark("Qt platform plugins looked over") }
  /X11\/locale\/locale\.alias/ { mark("X connection set up") }
  /platforminputcontexts/ { mark("input-context plugins") }
  /connect\(.*runtime\/bus|connect\(.*dbus/ { mark("session bus connected (accessibility bridge)") }
  /writev\(.*iov_base="\\10\\0\\2\\0/ { mark("splash mapped") }
  /writev\(.*\\202\\3/ { mark("splash drawn (shared-memory put)") }
  END {
    split("libraries opened|libraries relocated, constructors run|Qt platform plugins looked over|X connection set up|input-context plugins|session bus connected (accessibility bridge)|splash mapped|splash drawn (shared-memory put)", order, "|")
    for (i = 1; i <= 8; i++) {
      n = 0; delete a
      for (r = 1; r <= run; r++) if ((order[i], r) in v) a[++n] = v[order[i], r]
      if (!n) continue
      for (x = 1; x <= n; x++) for (y = x + 1; y <= n; y++) if (a[y] < a[x]) { t = a[x]; a[x] = a[y]; a[y] = t }
      printf "| %s | %.1f |\n", order[i], n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
  }' "$out"/strace.*

# Idle memory by what it belongs to.
echo
sed 's/^/  /' "$out/status"
echo
echo "| resident while idle in the tray | MiB |"
echo "|---|---|"
awk '
  function group(p) {
    if (p ~ /libQt6/) return "Qt libraries"
    if (p ~ /qt6\/plugins/) return "Qt plugins"
    if (p ~ /libicu/) return "ICU"
    if (p ~ /\/(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64)[.-]/) return "C and C++ runtime"
    if (p ~ /\/lib(X|xcb|xkb|ICE|SM)/) return "X11"
    if (p ~ /\/lib(glib|gobject|gio|gmodule|gthread)-2/) return "GLib"
    if (p ~ /\/(libgst|brellow-gstreamer)/) return "GStreamer and the engine module"
    if (p ~ /\/lib(freetype|fontconfig|harfbuzz|png16|brotli|graphite2|expat|bz2|md4c)/) return "fonts and images"
    if (p ~ /\/lib(EGL|GL|GLX|GLdispatch|OpenGL)/) return "OpenGL dispatch"
    if (p ~ /\/lib(dbus|systemd|gcrypt|gpg-error|lz4|cap)/) return "D-Bus and its libraries"
    if (p == "[heap]") return "heap"
    if (p ~ /^\[(stack|vdso|vvar|vsyscall)\]/) return "stacks"
    if (p ~ /memfd:xorg/) return "window images shared with the X server"
    if (p ~ /\/Brellow$/) return "Brellow itself"
    if (p ~ /^\//) return "other libraries and files"
    return "anonymous (buffers, thread stacks)"
  }
  /^[0-9a-f]+-[0-9a-f]+ / { g = group(NF >= 6 ? $6 : ""); next }
  /^Rss:/ { rss[g] += $2; total += $2 }
  END {
    for (k in rss) printf "%s\t%.2f\n", k, rss[k] / 1024 | "sort -t\"\t\" -k2 -nr"
    close("sort -t\"\t\" -k2 -nr")
    printf "total\t%.2f\n", total / 1024
  }' "$out/smaps" | awk -F'\t' '{printf "| %s | %s |\n", $1, $2}'
[ -n "${KEEP:-}" ] && echo "kept $out" || rm -rf "$out"
