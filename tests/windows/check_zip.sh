#!/usr/bin/env bash
# The portable zip of one architecture holds what the readme promises and nothing else: the
# shipped Brellow.exe (that architecture's, without its symbol table), README.txt and the licence,
# LICENSE.txt, at the top.
#   check_zip.sh OBJDUMP ZIP FORMAT      FORMAT: pei-x86-64 or pei-i386
set -uo pipefail
objdump=${1:?usage: check_zip.sh OBJDUMP ZIP FORMAT} zip=${2:?} format=${3:?}
[ -f "$zip" ] || { echo "no $zip (scripts/build-windows.sh packs it)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$tmp" ||
  { echo "$zip is not a zip"; exit 1; }
listed=$(cd "$tmp" && find . -type f | sort | tr '\n' ' ')
[ "$listed" = "./Brellow.exe ./LICENSE.txt ./README.txt " ] || fail "the zip holds $listed"
exe=$tmp/Brellow.exe
if [ -f "$exe" ]; then
  "$objdump" -f "$exe" | grep -q "file format $format" ||
    fail "Brellow.exe is not $format: $("$objdump" -f "$exe" | grep -o 'file format.*')"
  "$objdump" -t "$exe" 2>/dev/null | grep -q '^\[' && fail "Brellow.exe keeps its symbol table"
  "$objdump" -h "$exe" | grep -q ' \.debug_' && fail "Brellow.exe keeps debug sections"
fi
[ -f "$tmp/README.txt" ] && ! grep -q 'Brellow' "$tmp/README.txt" && fail "README.txt is not the readme"
[ -f "$tmp/LICENSE.txt" ] && ! grep -q 'MIT License' "$tmp/LICENSE.txt" && fail "LICENSE.txt is not the licence"
[ "$fails" -eq 0 ] && echo "$(basename "$zip"): Brellow.exe ($format, stripped), README.txt and LICENSE.txt"
exit "$fails"
