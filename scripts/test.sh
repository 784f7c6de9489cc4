#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier: core, app, media, desktop; then the
# core and app tests once more under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && ctest --output-on-failure --timeout 900 "$@")

cmake -S . -B build-sanitize -G Ninja -DBRELLOW_BACKEND=none -DBRELLOW_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target brellow_core_tests brellow_app_tests
cd build-sanitize
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -L 'core|app'
