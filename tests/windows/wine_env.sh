#!/usr/bin/env bash
# Wine for the Windows build: Debian's Wine loader for the program's architecture, a Wine prefix
# of its own made once per run, no Mono or Gecko installer asking anything, Wine's own messages
# off.
#
#   source tests/windows/wine_env.sh   sets WINE (the loader), WINESERVER, WINEARCH, WINEPREFIX,
#                                      WINEDLLOVERRIDES, WINEDEBUG and defines wine_env_up (makes
#                                      the prefix once and keeps one wineserver running) and
#                                      wine_env_down (stops it and removes a prefix made here)
#   bash tests/windows/wine_env.sh run CMD ARGS...
#                                      CMD (a Linux program: ctest, a test script) with that
#                                      environment and one prefix for everything it starts
#   bash tests/windows/wine_env.sh exec PROGRAM.exe ARGS...
#                                      one Windows program under Wine, with its exit code (the
#                                      build's CMAKE_CROSSCOMPILING_EMULATOR); reuses the prefix
#                                      of an enclosing `run`, else makes and removes one
#
# BRELLOW_WINE_ARCH picks the architecture: win64 (the default: the 64-bit loader
# /usr/lib/wine/wine64 in a 64-bit prefix) or win32 (the 32-bit loader /usr/lib/wine/wine, from
# the wine32:i386 package, in a 32-bit prefix, as on 32-bit Windows).
# WINEPREFIX set by the caller is used as it is (made if it is empty or missing).

wine_env_arch() {
  case ${BRELLOW_WINE_ARCH:-win64} in
    win32)
      WINEARCH=win32
      WINE=/usr/lib/wine/wine
      ;;
    win64)
      WINEARCH=win64
      WINE=/usr/lib/wine/wine64
      ;;
    *)
      echo "wine_env: BRELLOW_WINE_ARCH is win64 or win32, not $BRELLOW_WINE_ARCH" >&2
      return 1
      ;;
  esac
  # One wineserver serves both architectures; Debian names it after the package that brought it.
  if [ -z "${WINESERVER:-}" ]; then
    local server
    for server in wineserver64 wineserver32 wineserver; do
      WINESERVER=/usr/lib/wine/$server
      [ -x "$WINESERVER" ] && break
    done
  fi
  export WINE WINESERVER WINEARCH
}
wine_env_arch || { return 1 2>/dev/null || exit 1; }
# "mscoree,mshtml=": no .NET (Mono) and no HTML engine (Gecko), so wineboot never offers to
# download and install them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEDEBUG=${WINEDEBUG:--all}

wine_env_made_prefix=
wine_env_up() {
  if [ ! -x "$WINE" ]; then
    echo "wine_env: no $WINE (bash scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brellow-wine-XXXXXX") || return 1
    wine_env_made_prefix=$WINEPREFIX
  fi
  export WINEPREFIX
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE" wineboot -i >/dev/null 2>&1 || {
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
    "$WINE" "$@"
    status=$?
    if [ -n "$owned" ]; then wine_env_down; fi
    exit $status
    ;;
  *)
    echo "usage: $0 run CMD ARGS... | exec PROGRAM.exe ARGS... (or source it)" >&2
    exit 2
    ;;
esac
