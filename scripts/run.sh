#!/usr/bin/env bash
# Installs what building and running the program need (the run share of install-deps.sh, nothing
# for the tests), builds the program without its tests into build/, and starts it. It lives in the
# notification area: the splash shows for two seconds, then five tray icons appear.
#
# Installing needs root, the player does not: started through sudo (or doas, or pkexec), the
# build and the player run as the user who asked, in that user's session, so its state file and
# build folder are theirs. Started by root itself there is nobody else to be: it says so and
# starts the player as root.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
bash scripts/install-deps.sh --run

# The user who asked for this, when root runs it on someone's behalf; empty when nobody did.
caller=""
if [ "$(id -u)" -eq 0 ]; then
  caller=${SUDO_USER:-${DOAS_USER:-}}
  if [ -z "$caller" ] && [ -n "${PKEXEC_UID:-}" ]; then
    caller=$(id -nu "$PKEXEC_UID" 2>/dev/null || true)
  fi
  [ "$caller" = root ] && caller=""
fi

if [ -n "$caller" ]; then
  uid=$(id -u "$caller")
  # sudo keeps DISPLAY and XAUTHORITY but not the session's bus and runtime folder, which the
  # tray's StatusNotifier items, the media controls and the sound server are reached through.
  runtime=/run/user/$uid
  session=()
  [ -n "${DISPLAY:-}" ] && session+=(DISPLAY="$DISPLAY")
  [ -n "${XAUTHORITY:-}" ] && session+=(XAUTHORITY="$XAUTHORITY")
  if [ -d "$runtime" ]; then
    session+=(XDG_RUNTIME_DIR="$runtime")
    [ -S "$runtime/bus" ] && session+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")
  fi
  as_caller() { runuser -u "$caller" -- env "${session[@]}" "$@"; }
  # The build is the caller's too when they can write the tree (their own clone); a tree only
  # root may write is built by root, and the player still runs as the caller.
  if as_caller test -w "$tree"; then
    as_caller bash "$tree/scripts/build.sh" --run -DBRELLOW_TESTS=OFF
  else
    bash scripts/build.sh --run -DBRELLOW_TESTS=OFF
  fi
  echo "Starting the player as $caller." >&2
  exec runuser -u "$caller" -- env "${session[@]}" "$tree/build/app/Brellow"
fi

bash scripts/build.sh --run -DBRELLOW_TESTS=OFF
if [ "$(id -u)" -eq 0 ]; then
  echo "Starting the player as root: this was not started through sudo, so there is no other" \
    "user to start it as. Its state file goes to root's home." >&2
fi
exec build/app/Brellow
