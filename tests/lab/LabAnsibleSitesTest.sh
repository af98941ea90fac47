#!/usr/bin/env bash
# The collection's module drives two sites from one playbook run: each
# inventory host (connection local) stands for a site whose devices sit on
# a lab segment of its own, and reaches them through a wrapper, given as the
# module's executable, that runs vxinstall-cli in that segment's tool
# namespace.
#
#   LabAnsibleSitesTest.sh VXINSTALL_CLI VXDEVSIM LAB_SCRIPT COLLECTION_DIR PLAYBOOK
#
#   site a  10.77.1.1 at 2.4.1 already, enabled; 10.77.1.2 without the app
#   site b  10.77.1.1, 10.77.1.2 without the app; 10.77.1.3 stops every
#           installation with "endcode" 3 (no space), used by the last run only
#
# Runs, in this order (the collection from the source tree):
#   1. check and diff mode with version 2.4.1: nothing uploaded; the devices
#      that would change are all but site a's 10.77.1.1, each device says
#      what a run would do, and the diff shows each device's version before
#      and after (site a mixed: one device at the version, one without it)
#   2. without version (so with force), in diff mode: every device
#      installed, changed, each simulator has the package with its SHA-256;
#      the diff says that no version was read
#   3. with version 2.4.1: nothing changed, no upload at any simulator
#   4. with version 2.4.1 and site b's third device: site b's task fails and
#      names the device and its cause; site a's task succeeds
#   5. the same with fail_on_device_error false, each site's devices found by
#      a broadcast search (the credentials reach the tool as the default row
#      "*" on its standard input): both tasks ok, site b's with rc 1 and one
#      warning, naming the device and its cause
#   6. credentials from a file others can read, as its default row "*": the
#      tool's warning reaches each task; nothing changed
#   7. no credentials: both tasks fail before any device is contacted
#
# Needs root, iproute2 and ansible-playbook (exits 77, "skipped", otherwise).
# The two labs are scripts/lab runs, one inside the other: each tears its
# namespaces down on every exit; every run is bounded by timeout(1).
set -u

if [ "${1:-}" = --inside-site-a ]; then
  # Lab a's tool namespace: lab b around the runs.
  shift
  export SITE_A_NS=$LAB_TOOL_NS SITE_A_DEVICES=$LAB_DEVICES
  exec "$LAB_SCRIPT" --vxdevsim "$DEVSIM" --profile "$WORK/plain.json" --profile "$WORK/plain.json" \
    --profile "$WORK/no-space.json" --record-dir "$WORK/records-b" -- bash "$0" --inside-site-b
fi

if [ "${1:-}" != --inside-site-b ]; then
  cli=$1 devsim=$2 lab=$3 collection=$4 playbook=$5
  if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! command -v ansible-playbook >/dev/null; then
    echo "skipped: needs root, iproute2 and ansible-playbook"
    exit 77
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/labsites.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/records-a" "$work/records-b" "$work/collections/ansible_collections/tessivar" "$work/home"
  ln -s "$(cd "$collection" && pwd)" "$work/collections/ansible_collections/tessivar/vxinstall"
  app='{"appNo": 56, "enable": true, "version": "2.4.1"}'
  # A PIN that no hash, address or time in the output could hold by chance.
  common='"credentials": {"id": "admin", "pin": "Pin-Kq7xZ"}, "install": {"version": "2.4.1"}'
  echo "{$common}" > "$work/plain.json"
  echo "{$common, \"applications\": [$app]}" > "$work/current.json"
  echo "{$common, \"faults\": [{\"command\": \"getInstallStatus\", \"action\": \"stop\", \"endcode\": 3}]}" \
    > "$work/no-space.json"
  head -c 70000 /dev/urandom > "$work/orvanta-2.4.1.bin"
  export CLI=$cli DEVSIM=$devsim LAB_SCRIPT=$lab PLAYBOOK=$playbook WORK=$work
  timeout -s TERM -k 20 600 "$lab" --vxdevsim "$devsim" --profile "$work/current.json" \
    --profile "$work/plain.json" --record-dir "$work/records-a" -- bash "$0" --inside-site-a
  exit $?
fi

# Lab b's tool namespace: the playbook runs and the checks.
export SITE_B_NS=$LAB_TOOL_NS SITE_B_DEVICES=$LAB_DEVICES
read -r -a devices_a <<< "$SITE_A_DEVICES"
read -r -a devices_b <<< "$SITE_B_DEVICES"

for site in a b; do
  ns_var=SITE_${site^^}_NS
  cat > "$WORK/site-$site-cli" <<EOF
#!/bin/sh
# vxinstall-cli at site $site: run in that segment's tool namespace.
XDG_CONFIG_HOME="$WORK/config-$site" TMPDIR="$WORK" exec ip netns exec "${!ns_var}" "$CLI" "\$@"
EOF
  chmod +x "$WORK/site-$site-cli"
done

# inventory FILE SITE_B_DEVICES...
inventory() {
  local file=$1; shift
  python3 - "$file" "$WORK" "${devices_a[0]} ${devices_a[1]}" "$*" <<'PY'
import json, sys
path, work, site_a, site_b = sys.argv[1:5]
hosts = {}
for name, devices in (('site-a', site_a), ('site-b', site_b)):
    hosts[name] = dict(ansible_connection='local', ansible_python_interpreter='/usr/bin/python3',
                       vxinstall_cli='%s/%s-cli' % (work, name), vx_devices=devices.split())
group_vars = dict(orvanta_package=work + '/orvanta-2.4.1.bin', vx_admin_id='admin', vx_admin_pin='Pin-Kq7xZ')
with open(path, 'w') as out:
    json.dump({'sites': {'hosts': hosts, 'vars': group_vars}}, out)
PY
}
inventory "$WORK/sites.json" "${devices_b[0]}" "${devices_b[1]}"
inventory "$WORK/sites-failing.json" "${devices_b[@]}"

# The plays of runs 5 to 7: the module's task with the options given.
# task_play FILE NAME OPTIONS...: OPTIONS are YAML lines of the task.
task_play() {
  local file=$1 name=$2; shift 2
  {
    printf -- '- name: %s\n  hosts: sites\n  gather_facts: false\n  tasks:\n' "$name"
    printf -- '    - name: %s\n      tessivar.vxinstall.app:\n' "$name"
    printf -- '        package: "{{ orvanta_package }}"\n'
    printf -- '        executable: "{{ vxinstall_cli }}"\n        version: "2.4.1"\n'
    printf -- '        %s\n' "$@"
  } > "$file"
}
task_play "$WORK/allowed.yml" "Failures allowed" 'search: true' 'fail_on_device_error: false' \
  'credentials: {admin_id: "{{ vx_admin_id }}", admin_pin: "{{ vx_admin_pin }}"}'
task_play "$WORK/from-file.yml" "Credentials from a file" 'targets: "{{ vx_devices }}"' \
  "credentials_file: $WORK/devices.csv"
task_play "$WORK/no-credentials.yml" "No credentials" 'targets: "{{ vx_devices }}"'
printf 'address,admin_id,admin_pin,remote_pin\n*,admin,Pin-Kq7xZ,\n' > "$WORK/devices.csv"
chmod 644 "$WORK/devices.csv"

# [BOOK=PLAYBOOK] play NAME INVENTORY [ARGS...]: the playbook (default: the
# lab's), each host's result in $WORK/tree-NAME/HOST, the output in
# $WORK/NAME.out; the exit status.
play() {
  local name=$1 inv=$2; shift 2
  HOME="$WORK/home" ANSIBLE_COLLECTIONS_PATH="$WORK/collections" ANSIBLE_LOCAL_TEMP="$WORK/home/tmp" \
    ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_CALLBACKS_ENABLED=ansible.builtin.tree \
    ANSIBLE_CALLBACK_TREE_DIR="$WORK/tree-$name" ANSIBLE_INVENTORY_UNPARSED_WARNING=0 \
    timeout -s TERM -k 10 180 ansible-playbook -i "$inv" "${BOOK:-$PLAYBOOK}" "$@" > "$WORK/$name.out" 2>&1
}

# check NAME EXPECTED_STATUS STATUS PYTHON_CHECKS: the checks print one
# line per failure. They see `result(host)`, `uploads(site, address)` (the
# install commands a simulator took), `commands(site, address)` (all of
# them), `package(site, address)`, `recap()` (failed tasks by host) and
# `output` (the play's output, its lines joined as Ansible wraps them).
failures=0
check() {
  local name=$1 expected=$2 status=$3 problems
  problems=$(python3 - "$WORK" "$name" "$4" <<'PY'
import hashlib, json, os, sys
work, name, checks = sys.argv[1:4]
def result(host):
    with open(os.path.join(work, 'tree-' + name, host)) as f:
        return json.load(f)
def record(site, address):
    with open(os.path.join(work, 'records-' + site, address + '.json')) as f:
        return json.load(f)
def uploads(site, address):
    return sum(1 for c in record(site, address)['commands'] if c.get('command') == 'install')
def commands(site, address):
    return len(record(site, address)['commands'])
def package(site, address):
    return record(site, address).get('package') or {}
with open(os.path.join(work, name + '.out')) as f:
    raw_output = f.read()
output = ' '.join(raw_output.split())
def recap():
    import re
    return dict(re.findall(r"^(site-[ab]) +:.* failed=([0-9]+)", raw_output, re.M))
with open(os.path.join(work, 'orvanta-2.4.1.bin'), 'rb') as f:
    sha256 = hashlib.sha256(f.read()).hexdigest()
def expect(what, ok):
    if not ok:
        print(what)
try:
    exec(checks)
except Exception as error:  # a missing result or record is a failure too
    print('%s: %r' % (type(error).__name__, error))
PY
)
  if [ "$status" != "$expected" ]; then
    problems+=$'\n'"ansible-playbook exit status $status, expected $expected"
  fi
  if [ -n "${problems//[$'\n ']/}" ]; then
    echo "FAIL: $name:$problems"
    echo "--- $name.out"; cat "$WORK/$name.out"
    failures=$((failures + 1))
  fi
}

a1=${devices_a[0]} a2=${devices_a[1]} b1=${devices_b[0]} b2=${devices_b[1]} b3=${devices_b[2]}
export A1=$a1 A2=$a2 B1=$b1 B2=$b2 B3=$b3

# The commands each simulator has taken so far, by site and address.
snapshot() {
  python3 - "$WORK" "$a1 $a2" "${devices_b[*]}" <<'PY'
import json, os, sys
work, site_a, site_b = sys.argv[1:4]
def commands(site, address):
    path = os.path.join(work, 'records-' + site, address + '.json')
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        return len(json.load(f)['commands'])
print(json.dumps({s: {a: commands(s, a) for a in devices.split()} for s, devices in (('a', site_a), ('b', site_b))}))
PY
}

play check "$WORK/sites.json" --check --diff -e orvanta_version=2.4.1
check check 0 $? '
A1, A2, B1, B2 = (os.environ[k] for k in ("A1", "A2", "B1", "B2"))
a, b = result("site-a"), result("site-b")
expect("site a would change", a["changed"] is True)
expect("site a: would change %r" % a.get("changed_devices"), a.get("changed_devices") == [A2])
expect("site a: counts %r" % a.get("counts"), a["counts"]["up_to_date"] == 1 and a["counts"]["ready"] == 1)
expect("site b: would change %r" % b.get("changed_devices"), b.get("changed_devices") == [B1, B2])
seen = [(d["address"], d.get("check_result"), d.get("version_before")) for d in a["devices"]]
expect("site a: devices %r" % seen, seen == [(A1, "up_to_date", "2.4.1"), (A2, "install", "")])
# The mixed site: one device stays at the version, the other would get it.
expect("the diff of site a:\n" + raw_output,
       " %s: 2.4.1\n-%s: not installed\n+%s: 2.4.1\n" % (A1, A2, A2) in raw_output)
for site, address in (("a", A1), ("a", A2), ("b", B1), ("b", B2)):
    expect("check mode uploaded to %s at site %s" % (address, site), uploads(site, address) == 0)
'

play first "$WORK/sites.json" --diff
check first 0 $? '
A1, A2, B1, B2 = (os.environ[k] for k in ("A1", "A2", "B1", "B2"))
lines = raw_output.splitlines()
for address in (A1, A2):
    expect("the diff of %s with force:\n%s" % (address, raw_output),
           "-%s: not read" % address in lines and "+%s: installed" % address in lines)
for host, site, addresses in (("site-a", "a", [A1, A2]), ("site-b", "b", [B1, B2])):
    r = result(host)
    expect("%s not changed" % host, r["changed"] is True)
    expect("%s: installed %r" % (host, r.get("counts")), r["counts"]["installed"] == 2)
    for device in r["devices"]:
        expect("%s: %s" % (host, device), device["status_name"] == "STATUS_SUCCEEDED" and device["changed"])
    for address in addresses:
        expect("site %s, %s: package %r" % (site, address, package(site, address)),
               package(site, address).get("sha256") == sha256)
'

# The uploads each simulator has taken so far.
python3 - "$WORK" "$a1 $a2" "$b1 $b2" > "$WORK/uploads.json" <<'PY'
import json, os, sys
work, site_a, site_b = sys.argv[1:4]
def uploads(site, address):
    with open(os.path.join(work, 'records-' + site, address + '.json')) as f:
        return sum(1 for c in json.load(f)['commands'] if c.get('command') == 'install')
print(json.dumps({s: {a: uploads(s, a) for a in devices.split()} for s, devices in (('a', site_a), ('b', site_b))}))
PY
play second "$WORK/sites.json" -e orvanta_version=2.4.1
check second 0 $? '
for host in ("site-a", "site-b"):
    r = result(host)
    expect("%s changed" % host, r["changed"] is False)
    expect("%s: %r" % (host, r.get("counts")), r["counts"]["up_to_date"] == 2 and r["counts"]["installed"] == 0)
with open(os.path.join(work, "uploads.json")) as f:
    before = json.load(f)
for site, counts in before.items():
    for address, count in counts.items():
        expect("site %s, %s: uploaded to again" % (site, address), uploads(site, address) == count)
'

play failing "$WORK/sites-failing.json" -e orvanta_version=2.4.1
check failing 2 $? '
B3 = os.environ["B3"]
a, b = result("site-a"), result("site-b")
# The saved results leave out "failed": the recap tells.
expect("failed tasks by host %r" % recap(), recap() == {"site-a": "0", "site-b": "1"})
expect("site a: %r" % a.get("counts"), a["changed"] is False and a["counts"]["up_to_date"] == 2)
msg = b.get("msg", "")
expect("site b: message %r" % msg, B3 in msg and "STATUS_NO_SPACE" in msg and "device end code 3" in msg)
expect("site b: failed devices %r" % b.get("failed_devices"), b.get("failed_devices") == [B3])

'

BOOK=$WORK/allowed.yml play allowed "$WORK/sites-failing.json"
check allowed 0 $? '
B3 = os.environ["B3"]
a, b = result("site-a"), result("site-b")
expect("failed tasks by host %r" % recap(), recap() == {"site-a": "0", "site-b": "0"})
expect("site a: %r" % a.get("counts"), a["changed"] is False and a["counts"]["up_to_date"] == 2)
expect("site b: rc %r, failed devices %r" % (b.get("rc"), b.get("failed_devices")),
       b.get("rc") == 1 and b.get("failed_devices") == [B3] and b["changed"] is False)
warning = "[WARNING]: %s: STATUS_NO_SPACE: " % B3
expect("one warning naming %s and its cause:\n%s" % (B3, output),
       output.count(warning) == 1 and output.count("[WARNING]:") == 1 and "device end code 3" in output)
'

BOOK=$WORK/from-file.yml play from-file "$WORK/sites.json"
check from-file 0 $? '
for host in ("site-a", "site-b"):
    r = result(host)
    expect("%s: %r" % (host, r.get("counts")), r["changed"] is False and r["counts"]["up_to_date"] == 2)
# Ansible shows a warning that several hosts gave once.
warning = "[WARNING]: credentials file %s/devices.csv can be read by other users" % work
expect("the tool warning:\n%s" % output, warning in output)
'

snapshot > "$WORK/commands.json"
BOOK=$WORK/no-credentials.yml play no-credentials "$WORK/sites-failing.json"
check no-credentials 2 $? '
expect("failed tasks by host %r" % recap(), recap() == {"site-a": "1", "site-b": "1"})
for host in ("site-a", "site-b"):
    msg = result(host).get("msg", "")
    expect("%s: message %r" % (host, msg), "one of the following is required: credentials, credentials_file" in msg)
with open(os.path.join(work, "commands.json")) as f:
    before = json.load(f)
for site, counts in before.items():
    for address, count in counts.items():
        expect("site %s, %s: contacted without credentials" % (site, address), commands(site, address) == count)
for run in ("check", "first", "second", "failing", "allowed", "from-file", "no-credentials"):
    expect("the PIN in the output of " + run, "Pin-Kq7xZ" not in open(os.path.join(work, run + ".out")).read())
'

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "all checks passed"
