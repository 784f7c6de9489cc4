# What the Windows benches share (bench/windows_footprint.sh, bench/win32_memory.sh), sourced once
# they have set `exe` (Brellow.exe), `prefix` (a Wine prefix; empty: one is made), `here` (bench/)
# and `out` (their scratch folder).

# The Wine of the architecture BRELLOW_WINE_ARCH names (win64 or win32, tests/windows/wine_env.sh)
# and the cross compiler for it.
if [ "${BRELLOW_WINE_ARCH:-win64}" = win32 ]; then
  wine_bench_triple=i686-w64-mingw32
else
  wine_bench_triple=x86_64-w64-mingw32
fi
export BRELLOW_WINE_ARCH=${BRELLOW_WINE_ARCH:-win64}

# The Wine prefix, the minimal Win32 tray program (also the barest MCI player) built into
# $out/floor.exe, and the executable's size as built and stripped, printed.
wine_bench_prepare() {
  if [ -n "$prefix" ]; then
    prefix=$(realpath "$prefix")
  else
    prefix=$out/prefix
    bash "$here/../tests/windows/make_prefix.sh" "$prefix" >/dev/null || return 1
  fi
  $wine_bench_triple-g++-posix -std=c++20 -O2 -static "$here/win32_floor.cpp" -o "$out/floor.exe" \
    -lshell32 -luser32 || return 1
  $wine_bench_triple-strip -o "$out/stripped.exe" "$exe"
  echo "Brellow.exe: $(stat -c %s "$exe") bytes as built, $(stat -c %s "$out/stripped.exe") stripped"
}

# The head of the script each bench runs in the desktop tests' world (its WB_* variables set by
# the caller): the world, Wine in it with no server left from before, the program in the world's
# folder, and win_pid NAME for the newest process running NAME.
wine_bench_world_head() {
  cat <<'WORLD'
source "$WB_HERE/../tests/desktop/lib.sh" "$@"
start_world
export WINEPREFIX=$WB_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
source "$WB_HERE/../tests/windows/wine_env.sh" || exit 1
wine=$WINE wineserver=$WINESERVER
"$wineserver" -k >/dev/null 2>&1; "$wineserver" -w
cp "$WB_EXE" "$DESK_APP/Brellow.exe"
win_pid() { pgrep -n -f -- "$1" | head -1; }
WORLD
}
