#!/usr/bin/env bash
# The shipped Brellow.exe and its separate debug information belong together: the program holds
# no debug sections, its debug link names Brellow.exe.debug with that file's CRC (so a debugger
# takes it and no other build's), and the debug file turns the program's entry address into a
# function name.
#   $1 the cross toolchain's prefix (x86_64-w64-mingw32-), $2 the shipped Brellow.exe,
#   $3 Brellow.exe.debug
set -uo pipefail
tools=$1 exe=$2 debug=$3
objdump=${tools}objdump

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

sections=$("$objdump" -h "$exe") || { echo "cannot read $exe"; exit 1; }
grep -q ' \.debug_' <<<"$sections" && fail "the shipped program still holds debug sections"
"$objdump" -h "$debug" 2>/dev/null | grep -q ' \.debug_info' ||
  fail "$debug holds no debug information"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
link=$tmp/link
"${tools}objcopy" --dump-section .gnu_debuglink="$link" "$exe" "$tmp/copy.exe" 2>/dev/null &&
  [ -s "$link" ] || { fail "the shipped program has no debug link"; exit "$fails"; }
python3 - "$link" "$debug" <<'PY' || fails=$((fails + 1))
import sys, zlib, struct
link = open(sys.argv[1], 'rb').read()
name = link.split(b'\0', 1)[0].decode()
crc = struct.unpack('<I', link[-4:])[0]
actual = zlib.crc32(open(sys.argv[2], 'rb').read()) & 0xffffffff
if name != 'Brellow.exe.debug':
    print(f'FAIL: the debug link names {name!r}'); sys.exit(1)
if crc != actual:
    print(f'FAIL: the debug link\'s CRC {crc:08x} is not the debug file\'s {actual:08x}'); sys.exit(1)
print(f'debug link: {name}, CRC {crc:08x}')
PY

start=$("$objdump" -f "$exe" | awk '/start address/ {print $3}')
where=$("${tools}addr2line" -f -e "$debug" "$start" | head -1)
echo "entry $start: $where"
[ -n "$where" ] && [ "$where" != "??" ] || fail "the debug file does not name the entry function"
exit "$fails"
