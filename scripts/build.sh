#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (warnings are errors in CI).
#   bash scripts/build.sh [--run] [CMAKE_ARGUMENT...]
# --run installs only what building and running the program need (install-deps.sh --run).
set -euo pipefail
cd "$(dirname "$0")/.."
share=()
if [ "${1:-}" = --run ]; then
  share=(--run)
  shift
fi
bash scripts/install-deps.sh "${share[@]}"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B build -G Ninja -DBRELLOW_WERROR=$werror "$@" >/dev/null
cmake --build build -j"$(nproc)"
