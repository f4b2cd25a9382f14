#!/usr/bin/env bash
# Remakes the pictures in docs/screenshots/: the main window at 1366 x 768 and 800 x 600 and
# the options dialog, each on a private X server (Xvfb with openbox) against the bundled R72
# simulator on a pseudo serial port. Nothing is sent onto any network.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One picture run: screen size, picture name, and what to do before the grab.
shoot() {
  local size=$1 name=$2 action=$3
  local display
  exec {fd}<> <(:)
  Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp > "$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(cat "$work/display")"
  DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)

  local home="$work/home-$name"
  mkdir -p "$home"
  mkfifo "$work/sim-$name.cmd"
  build/bin/kavrel-r72sim --pty "$home/tty" < <(tail -f "$work/sim-$name.cmd") > "$work/sim-$name.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$home/tty" ] && break; sleep 0.1; done
  printf '[R72]\nUseCOM=True\nDevice=%s\n[WINDOW]\nFormState=2\n' "$home/tty" > "$home/Kavrel R72.ini"
  DISPLAY=$display KAVREL_HOME=$home build/bin/kavrel > "$work/kavrel-$name.log" 2>&1 &
  local kavrel=$!
  pids+=($kavrel)
  local window=""
  for _ in $(seq 100); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Kavrel R72$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the main window did not show" >&2; cat "$work/kavrel-$name.log" >&2; exit 1; }
  DISPLAY=$display xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

  # A little life: the unit on Wi-Fi, a text from base, a reply typed and sent.
  echo "net 19" > "$work/sim-$name.cmd"
  sleep 2
  echo "text Base|Convoy 2 is at the checkpoint. Wait for us there." > "$work/sim-$name.cmd"
  sleep 2
  DISPLAY=$display xdotool type --delay 20 "Understood, holding at the checkpoint."
  DISPLAY=$display xdotool key Return
  sleep 5
  DISPLAY=$display xdotool type --delay 20 "Fuel at 40 %"
  eval "$action"
  sleep 1
  DISPLAY=$display build/bin/kavrel-grab "$out/$name.png"
  kill "$kavrel" 2>/dev/null || true
  wait "$kavrel" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pids=()
  rm -f "$work/display"
  echo "made $out/$name.png"
}

shoot 1366x768 main-1366x768 ":"
shoot 800x600 main-800x600 ":"
shoot 1366x768 options 'DISPLAY=$display xdotool key alt+v; sleep 0.5; DISPLAY=$display xdotool key o'
