#!/usr/bin/env bash
# Prints the sizes of the packages built from this tree (scripts/build-deb.sh,
# scripts/build-windows.sh), as a Markdown table: the pages that talk about sizes point here
# instead of keeping figures that the next build changes. What is not built is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
bytes() { printf "%'d bytes" "$(stat -c %s "$1")"; }
echo "| What | Size |"
echo "|---|---|"
for deb in build-deb/*.deb; do
  [ -f "$deb" ] || continue
  extra=""
  case "$deb" in
    *dbgsym*) ;;
    *) extra=" ($(dpkg-deb -f "$deb" Installed-Size) KiB installed)" ;;
  esac
  echo "| \`${deb##*/}\` | $(bytes "$deb")$extra |"
done
for dir in build-win64 build-win32; do
  for f in "$dir"/Brellow-*.msi "$dir"/Brellow-*.zip; do
    if [ -f "$f" ]; then echo "| \`${f##*/}\` | $(bytes "$f") |"; fi
  done
  if [ -f "$dir/app/dist/Brellow.exe" ]; then
    echo "| \`Brellow.exe\` shipped ($dir) | $(bytes "$dir/app/dist/Brellow.exe"); as built $(bytes "$dir/app/Brellow.exe") |"
  fi
  if [ -f "$dir/Brellow.exe.debug" ]; then
    echo "| \`Brellow.exe.debug\` ($dir) | $(bytes "$dir/Brellow.exe.debug") |"
  fi
done
