#!/usr/bin/env bash
# Builds Brellow for Windows on a Debian machine: installs what is missing (mingw-w64, Wine,
# GoogleTest's source), cross-builds the 64-bit (build-win64/) and 32-bit (build-win32/) program
# and test suites with the installer (Brellow-<version>-win64.msi), packs
# Brellow-<version>-win64.zip and Brellow-<version>-win32.zip, and prints where everything is.
# Extra arguments go to both CMake configurations. Warnings are errors in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

declare -A dirs=([x86_64]=build-win64 [i686]=build-win32)
for arch in x86_64 i686; do
  dir=${dirs[$arch]}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
    -DBRELLOW_BACKEND=win32 -DBRELLOW_WERROR=$werror "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
done

echo
for arch in x86_64 i686; do
  dir=${dirs[$arch]}
  echo "Brellow.exe ($arch): $PWD/$dir/app/Brellow.exe"
  for t in "$dir"/tests/*.exe; do
    [ -f "$t" ] && echo "  tests ($arch): $PWD/$t"
  done
done
for arch in x86_64 i686; do
  (cd "${dirs[$arch]}" && cpack -G ZIP >/dev/null)
done
echo "Portable zips: $(ls "$PWD"/build-win64/Brellow-*-win64.zip) $(ls "$PWD"/build-win32/Brellow-*-win32.zip)"
if ls build-win64/Brellow-*-win64.msi >/dev/null 2>&1; then
  echo "Installer:    $(ls "$PWD"/build-win64/Brellow-*-win64.msi)"
fi
echo "Debug information of the shipped Brellow.exe: $PWD/build-win64/Brellow.exe.debug (32-bit: $PWD/build-win32/Brellow.exe.debug)"
echo "Run the tests under Wine: bash tests/windows/wine_env.sh run ctest --test-dir build-win64 -L windows"
echo "  (32-bit: BRELLOW_WINE_ARCH=win32 bash tests/windows/wine_env.sh run ctest --test-dir build-win32 -L windows)"
