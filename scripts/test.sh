#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier: core, app, media, desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
ctest --output-on-failure --timeout 900 "$@"
