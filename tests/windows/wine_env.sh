#!/usr/bin/env bash
# Wine for the Windows build: Debian's 64-bit loader, a Wine prefix of its own made once per run,
# no Mono or Gecko installer asking anything, Wine's own messages off.
#
#   source tests/windows/wine_env.sh   sets WINE64, WINEPREFIX, WINEDLLOVERRIDES, WINEDEBUG and
#                                      defines wine_env_up (makes the prefix once and keeps one
#                                      wineserver running) and wine_env_down (stops it and
#                                      removes a prefix made here)
#   bash tests/windows/wine_env.sh run CMD ARGS...
#                                      CMD (a Linux program: ctest, a test script) with that
#                                      environment and one prefix for everything it starts
#   bash tests/windows/wine_env.sh exec PROGRAM.exe ARGS...
#                                      one Windows program under wine64, with its exit code (the
#                                      build's CMAKE_CROSSCOMPILING_EMULATOR); reuses the prefix
#                                      of an enclosing `run`, else makes and removes one
#
# The plain `wine` wrapper wants 32-bit Wine, which this kind of machine cannot run (its kernel
# runs no 32-bit code), so everything goes through the 64-bit loader.
# WINEPREFIX set by the caller is used as it is (made if it is empty or missing).

WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-$(dirname "$WINE64")/wineserver}
export WINE64 WINESERVER
export WINEARCH=win64
# "mscoree,mshtml=": no .NET (Mono) and no HTML engine (Gecko), so wineboot never offers to
# download and install them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEDEBUG=${WINEDEBUG:--all}

wine_env_made_prefix=
wine_env_up() {
  if [ ! -x "$WINE64" ]; then
    echo "wine_env: no $WINE64 (bash scripts/install-deps.sh installs wine64)" >&2
    return 1
  fi
  if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brellow-wine-XXXXXX") || return 1
    wine_env_made_prefix=$WINEPREFIX
  fi
  export WINEPREFIX
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE64" wineboot -i >/dev/null 2>&1 || {
      echo "wine_env: wineboot failed in $WINEPREFIX" >&2
      return 1
    }
  fi
  # One server for every program of the run: starting each one is then a fraction of a second.
  "$WINESERVER" -p >/dev/null 2>&1 || true
}

wine_env_down() {
  [ -n "${WINEPREFIX:-}" ] && "$WINESERVER" -k >/dev/null 2>&1
  [ -n "${WINEPREFIX:-}" ] && "$WINESERVER" -w >/dev/null 2>&1
  if [ -n "$wine_env_made_prefix" ]; then
    rm -rf "$wine_env_made_prefix"
    wine_env_made_prefix=
    unset WINEPREFIX
  fi
  return 0
}

# Sourced: leave the functions to the caller.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  return 0
fi

set -uo pipefail
mode=${1:-}
shift || true
case $mode in
  run)
    if ! wine_env_up; then exit 1; fi
    "$@"
    status=$?
    wine_env_down
    exit $status
    ;;
  exec)
    owned=
    if [ -z "${WINEPREFIX:-}" ]; then owned=yes; fi
    if ! wine_env_up; then exit 1; fi
    "$WINE64" "$@"
    status=$?
    if [ -n "$owned" ]; then wine_env_down; fi
    exit $status
    ;;
  *)
    echo "usage: $0 run CMD ARGS... | exec PROGRAM.exe ARGS... (or source it)" >&2
    exit 2
    ;;
esac
