#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (warnings are errors in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B build -G Ninja -DBRELLOW_WERROR=$werror "$@" >/dev/null
cmake --build build -j"$(nproc)"
