#!/usr/bin/env bash
# scripts/run.sh decides who builds and who runs the player: it installs only the run share, and
# the player never runs as root on someone's behalf. Run here in a tree of its own whose
# install-deps.sh, build.sh and program only record who ran them and how, as root the way sudo
# starts it (SUDO_USER), as doas does (DOAS_USER), and as root itself.
#   $1 the tree's scripts/run.sh
set -uo pipefail
run_sh=${1:?scripts/run.sh}
[ "$(id -u)" -eq 0 ] || { echo "test_run_script: needs root, to be root and the user in turn" >&2; exit 1; }
user=nobody
tmp=$(mktemp -d /tmp/brellow-run.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fails=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}

# make_tree DIR: a tree with the real run.sh and recording stand-ins; its record in DIR.log.
make_tree() {
  mkdir -p "$1/scripts"
  cp "$run_sh" "$1/scripts/run.sh"
  cat >"$1/scripts/install-deps.sh" <<'STUB'
echo "install-deps $(id -un) $*" >>"$(dirname "$0")/../../$(basename "$(cd "$(dirname "$0")/.." && pwd)").log"
STUB
  cat >"$1/scripts/build.sh" <<'STUB'
tree=$(cd "$(dirname "$0")/.." && pwd)
echo "build $(id -un) $*" >>"$tree/../$(basename "$tree").log"
mkdir -p "$tree/build/app"
printf '#!/bin/sh\necho "player $(id -un) HOME=$HOME DISPLAY=${DISPLAY:-} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-}" >>"%s"\n' \
  "$tree/../$(basename "$tree").log" >"$tree/build/app/Brellow"
chmod 755 "$tree/build/app/Brellow"
STUB
  chmod -R a+rX "$1"
}
chmod 755 "$tmp"
touch "$tmp/sudo.log" "$tmp/doas.log" "$tmp/root.log" "$tmp/roots.log"
chmod 666 "$tmp"/*.log

# Through sudo, from the user's own clone: the build and the player are the user's.
make_tree "$tmp/sudo"
chown -R "$user" "$tmp/sudo"
env -i PATH="$PATH" HOME=/root SUDO_USER=$user DISPLAY=:7 bash "$tmp/sudo/scripts/run.sh" \
  >"$tmp/sudo.out" 2>&1
cat "$tmp/sudo.log"
check "sudo: only the run share is installed, by root" grep -qx "install-deps root --run" "$tmp/sudo.log"
check "sudo: the user builds, without the tests" grep -qx "build $user --run -DBRELLOW_TESTS=OFF" "$tmp/sudo.log"
check "sudo: the player runs as the user, in the user's home, on the display" \
  grep -q "^player $user HOME=$(getent passwd $user | cut -d: -f6) DISPLAY=:7 " "$tmp/sudo.log"
check "sudo: nothing runs the player as root" bash -c "! grep -q '^player root' '$tmp/sudo.log'"

# Through doas, from a tree only root may write: root builds, the user still plays.
make_tree "$tmp/doas"
env -i PATH="$PATH" HOME=/root DOAS_USER=$user DISPLAY=:7 bash "$tmp/doas/scripts/run.sh" \
  >"$tmp/doas.out" 2>&1
cat "$tmp/doas.log"
check "doas, root's tree: root builds it" grep -qx "build root --run -DBRELLOW_TESTS=OFF" "$tmp/doas.log"
check "doas, root's tree: the player runs as the user" grep -q "^player $user " "$tmp/doas.log"

# Root itself, with nobody else in sight: the player runs as root, and the script says why.
make_tree "$tmp/root"
env -i PATH="$PATH" HOME=/root DISPLAY=:7 bash "$tmp/root/scripts/run.sh" >"$tmp/root.out" 2>&1
cat "$tmp/root.log" "$tmp/root.out"
check "root: root builds and plays" \
  bash -c "grep -qx 'build root --run -DBRELLOW_TESTS=OFF' '$tmp/root.log' && grep -q '^player root ' '$tmp/root.log'"
check "root: it says it starts the player as root, and why" grep -q "as root: .*not started through sudo" "$tmp/root.out"

# sudo by root for root (SUDO_USER=root) is root itself.
make_tree "$tmp/roots"
env -i PATH="$PATH" HOME=/root SUDO_USER=root bash "$tmp/roots/scripts/run.sh" >/dev/null 2>&1
check "SUDO_USER=root: the player runs as root" grep -q "^player root " "$tmp/roots.log"

echo "$fails failed check(s)"
[ "$fails" -eq 0 ]
