#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kavrel R72 with its own demo folder.
# The demo uses the serial link, so the program sends nothing onto any network.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

demo="$PWD/build/demo-home"
mkdir -p "$demo"
if [ ! -f "$demo/Kavrel R72.ini" ]; then
  printf '[R72]\nUseCOM=True\nPort=1\n[WINDOW]\nFormState=0\n' > "$demo/Kavrel R72.ini"
fi
export KAVREL_HOME="$demo"
export KAVREL_LOG="${KAVREL_LOG:-stderr}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running offscreen (set DISPLAY to see the window)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec build/bin/kavrel
