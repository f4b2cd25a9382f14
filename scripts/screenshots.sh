#!/usr/bin/env bash
# Remakes the pictures in docs/screenshots/: the main window at 1366 x 768 and 800 x 600 (and by
# day and by night with the map), the
# find bar over the history, the map with a route, a map pack with the unit's trail, place
# names at country and at city level, the Find Place box,
# the options dialog and (as root) the Wi-Fi dialog, each on a private X server (Xvfb with openbox) against the bundled R72
# simulator on a pseudo serial port. Nothing is sent onto any network.
# KAVREL_BIN_DIR: the programs of an existing build (nothing is installed or built then);
# ONLY: the names of the pictures to remake, separated by spaces (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${KAVREL_BIN_DIR:-build/bin}
if [ -z "${KAVREL_BIN_DIR:-}" ]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh
fi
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
  local size=$1 name=$2 action=$3 ini=${4:-}
  if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" $name "* ]]; then return 0; fi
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
  "$bin"/kavrel-r72sim --pty "$home/tty" < <(tail -f "$work/sim-$name.cmd") > "$work/sim-$name.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$home/tty" ] && break; sleep 0.1; done
  printf '[R72]\nUseCOM=True\nDevice=%s\n[WINDOW]\nFormState=2\n%b' "$home/tty" "$ini" > "$home/Kavrel R72.ini"
  DISPLAY=$display KAVREL_HOME=$home "$bin"/kavrel > "$work/kavrel-$name.log" 2>&1 &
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
  DISPLAY=$display "$bin"/kavrel-grab "$out/$name.png"
  kill "$kavrel" 2>/dev/null || true
  wait "$kavrel" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pids=()
  rm -f "$work/display"
  echo "made $out/$name.png"
}

# The Wi-Fi dialog: the program in IP mode, so in a network namespace of its own (its presence
# broadcast must reach no real network), with dbusmock's NetworkManager as its system bus.
shoot_wifi() {
  if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" wifi "* ]]; then return 0; fi
  local display
  Xvfb -displayfd 1 -screen 0 1366x768x24 -nolisten tcp > "$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(cat "$work/display")"
  DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  mkdir -p "$work/bus"
  cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
  dbus-daemon --config-file="$work/bus.conf" --print-address=1 --nofork --nopidfile > "$work/bus.address" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/bus.address" ] && break; sleep 0.1; done
  local bus
  bus=$(head -n1 "$work/bus.address")
  DBUS_SYSTEM_BUS_ADDRESS=$bus /usr/bin/python3 -m dbusmock --system --template networkmanager > /dev/null 2>&1 &
  pids+=($!)
  DBUS_SYSTEM_BUS_ADDRESS=$bus /usr/bin/python3 - <<'PY'
import time, dbus
bus = dbus.SystemBus()
for _ in range(50):
    if bus.name_has_owner('org.freedesktop.NetworkManager'):
        break
    time.sleep(0.1)
mock = dbus.Interface(bus.get_object('org.freedesktop.NetworkManager', '/org/freedesktop'), 'org.freedesktop.DBus.Mock')
dev = mock.AddWiFiDevice('wlan0', 'wlan0', dbus.UInt32(30))
nm = bus.get_object('org.freedesktop.NetworkManager', dev)
dbus.Interface(nm, 'org.freedesktop.DBus.Mock').AddProperty(
    'org.freedesktop.NetworkManager.Device.Wireless', 'ActiveAccessPoint', dbus.ObjectPath('/'))
for name, ssid, strength in (('ap1', 'R72-0417', 82), ('ap2', 'R72-0522', 47), ('ap3', 'R72-0103', 21)):
    ap = mock.AddAccessPoint(dev, name, ssid, '00:11:22:33:44:55', dbus.UInt32(2), dbus.UInt32(2412),
                             dbus.UInt32(54000), dbus.Byte(strength), dbus.UInt32(0x188))
    for prop, value in (('Flags', dbus.UInt32(1)), ('RsnFlags', dbus.UInt32(0x188))):
        mock.SetProperty(ap, 'org.freedesktop.NetworkManager.AccessPoint', prop, value)
PY
  local home="$work/home-wifi"
  mkdir -p "$home"
  printf '[R72]\nUseCOM=False\n[WINDOW]\nFormState=2\n' > "$home/Kavrel R72.ini"
  DISPLAY=$display DBUS_SYSTEM_BUS_ADDRESS=$bus KAVREL_HOME=$home \
    unshare -n sh -c 'ip link set lo up && exec "$0"' "$bin"/kavrel > "$work/kavrel-wifi.log" 2>&1 &
  pids+=($!)
  local dialog=""
  for _ in $(seq 100); do
    dialog=$(DISPLAY=$display xdotool search --onlyvisible --name '^Select Wi-Fi Network' 2>/dev/null | head -n1 || true)
    [ -n "$dialog" ] && break
    local main
    main=$(DISPLAY=$display xdotool search --onlyvisible --name '^Kavrel R72$' 2>/dev/null | head -n1 || true)
    if [ -n "$main" ]; then
      DISPLAY=$display xdotool windowactivate --sync "$main" key alt+v >/dev/null 2>&1 || true
      sleep 0.3
      DISPLAY=$display xdotool key s >/dev/null 2>&1 || true
    fi
    sleep 0.5
  done
  [ -n "$dialog" ] || { echo "the Wi-Fi dialog did not show" >&2; cat "$work/kavrel-wifi.log" >&2; exit 1; }
  sleep 1.5
  DISPLAY=$display "$bin"/kavrel-grab "$out/wifi.png"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pids=()
  rm -f "$work/display"
  echo "made $out/wifi.png"
}

shoot 1366x768 main-1366x768 ":"
shoot 800x600 main-800x600 ":"
shoot 1366x768 history-find 'DISPLAY=$display xdotool key ctrl+f; sleep 0.3; DISPLAY=$display xdotool type --delay 20 checkpoint'
# The map following the unit, with a route to a right-clicked point.
shoot 1366x768 map 'DISPLAY=$display xdotool key alt+m; sleep 0.3; DISPLAY=$display xdotool key f; sleep 2
  DISPLAY=$display xdotool mousemove 1150 260 click 3; sleep 0.5
  DISPLAY=$display xdotool mousemove_relative 30 12 click 1; sleep 1' '[MAPS]\nUseMapPoint=True\n'
# A map pack with the trail the unit leaves, the view following it.
python3 scripts/demo-pack.py "$work/demo.mbtiles" 48.0 -3.0
shoot 1366x768 map-pack-trail 'echo "pos 48.0 -3.0" > "$work/sim-$name.cmd"; echo "speed 400" > "$work/sim-$name.cmd"
  echo "heading 60" > "$work/sim-$name.cmd"; sleep 8; echo "heading 150" > "$work/sim-$name.cmd"; sleep 6
  DISPLAY=$display xdotool key alt+m; sleep 0.3; DISPLAY=$display xdotool key g; sleep 0.5
  DISPLAY=$display xdotool key alt+m; sleep 0.3; DISPLAY=$display xdotool key f; sleep 4' \
  "[MAPS]\nUseMapPoint=True\nTilePack=$work/demo.mbtiles\n"
# Place names: the unit in the middle of France seen whole, then beside Lyon seen from 40 km. Map ›
# Go To Current Location comes down to 10 km; each Map › Zoom Out doubles that.
names_at() {
  echo "pos $1 $2" > "$work/sim-$name.cmd"; sleep 3
  DISPLAY=$display xdotool key alt+m; sleep 0.3; DISPLAY=$display xdotool key g; sleep 0.5
  for _ in $(seq "$3"); do DISPLAY=$display xdotool key alt+m; sleep 0.2; DISPLAY=$display xdotool key o; sleep 0.2; done
  sleep 1
}
shoot 1366x768 map-names-country 'names_at 46.8 2.4 7' '[MAPS]\nUseMapPoint=True\n'
shoot 1366x768 map-names-city 'names_at 45.725 4.80 2' '[MAPS]\nUseMapPoint=True\n'
# Map › Find Place with a few letters typed.
shoot 1366x768 find-place 'names_at 45.725 4.80 2; DISPLAY=$display xdotool key ctrl+g; sleep 0.5
  DISPLAY=$display xdotool type --delay 40 gren; sleep 0.5; DISPLAY=$display xdotool key Down; sleep 0.3' \
  '[MAPS]\nUseMapPoint=True\n'
# The same moment by day and by night: the map with place names where the unit is.
shoot 1366x768 main-day-1366x768 'names_at 46.8 2.4 6' '[GENERAL]\nNightMode=Off\n[MAPS]\nUseMapPoint=True\n'
shoot 1366x768 main-night-1366x768 'names_at 46.8 2.4 6' '[GENERAL]\nNightMode=On\n[MAPS]\nUseMapPoint=True\n'
shoot 1366x768 options 'DISPLAY=$display xdotool key alt+v; sleep 0.5; DISPLAY=$display xdotool key o'
if [ "$(id -u)" -eq 0 ]; then shoot_wifi; else echo "the Wi-Fi dialog needs root (a network namespace): skipped"; fi
