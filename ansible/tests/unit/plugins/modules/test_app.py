# Argument handling and result mapping of the module app, with
# vxinstall-cli faked by a script that records what it was given and prints
# what the test tells it to.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import csv
import importlib.machinery
import io
import json
import os
import pathlib
import stat
import sys
import types

import pytest
import yaml

from ansible.module_utils import basic
from ansible.module_utils.common import warnings as module_warnings

MODULE_PATH = pathlib.Path(__file__).resolve().parents[4] / 'plugins' / 'modules' / 'app.py'
# The module is a script, not a package member: load it from its file.
LOADER = importlib.machinery.SourceFileLoader('vxinstall_app', str(MODULE_PATH))
app = types.ModuleType(LOADER.name)
app.__file__ = str(MODULE_PATH)
LOADER.exec_module(app)

PINS = ('pin,1"x', 'remote#9 ')
CREDENTIALS = dict(admin_id='admin', admin_pin=PINS[0], remote_pin=PINS[1])

FAKE_CLI = '''#!{python}
import json, os, sys
record = dict(argv=sys.argv[1:], stdin=sys.stdin.read() if '--credentials=-' in sys.argv else None,
              env={{k: v for k, v in os.environ.items() if k.startswith('VX_')}})
with open(os.environ['FAKE_RECORD'], 'w') as f:
    json.dump(record, f)
sys.stdout.write(os.environ.get('FAKE_STDOUT', ''))
sys.stderr.write(os.environ.get('FAKE_STDERR', ''))
sys.exit(int(os.environ.get('FAKE_RC', '0')))
'''


def outcome(address, status_name, message='', changed=None, **extra):
    numbers = dict(STATUS_NOT_RUN=0, STATUS_PENDING=1, STATUS_SUCCEEDED=2, STATUS_AUTH_FAILED=6,
                   STATUS_CONNECT_FAILED=4, STATUS_NOT_SUPPORTED=5, STATUS_INSTALL_FAILED=7, STATUS_UP_TO_DATE=11)
    item = dict(address=address, deviceName='mfp-' + address, status=numbers[status_name],
                statusName=status_name, message=message, seconds=1.5)
    if changed is not None:
        item['changed'] = changed
    item.update(extra)
    return item


def document(*outcomes, **members):
    doc = dict(result=2, outcomes=list(outcomes), summary='summary text', succeeded=0, failed=0,
               notRun=0, cancelled=False, stoppedAfterFailures=False,
               package=dict(name='o.bin', size=3, sha256='ab' * 32))
    doc.update(members)
    return doc


@pytest.fixture
def fake_cli(tmp_path, monkeypatch):
    script = tmp_path / 'vxinstall-cli'
    script.write_text(FAKE_CLI.format(python=sys.executable))
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    record = tmp_path / 'record.json'
    monkeypatch.setenv('FAKE_RECORD', str(record))
    for name in ('VX_ADMIN_ID', 'VX_ADMIN_PIN', 'VX_REMOTE_PIN'):
        monkeypatch.delenv(name, raising=False)

    def run(args, doc=None, rc=0, stdout=None, stderr='', check_mode=False, diff=False):
        monkeypatch.setenv('FAKE_STDOUT', stdout if stdout is not None else json.dumps(doc or document()))
        monkeypatch.setenv('FAKE_RC', str(rc))
        monkeypatch.setenv('FAKE_STDERR', stderr)
        # A valid task unless the test says otherwise; None leaves an option out.
        module_args = dict(package='/srv/o.bin', executable=str(script), version='2.4.1')
        if 'credentials_file' not in args:
            module_args['credentials'] = CREDENTIALS
        module_args.update(args)
        module_args = dict((k, v) for k, v in module_args.items() if v is not None)
        module_args['_ansible_check_mode'] = check_mode
        module_args['_ansible_diff'] = diff
        monkeypatch.setattr(basic, '_ANSIBLE_ARGS', json.dumps(dict(ANSIBLE_MODULE_ARGS=module_args)).encode())
        out = io.StringIO()
        monkeypatch.setattr(sys, 'stdout', out)
        # Each run is a process of its own under Ansible: no warning of an
        # earlier run carries over.
        monkeypatch.setattr(module_warnings, '_global_warnings', [])
        with pytest.raises(SystemExit) as ended:
            app.main()
        text = out.getvalue()
        called = json.loads(record.read_text()) if record.exists() else None
        if record.exists():
            record.unlink()
        return ended.value.code, json.loads(text), text, called

    return run


# ---- arguments ---------------------------------------------------------

@pytest.mark.parametrize('params, check_mode, expected', [
    (dict(targets=['10.0.0.5', '10.0.1.0/30'], version='2.4.1', threads=4, max_failures=3, timeout=60),
     False,
     ['install', '--json', '--package=/srv/o.bin', '--unless-version=2.4.1', '--threads=4',
      '--max-failures=3', '--request-timeout=60', '--', '10.0.0.5', '10.0.1.0/30']),
    (dict(targets=['10.0.0.5'], version='2.4.1', force=True), False,
     ['install', '--json', '--package=/srv/o.bin', '--', '10.0.0.5']),
    (dict(targets=['10.0.0.5/32']), True,
     ['install', '--json', '--package=/srv/o.bin', '--check', '--', '10.0.0.5']),
    (dict(search=True), False, ['install', '--json', '--package=/srv/o.bin', '--found']),
    (dict(search='yes'), False, ['install', '--json', '--package=/srv/o.bin', '--found']),
    (dict(search=['10.30.0.0/22', '10.31.8.7'], rate=500), False,
     ['install', '--json', '--package=/srv/o.bin', '--rate=500', '--found', '--', '10.30.0.0/22', '10.31.8.7/32']),
    (dict(credentials_file='/etc/vx/c.csv'), False,
     ['install', '--json', '--package=/srv/o.bin', '--credentials=/etc/vx/c.csv']),
    (dict(search=False, credentials_file='/etc/vx/c.csv'), False,
     ['install', '--json', '--package=/srv/o.bin', '--credentials=/etc/vx/c.csv']),
    (dict(targets=['10.0.0.5'], credentials_file='/c.csv'), False,
     ['install', '--json', '--package=/srv/o.bin', '--credentials=/c.csv', '--', '10.0.0.5']),
])
def test_options_become_the_tools_arguments(params, check_mode, expected):
    full = dict(package='/srv/o.bin')
    full.update(params)
    args, data = app.build_invocation(full, check_mode, '/usr/bin/vxinstall-cli')
    assert args == ['/usr/bin/vxinstall-cli'] + expected
    assert data is None


@pytest.mark.parametrize('params, problem', [
    (dict(targets=['10.0.0.5'], search=True), 'mutually exclusive'),
    (dict(), 'one of targets, search or credentials_file'),
    (dict(search=[]), 'one of targets, search or credentials_file'),
    (dict(search=True, rate=100), 'rate needs search with a list of ranges'),
    (dict(targets=['10.0.0.5'], rate=100), 'rate needs search with a list of ranges'),
    (dict(targets=['10.0.0.1/24']), 'targets: 10.0.0.1/24 is not an IPv4 address'),
    (dict(targets=['--report=/etc/passwd']), 'is not an IPv4 address'),
    (dict(targets=['printer.example']), 'is not an IPv4 address'),
    (dict(search=['10.0.0.0/8', 'x']), 'search: x is not an IPv4 address'),
    (dict(search='sometimes'), 'expected true, false or a list'),
    (dict(search=7), 'expected true, false or a list'),
    (dict(targets=['10.0.0.0/19'], credentials=CREDENTIALS), '8192 addresses in all, at most 4096'),
    (dict(targets=['10.0.0.0/20', '10.0.8.0/21', '10.0.16.1'], credentials=CREDENTIALS),
     '4097 addresses in all'),
])
def test_arguments_the_tool_would_refuse(params, problem):
    full = dict(package='/srv/o.bin')
    full.update(params)
    with pytest.raises(app.ArgumentProblem) as raised:
        app.build_invocation(full, False, 'vxinstall-cli')
    assert problem in str(raised.value)


@pytest.mark.parametrize('args, problem', [
    (dict(targets=['10.0.0.1/24']), 'is not an IPv4 address'),
    (dict(targets=['10.0.0.1'], search=True), 'mutually exclusive'),
    (dict(search=False), 'one of targets, search or credentials_file'),
    (dict(), 'one of the following is required: targets, search, credentials_file'),
    (dict(targets=['10.0.0.1'], credentials=None), 'one of the following is required: credentials, credentials_file'),
    (dict(targets=['10.0.0.1'], credentials_file='/c.csv', credentials=CREDENTIALS), 'mutually exclusive'),
    (dict(targets=['10.0.0.1'], version=None), 'force is False but all of the following are missing: version'),
    (dict(targets=['10.0.0.1'], version=None, force=False), 'missing: version'),
])
def test_a_refused_argument_fails_without_running_the_tool(fake_cli, args, problem):
    code, result, _, called = fake_cli(args)
    assert code != 0 and result['failed']
    assert problem in result['msg']
    assert called is None


def test_force_installs_without_a_version(fake_cli):
    code, result, _, called = fake_cli(dict(targets=['10.0.0.1'], version=None, force=True))
    assert code == 0 and not result['failed']
    assert not any(a.startswith('--unless-version') for a in called['argv'])


# ---- credentials -------------------------------------------------------

@pytest.mark.parametrize('args', [
    dict(targets=['10.0.0.5', '10.0.1.0/30', '10.0.1.2']),
    dict(search=['10.30.0.0/22']),
    dict(search=True),
])
def test_credentials_go_to_standard_input_only(fake_cli, args):
    code, result, text, called = fake_cli(args)
    assert code == 0
    assert '--credentials=-' in called['argv']
    assert not any(pin in arg for pin in PINS for arg in called['argv'])
    assert called['env'] == {}
    # One default row, for every device the tool is given or finds.
    rows = list(csv.reader(io.StringIO(called['stdin'], newline='')))
    assert rows == [['address', 'admin_id', 'admin_pin', 'remote_pin'], ['*', 'admin', PINS[0], PINS[1]]]
    assert not any(pin in text for pin in PINS)


@pytest.mark.parametrize('rc, stdout, stderr', [
    (2, '', 'credentials file standard input: line 2: bad cell ' + PINS[0]),
    (1, json.dumps(document(outcome('10.0.0.5', 'STATUS_AUTH_FAILED', 'log-in refused for ' + PINS[1]),
                            result=1)), ''),
    (1, 'not json ' + PINS[0], 'oops ' + PINS[1]),
])
def test_pins_appear_in_no_failure_message(fake_cli, rc, stdout, stderr):
    code, result, text, _ = fake_cli(dict(targets=['10.0.0.5'], credentials=CREDENTIALS),
                                     rc=rc, stdout=stdout, stderr=stderr)
    assert result['failed']
    assert not any(pin in text for pin in PINS)


# ---- results -----------------------------------------------------------

RESULT_CASES = [
    # id, check mode, tool's document, exit status, changed, changed devices, counts (installed,
    # up to date, ready, failed, not run), failure text or None
    ('all installed', False,
     document(outcome('10.0.0.5', 'STATUS_SUCCEEDED', 'installed', True), changed=True), 0,
     True, ['10.0.0.5'], (1, 0, 0, 0, 0), None),
    ('all up to date', False,
     document(outcome('10.0.0.5', 'STATUS_UP_TO_DATE', 'already at 2.4.1', False),
              outcome('10.0.0.6', 'STATUS_UP_TO_DATE', 'already at 2.4.1', False), changed=False), 0,
     False, [], (0, 2, 0, 0, 0), None),
    ('some installed, some up to date', False,
     document(outcome('10.0.0.5', 'STATUS_UP_TO_DATE', 'already at 2.4.1', False),
              outcome('10.0.0.6', 'STATUS_SUCCEEDED', 'installed', True), changed=True), 0,
     True, ['10.0.0.6'], (1, 1, 0, 0, 0), None),
    ('a tool without changed members', False,
     document(outcome('10.0.0.5', 'STATUS_SUCCEEDED', 'installed'),
              outcome('10.0.0.6', 'STATUS_UP_TO_DATE', 'already at 2.4.1')), 0,
     True, ['10.0.0.5'], (1, 1, 0, 0, 0), None),
    ('check mode: ready would change, up to date would not', True,
     document(outcome('10.0.0.5', 'STATUS_PENDING', 'ready', True),
              outcome('10.0.0.6', 'STATUS_UP_TO_DATE', 'already at 2.4.1', False), changed=True, check=True), 0,
     True, ['10.0.0.5'], (0, 1, 1, 0, 0), None),
    ('check mode, nothing to change, without changed members', True,
     document(outcome('10.0.0.6', 'STATUS_UP_TO_DATE', 'already at 2.4.1'), check=True), 0,
     False, [], (0, 1, 0, 0, 0), None),
    ('one device failed', False,
     document(outcome('10.0.0.5', 'STATUS_SUCCEEDED', 'installed', True),
              outcome('10.0.0.7', 'STATUS_AUTH_FAILED', 'log-in refused', False, detail='HTTP 401'),
              result=1, changed=True), 1,
     True, ['10.0.0.5'], (1, 0, 0, 1, 0), '1 device(s) failed: 10.0.0.7: STATUS_AUTH_FAILED: log-in refused (HTTP 401)'),
    ('a detail that is not text', False,
     document(outcome('10.0.0.7', 'STATUS_CONNECT_FAILED', 'no answer', False, detail={'errno': 113}),
              result=1), 1,
     False, [], (0, 0, 0, 1, 0), '1 device(s) failed: 10.0.0.7: STATUS_CONNECT_FAILED: no answer'),
    ('stopped after failures', False,
     document(outcome('10.0.0.7', 'STATUS_CONNECT_FAILED', 'no answer', False),
              outcome('10.0.0.8', 'STATUS_NOT_RUN', 'not started: --max-failures 1 was reached', False),
              result=1, stoppedAfterFailures=True), 1,
     False, [], (0, 0, 0, 1, 1), '1 device(s) failed: 10.0.0.7: STATUS_CONNECT_FAILED: no answer'),
    ('the search found nothing', False, document(result=1, searchResult=0), 1,
     False, [], (0, 0, 0, 0, 0), 'the search found no device to install on'),
    ('the search could not send', False,
     document(result=1, searchResult=1, searchError='cannot send to 255.255.255.255: network is unreachable'), 1,
     False, [], (0, 0, 0, 0, 0), 'the search failed: cannot send to 255.255.255.255: network is unreachable'),
    ('not started, as the tool writes it', False,
     document(outcome('10.0.0.8', 'STATUS_NOT_RUN', 'not started', False), result=1, searchResult=None), 1,
     False, [], (0, 0, 0, 0, 1), '1 device(s) were not started'),
]


@pytest.mark.parametrize('case', RESULT_CASES, ids=[c[0] for c in RESULT_CASES])
def test_the_tools_result_becomes_the_modules(fake_cli, case):
    _, check_mode, doc, rc, changed, changed_devices, counts, failure = case
    code, result, _, called = fake_cli(dict(targets=['10.0.0.0/28']), doc=doc, rc=rc, check_mode=check_mode)
    assert ('--check' in called['argv']) == check_mode
    assert result['changed'] is changed
    assert result['changed_devices'] == changed_devices
    got = result['counts']
    assert (got['installed'], got['up_to_date'], got['ready'], got['failed'], got['not_run']) == counts
    assert got['total'] == len(doc['outcomes'])
    assert [d['address'] for d in result['devices']] == [o['address'] for o in doc['outcomes']]
    assert result['rc'] == rc and result['package'] == doc['package']
    if failure is None:
        assert code == 0 and result['failed'] is False
        assert not result.get('warnings')
    else:
        assert code != 0 and result['failed']
        assert result['msg'].startswith(failure)
        # The same run with failures allowed: "failed" false beside the
        # non-zero rc (or Ansible fails the task), one warning per failed
        # device, and the same result.
        code, allowed, _, _ = fake_cli(dict(targets=['10.0.0.0/28'], fail_on_device_error=False),
                                       doc=doc, rc=rc, check_mode=check_mode)
        assert code == 0 and allowed['failed'] is False and allowed['rc'] == rc
        warnings = allowed['warnings']
        if result['failed_devices']:
            assert len(warnings) == len(result['failed_devices'])
            for address, warning in zip(result['failed_devices'], warnings):
                assert warning.startswith(address + ': ') and warning in failure
        else:
            assert len(warnings) == 1 and warnings[0].startswith(failure)
        assert allowed['devices'] == result['devices']
        assert allowed['changed'] is result['changed']


@pytest.mark.parametrize('rc, doc', [
    (0, document(outcome('10.0.0.5', 'STATUS_SUCCEEDED', 'installed', True), changed=True)),
    (1, document(outcome('10.0.0.5', 'STATUS_AUTH_FAILED', 'log-in refused', False), result=1)),
])
def test_the_tools_warnings_become_the_tasks(fake_cli, rc, doc):
    stderr = ('vxinstall-cli: warning: credentials file /c.csv can be read by other users; chmod 600 it\n'
              'vxinstall-cli: warning: credentials file /c.csv, line 3: the admin_pin cell starts or ends with a blank\n'
              'vxinstall-cli: a note that is no warning\n')
    _, result, _, _ = fake_cli(dict(targets=['10.0.0.5'], credentials_file='/c.csv'), doc=doc, rc=rc, stderr=stderr)
    assert result['warnings'][:2] == [
        'credentials file /c.csv can be read by other users; chmod 600 it',
        'credentials file /c.csv, line 3: the admin_pin cell starts or ends with a blank']
    assert result['failed'] is (rc != 0)


def test_devices_keep_what_the_tool_says_of_them(fake_cli):
    doc = document(outcome('10.0.0.7', 'STATUS_SUCCEEDED', 'installed', True, installResult=0,
                           versionBefore='2.4.0'), changed=True)
    _, result, _, _ = fake_cli(dict(targets=['10.0.0.7']), doc=doc)
    assert result['devices'] == [dict(address='10.0.0.7', device_name='mfp-10.0.0.7', status=2,
                                      status_name='STATUS_SUCCEEDED', message='installed', seconds=1.5,
                                      changed=True, install_result=0, version_before='2.4.0')]
    assert result['summary'] == 'summary text'


# What a check (or a run) says of each device, and the diff of its
# version: (tool status, changed, versionBefore, check_result, the diff's
# before and after).
CHECKED_DEVICES = [
    ('STATUS_PENDING', True, '2.4.0', 'install', '2.4.0', '2.4.1'),
    ('STATUS_PENDING', True, '', 'install', 'not installed', '2.4.1'),
    ('STATUS_UP_TO_DATE', False, '2.4.1', 'up_to_date', '2.4.1', '2.4.1'),
    ('STATUS_CONNECT_FAILED', False, None, 'unreachable', 'not read', 'not read'),
    ('STATUS_AUTH_FAILED', False, None, 'credentials_refused', 'not read', 'not read'),
    ('STATUS_NOT_SUPPORTED', False, None, 'not_supported', 'not read', 'not read'),
    ('STATUS_INSTALL_FAILED', False, '2.3', 'failed', '2.3', '2.3'),
]
INSTALLED_DEVICES = [
    ('STATUS_SUCCEEDED', True, '2.4.0', None, '2.4.0', '2.4.1'),
    ('STATUS_UP_TO_DATE', False, '2.4.1', None, '2.4.1', '2.4.1'),
    ('STATUS_INSTALL_FAILED', False, '', None, 'not installed', 'not installed'),
]


@pytest.mark.parametrize('check_mode, rows', [(True, CHECKED_DEVICES), (False, INSTALLED_DEVICES)])
def test_check_and_diff_mode_say_what_each_device_comes_to(fake_cli, check_mode, rows):
    outcomes = [outcome('10.0.0.%d' % (i + 1), row[0], changed=row[1], versionBefore=row[2])
                for i, row in enumerate(rows)]
    doc = document(*outcomes, result=1, changed=True, check=check_mode)
    args = dict(targets=['10.0.0.0/28'], fail_on_device_error=False)
    code, result, _, _ = fake_cli(args, doc=doc, rc=1, check_mode=check_mode, diff=True)
    assert code == 0
    assert [d['version_before'] for d in result['devices']] == [row[2] for row in rows]
    assert [d.get('check_result') for d in result['devices']] == [row[3] for row in rows]
    assert result['diff']['before'] == ''.join('10.0.0.%d: %s\n' % (i + 1, row[4]) for i, row in enumerate(rows))
    assert result['diff']['after'] == ''.join('10.0.0.%d: %s\n' % (i + 1, row[5]) for i, row in enumerate(rows))
    # Without diff mode, no diff.
    _, plain, _, _ = fake_cli(args, doc=doc, rc=1, check_mode=check_mode)
    assert 'diff' not in plain


def test_diff_with_force_reads_no_version(fake_cli):
    doc = document(outcome('10.0.0.5', 'STATUS_SUCCEEDED', changed=True, versionBefore=None), changed=True)
    for version, after in (('2.4.1', '2.4.1'), (None, 'installed')):
        _, result, _, _ = fake_cli(dict(targets=['10.0.0.5'], force=True, version=version), doc=doc, diff=True)
        assert result['diff']['before'] == '10.0.0.5: not read\n'
        assert result['diff']['after'] == '10.0.0.5: %s\n' % after


@pytest.mark.parametrize('rc, stdout, stderr, message', [
    (2, '', 'package file /srv/o.bin: not found\n', 'exit status 2: package file /srv/o.bin: not found'),
    (130, json.dumps(document(result=1, cancelled=True)), '', 'exit status 130'),
    (129, '', '', 'exit status 129: no message'),
    (0, 'Installed on 3 devices', '', 'did not print one JSON document'),
    (1, '[1, 2]', '', 'JSON that is not an object'),
])
def test_a_tool_that_ends_badly_fails_the_task(fake_cli, rc, stdout, stderr, message):
    code, result, _, _ = fake_cli(dict(targets=['10.0.0.5'], fail_on_device_error=False),
                                  rc=rc, stdout=stdout, stderr=stderr)
    assert code != 0 and result['failed']
    assert message in result['msg']


def test_a_missing_executable_fails_the_task(fake_cli, monkeypatch):
    monkeypatch.setenv('PATH', os.path.dirname(sys.executable))
    code, result, _, called = fake_cli(dict(targets=['10.0.0.5'], executable='vxinstall-cli-nowhere'))
    assert result['failed'] and 'vxinstall-cli-nowhere' in result['msg'] and called is None


# ---- documentation -----------------------------------------------------

def documented_arguments(options):
    """The argument_spec that the documented options describe."""
    arguments = {}
    for name, doc in options.items():
        entry = dict(type=doc.get('type', 'str'))
        for key in ('default', 'elements'):
            if key in doc:
                entry[key] = doc[key]
        if doc.get('required'):
            entry['required'] = True
        if 'suboptions' in doc:
            entry['options'] = documented_arguments(doc['suboptions'])
        arguments[name] = entry
    return arguments


def shown_arguments(arguments):
    """argument_spec without what the documentation does not show."""
    out = {}
    for name, entry in arguments.items():
        entry = dict((k, v) for k, v in entry.items() if k != 'no_log' and not (k == 'required' and v is False))
        if 'options' in entry:
            entry['options'] = shown_arguments(entry['options'])
        out[name] = entry
    return out


def test_the_documentation_matches_the_argument_spec():
    documented = yaml.safe_load(app.DOCUMENTATION)
    assert documented_arguments(documented['options']) == shown_arguments(app.ARGUMENT_SPEC)
    assert documented['options']['force']['version_added'] == '2.0.0'
    for text in (app.EXAMPLES, app.RETURN):
        yaml.safe_load(text)
