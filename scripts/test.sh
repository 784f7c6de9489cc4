#!/usr/bin/env bash
# Installs what is missing, builds (the Linux program and, cross-built, the Windows one), and runs
# every test tier: core, app, media, desktop, windows; the MCI media engine built for Windows,
# under Wine; then the core and app tests once more under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The Windows program, cross-built: x86-64 (run under Wine by the windows tier) and i686
# (compiled only: these machines run no 32-bit code), with the core, app and MCI test suites
# built for Windows, and packed.
bash scripts/build-windows.sh
bash scripts/build.sh -DBRELLOW_WINDOWS_EXE="$PWD/build-win64/app/Brellow.exe" \
  -DBRELLOW_WINDOWS_EXE_32="$PWD/build-win32/app/Brellow.exe"
(cd build && ctest --output-on-failure --timeout 900 "$@")

# The MCI media engine's own tests, cross-built for 64-bit Windows and run under Wine.
(cd build-win64 && ctest --output-on-failure --timeout 900 -L mci)
# The core and app suites built for 64-bit Windows, under Wine in a prefix made for this run.
bash tests/windows/wine_env.sh run \
  ctest --test-dir build-win64 --output-on-failure --timeout 900 -L windows -LE mci

cmake -S . -B build-sanitize -G Ninja -DBRELLOW_BACKEND=none -DBRELLOW_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target brellow_core_tests brellow_app_tests
(
  cd build-sanitize
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -L 'core|app'
)
