#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier: core, app, media, desktop; then the
# core and app tests once more under the address and undefined-behaviour sanitizers; and the MCI
# media engine built for Windows, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && ctest --output-on-failure --timeout 900 "$@")

# The MCI media engine, cross-built for 64-bit Windows and run under Wine.
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DBRELLOW_BACKEND=win32 -DBRELLOW_WERROR=$werror >/dev/null
cmake --build build-win64 -j"$(nproc)" --target brellow_mci_tests
(cd build-win64 && ctest --output-on-failure --timeout 900 -L mci)

cmake -S . -B build-sanitize -G Ninja -DBRELLOW_BACKEND=none -DBRELLOW_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target brellow_core_tests brellow_app_tests
cd build-sanitize
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -L 'core|app'
