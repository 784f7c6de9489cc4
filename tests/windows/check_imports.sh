#!/usr/bin/env bash
# Brellow.exe stands alone: the only DLLs it imports are Windows' own, so nothing has to be put
# beside it. Fails naming any other DLL (a C++ runtime, a threads library, a toolkit), and any of
# the three the program loads only when first needed (the common dialogs at the first file
# dialog, winmm and ole32 at the first song): imported, they would be loaded with the program.
#   check_imports.sh OBJDUMP BRELLOW.EXE
set -uo pipefail
objdump=${1:?usage: check_imports.sh OBJDUMP BRELLOW.EXE}
exe=${2:?}
[ -f "$exe" ] || { echo "no $exe"; exit 1; }
imports=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
[ -n "$imports" ] || { echo "$exe imports nothing: not a Windows executable?"; exit 1; }
echo "$exe imports: $(tr '\n' ' ' <<<"$imports")"
bad=0
for dll in $imports; do
  case $dll in
    kernel32.dll | user32.dll | gdi32.dll | shell32.dll | msvcrt.dll | advapi32.dll | shcore.dll) ;;
    comdlg32.dll | winmm.dll | ole32.dll) echo "loaded with the program, not when first needed: $dll"; bad=1 ;;
    *) echo "not one of Windows' own: $dll"; bad=1 ;;
  esac
done
"$objdump" -f "$exe" | grep -q 'pei-' || { echo "$exe is not a PE executable"; bad=1; }
exit "$bad"
