#!/usr/bin/env bash
# Demo of Kavrel R72 reaching the R72 over its Wi-Fi (IP mode), for root, on an already
# built tree (bash scripts/build.sh).
#
#   sudo --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR bash scripts/demo-ip.sh [--second]
#
# IP mode broadcasts, so everything runs in a private network of namespaces (scripts/netns.sh)
# that reaches nothing else: the simulated R72 at 192.168.0.1 (TCP 4004, heartbeat), the
# program at 192.168.0.2 with its files in build/demo-ip-home, and with --second another
# copy at 192.168.0.3 (build/demo-ip-home-2). The simulator reads its commands from this
# terminal (type help). Closing the program, `quit` or Ctrl+C ends it all and deletes the
# namespaces.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

second=0
for arg in "$@"; do
  case "$arg" in
    --second) second=1 ;;
    -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "demo-ip.sh: unknown argument '$arg' (see --help)" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "demo-ip.sh: needs root, to make the private network it runs in. Try:" >&2
  echo "  sudo --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR bash scripts/demo-ip.sh" >&2
  exit 1
fi
for bin in build/bin/kavrel build/bin/kavrel-r72sim; do
  [ -x "$bin" ] || { echo "demo-ip.sh: $bin is missing; build first: bash scripts/build.sh" >&2; exit 1; }
done

prefix="kvdemo$$"
pids=()
cleanup() {
  trap - EXIT INT TERM
  # SIGTERM first, so each program saves its settings.
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for _ in $(seq 50); do
    alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  bash scripts/netns.sh down "$prefix"
  echo "demo-ip.sh: stopped; private network removed." >&2
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --watch: should this script be killed outright, the namespaces still go.
bash scripts/netns.sh up "$prefix" 3 --watch $$
rc=$?
if [ "$rc" -ne 0 ]; then
  [ "$rc" -eq 77 ] && echo "demo-ip.sh: this machine cannot make network namespaces." >&2
  exit 1
fi

# Under sudo, the X authority usually stays with the desktop user.
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -n "${SUDO_USER:-}" ]; then
  userhome=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  [ -f "$userhome/.Xauthority" ] && export XAUTHORITY="$userhome/.Xauthority"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running offscreen (set DISPLAY to see the window)." >&2
  export QT_QPA_PLATFORM=offscreen
fi

# Settings for IP mode; whatever else the folder holds is kept.
prepare_home() {
  local home="$1" ini="$1/Kavrel R72.ini"
  mkdir -p "$home"
  if [ ! -f "$ini" ]; then
    printf '[R72]\nUseCOM=False\n[IP]\nAddress=192.168.0.1\nPort=4004\n[WINDOW]\nFormState=0\n' >"$ini"
  else
    sed -i 's/^\([ \t]*UseCOM[ \t]*=\).*/\1False/I' "$ini"
  fi
}

# Starts a program copy in namespace $1 with folder $2, its lines tagged with $3.
start_program() {
  prepare_home "$2"
  KAVREL_HOME="$PWD/$2" KAVREL_LOG=stderr \
    bash scripts/netns.sh exec "$prefix" "$1" build/bin/kavrel \
    > >(sed -u "s/^/[$3] /") 2>&1 </dev/null &
  pids+=($!)
}

start_program 2 build/demo-ip-home kavrel
[ "$second" -eq 1 ] && start_program 3 build/demo-ip-home-2 kavrel-2

echo "R72 simulator at 192.168.0.1:4004; type its commands here (help lists them)." >&2
# Explicit stdin: a background job would otherwise read /dev/null.
bash scripts/netns.sh exec "$prefix" 1 build/bin/kavrel-r72sim --listen 192.168.0.1:4004 --heartbeat <&0 &
pids+=($!)

# The first of them to end ends the demo.
wait -n "${pids[@]}"
exit 0
