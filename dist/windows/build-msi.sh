#!/usr/bin/env bash
# Builds the Windows installer from Brellow.wxs with wixl, then writes into it the two things
# wixl cannot be told (it ignores WiX's AllowSameVersionUpgrades and a File's DefaultVersion):
# - the upgrade rule takes in the same version: every build of the package is a new product
#   (a new product code), and one of the version already installed must replace it, not stand
#   beside it in the installed programs. Versions up to and including this one are replaced;
#   a newer one installed still refuses this package (the launch condition);
# - Brellow.exe's file version in the File table, which Windows Installer compares before it
#   replaces an installed file.
#
#   build-msi.sh OUT VERSION FILE_VERSION PUBLISHER EXE ICON README LICENSE
# VERSION has three fields (major.minor.build), FILE_VERSION four; the files are paths relative to
# the current folder, as wixl takes them (cmake/WindowsPackage.cmake runs it in the build folder).
set -euo pipefail
[ $# -eq 8 ] || { echo "usage: build-msi.sh OUT VERSION FILE_VERSION PUBLISHER EXE ICON README LICENSE" >&2; exit 2; }
out=$1 version=$2 file_version=$3 publisher=$4
wxs=$(dirname "$0")/Brellow.wxs
rm -f "$out"
wixl --arch x64 -o "$out" -D Version="$version" -D Publisher="$publisher" -D Exe="$5" \
  -D Icon="$6" -D Readme="$7" -D License="$8" "$wxs"

property() { msiinfo export "$out" Property | tr -d '\r' | awk -F'\t' -v p="$1" '$1 == p {print $2}'; }
code=$(property UpgradeCode)
[ -n "$code" ] || { echo "build-msi.sh: $out has no UpgradeCode" >&2; exit 1; }
# The Upgrade table's columns are its key: the row is replaced, not updated. Attributes 513:
# migrate the features' states (1) and include the maximum version (512).
msibuild "$out" -q "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'"
msibuild "$out" -q "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES ('$code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
msibuild "$out" -q "UPDATE File SET Version = '$file_version' WHERE File = 'BrellowExe'"

# What was written is read back: a query msibuild could not run must not leave a package that
# quietly lacks it.
rows=$(msiinfo export "$out" Upgrade | tr -d '\r' |
  awk -F'\t' -v v="$version" '$3 == v && $5 == 513 && $7 == "WIX_UPGRADE_DETECTED"' | wc -l)
files=$(msiinfo export "$out" File | tr -d '\r' |
  awk -F'\t' -v v="$file_version" '$1 == "BrellowExe" && $5 == v' | wc -l)
if [ "$rows" -ne 1 ] || [ "$files" -ne 1 ]; then
  echo "build-msi.sh: the upgrade rule or the file version did not reach $out" >&2
  rm -f "$out"
  exit 1
fi
