#!/usr/bin/env python3
"""The Linux power-off and keep-awake services against a mock logind and mock desktop services.

Starts private D-Bus system and session buses, runs python3-dbusmock's logind template on the
system bus and mock session managers on the session bus (all from tests/support/session.py), and
drives logind_probe (the real window and the real D-Bus code) through them. The machine's own
buses are never used: the system bus address is checked here and again by the probe. Also checks
how the program itself starts with and without a display.
"""

import argparse
import fcntl
import os
import queue
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import dbus
import dbusmock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import session  # noqa: E402
from session import MANAGER, require_private_bus  # noqa: E402

POWER_METHODS = ('PowerOff', 'PowerOffWithFlags')
SKIP_INHIBITORS = 0x10
# How long an answer of the probe may take. Only reached when something is broken: a generous
# bound, for a machine busy with other builds and tests.
LINE_TIMEOUT_S = 30
# The countdown's period. A tick is due a whole number of periods after the confirmation, never
# comes earlier, and arrives within its own period (before the next one is due). The probe's
# clock starts just before the confirmation; its millisecond readings are truncated, as are the
# window's, so a tick can look up to CLOCK_SLACK_MS early.
PERIOD_MS = 1000
CLOCK_SLACK_MS = 2
# How long logind is kept from answering in the slow-logind test: longer than the 10 s a
# blocking call used to wait, as seen on machines whose polkit was still starting.
SLOW_LOGIND_S = 12
# How long a desktop service is kept from answering in the late-answer test: longer than the
# 25 s that D-Bus gives a call by default. The program's calls never time out, so an answer that
# comes after that is still taken in (a call that had timed out would have its answer dropped).
LATE_ANSWER_S = 30
REASON = '倒计时结束时关机 (counting down to a power-off)'
SUSPEND_ONLY = 4  # the session manager's flag for suspend; 8 (idle) would stop the screen lock
SESSION_COOKIE = 7
TAKEN_OVER_COOKIE = 8  # the cookie of a session manager that took the name over
# (bus name, path, interface, (take method, its signature), give-back method, cookie)
SESSION_SERVICES = (
    ('org.gnome.SessionManager', '/org/gnome/SessionManager', 'org.gnome.SessionManager',
     ('Inhibit', 'susu'), 'Uninhibit', SESSION_COOKIE),
    ('org.freedesktop.PowerManagement', '/org/freedesktop/PowerManagement/Inhibit',
     'org.freedesktop.PowerManagement.Inhibit', ('Inhibit', 'ss'), 'UnInhibit', 9),
)

ARGS = argparse.Namespace()


class Probe:
    """logind_probe on a given system bus, answering one command at a time."""

    def __init__(self, bus_address):
        require_private_bus(bus_address)
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus_address,
                   SHUTDOWN_TIMER_PRIVATE_BUS=bus_address, QT_QPA_PLATFORM='offscreen')
        self.proc = subprocess.Popen([ARGS.probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.errors = queue.Queue()
        self.sent = 0  # commands sent
        self.answered = 0  # "answered" marks on stderr
        self.answered_changed = threading.Condition()
        self.readers = [threading.Thread(target=self._read, daemon=True),
                        threading.Thread(target=self._read_errors, daemon=True)]
        for reader in self.readers:
            reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def _read_errors(self):
        for line in self.proc.stderr:
            if line.startswith('shutdown-timer:'):
                self.errors.put(line.rstrip('\n'))
            elif line.startswith('logind_probe: answered'):
                with self.answered_changed:
                    self.answered += 1
                    self.answered_changed.notify_all()

    def next_said_on_stderr(self):
        """The program's next stderr line, said on its own time (an answer from a bus)."""
        try:
            return self.errors.get(timeout=LINE_TIMEOUT_S)
        except queue.Empty:
            raise AssertionError('the program said nothing on stderr') from None

    def said_on_stderr(self):
        """The program's own stderr lines since the last look (Qt's warnings left out)."""
        # stderr is a pipe of its own, read in parallel with stdout: wait for the probe's mark
        # that follows everything it said for the last command.
        with self.answered_changed:
            if not self.answered_changed.wait_for(lambda: self.answered >= self.sent,
                                                  timeout=LINE_TIMEOUT_S):
                raise AssertionError('logind_probe did not finish its stderr')
        said = []
        while not self.errors.empty():
            said.append(self.errors.get())
        return said

    def send(self, command):
        self.sent += 1
        self.proc.stdin.write(command + '\n')
        self.proc.stdin.flush()

    def read(self, busy_s=0):
        """The next answer; busy_s: how long the command itself runs before answering."""
        try:
            line = self.lines.get(timeout=busy_s + LINE_TIMEOUT_S)
        except queue.Empty:
            line = None
        if line is None:
            raise AssertionError('logind_probe stopped answering')
        return line

    def ask(self, command, busy_s=0):
        self.send(command)
        return self.read(busy_s)

    def countdown_rest(self):
        """The captions of a countdown already under way, and its end line."""
        captions = []
        while True:
            line = self.read()
            if line.startswith('end '):
                return captions, line
            captions.append(caption_and_time(line)[0])

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=LINE_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for reader in self.readers:
            reader.join(timeout=LINE_TIMEOUT_S)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode


def parse_messages(data):
    """(flags, member) of every method call in a dbus-monitor --binary capture."""
    calls = []
    offset = 0
    while offset + 16 <= len(data):
        endian = '<' if data[offset:offset + 1] == b'l' else '>'
        kind, flags = data[offset + 1], data[offset + 2]
        body_length, _, fields_length = struct.unpack_from(endian + 'III', data, offset + 4)
        fields_end = offset + 16 + fields_length
        if offset + 16 + fields_length + (-(16 + fields_length) % 8) + body_length > len(data):
            break  # the last message is still being written
        member = None
        at = offset + 16
        while at < fields_end:
            at += -(at - offset) % 8
            code, signature_length = data[at], data[at + 1]
            signature = data[at + 2:at + 2 + signature_length].decode()
            at += 3 + signature_length
            if signature in ('s', 'o'):
                at += -(at - offset) % 4
                (length,) = struct.unpack_from(endian + 'I', data, at)
                value = data[at + 4:at + 4 + length].decode()
                at += 5 + length
                if code == 3:
                    member = value
            elif signature == 'g':
                at += 2 + data[at]
            else:  # 'u'
                at += -(at - offset) % 4 + 4
        start_of_body = offset + 16 + fields_length + (-(16 + fields_length) % 8)
        if kind == 1:
            calls.append((flags, member))
        offset = start_of_body + body_length
    return calls


ALLOW_INTERACTIVE_AUTHORIZATION = 0x4


def caption_and_time(line):
    """("3", 1001) from "caption 3 at=1001"."""
    word, caption, at = line.split()
    assert word == 'caption' and at.startswith('at='), line
    return caption, int(at[3:])


class PrivateBusesTest(unittest.TestCase):
    """Private system and session buses for the class: the probe's, and its mocks'."""

    @classmethod
    def setUpClass(cls):
        cls.bus_address = session.start_system_bus()
        session.start_session_bus()

    @classmethod
    def tearDownClass(cls):
        session.stop_buses()


class LogindTest(PrivateBusesTest):

    def open_probe(self):
        self.probe = Probe(self.bus_address)
        self.addCleanup(self.close_probe, self.probe)

    def close_probe(self, probe):
        self.assertEqual(probe.close(), 0, 'logind_probe crashed')

    def start_logind(self, can_power_off='yes', with_flags=True, flags_error=None,
                     idle_action='suspend'):
        """The mock logind; without flags it is one older than PowerOffWithFlags.

        Set by default to suspend when idle, where the program holds its idle block.
        """
        proc, obj = session.start_logind(can_power_off, with_flags, flags_error,
                                         idle_action=idle_action)
        self.logind_proc = proc
        self.addCleanup(session.stop, proc)
        self.mock = dbus.Interface(obj, dbusmock.MOCK_IFACE)
        self.manager = dbus.Interface(obj, MANAGER)

    def calls(self, names=('CanPowerOff',) + POWER_METHODS):
        return [(str(name), [a for a in args]) for _, name, args in self.mock.GetCalls()
                if name in names]

    def power_calls(self):
        return self.calls(POWER_METHODS)

    def inhibitors(self):
        return [tuple(str(v) for v in row[:4]) for row in self.manager.ListInhibitors()]

    def wait_for_no_inhibitor(self):
        """The inhibitors once none is left (the mock notices a closed one on its own time)."""
        session.wait_until(lambda: not self.inhibitors(), timeout=LINE_TIMEOUT_S)
        return self.inhibitors()

    def run_countdown(self, seconds):
        """Confirms an entry, cuts the count to seconds, returns [(caption, power calls so far)]."""
        self.probe.send(f'countdown {seconds}')
        self.assertEqual(self.probe.read(), 'confirmed')
        ticks = []
        while True:
            line = self.probe.read()
            if line.startswith('end '):
                return ticks, line
            caption, _ = caption_and_time(line)
            calls = len(self.power_calls()) if hasattr(self, 'mock') else 0
            ticks.append((caption, calls))

    def assert_one_reason(self, reason):
        """The one stderr line of a power-off that did not happen, naming its reason.

        logind's verdict comes on its own time, after the zero; the line is waited for.
        """
        said = self.probe.next_said_on_stderr()
        self.assertTrue(said.startswith('shutdown-timer: '), said)
        self.assertIn(reason, said)
        self.assertEqual(self.probe.said_on_stderr(), [])

    def assert_held_idle_inhibitor(self):
        """One idle block of the program, once logind's answer has reached it."""
        session.wait_until(self.inhibitors, timeout=LINE_TIMEOUT_S)
        self.assertEqual(len(self.inhibitors()), 1)
        what, who, why, mode = self.inhibitors()[0]
        self.assertEqual((what, who, mode), ('idle', 'Shutdown Timer', 'block'))
        self.assertTrue(why)

    def test_countdown_powers_off_once_with_force_on_the_last_tick(self):
        self.start_logind('yes')
        with tempfile.TemporaryFile() as capture:
            # Appending: the capture is read while dbus-monitor writes it, through the same open
            # file and so the same offset; a write between the reader's seek and its read would
            # otherwise land at the start, over the messages already there.
            fcntl.fcntl(capture.fileno(), fcntl.F_SETFL,
                        fcntl.fcntl(capture.fileno(), fcntl.F_GETFL) | os.O_APPEND)
            monitor = subprocess.Popen(['dbus-monitor', '--address', self.bus_address, '--binary'],
                                       stdout=capture, stderr=subprocess.DEVNULL)
            try:
                self.wait_for_monitor(capture)
                self.open_probe()
                self.check_countdown_to_power_off()
            finally:
                monitor.terminate()
                monitor.wait()
            capture.seek(0)
            calls = parse_messages(capture.read())
        members = [member for _, member in calls]
        for method in ('CanPowerOff', 'PowerOffWithFlags', 'Inhibit'):
            self.assertIn(method, members)
        # Nobody may be at the machine to answer a password prompt.
        self.assertEqual([member for flags, member in calls
                          if flags & ALLOW_INTERACTIVE_AUTHORIZATION], [])

    def wait_for_monitor(self, capture):
        """Returns once dbus-monitor writes what the bus carries: it sees a Ping sent here."""
        bus = dbus.bus.BusConnection(self.bus_address)
        self.addCleanup(bus.close)

        def seen_ping():
            bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus',
                              'org.freedesktop.DBus.Peer', 'Ping', '', [])
            with open(capture.fileno(), 'rb', closefd=False) as data:
                data.seek(0)
                return 'Ping' in [member for _, member in parse_messages(data.read())]
        self.assertTrue(session.wait_until(seen_ping, timeout=LINE_TIMEOUT_S, step=0.1),
                        'dbus-monitor did not start')

    def check_countdown_to_power_off(self):
        self.probe.send('countdown 3')
        self.assertEqual(self.probe.read(), 'confirmed')
        self.assert_held_idle_inhibitor()
        ticks = []
        for tick in range(1, 4):
            caption, at = caption_and_time(self.probe.read())
            ticks.append((caption, len(self.power_calls())))
            # Never before it is due, and within its period.
            self.assertGreaterEqual(at, tick * PERIOD_MS - CLOCK_SLACK_MS, f'tick {tick}')
            self.assertLess(at, (tick + 1) * PERIOD_MS, f'tick {tick}')
        # Nothing before the last tick; the request goes out from it, and reaches the mock on
        # logind's own time.
        self.assertEqual(ticks[:2], [('3', 0), ('2', 0)])
        self.assertEqual(ticks[2][0], '1')
        self.assertEqual(self.probe.read(), 'end caption=1 count=0')  # no fourth tick
        session.wait_until(self.power_calls, timeout=LINE_TIMEOUT_S)
        self.assertEqual(self.calls(), [('CanPowerOff', []),
                                        ('PowerOffWithFlags', [SKIP_INHIBITORS])])
        self.assertEqual(self.wait_for_no_inhibitor(), [])  # released, the probe still runs
        self.assertEqual(self.probe.said_on_stderr(), [])  # nothing to say when it worked

    def test_no_request_unless_logind_says_yes(self):
        for answer in ('challenge', 'no', 'na'):
            with self.subTest(answer):
                self.start_logind(answer)
                self.open_probe()
                self.assertEqual(self.probe.ask('power'), 'power 0')
                self.assertEqual(self.calls(), [('CanPowerOff', [])])
                self.assert_one_reason(f'CanPowerOff answered "{answer}"')
                ticks, end = self.run_countdown(1)
                self.assertEqual(ticks, [('1', 0)])
                self.assertEqual(end, 'end caption=1 count=0')  # timer stopped
                self.assert_one_reason(f'CanPowerOff answered "{answer}"')
                self.assertEqual(self.power_calls(), [])
                self.assertEqual(self.wait_for_no_inhibitor(), [])
                self.doCleanups()

    def test_refusal_names_the_programs_that_block_shutdown(self):
        # A running upgrade holds shutdown back: logind answers "challenge" to a user who may
        # override it only as an administrator, and the user is told whom to wait for. Other
        # inhibitors hold nothing back and are not named.
        self.start_logind('challenge')
        held = [('shutdown', 'upgrade', 'Installing updates', 'block'),
                ('sleep:shutdown', 'backup', 'Copying files', 'block'),
                ('shutdown', 'player', 'Saving the playlist', 'delay'),
                ('sleep', 'presenter', 'Showing slides', 'block')]
        for inhibitor in held:
            self.addCleanup(os.close, self.manager.Inhibit(*inhibitor).take())
        self.open_probe()
        self.assertEqual(self.probe.ask('power'), 'power 0')
        # The mock logind records every inhibitor as uid 1000, pid 123456.
        self.assertEqual(self.probe.said_on_stderr(), [
            'shutdown-timer: 未能关机 (no power-off: logind\'s CanPowerOff answered "challenge", '
            'not "yes"; shutdown blocked by "upgrade" (Installing updates; uid 1000, pid 123456), '
            '"backup" (Copying files; uid 1000, pid 123456))'])
        self.assertEqual(self.power_calls(), [])

    def test_older_logind_powers_off_without_flags(self):
        self.start_logind('yes', with_flags=False)
        self.open_probe()
        self.assertEqual(self.probe.ask('power'), 'power 1')
        self.assertEqual(self.calls(), [('CanPowerOff', []), ('PowerOff', [False])])
        self.assertEqual(self.probe.said_on_stderr(), [])

    def test_refused_power_off_is_not_retried_the_old_way(self):
        self.start_logind('yes', flags_error='org.freedesktop.DBus.Error.AccessDenied')
        self.open_probe()
        self.assertEqual(self.probe.ask('power'), 'power 0')
        self.assertEqual(self.calls(), [('CanPowerOff', []),
                                        ('PowerOffWithFlags', [SKIP_INHIBITORS])])
        self.assert_one_reason('PowerOffWithFlags: org.freedesktop.DBus.Error.AccessDenied')

    def test_bus_without_logind(self):
        self.open_probe()
        self.assertEqual(self.probe.ask('power'), 'power 0')
        self.assert_one_reason('CanPowerOff failed: org.freedesktop.DBus.Error.ServiceUnknown')
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')  # asked, not yet answered
        said = self.probe.next_said_on_stderr()
        self.assertTrue(said.startswith('shutdown-timer: 未能阻止自动休眠 ('), said)
        self.assertIn('org.freedesktop.login1: not running', said)
        ticks, end = self.run_countdown(1)
        self.assertEqual([caption for caption, _ in ticks], ['1'])
        self.assertEqual(end, 'end caption=1 count=0')

    def test_keep_awake_holds_one_idle_inhibitor_until_released(self):
        self.start_logind('yes')
        self.open_probe()
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')
        self.assert_held_idle_inhibitor()
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')
        self.assert_held_idle_inhibitor()  # holding twice is holding once
        self.assertEqual(self.probe.ask('awake 0'), 'awake 1')
        self.assertEqual(self.wait_for_no_inhibitor(), [])
        self.assertEqual(self.probe.ask('awake 0'), 'awake 1')
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')  # and can be taken again
        self.assert_held_idle_inhibitor()

    def test_idle_block_held_only_where_logind_acts_on_idleness(self):
        # The idle block also keeps KDE's screen on and stops swayidle's lock: it is held only
        # where logind itself would otherwise act on idleness, and a lock is left to happen.
        for action, held in (('ignore', False), ('lock', False), ('suspend', True),
                             ('hibernate', True), ('hybrid-sleep', True),
                             ('suspend-then-hibernate', True), ('poweroff', True)):
            with self.subTest(action):
                self.start_logind('yes', idle_action=action)
                self.open_probe()
                self.assertEqual(self.probe.ask('awake 1'), 'awake 1')
                if held:
                    self.assert_held_idle_inhibitor()
                    self.assertEqual(self.probe.said_on_stderr(), [])
                else:
                    # Nothing on the session bus either: the user is told, once.
                    said = self.probe.next_said_on_stderr()
                    self.assertIn(f'IdleAction is "{action}"', said)
                    self.assertEqual(self.inhibitors(), [])
                    self.assertEqual(self.probe.ask('awake 1'), 'awake 0')
                    self.assertEqual(self.probe.said_on_stderr(), [])
                self.doCleanups()

    def test_slow_logind_never_freezes_the_window_and_is_used_when_it_answers(self):
        # logind waiting on a polkit that is still starting: it answers nothing for a while.
        # The window ticks meanwhile, and the inhibitor is taken once logind answers.
        self.start_logind('yes')
        self.open_probe()
        stopped_at = time.monotonic()
        os.kill(self.logind_proc.pid, signal.SIGSTOP)
        try:
            self.probe.send('countdown 20')
            self.assertEqual(self.probe.read(), 'confirmed')
            captions = [caption_and_time(self.probe.read())[0] for _ in range(3)]
            self.assertEqual(captions, ['20', '19', '18'])
            # Still not answered when the ticks came, whatever the machine's speed: logind
            # only runs again from here, after at least the time the issue was seen for.
            time.sleep(max(0.0, SLOW_LOGIND_S - (time.monotonic() - stopped_at)))
        finally:
            os.kill(self.logind_proc.pid, signal.SIGCONT)
        self.assert_held_idle_inhibitor()
        ticks, end = self.probe.countdown_rest()
        self.assertEqual(end, 'end caption=1 count=0')
        self.assertEqual(self.wait_for_no_inhibitor(), [])
        self.assertEqual(self.probe.said_on_stderr(), [])

    def test_zero_with_logind_stopped_keeps_the_window_painting(self):
        # logind (or the polkit it waits on) not answering when the countdown reaches zero: the
        # window paints its last caption and the program goes on answering while logind is
        # stopped, and the power-off request reaches logind once it runs again. A blocking call
        # at zero either freezes the window until logind answers, or gives up on it.
        self.start_logind('yes')
        self.open_probe()
        # What the countdown holds is held before logind stops: from then on only the zero
        # calls logind.
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')
        self.assert_held_idle_inhibitor()
        os.kill(self.logind_proc.pid, signal.SIGSTOP)
        try:
            self.probe.send('countdown 2')
            self.assertEqual(self.probe.read(), 'confirmed')
            ticks, end = self.probe.countdown_rest()
            self.assertEqual(ticks, ['2', '1'])
            # Painted showing 1 after the zero, with the timer stopped.
            self.assertEqual(end, 'end caption=1 count=0')
            self.assertEqual(self.probe.ask(f'run {PERIOD_MS}'), 'ran')
        finally:
            os.kill(self.logind_proc.pid, signal.SIGCONT)
        session.wait_until(self.power_calls, timeout=LINE_TIMEOUT_S)
        self.assertEqual(self.calls(), [('CanPowerOff', []),
                                        ('PowerOffWithFlags', [SKIP_INHIBITORS])])
        self.assertEqual(self.wait_for_no_inhibitor(), [])
        self.assertEqual(self.probe.ask('run 0'), 'ran')
        self.assertEqual(self.probe.said_on_stderr(), [])  # nothing refused, nothing timed out

    def test_released_before_logind_answers(self):
        # A countdown that ends (or is replaced by a refused power-off) before logind has said
        # what it does with idleness takes nothing once it answers.
        self.start_logind('yes')
        self.open_probe()
        os.kill(self.logind_proc.pid, signal.SIGSTOP)
        try:
            self.assertEqual(self.probe.ask('awake 1'), 'awake 1')
            self.assertEqual(self.probe.ask('awake 0'), 'awake 1')
        finally:
            os.kill(self.logind_proc.pid, signal.SIGCONT)
        # The mock answers in order: by the time it answers this, its answer to the probe is
        # out, and the probe's event loop then runs for a while.
        self.mock.GetCalls()
        self.assertEqual(self.probe.ask(f'run {PERIOD_MS * 2}'), 'ran')
        self.assertNotIn('Inhibit', [name for _, name, _ in self.mock.GetCalls()])
        self.assertEqual(self.inhibitors(), [])
        self.assertEqual(self.probe.said_on_stderr(), [])


class DesktopServicesTest(PrivateBusesTest):
    """The inhibitors of the desktops' power managers, on the session bus."""

    def setUp(self):
        # logind set as Debian ships it: it does nothing with idleness, so only the desktop's
        # own power manager can keep the machine awake.
        proc, _ = session.start_logind('yes', idle_action='ignore')
        self.addCleanup(session.stop, proc)
        self.probe = Probe(self.bus_address)
        self.addCleanup(self.probe.close)

    def start(self, service, cookie=None):
        """The mock service, answering its cookie (or the one given); returns its mock interface.

        Where another mock owns the name, this one takes it over (session.start_session_service).
        """
        name, path, interface, take, give, own_cookie = service
        proc, obj = session.start_session_service(name, path, interface, [
            (take[0], take[1], 'u', f'ret = dbus.UInt32({cookie or own_cookie})'),
            (give, 'u', '', '')])
        self.addCleanup(session.stop, proc)
        return proc, dbus.Interface(obj, dbusmock.MOCK_IFACE)

    @staticmethod
    def calls(mock):
        return [(str(name), [a if isinstance(a, str) else int(a) for a in args])
                for _, name, args in mock.GetCalls()]

    def wait_for_calls(self, mock, count):
        session.wait_until(lambda: len(mock.GetCalls()) >= count, timeout=LINE_TIMEOUT_S)
        return self.calls(mock)

    def test_each_power_manager_gets_its_inhibitor_and_it_back(self):
        mocks = [self.start(service)[1] for service in SESSION_SERVICES]
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')  # holding twice is holding once
        expected_takes = [('Inhibit', ['shutdown-timer', 0, REASON, SUSPEND_ONLY]),
                          ('Inhibit', ['shutdown-timer', REASON])]
        for mock, take in zip(mocks, expected_takes):
            self.assertEqual(self.wait_for_calls(mock, 1), [take])
        self.assertEqual(self.probe.ask('awake 0'), 'awake 1')
        for mock, (*_, give, cookie) in zip(mocks, SESSION_SERVICES):
            self.assertEqual(self.wait_for_calls(mock, 2)[1:], [(give, [cookie])])
        self.assertEqual(self.probe.said_on_stderr(), [])

    def test_a_power_manager_that_starts_later_gets_its_inhibitor(self):
        self.assertEqual(self.probe.ask('awake 1'), 'awake 1')
        said = self.probe.next_said_on_stderr()
        self.assertTrue(said.startswith('shutdown-timer: 未能阻止自动休眠 ('), said)
        for name in ('org.gnome.SessionManager: not running',
                     'org.freedesktop.PowerManagement: not running',
                     'org.freedesktop.login1: IdleAction is "ignore"'):
            self.assertIn(name, said)
        _, mock = self.start(SESSION_SERVICES[0])
        self.assertEqual(self.wait_for_calls(mock, 1),
                         [('Inhibit', ['shutdown-timer', 0, REASON, SUSPEND_ONLY])])
        self.assertEqual(self.probe.ask('awake 0'), 'awake 1')
        self.assertEqual(self.wait_for_calls(mock, 2)[1:], [('Uninhibit', [SESSION_COOKIE])])
        self.assertEqual(self.probe.said_on_stderr(), [])  # told once


    def test_a_power_manager_taken_over_mid_countdown_holds_the_inhibitor(self):
        # A session manager (or power manager) restarted with --replace: a new process takes
        # the bus name straight from the old one, which is never seen to leave. The new owner
        # gets the program's inhibitor, the old one has its own back, and at zero the new
        # owner's is given back.
        take = ('Inhibit', ['shutdown-timer', 0, REASON, SUSPEND_ONLY])
        _, first = self.start(SESSION_SERVICES[0])
        self.probe.send('countdown 20')
        self.assertEqual(self.probe.read(), 'confirmed')
        self.assertEqual(self.wait_for_calls(first, 1), [take])
        _, second = self.start(SESSION_SERVICES[0], cookie=TAKEN_OVER_COOKIE)
        self.assertEqual(self.wait_for_calls(second, 1)[:1], [take])
        self.assertEqual(self.wait_for_calls(first, 2), [take, ('Uninhibit', [SESSION_COOKIE])])
        # Held by the new owner while the countdown runs: given back only at zero.
        ticks, end = self.probe.countdown_rest()
        self.assertEqual(end, 'end caption=1 count=0')
        self.assertEqual(ticks[-1], '1')
        self.assertEqual(self.wait_for_calls(second, 2),
                         [take, ('Uninhibit', [TAKEN_OVER_COOKIE])])
        self.assertEqual(len(self.calls(first)), 2)
        self.assertEqual(self.probe.said_on_stderr(), [])

    def test_an_answer_after_the_call_timeout_is_given_back(self):
        # A session manager that answers only after D-Bus's default call timeout, by which time
        # the countdown has ended: the inhibitor it grants then is given back at once.
        proc, mock = self.start(SESSION_SERVICES[0])
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            self.assertEqual(self.probe.ask('awake 1'), 'awake 1')  # asked, not answered
            self.assertEqual(self.probe.ask('awake 0'), 'awake 1')
            # Past the timeout a call would have had, with the probe's event loop running.
            self.assertEqual(self.probe.ask(f'run {LATE_ANSWER_S * 1000}', LATE_ANSWER_S), 'ran')
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        self.assertEqual(self.wait_for_calls(mock, 2),
                         [('Inhibit', ['shutdown-timer', 0, REASON, SUSPEND_ONLY]),
                          ('Uninhibit', [SESSION_COOKIE])])

class NoSystemBusTest(unittest.TestCase):
    def test_power_off_and_keep_awake_fail_quietly(self):
        with tempfile.TemporaryDirectory() as directory:
            saved = os.environ.get('DBUS_SESSION_BUS_ADDRESS')
            os.environ['DBUS_SESSION_BUS_ADDRESS'] = f'unix:path={directory}/no-session-bus'
            try:
                probe = Probe(f'unix:path={directory}/no-bus-here')
            finally:
                if saved is None:
                    del os.environ['DBUS_SESSION_BUS_ADDRESS']
                else:
                    os.environ['DBUS_SESSION_BUS_ADDRESS'] = saved
            try:
                self.assertEqual(probe.ask('power'), 'power 0')
                said = probe.said_on_stderr()
                self.assertEqual(len(said), 1, said)
                self.assertIn('no system bus', said[0])
                self.assertEqual(probe.ask('awake 1'), 'awake 0')
                said = probe.said_on_stderr()
                self.assertEqual(len(said), 1, said)
                self.assertIn('org.freedesktop.login1: no system bus', said[0])
                self.assertIn('org.gnome.SessionManager: no session bus', said[0])
            finally:
                self.assertEqual(probe.close(), 0)


class StartupTest(unittest.TestCase):
    """The program itself, without and with a display. It never counts down here."""

    def run_program(self, **env_changes):
        env = {k: v for k, v in os.environ.items()
               if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
        env.update(env_changes)
        env['DBUS_SYSTEM_BUS_ADDRESS'] = 'unix:path=/nonexistent/shutdown-timer-test'
        return subprocess.Popen([ARGS.program], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def test_without_a_display_the_program_names_the_cause_and_exits_with_minus_one(self):
        with tempfile.TemporaryDirectory() as runtime:
            for what, env, cause in (
                    ('nothing set', {}, 'neither DISPLAY nor WAYLAND_DISPLAY is set'),
                    ('unreachable X display', {'DISPLAY': ':4711'},
                     'cannot connect to the X display ":4711"'),
                    ('unreachable Wayland display', {'WAYLAND_DISPLAY': 'wayland-4711'},
                     'cannot connect to the Wayland display "wayland-4711"'),
                    ('xcb without DISPLAY', {'QT_QPA_PLATFORM': 'xcb'}, 'DISPLAY is not set')):
                with self.subTest(what):
                    proc = self.run_program(XDG_RUNTIME_DIR=runtime, **env)
                    _, err = proc.communicate(timeout=20)
                    self.assertEqual(proc.returncode, 255)  # -1
                    said = [line for line in err.splitlines()
                            if line.startswith('shutdown-timer:')]
                    self.assertEqual(len(said), 1, err)
                    self.assertIn(cause, said[0])

    def test_with_a_display_the_window_stays_up(self):
        proc = self.run_program(QT_QPA_PLATFORM='offscreen')
        try:
            with self.assertRaises(subprocess.TimeoutExpired):
                proc.wait(timeout=1.5)
        finally:
            proc.terminate()
            proc.communicate(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', required=True)
    parser.add_argument('--program', required=True)
    known, rest = parser.parse_known_args()
    ARGS.probe, ARGS.program = known.probe, known.program
    # ctest ends a test that runs too long with SIGTERM: unwind, so that the buses, the mock and
    # the probe are stopped by the usual clean-ups.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
