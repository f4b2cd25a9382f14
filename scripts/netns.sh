#!/usr/bin/env bash
# Private networks for tests and the IP demo, made of network namespaces (root only).
#
#   netns.sh up PREFIX N [--watch PID]  namespaces PREFIX-1..PREFIX-N, namespace i holding
#                                       192.168.0.i/24 on eth0, all joined by a bridge in
#                                       namespace PREFIX-br. With --watch, a detached watcher
#                                       runs `down PREFIX` once process PID is gone.
#   netns.sh down PREFIX                kills what runs in them and deletes them (no error
#                                       when they are absent)
#   netns.sh exec PREFIX I CMD...       runs CMD inside namespace I
#   netns.sh name PREFIX I              prints the name of namespace I
#
# Nothing is created in the machine's own namespace, not even for a moment: each veth pair
# is made inside the bridge namespace with its peer put straight into namespace i. The
# default route on eth0 sends 255.255.255.255 to the other namespaces and nowhere else.
# `up` exits 77 when this machine cannot make namespaces, so tests can skip.
set -uo pipefail

script="$(readlink -f "$0")"

die() { echo "netns.sh: $*" >&2; exit 1; }
skip() { echo "netns.sh: cannot create network namespaces: $*" >&2; exit 77; }

check_prefix() {
  [[ "$1" =~ ^[A-Za-z0-9_.][A-Za-z0-9_.-]{0,40}$ ]] || die "bad prefix '$1'"
}

# Namespaces of this prefix that exist now.
existing() {
  ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$(printf '%s' "$1" | sed 's/[.]/\\./g')-(br|[0-9]+)\$" || true
}

kill_inside() {
  local ns pids=() left=()
  for ns in "$@"; do mapfile -t -O "${#pids[@]}" pids < <(ip netns pids "$ns" 2>/dev/null); done
  [ "${#pids[@]}" -gt 0 ] && kill -TERM "${pids[@]}" 2>/dev/null
  # Give them a moment to close cleanly, then take the rest down.
  for _ in $(seq 20); do
    left=()
    for ns in "$@"; do mapfile -t -O "${#left[@]}" left < <(ip netns pids "$ns" 2>/dev/null); done
    [ "${#left[@]}" -eq 0 ] && return 0
    sleep 0.1
  done
  kill -KILL "${left[@]}" 2>/dev/null
  return 0
}

down() {
  local prefix="$1" list
  check_prefix "$prefix"
  mapfile -t list < <(existing "$prefix")
  [ "${#list[@]}" -eq 0 ] && return 0
  kill_inside "${list[@]}"
  for ns in "${list[@]}"; do ip netns del "$ns" 2>/dev/null; done
  return 0
}

up() {
  local prefix="$1" n="$2" watch="${3:-}"
  check_prefix "$prefix"
  [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -ge 1 ] && [ "$n" -le 250 ] || die "N must be 1..250"
  [ "$(id -u)" -eq 0 ] || skip "not root"
  command -v ip >/dev/null || skip "no 'ip' command (install iproute2)"
  [ -z "$(existing "$prefix")" ] && [ ! -e "/run/netns/$prefix-br" ] || die "namespaces $prefix-* already exist"

  trap 'down "$prefix"' EXIT
  local br="$prefix-br"
  ip netns add "$br" 2>/dev/null || skip "'ip netns add' failed"
  ip -n "$br" link set lo up || exit 1
  ip -n "$br" link add br0 type bridge 2>/dev/null || skip "no bridge support in this kernel"
  ip -n "$br" link set br0 up || exit 1
  local i ns
  for i in $(seq "$n"); do
    ns="$prefix-$i"
    ip netns add "$ns" || exit 1
    ip -n "$ns" link set lo up || exit 1
    ip -n "$br" link add "p$i" type veth peer name eth0 netns "$ns" || exit 1
    ip -n "$br" link set "p$i" master br0 up || exit 1
    ip -n "$ns" addr add "192.168.0.$i/24" brd + dev eth0 || exit 1
    ip -n "$ns" link set eth0 up || exit 1
    ip -n "$ns" route add default dev eth0 || exit 1
  done
  trap - EXIT

  if [ -n "$watch" ]; then
    # Detached (own session, no inherited pipes) so it outlives a killed test or demo.
    setsid bash "$script" watch "$prefix" "$watch" </dev/null >/dev/null 2>&1 &
  fi
  return 0
}

watch() {
  local prefix="$1" pid="$2"
  while kill -0 "$pid" 2>/dev/null; do
    [ -e "/run/netns/$prefix-br" ] || exit 0
    sleep 1
  done
  down "$prefix"
}

cmd="${1:-}"
case "$cmd" in
  up)
    [ $# -eq 3 ] || { [ $# -eq 5 ] && [ "$4" = "--watch" ]; } || die "usage: netns.sh up PREFIX N [--watch PID]"
    up "$2" "$3" "${5:-}"
    ;;
  down)
    [ $# -eq 2 ] || die "usage: netns.sh down PREFIX"
    down "$2"
    ;;
  exec)
    [ $# -ge 4 ] || die "usage: netns.sh exec PREFIX I CMD..."
    check_prefix "$2"
    ns="$2-$3"
    shift 3
    exec ip netns exec "$ns" "$@"
    ;;
  name)
    [ $# -eq 3 ] || die "usage: netns.sh name PREFIX I"
    echo "$2-$3"
    ;;
  watch)
    [ $# -eq 3 ] || die "usage: netns.sh watch PREFIX PID"
    watch "$2" "$3"
    ;;
  *)
    sed -n '2,16s/^# \{0,1\}//p' "$script" >&2
    exit 2
    ;;
esac
