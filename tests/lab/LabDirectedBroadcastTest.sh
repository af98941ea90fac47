#!/usr/bin/env bash
# "search --broadcast SUBNET" (in CIDR form or as the broadcast address)
# reaches a device on a routed segment whose router forwards directed
# broadcasts, and not one on a segment whose router does not.
#
#   LabDirectedBroadcastTest.sh VXINSTALL_CLI VXDEVSIM
#
# The lab (network namespaces only; nothing touches the machine's own):
#
#   tool      eth0 10.79.10.1/30 (default route, via router A)
#             eth1 10.79.20.1/30 (10.78.2.0/24 via router B)
#   router A  10.79.10.2/30, 10.78.1.1/24; forwarding, bc_forwarding on
#   router B  10.79.20.2/30, 10.78.2.1/24; forwarding, bc_forwarding off
#   device A  10.78.1.10/24 behind router A, one vxdevsim
#   device B  10.78.2.10/24 behind router B, one vxdevsim
#
# A sweep of both device addresses first shows that both answer across
# their routers; the broadcast search with both subnets' broadcast addresses
# must then list device A alone.
#
# Needs root and iproute2 (exits 77, "skipped", otherwise). Every tool run
# is bounded by timeout(1); the namespaces and simulators are removed on
# every exit. Namespaces are named "vxlab-<pid>-<id>-*", so that
# "scripts/lab --clean" removes those of a crashed run.
set -u
cli=$1 devsim=$2
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then echo "skipped: needs root and iproute2"; exit 77; fi

base="vxlab-$$-$(od -An -N2 -tx2 /dev/urandom | tr -d ' ')"
dir=$(mktemp -d "${TMPDIR:-/tmp}/labdbc.XXXXXX")
namespaces=()
pids=()
cleanup() {
  local ns p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 20); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
  for ns in "${namespaces[@]}"; do
    p=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$p" ] && kill -KILL $p 2>/dev/null
  done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

die() { echo "FAIL: $*"; exit 1; }

add_ns() {
  ip netns add "$base-$1" || die "cannot create namespace $base-$1"
  namespaces+=("$base-$1")
  ip -n "$base-$1" link set lo up
  ip netns exec "$base-$1" sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6' 2>/dev/null
}
# link NS_A IF_A ADDR_A NS_B IF_B ADDR_B
link() {
  ip -n "$base-$1" link add "$2" type veth peer name "$5" netns "$base-$4" || die "cannot link $1 and $4"
  ip -n "$base-$1" addr add "$3" dev "$2" && ip -n "$base-$1" link set "$2" up || die "cannot address $1"
  ip -n "$base-$4" addr add "$6" dev "$5" && ip -n "$base-$4" link set "$5" up || die "cannot address $4"
}
# router NS FORWARD_BROADCASTS(0|1)
router() {
  local key
  for key in net.ipv4.ip_forward=1 net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.all.bc_forwarding=$2 \
             net.ipv4.conf.wan.bc_forwarding=$2 net.ipv4.conf.lan.bc_forwarding=$2; do
    ip netns exec "$base-$1" sysctl -qw "$key" || die "cannot set $key in $1"
  done
}

for ns in tool ra rb da db; do add_ns "$ns"; done
link tool eth0 10.79.10.1/30 ra wan 10.79.10.2/30
link tool eth1 10.79.20.1/30 rb wan 10.79.20.2/30
link ra lan 10.78.1.1/24 da eth0 10.78.1.10/24
link rb lan 10.78.2.1/24 db eth0 10.78.2.10/24
router ra 1
router rb 0
ip -n "$base-tool" route add default via 10.79.10.2 || die "cannot route the tool"
ip -n "$base-tool" route add 10.78.2.0/24 via 10.79.20.2 || die "cannot route the tool"
ip -n "$base-da" route add default via 10.78.1.1 || die "cannot route device A"
ip -n "$base-db" route add default via 10.78.2.1 || die "cannot route device B"

echo '{"productName":"Vx C3500","deviceName":"Routed","tandrilVersion":"3.5","neridVersion":"3.6"}' > "$dir/device.json"
for d in a:10.78.1.10 b:10.78.2.10; do
  setsid ip netns exec "$base-d${d%%:*}" "$devsim" --address "${d#*:}" --profile "$dir/device.json" \
    > "$dir/${d%%:*}.out" 2> "$dir/${d%%:*}.log" &
  pids+=($!)
done
for d in a b; do
  for _ in $(seq 300); do grep -qx ready "$dir/$d.out" 2>/dev/null && break; sleep 0.1; done
  grep -qx ready "$dir/$d.out" || { cat "$dir/$d.log"; die "device $d not ready within 30 s"; }
done

# The tool, in its namespace, with its settings and log in the test's folder.
tool() {
  XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir" timeout -s TERM -k 5 60 ip netns exec "$base-tool" "$cli" "$@"
}
# The addresses of the "devices" of a --json document, one per line, sorted.
# (jsoncpp writes one member per line; the members of the document are
# indented least.)
listed() {
  awk '/"devices" *:/ { match($0, /^[ \t]*/); indent = RLENGTH; inside = 1; next }
       inside && /^[ \t]*"/ { match($0, /^[ \t]*/); if (RLENGTH == indent) inside = 0 }
       inside && /"address" *:/ { gsub(/.*"address" *: *"|".*/, ""); print }' "$1" | sort
}

failures=0
check() { # WHAT EXPECTED GOT
  if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}

tool search --json 10.78.1.10 10.78.2.10 > "$dir/sweep.json"
check "sweep exit status" 0 $?
check "devices the sweep lists" "10.78.1.10 10.78.2.10" "$(listed "$dir/sweep.json" | xargs)"

tool search --json --broadcast 10.78.1.0/24 --broadcast 10.78.2.255 > "$dir/broadcast.json"
check "broadcast search exit status" 0 $?
check "devices the broadcast search lists" "10.78.1.10" "$(listed "$dir/broadcast.json" | xargs)"

if [ "$failures" -ne 0 ]; then
  for f in sweep broadcast; do echo "--- $f.json"; cat "$dir/$f.json"; done
  exit 1
fi
echo "all checks passed"
