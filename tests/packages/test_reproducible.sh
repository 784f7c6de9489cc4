#!/usr/bin/env bash
# The same tree built in two folders of different names and depths, one after the other, gives the
# same shipped bytes: every file of the Debian package (the program, its media engine, the icons,
# the compressed manual page...) and the Windows program as the zip and the installer ship it.
# No shipped file holds either build folder. Each build is the package's own (dpkg-buildpackage)
# or the shipped Windows target alone; the compiler cache makes the second one cheap.
#   $1 Brellow, $2 artifacts folder, $3 tone probe (../desktop/lib.sh)
source "$(dirname "$0")/../desktop/lib.sh" "$@"
src=$(cd "$DESK_LIB/../.." && pwd)
# The packages' builds share the user's compiler cache, as scripts/build-deb.sh has it.
if command -v ccache >/dev/null; then
  CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  export CCACHE_DIR
fi
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON   # as scripts/build-windows.sh, so its objects are reused

# Two copies of the tree as it is (tracked and new files, nothing ignored such as build folders).
folders=("$DESK_TMP/one/brellow" "$DESK_TMP/second-place/deeper/tree")
for dir in "${folders[@]}"; do
  mkdir -p "$dir"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c 'test -e "$1" && echo "$1"' _ {} | tar -cf - -T -) | tar -xf - -C "$dir" ||
    fatal "cannot copy the tree to $dir"
done

# deb_build N: the Debian package in folder N, its files unpacked into $DESK_TMP/deb-N.
deb_build() {
  local dir=${folders[$1]} t0
  t0=$(date +%s)
  (cd "$dir" && dpkg-buildpackage -us -uc -b) >"$DESK_TMP/deb-$1.log" 2>&1 || {
    tail -30 "$DESK_TMP/deb-$1.log"
    return 1
  }
  log "package build $1 in $dir: $(( $(date +%s) - t0 )) s"
  mkdir -p "$DESK_TMP/deb-$1"
  dpkg-deb -x "$(ls "$(dirname "$dir")"/brellow_*.deb)" "$DESK_TMP/deb-$1"
}

# win_build N: Brellow.exe as shipped, built in folder N (the shipped target and what it needs).
win_build() {
  local dir=${folders[$1]} t0
  t0=$(date +%s)
  (cd "$dir" &&
    cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DBRELLOW_BACKEND=win32 -DBRELLOW_WERROR=$werror -DBRELLOW_TESTS=OFF &&
    cmake --build build-win64 --target brellow_shipped) >"$DESK_TMP/win-$1.log" 2>&1 || {
    tail -30 "$DESK_TMP/win-$1.log"
    return 1
  }
  log "Windows build $1 in $dir: $(( $(date +%s) - t0 )) s"
}

for n in 0 1; do
  check "the Debian package builds in folder $((n + 1))" deb_build $n
  check "the Windows program builds in folder $((n + 1))" win_build $n
done

# same_files A B: the two trees hold the same files, byte for byte; names what differs.
same_files() {
  local a=$1 b=$2 f differ=""
  if ! diff <(cd "$a" && find . | sort) <(cd "$b" && find . | sort) >"$DESK_TMP/lists.diff"; then
    log "the file lists differ:"
    sed 's/^/  /' "$DESK_TMP/lists.diff"
    return 1
  fi
  while IFS= read -r -d '' f; do
    cmp -s "$a/$f" "$b/$f" || differ+=" ${f#./}"
  done < <(cd "$a" && find . -type f -print0)
  [ -z "$differ" ] || { log "differing:$differ"; return 1; }
}
check "every file of the two Debian packages is the same" same_files "$DESK_TMP/deb-0" "$DESK_TMP/deb-1"
check "the two shipped Brellow.exe are the same" \
  cmp "${folders[0]}/build-win64/app/dist/Brellow.exe" "${folders[1]}/build-win64/app/dist/Brellow.exe"

# No shipped file names where it was built: neither folder, nor the tree the tests run from (whose
# objects the cache may hand out), nor the Debian build's folder name.
holds_build_path() {  # holds_build_path FILE...: the files holding one, named on stdout
  local f p
  for f in "$@"; do
    for p in "${folders[@]}" "$DESK_TMP" "$src" obj-x86_64-linux-gnu; do
      if grep -aqF "$p" "$f"; then echo "$f ($p)"; break; fi
    done
  done
}
mapfile -d '' shipped < <(find "$DESK_TMP/deb-0" "$DESK_TMP/deb-1" -type f -print0)
shipped+=("${folders[0]}/build-win64/app/dist/Brellow.exe" "${folders[1]}/build-win64/app/dist/Brellow.exe")
# The manual page ships compressed: its text is read unpacked.
for f in "${shipped[@]}"; do
  case "$f" in *.gz) zcat "$f" >"$f.text" && shipped+=("$f.text") ;; esac
done
found=$(holds_build_path "${shipped[@]}")
check "no shipped file holds a build folder${found:+: $found}" test -z "$found"
