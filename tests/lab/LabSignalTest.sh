#!/usr/bin/env bash
# A signal to a lab reaches its command, once per signal, and the lab tears
# down after the command has ended and exits with its status.
#
#   LabSignalTest.sh LAB_SCRIPT VXDEVSIM
#
# Needs root and iproute2 (exits 77, "skipped", otherwise). The lab is started
# in a session of its own, as from a script: no terminal passes the signal.
# (A shell starts a background job with SIGINT ignored, and bash cannot trap
# a signal ignored on entry: env gives the lab the default handling back.)
set -u
lab=$1 devsim=$2
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then echo "skipped: needs root and iproute2"; exit 77; fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/labsig.XXXXXX")
lab_pid=""
cleanup() { [ -n "$lab_pid" ] && kill -KILL "$lab_pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
echo '{}' > "$dir/device.json"

# The command: counts the signals it gets (one line each in $MARKS), and once
# it has $WANT of them waits half a second for any extra one, then exits with
# $STATUS. It gives up after 30 s.
cat > "$dir/command.sh" <<'SCRIPT'
#!/usr/bin/env bash
n=0
trap 'n=$((n + 1)); echo INT >> "$MARKS"' INT
trap 'n=$((n + 1)); echo TERM >> "$MARKS"' TERM
echo "$LAB_PID $LAB_RUN_ID" > "$MARKS.ready"
for _ in $(seq 300); do
  if [ "$n" -ge "$WANT" ]; then sleep 0.5; exit "$STATUS"; fi
  sleep 0.1
done
exit 1
SCRIPT
chmod +x "$dir/command.sh"

failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# Waits up to $2 tenths of a second for the condition "$1".
wait_for() { local i; for (( i = 0; i < $2; i++ )); do eval "$1" && return 0; sleep 0.1; done; return 1; }

# signal, how many are sent, the command's status, the lab's expected status
while read -r sig count status expected; do
  case="$sig x$count"
  marks="$dir/marks-$sig-$count"
  MARKS="$marks" WANT="$count" STATUS="$status" \
    env --default-signal=INT setsid -w "$lab" --vxdevsim "$devsim" --profile "$dir/device.json" -- "$dir/command.sh" \
    < /dev/null > "$dir/lab.log" 2>&1 &
  job=$!
  if ! wait_for '[ -s "$marks.ready" ]' 600; then
    fail "the command did not start"; cat "$dir/lab.log"; kill -TERM "$job" 2>/dev/null; wait "$job"; continue
  fi
  read -r lab_pid run_id < "$marks.ready"
  for (( k = 1; k <= count; k++ )); do
    kill -"$sig" "$lab_pid"
    # The next signal only once the command has seen this one.
    wait_for '[ "$(cat "$marks" 2>/dev/null | wc -l)" -ge $k ]' 100 || break
  done
  if ! wait_for '! kill -0 "$lab_pid" 2>/dev/null' 300; then
    fail "the lab did not end"; kill -KILL "$lab_pid" 2>/dev/null
  fi
  wait "$job"; rc=$?
  lab_pid=""
  got=$(grep -c . "$marks" 2>/dev/null)
  bad=$(grep -vcx "$sig" "$marks" 2>/dev/null)
  [ "${got:-0}" -eq "$count" ] || fail "the command got ${got:-0} signals, not $count"
  [ "${bad:-0}" -eq 0 ] || fail "the command got another signal than $sig"
  [ "$rc" -eq "$expected" ] || { fail "the lab exited $rc, not $expected"; cat "$dir/lab.log"; }
  left=$(ip netns list 2>/dev/null | awk '{print $1}' | grep "^vxlab-${run_id}-")
  [ -z "$left" ] || fail "namespaces left: $left"
done <<'CASES'
INT 1 130 130
INT 2 130 130
TERM 1 143 143
CASES

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $(( failures > 0 ))
