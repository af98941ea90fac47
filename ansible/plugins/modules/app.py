#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 Tessivar. All rights reserved.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: app
short_description: Install the Orvanta application on Vx multifunction devices
version_added: "1.0.0"
description:
  - Runs C(vxinstall-cli install --json) on the managed host and returns the
    result of every device.
  - The devices are the addresses and ranges in I(targets), or those a search
    from the managed host finds (I(search)). A broadcast search stops at the
    router, so run the module on one host per site.
  - A device that already runs I(version), enabled, is not uploaded to. The
    task reports C(changed) only when a device was uploaded to, and a second
    run of the same play changes nothing. I(force=true) installs on every
    device instead, whatever it runs.
  - Credentials never reach the command line or the environment of
    C(vxinstall-cli). I(credentials) reach it on standard input, as the
    default row C(*) of a credentials file; I(credentials_file) names a file
    on the managed host. The PINs appear in no returned value, log line or
    failure message. Without credentials the module does not run the tool,
    and the tool contacts no device.
  - The task fails when a device failed, naming each such device and the
    cause; with C(fail_on_device_error=false) it succeeds with one warning
    per failed device.
  - Every warning of C(vxinstall-cli) (such as a credentials file that other
    users can read) becomes a warning of the task.
author:
  - Tessivar (vxinstall@tessivar.example)
requirements:
  - C(vxinstall-cli) (Debian package vxinstall-cli) on the managed host.
  - Python on the managed host; nothing else.
options:
  package:
    description:
      - Path of the application package (C(.bin)) on the managed host.
    type: path
    required: true
  targets:
    description:
      - Device addresses (dotted IPv4) and CIDR ranges such as C(10.0.0.0/28).
      - At most 4096 addresses in all.
      - Mutually exclusive with I(search).
    type: list
    elements: str
  search:
    description:
      - C(true) installs on every supported device that a broadcast search of
        the managed host's segment finds.
      - A list of addresses and CIDR ranges installs on every supported device
        that a sweep of those ranges finds (at most 4096 addresses in all, as
        for I(targets); C(vxinstall-cli search) alone sweeps up to a C(/8));
        see I(rate).
      - C(false) or an empty list is the same as leaving it out.
      - Mutually exclusive with I(targets).
    type: raw
  rate:
    description:
      - Datagrams per second of the sweep when I(search) is a list of ranges
        (C(--rate)), 1 to 100000. The tool's default (2000) applies when it
        is not given.
    type: int
  credentials:
    description:
      - The same credentials for every device.
      - One of I(credentials) and I(credentials_file) is required.
      - Mutually exclusive with I(credentials_file).
    type: dict
    suboptions:
      admin_id:
        description: The device administrator's ID.
        type: str
        required: true
      admin_pin:
        description: The device administrator's PIN.
        type: str
        required: true
      remote_pin:
        description: The remote-access PIN, for devices that need one.
        type: str
        default: ''
  credentials_file:
    description:
      - Path on the managed host of a credentials file with one row per
        device (C(address,admin_id,admin_pin,remote_pin)), as
        C(vxinstall-cli --credentials) reads it. Keep it private (mode 0600).
      - A row with the address C(*) holds the credentials of every device
        without a row of its own; I(search) needs it.
      - Without I(targets) or I(search), the file's addresses are the devices.
      - Mutually exclusive with I(credentials).
    type: path
  version:
    description:
      - The application version the devices should run
        (C(--unless-version)). A device that reports it, enabled, is left
        alone and counted as up to date.
      - Required unless I(force=true).
    type: str
  force:
    description:
      - Install on every device, whatever version it runs, and report
        C(changed). I(version) is then not used.
    type: bool
    default: false
    version_added: 2.0.0
  threads:
    description: Installations at a time (C(--threads), 1 to 256).
    type: int
  max_failures:
    description:
      - Start no more installations once this many devices have failed
        (C(--max-failures)).
    type: int
  timeout:
    description:
      - Seconds to wait for each answer of a device's installer service
        (C(--request-timeout), 1 to 86400).
    type: int
  executable:
    description:
      - The command to run, by name on the managed host's C(PATH) or by path.
    type: str
    default: vxinstall-cli
  fail_on_device_error:
    description:
      - Fail the task when a device failed. With C(false), the task succeeds
        (C(changed) when a device was installed) with one warning per failed
        device that names it and the cause; the result keeps I(rc) and says
        C(failed=false).
    type: bool
    default: true
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
    details:
      - Runs C(vxinstall-cli install --check), which logs in to every device
        and reads its application list without uploading. Each device's
        I(check_result) says what a run would do (C(install), C(up_to_date),
        or why it would fail, such as C(unreachable) or
        C(credentials_refused)); C(changed) says whether some device would
        be uploaded to.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: full
    details:
      - One line per device with the application version it ran before and
        the one it runs after (in check mode, would run). That is I(version)
        for a device installed on, the same as before for the others.
      - C(not installed) stands for a device without the application,
        C(not read) for one whose version was not read (with I(force), or a
        device out of reach).
  platform:
    description: Target OS/families that can be operated against.
    support: N/A
    platforms: posix
'''

EXAMPLES = r'''
- name: Install the Orvanta application at every site
  hosts: site_hosts
  tasks:
    - name: Orvanta 2.4.1 on the devices of this site
      tessivar.vxinstall.app:
        package: /srv/orvanta/orvanta-2.4.1.bin
        search: true
        version: "2.4.1"
        credentials:
          admin_id: "{{ vx_admin_id }}"
          admin_pin: "{{ vx_admin_pin }}"
          remote_pin: "{{ vx_remote_pin }}"
      register: orvanta

- name: Named devices and a range, per-device credentials from a file
  tessivar.vxinstall.app:
    package: /srv/orvanta/orvanta-2.4.1.bin
    targets:
      - 10.20.1.15
      - 10.20.4.0/28
    credentials_file: /etc/vxinstall/devices.csv
    version: "2.4.1"
    threads: 4
    max_failures: 3
    timeout: 60

- name: Sweep two routed subnets gently, and report failures without failing
  tessivar.vxinstall.app:
    package: /srv/orvanta/orvanta-2.4.1.bin
    search:
      - 10.30.0.0/22
      - 10.31.8.0/24
    rate: 500
    version: "2.4.1"
    credentials:
      admin_id: admin
      admin_pin: "{{ vx_admin_pin }}"
    fail_on_device_error: false

- name: Install again on named devices, whatever they run
  tessivar.vxinstall.app:
    package: /srv/orvanta/orvanta-2.4.1.bin
    targets:
      - 10.20.1.15
    force: true
    credentials_file: /etc/vxinstall/devices.csv
'''

RETURN = r'''
changed:
  description: Whether a device was uploaded to (in check mode, would be).
  returned: always
  type: bool
devices:
  description: One entry per device of the run, in the order of addresses.
  returned: when the tool ran
  type: list
  elements: dict
  contains:
    address:
      description: The device's IPv4 address.
      type: str
      sample: 10.20.1.15
    device_name:
      description: The device's name, as the device gave it.
      type: str
    status:
      description: The outcome's number.
      type: int
      sample: 2
    status_name:
      description: The outcome's name.
      type: str
      sample: STATUS_SUCCEEDED
    message:
      description: The outcome for people, with the cause of a failure.
      type: str
      sample: installed
    detail:
      description: The cause of a failure as the tool found it, when it gave one.
      type: str
    install_result:
      description: The result of the installation, when one ran.
      type: int
    seconds:
      description: Seconds from the start of the run until the outcome was final.
      type: float
    changed:
      description: Whether the device was (in check mode, would be) uploaded to.
      type: bool
    version_before:
      description:
        - The application version the device reported before anything was
          uploaded; an empty string when the application was not installed.
        - Null when it was not read (with I(force), or a device that was not
          reached or refused the log-in).
      type: str
      sample: 2.4.0
    check_result:
      description:
        - What a run would do on the device, in check mode only.
        - C(install), C(up_to_date), C(unreachable), C(credentials_refused),
          C(not_supported), C(failed) or C(not_run) (the check was stopped
          before it reached the device).
      returned: in check mode
      type: str
      sample: install
changed_devices:
  description: Addresses of the devices that were (in check mode, would be) uploaded to.
  returned: when the tool ran
  type: list
  elements: str
failed_devices:
  description: Addresses of the devices that failed.
  returned: when the tool ran
  type: list
  elements: str
counts:
  description: How many devices ended how.
  returned: when the tool ran
  type: dict
  contains:
    installed:
      description: Devices installed (not in check mode).
      type: int
    up_to_date:
      description: Devices that already ran I(version).
      type: int
    ready:
      description: Devices ready to install (check mode).
      type: int
    failed:
      description: Devices that failed.
      type: int
    not_run:
      description: Devices never started (the run was stopped, or I(max_failures) was reached).
      type: int
    total:
      description: All devices of the run.
      type: int
search_error:
  description: Why a search could not send its requests, with the address, when that ended it.
  returned: when the tool ran a search that could not send
  type: str
  sample: 'cannot send to 255.255.255.255: network is unreachable'
summary:
  description: The tool's summary line.
  returned: when the tool ran
  type: str
package:
  description: The package as the run began (name, size, sha256).
  returned: when the tool ran
  type: dict
rc:
  description: The exit status of vxinstall-cli.
  returned: when the tool ran
  type: int
cmd:
  description: The command line that ran (it holds no credentials).
  returned: when the tool ran
  type: list
  elements: str
'''

import ipaddress
import json

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_native

# How the tool ends (its exit statuses).
EXIT_ALL_SUCCEEDED = 0
EXIT_SOME_FAILED = 1

# Addresses one run may name, as the tool counts them.
MAX_ADDRESSES = 4096

# How the tool's warnings begin on its standard error.
WARNING_PREFIX = 'vxinstall-cli: warning: '

# Outcomes that are no failure. A device that is ready counts only in check
# mode, where no device is installed.
OK_STATUSES = ('STATUS_SUCCEEDED', 'STATUS_UP_TO_DATE')
CHECK_READY_STATUS = 'STATUS_PENDING'
NOT_RUN_STATUS = 'STATUS_NOT_RUN'

# What a check found a device would come to, by the tool's status name.
CHECK_RESULTS = dict(
    STATUS_PENDING='install',
    STATUS_UP_TO_DATE='up_to_date',
    STATUS_CONNECT_FAILED='unreachable',
    STATUS_AUTH_FAILED='credentials_refused',
    STATUS_NOT_SUPPORTED='not_supported',
    STATUS_NOT_RUN='not_run',
)

# The diff's words for a version that is not a version.
NOT_INSTALLED = 'not installed'
NOT_READ = 'not read'

ARGUMENT_SPEC = dict(
    package=dict(type='path', required=True),
    targets=dict(type='list', elements='str'),
    search=dict(type='raw'),
    rate=dict(type='int'),
    credentials=dict(
        type='dict',
        options=dict(
            admin_id=dict(type='str', required=True),
            admin_pin=dict(type='str', required=True, no_log=True),
            remote_pin=dict(type='str', default='', no_log=True),
        ),
    ),
    credentials_file=dict(type='path'),
    version=dict(type='str'),
    force=dict(type='bool', default=False),
    threads=dict(type='int'),
    max_failures=dict(type='int'),
    timeout=dict(type='int'),
    executable=dict(type='str', default='vxinstall-cli'),
    fail_on_device_error=dict(type='bool', default=True),
)


class ArgumentProblem(Exception):
    """A module argument the tool would refuse; the text says which."""


def parse_network(text, what):
    """The IPv4 network of an address or CIDR range, host bits zero."""
    try:
        return ipaddress.IPv4Network(to_native(text).strip(), strict=True)
    except ValueError as error:
        raise ArgumentProblem('%s: %s is not an IPv4 address or CIDR range (%s)'
                              % (what, text, to_native(error)))


def search_ranges(search):
    """None (no search), [] (the broadcast search) or the ranges to sweep."""
    if search is None or search is False:
        return None
    if search is True:
        return []
    if isinstance(search, (list, tuple)):
        if not search:
            return None
        return [str(parse_network(item, 'search')) for item in search]
    if isinstance(search, str):
        lowered = search.strip().lower()
        if lowered in ('true', 'yes', 'on'):
            return []
        if lowered in ('false', 'no', 'off', ''):
            return None
    raise ArgumentProblem('search: expected true, false or a list of ranges, got %r' % (search,))


def check_address_count(networks):
    """The tool's limit of addresses per run, counted as it counts them."""
    total = sum(n.num_addresses for n in ipaddress.collapse_addresses(networks))
    if total > MAX_ADDRESSES:
        raise ArgumentProblem('targets: %d addresses in all, at most %d per run' % (total, MAX_ADDRESSES))


def csv_cell(text):
    """One RFC 4180 cell."""
    if any(c in text for c in ',"\r\n') or text.startswith('#'):
        return '"' + text.replace('"', '""') + '"'
    return text


def credentials_csv(credentials):
    """The credentials file the tool reads on standard input: the default
    row, for every device."""
    cells = [csv_cell(credentials.get(name) or '') for name in ('admin_id', 'admin_pin', 'remote_pin')]
    return 'address,admin_id,admin_pin,remote_pin\r\n' + ','.join(['*'] + cells) + '\r\n'


def build_invocation(params, check_mode, executable):
    """The tool's arguments and its standard input. Credentials go into the
    input, never into the arguments or the environment."""
    targets = params.get('targets') or []
    ranges = search_ranges(params.get('search'))
    if targets and ranges is not None:
        raise ArgumentProblem('targets and search are mutually exclusive')
    if not targets and ranges is None and not params.get('credentials_file'):
        raise ArgumentProblem('one of targets, search or credentials_file is required')
    if params.get('rate') is not None and not ranges:
        raise ArgumentProblem('rate needs search with a list of ranges')

    args = [executable, 'install', '--json', '--package=' + params['package']]
    if check_mode:
        args.append('--check')
    # With force, no device is left alone.
    version = None if params.get('force') else params.get('version')
    for value, option in ((version, '--unless-version'), (params.get('threads'), '--threads'),
                          (params.get('max_failures'), '--max-failures'),
                          (params.get('timeout'), '--request-timeout'), (params.get('rate'), '--rate')):
        if value is not None and value != '':
            args.append('%s=%s' % (option, value))

    data = None
    credentials = params.get('credentials')
    networks = [parse_network(t, 'targets') for t in targets]
    check_address_count(networks)
    if params.get('credentials_file'):
        args.append('--credentials=' + params['credentials_file'])
    elif credentials:
        args.append('--credentials=-')
        data = credentials_csv(credentials)
    if ranges is not None:
        args.append('--found')
    positional = [str(n) if n.prefixlen < 32 else str(n.network_address) for n in networks]
    positional += ranges or []
    if positional:
        args.append('--')
        args.extend(positional)
    return args, data


def device_changed(outcome, check_mode):
    """Whether a device was (or in check mode would be) uploaded to: the
    tool says so; a tool that does not infers it from the outcome."""
    if isinstance(outcome.get('changed'), bool):
        return outcome['changed']
    name = outcome.get('statusName')
    return name == (CHECK_READY_STATUS if check_mode else 'STATUS_SUCCEEDED')


def device_failed(device, check_mode):
    name = device['status_name']
    if name in OK_STATUSES or name == NOT_RUN_STATUS:
        return False
    return not (check_mode and name == CHECK_READY_STATUS)


def map_device(outcome, check_mode):
    device = dict(
        address=outcome.get('address', ''),
        device_name=outcome.get('deviceName', ''),
        status=outcome.get('status'),
        status_name=outcome.get('statusName', ''),
        message=outcome.get('message', ''),
        seconds=outcome.get('seconds'),
        changed=device_changed(outcome, check_mode),
    )
    if 'installResult' in outcome:
        device['install_result'] = outcome['installResult']
    if outcome.get('detail'):
        device['detail'] = outcome['detail']
    device['version_before'] = outcome.get('versionBefore')
    if check_mode:
        device['check_result'] = CHECK_RESULTS.get(device['status_name'], 'failed')
    return device


def version_words(version):
    if version is None:
        return NOT_READ
    return version or NOT_INSTALLED


def version_diff(devices, version):
    """Ansible's diff: one line per device, its version before and after
    (in check mode, after a real run)."""
    before, after = [], []
    for device in devices:
        was = version_words(device.get('version_before'))
        now = (version or 'installed') if device['changed'] else was
        before.append('%s: %s\n' % (device['address'], was))
        after.append('%s: %s\n' % (device['address'], now))
    return dict(before_header='application versions before', after_header='application versions after',
                before=''.join(before), after=''.join(after))


def count_devices(devices, check_mode):
    counts = dict(installed=0, up_to_date=0, ready=0, failed=0, not_run=0, total=len(devices))
    for device in devices:
        name = device['status_name']
        if name == 'STATUS_SUCCEEDED':
            counts['installed'] += 1
        elif name == 'STATUS_UP_TO_DATE':
            counts['up_to_date'] += 1
        elif check_mode and name == CHECK_READY_STATUS:
            counts['ready'] += 1
        elif name == NOT_RUN_STATUS:
            counts['not_run'] += 1
        else:
            counts['failed'] += 1
    return counts


def device_failure_text(device):
    cause = device.get('message') or device['status_name']
    detail = device.get('detail')
    if detail and isinstance(detail, str) and detail not in cause:
        cause += ' (%s)' % detail
    return '%s: %s: %s' % (device['address'], device['status_name'], cause)


def map_result(document, rc, check_mode):
    """The module's result from the tool's JSON document and exit status:
    (result, failure text or None, warnings). The failure text names each
    failed device and its cause; as warnings, each failed device has one."""
    devices = [map_device(o, check_mode) for o in document.get('outcomes') or []]
    if isinstance(document.get('changed'), bool):
        changed = document['changed']
    else:
        changed = any(d['changed'] for d in devices)
    failed = [d for d in devices if device_failed(d, check_mode)]
    result = dict(
        changed=changed,
        devices=devices,
        changed_devices=[d['address'] for d in devices if d['changed']],
        failed_devices=[d['address'] for d in failed],
        counts=count_devices(devices, check_mode),
        summary=document.get('summary', ''),
        package=document.get('package') or {},
    )
    if document.get('searchError'):
        result['search_error'] = document['searchError']
    if rc == EXIT_ALL_SUCCEEDED:
        return result, None, []
    warnings = [device_failure_text(d) for d in failed]
    if failed:
        text = '%d device(s) failed: %s' % (len(failed), '; '.join(warnings))
    elif document.get('searchError'):
        text = 'the search failed: %s' % document['searchError']
    elif document.get('searchResult') is not None:
        text = 'the search found no device to install on (search result %s)' % document['searchResult']
    elif document.get('stoppedAfterFailures') or result['counts']['not_run']:
        text = '%d device(s) were not started' % result['counts']['not_run']
    else:
        text = 'vxinstall-cli ended with exit status %d' % rc
    if document.get('summary'):
        text += '. ' + document['summary']
    return result, text, warnings or [text]


def tool_warnings(stderr):
    """The warnings the tool printed, without its prefix."""
    return [line[len(WARNING_PREFIX):].strip() for line in stderr.splitlines() if line.startswith(WARNING_PREFIX)]


def run_module(module):
    params = module.params
    executable = params['executable']
    if '/' not in executable:
        executable = module.get_bin_path(executable, required=True)
    try:
        args, data = build_invocation(params, module.check_mode, executable)
    except ArgumentProblem as problem:
        module.fail_json(msg=to_native(problem))

    rc, out, err = module.run_command(args, data=data, binary_data=True)
    stderr = (err or '').strip()
    for warning in tool_warnings(stderr):
        module.warn(warning)
    if rc not in (EXIT_ALL_SUCCEEDED, EXIT_SOME_FAILED):
        module.fail_json(msg='vxinstall-cli ended with exit status %d: %s' % (rc, stderr or 'no message'),
                         rc=rc, cmd=args)
    try:
        document = json.loads(out)
    except ValueError:
        module.fail_json(msg='vxinstall-cli did not print one JSON document (exit status %d): %s'
                         % (rc, stderr or 'no message'), rc=rc, cmd=args)
    if not isinstance(document, dict):
        module.fail_json(msg='vxinstall-cli printed JSON that is not an object', rc=rc, cmd=args)

    result, failure, warnings = map_result(document, rc, module.check_mode)
    result.update(rc=rc, cmd=args)
    if module._diff:
        result['diff'] = version_diff(result['devices'], params['version'])
    if failure and params['fail_on_device_error']:
        module.fail_json(msg=failure, **result)
    for warning in warnings:
        module.warn(warning)
    # A non-zero rc without "failed" fails the task in Ansible's executor.
    module.exit_json(failed=False, **result)


def main():
    module = AnsibleModule(
        argument_spec=ARGUMENT_SPEC,
        mutually_exclusive=[('targets', 'search'), ('credentials', 'credentials_file')],
        required_one_of=[('targets', 'search', 'credentials_file'), ('credentials', 'credentials_file')],
        required_if=[('force', False, ('version',))],
        supports_check_mode=True,
    )
    run_module(module)


if __name__ == '__main__':
    main()
