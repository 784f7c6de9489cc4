#!/usr/bin/env bash
# Installs what is missing (everything the tests need), builds (the Linux program with its tests
# and, cross-built, the Windows one), and runs every test tier: core, app, media, desktop,
# windows, packages; the MCI media engine and the suites built for Windows, both architectures,
# under Wine; then the core and app tests once more under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The Windows program, cross-built: x86-64 and i686, with the core, app, win32 and MCI test
# suites built for Windows, and packed. The windows tier of the Linux build runs each
# Brellow.exe under the Wine of its architecture.
bash scripts/build-windows.sh
bash scripts/build.sh -DBRELLOW_TESTS=ON -DBRELLOW_WINDOWS_EXE="$PWD/build-win64/app/Brellow.exe" \
  -DBRELLOW_WINDOWS_EXE_32="$PWD/build-win32/app/Brellow.exe"
(cd build && ctest --output-on-failure --timeout 900 "$@")

# Each architecture's suites under its own Wine (64-bit, and 32-bit in a 32-bit prefix): the MCI
# media engine's own tests, then the core, app and win32 suites in a prefix made for the run.
for arch in win64 win32; do
  if [ $arch = win32 ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "NOT RUN: the 32-bit Windows suites (no 32-bit Wine that starts here:" \
      "install-deps.sh installs it where the kernel runs 32-bit programs)" >&2
    continue
  fi
  export BRELLOW_WINE_ARCH=$arch
  (cd build-$arch && ctest --output-on-failure --timeout 900 -L mci)
  bash tests/windows/wine_env.sh run \
    ctest --test-dir build-$arch --output-on-failure --timeout 900 -L windows -LE mci
done
unset BRELLOW_WINE_ARCH

cmake -S . -B build-sanitize -G Ninja -DBRELLOW_BACKEND=none -DBRELLOW_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target brellow_core_tests brellow_app_tests
(
  cd build-sanitize
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -L 'core|app'
)
