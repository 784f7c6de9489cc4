#!/usr/bin/env bash
# How long the GUI thread waits inside the engine's API when a song of each kind starts, with the
# system's own sinks as the program has them: an Xvfb display (the video sink opens its window
# there) and a PulseAudio null sink, from the desktop test harness. Prints brellow_gui_wait's
# table (bench/media/gui_wait.cpp); any arguments go to it (files without spaces, --rounds N).
#
#   bash bench/gui_wait.sh [BUILD_DIR] [ARGUMENT...]
#
# Never run by the tests.
set -u
build=$(cd "${1:-build}" && pwd)
shift || true
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/bench/brellow_gui_wait" ] ||
  { echo "gui_wait: $build/bench/brellow_gui_wait is missing; build first" >&2; exit 2; }
out=$(mktemp -d /tmp/brellow-guiwait.XXXXXX)
cat >"$out/world.sh" <<'WORLD'
# The harness wants a program and a tone probe; this world runs neither.
source "$GW_HERE/../tests/desktop/lib.sh" /bin/true "$GW_OUT" /bin/true
start_display
start_sound
echo "load: $(uptime)"
# shellcheck disable=SC2086  # the arguments, split as given (no file names with spaces)
(cd "$DESK_TMP" && "$GW_BUILD/bench/brellow_gui_wait" $GW_ARGS)
WORLD
GW_HERE=$here GW_BUILD=$build GW_OUT=$out GW_ARGS="$*" bash "$out/world.sh"
rm -rf "$out"
