#!/usr/bin/env bash
# Installs what is missing, builds, and starts Brellow. It lives in the notification area: the
# splash shows for two seconds, then five tray icons appear.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/app/Brellow
