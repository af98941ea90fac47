#!/usr/bin/env bash
# sweep_lab.sh — a routed lab for sweep_bench: the swept /16 lies behind a
# router namespace, as a remote subnet does, and one command runs in the
# tool's namespace.
#
#   sweep_lab.sh --fleet FILE --vxdevsim PATH [--ready-timeout S] -- COMMAND [ARG...]
#
# FILE holds "ADDRESS PROFILE" lines (vxdevsim --fleet), every ADDRESS in
# 10.80.0.0/16. The lab:
#
#   tool    eth0 10.79.0.1/30, 10.80.0.0/16 via 10.79.0.2 (and nothing else)
#   router  r0 10.79.0.2/30, r1 10.79.1.1/30; forwarding on;
#           blackhole 10.80.0.0/16; one 10.80.x.y/32 via 10.79.1.2 per device
#   fleet   eth0 10.79.1.2/30 and every device address as a /32, default
#           via 10.79.1.1; one "vxdevsim --fleet FILE"
#
# A datagram to a silent address of the /16 dies at the router's blackhole:
# no namespace ever resolves it, so the sweep adds no neighbour entry (the
# neighbour table and its gc_thresh3 are the machine's, shared by every
# namespace; a router with the /16 on-link would leave one FAILED entry per
# silent address). Each namespace holds one neighbour entry: its peer.
#
# Namespaces are named "vxlab-<pid>-<id>-*", so "scripts/lab --clean" removes
# those of a crashed run. Everything is torn down on exit, after a failure
# and after an interrupt; COMMAND's exit status is the lab's. Needs root.
set -uo pipefail

die() { echo "sweep_lab: $*" >&2; exit 2; }

fleet="" vxdevsim="" ready_timeout=60
while [ $# -gt 0 ]; do
  case "$1" in
    --fleet) [ $# -ge 2 ] || die "--fleet needs a file"; fleet="$2"; shift 2 ;;
    --vxdevsim) [ $# -ge 2 ] || die "--vxdevsim needs a path"; vxdevsim="$2"; shift 2 ;;
    --ready-timeout) [ $# -ge 2 ] || die "--ready-timeout needs seconds"; ready_timeout="$2"; shift 2 ;;
    --) shift; break ;;
    *) die "unknown option: $1" ;;
  esac
done
[ $# -gt 0 ] || die "no command given"
[ "$(id -u)" -eq 0 ] || die "needs root (network namespaces)"
[ -r "$fleet" ] || die "fleet file not readable: $fleet"
[ -x "$vxdevsim" ] || die "vxdevsim not found: $vxdevsim"
while read -r addr _; do
  case "$addr" in 10.80.*.*) ;; '') ;; *) die "$addr lies outside 10.80.0.0/16" ;; esac
done < "$fleet"

RUN_ID="$$-$(od -An -N2 -tx2 /dev/urandom | tr -d ' ')"
NS_BASE="vxlab-${RUN_ID}"
TOOL_NS="${NS_BASE}-tool"
ROUTER_NS="${NS_BASE}-router"
FLEET_NS="${NS_BASE}-fleet"
LAB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sweeplab.XXXXXX")
namespaces=()
sim_pid="" cmd_pid=""

teardown() {
  local rc=$? ns p
  trap - EXIT INT TERM
  [ -n "$cmd_pid" ] && kill -TERM "$cmd_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null
  for _ in $(seq 20); do
    { [ -n "$cmd_pid" ] && kill -0 "$cmd_pid" 2>/dev/null; } || { [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; } || break
    sleep 0.1
  done
  for ns in "${namespaces[@]}"; do
    p=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -n "$p" ] && kill -KILL $p 2>/dev/null
  done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$LAB_DIR"
  exit $rc
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() { echo "sweep_lab: $*" >&2; exit 3; }

add_ns() {
  ip netns add "$1" || fail "cannot create namespace $1"
  namespaces+=("$1")
  ip -n "$1" link set lo up || fail "cannot bring lo up in $1"
  ip netns exec "$1" sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6; echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6' 2>/dev/null
}

add_ns "$TOOL_NS"
add_ns "$ROUTER_NS"
add_ns "$FLEET_NS"
ip -n "$ROUTER_NS" link add r0 type veth peer name eth0 netns "$TOOL_NS" || fail "cannot link tool and router"
ip -n "$ROUTER_NS" link add r1 type veth peer name eth0 netns "$FLEET_NS" || fail "cannot link router and fleet"

ip -n "$TOOL_NS" addr add 10.79.0.1/30 dev eth0 || fail "cannot address the tool"
ip -n "$TOOL_NS" link set eth0 up
ip -n "$TOOL_NS" route add 10.80.0.0/16 via 10.79.0.2 || fail "cannot route in the tool namespace"

ip -n "$ROUTER_NS" addr add 10.79.0.2/30 dev r0 || fail "cannot address the router"
ip -n "$ROUTER_NS" addr add 10.79.1.1/30 dev r1 || fail "cannot address the router"
ip -n "$ROUTER_NS" link set r0 up
ip -n "$ROUTER_NS" link set r1 up
ip netns exec "$ROUTER_NS" sysctl -qw net.ipv4.ip_forward=1 || fail "cannot turn forwarding on"
ip -n "$ROUTER_NS" route add blackhole 10.80.0.0/16 || fail "cannot add the blackhole route"

ip -n "$FLEET_NS" addr add 10.79.1.2/30 dev eth0 || fail "cannot address the fleet"
ip -n "$FLEET_NS" link set eth0 up
ip -n "$FLEET_NS" route add default via 10.79.1.1 || fail "cannot route in the fleet namespace"

# One batch per namespace instead of one command per device.
while read -r addr _; do
  [ -n "$addr" ] && echo "route add ${addr}/32 via 10.79.1.2 dev r1"
done < "$fleet" > "$LAB_DIR/router.batch"
while read -r addr _; do
  [ -n "$addr" ] && echo "addr add ${addr}/32 dev eth0"
done < "$fleet" > "$LAB_DIR/fleet.batch"
ip -n "$ROUTER_NS" -batch "$LAB_DIR/router.batch" || fail "cannot route the devices"
ip -n "$FLEET_NS" -batch "$LAB_DIR/fleet.batch" || fail "cannot address the devices"

setsid ip netns exec "$FLEET_NS" "$vxdevsim" --fleet "$fleet" > "$LAB_DIR/fleet.out" 2> "$LAB_DIR/fleet.log" &
sim_pid=$!
deadline=$(( SECONDS + ready_timeout ))
until grep -qx ready "$LAB_DIR/fleet.out" 2>/dev/null; do
  kill -0 "$sim_pid" 2>/dev/null || { tail -n 20 "$LAB_DIR/fleet.log" >&2; fail "the simulator ended before ready"; }
  [ $SECONDS -lt $deadline ] || { tail -n 20 "$LAB_DIR/fleet.log" >&2; fail "the simulator was not ready within ${ready_timeout}s"; }
  sleep 0.1
done

export LAB_RUN_ID="$RUN_ID" LAB_PID=$$ LAB_TOOL_NS="$TOOL_NS" LAB_TOOL_IF=eth0 LAB_TOOL_ADDRESS=10.79.0.1
export LAB_ROUTER_NS="$ROUTER_NS" LAB_DIR="$LAB_DIR"
ip netns exec "$TOOL_NS" "$@" &
cmd_pid=$!
trap 'kill -INT "$cmd_pid" 2>/dev/null' INT
trap 'kill -TERM "$cmd_pid" 2>/dev/null' TERM
while kill -0 "$cmd_pid" 2>/dev/null; do wait "$cmd_pid"; done
wait "$cmd_pid"
rc=$?
cmd_pid=""
exit $rc
