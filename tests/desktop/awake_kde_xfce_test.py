#!/usr/bin/env python3
"""The program against the real power managers of KDE Plasma and Xfce: no sleep before zero.

The countdown is a count of delivered ticks: a machine the desktop suspends for idleness never
gets its power-off. Each case runs one real power manager -- PowerDevil (org_kde_powerdevil) or
xfce4-power-manager, with xfconfd -- on an Xvfb of its own, set to suspend after one minute of
idleness, with its settings in the test's own home. Its system bus is private, with a mock logind
(which records what it is asked), a mock upower on mains power and a mock polkit; its session bus
is private too. Nothing here can reach the machine's own logind.

In one session of the manager, from input sent at a known moment:
  control     with no countdown the manager asks logind to Suspend once its delay has passed
              (a set-up where it never asks would prove nothing);
  countdown   a 3-minute countdown (类型1) set with mouse and keys: no Suspend until
              PowerOffWithFlags at zero; the mock refuses it, and the window stays open;
  afterwards  the manager suspends again on its own schedule, and likewise after the window is
              closed with Esc during a second countdown;
  screen      KDE: PowerDevil keeps the screen settings free during the countdown, so the screen
              still turns off; Xfce 4.18: what happens to blanking is printed (its inhibition
              also disables blanking, and it offers nothing narrower).

After the mock's Suspend nothing sleeps, and neither manager acts on idleness again until the
user is back: each phase starts with input, as a user waking the machine would give. Once the
program lets go, PowerDevil counts its delay afresh and suspends an untouched machine;
xfce4-power-manager 4.18, whose alarm went off while it was inhibited, waits for the next input.

    awake_kde_xfce_test.py --program build/linux/shutdown-timer [KdeAwakeTest | XfceAwakeTest]
"""

import argparse
import os
import re
import shutil
import signal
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
from session import MANAGER, READY_TIMEOUT_S, stop, wait_until  # noqa: E402

# The managers' idle delay before they suspend: their shortest setting, one minute.
IDLE_DELAY_S = 60
# A manager acts on an X SYNC alarm the moment the server's idle counter crosses its delay, so
# its Suspend comes well within a second of it. The rest is room for a machine busy with other
# builds and emulators: a late Suspend still passes, only one that never comes fails.
LATE_S = 45
# The mock records a call with the wall clock a moment after it arrives; input is stamped just
# after xdotool returns. Either may be a little off the other, never a second.
CLOCK_SLACK_S = 1
COUNTDOWN_MIN = 3
# The window counts down from the click on 确认设定; zero comes COUNTDOWN_MIN minutes later.
COUNTDOWN_S = COUNTDOWN_MIN * 60
# How far into the second countdown the window is closed: past the manager's delay, so that its
# alarm has gone off and been held back once.
CLOSE_AFTER_S = IDLE_DELAY_S + 15
# A click or key goes out, then the program and the window manager get this long to act on it
# before the next; what the test checks afterwards is still waited for.
INPUT_GAP_S = 0.3
PRIVATE_SESSION = 'auto'  # the mock's session: the id logind resolves a caller's own session to
ARGS = argparse.Namespace()


def run(*command, env=None, check=True):
    return subprocess.run(command, env=env, check=check, capture_output=True,
                          text=True).stdout


class LogindCalls:
    """What the mock logind was asked, read from its log: (wall-clock time, method, arguments)."""

    def __init__(self, path):
        self.path = path

    def calls(self, method):
        found = []
        with open(self.path, encoding='utf-8', errors='replace') as log:
            for line in log:
                stamp, _, rest = line.partition(' ')
                name, _, arguments = rest.strip().partition(' ')
                if name == method:
                    found.append((float(stamp), arguments))
        return found

    def first_after(self, method, since):
        return next((t for t, _ in self.calls(method) if t >= since - CLOCK_SLACK_S), None)


class BlockInhibitedRelay(threading.Thread):
    """Keeps the mock logind's BlockInhibited property and its change signal as logind does.

    logind announces every change of its block inhibitors with PropertiesChanged on
    BlockInhibited, and PowerDevil reads ListInhibitors only when it sees one; the mock only
    keeps the list. This follows the list and publishes the property through the mock.
    """

    def __init__(self, logind):
        super().__init__(daemon=True)
        self.logind = logind
        self.stopping = threading.Event()

    def run(self):
        published = None
        while not self.stopping.wait(0.2):
            try:
                held = self.logind.ListInhibitors(dbus_interface=MANAGER)
            except dbus.exceptions.DBusException:
                continue
            what = sorted({part for entry in held if entry[3] == 'block'
                           for part in str(entry[0]).split(':')})
            value = ':'.join(what)
            if value != published:
                self.logind.UpdateProperties(MANAGER, {'BlockInhibited': value},
                                             dbus_interface=dbusmock.MOCK_IFACE)
                published = value

    def stop(self):
        self.stopping.set()
        self.join()


class PowerManagerSession:
    """Xvfb, private buses and the mock system services, with one real power manager on them.

    Mixed into a TestCase per desktop; the subclass writes the manager's settings and starts it.
    """

    manager_name = None  # its command, for skipping where it is not installed
    window_manager = None  # the desktop's own
    # What the manager does once the program lets go of a machine idle for longer than the
    # manager's delay: 'on input' (nothing until the next input, then the delay), 'afresh' (the
    # delay counted from the release) or 'at once'.
    release_suspend = 'on input'

    def start_window_manager(self, env=None):
        self.spawn(self.window_manager, env)
        self.assertTrue(wait_until(lambda: '# 0x' in run(
                            'xprop', '-root', '_NET_SUPPORTING_WM_CHECK', env=self.env,
                            check=False)),
                        f'{self.window_manager[0]} did not start: {self.manager_output()}')

    def setUp(self):
        if shutil.which(self.manager_name) is None and not os.path.exists(self.manager_name):
            self.fail(f'{self.manager_name} is not installed (scripts/install-deps.sh installs it)')
        self.home = tempfile.mkdtemp(prefix='awake-test-')
        self.addCleanup(shutil.rmtree, self.home, True)
        runtime = os.path.join(self.home, 'run')
        os.mkdir(runtime, 0o700)
        self.xvfb, self.display = session.start_xvfb()
        self.addCleanup(stop, self.xvfb)
        session.start_session_bus()
        session.start_system_bus()
        self.addCleanup(session.stop_buses)
        # The logs stay after the run, beside the pictures, for a failure to be read.
        self.logs = os.path.join(ARGS.shots, type(self).__name__)
        os.makedirs(self.logs, exist_ok=True)
        self.logind_log = os.path.join(self.logs, 'logind.log')
        if os.path.exists(self.logind_log):
            os.remove(self.logind_log)  # a previous run's calls
        self.logind, self.logind_obj = session.start_logind(
            log=self.logind_log, flags_error='org.freedesktop.login1.OperationInProgress')
        self.addCleanup(stop, self.logind)
        self.calls = LogindCalls(self.logind_log)
        # The desktop's own session, active on its seat, as a login manager leaves it.
        self.logind_obj.AddSession(PRIVATE_SESSION, 'seat0', dbus.UInt32(os.getuid()),
                                   'user', True, dbus_interface=dbusmock.MOCK_IFACE)
        # A real Suspend announces the sleep and the wake-up; here both come at once.
        self.logind_obj.AddMethod(
            MANAGER, 'Suspend', 'b', '',
            f'self.EmitSignal("{MANAGER}", "PrepareForSleep", "b", [True]); '
            f'self.EmitSignal("{MANAGER}", "PrepareForSleep", "b", [False])',
            dbus_interface=dbusmock.MOCK_IFACE)
        self.logind_obj.AddProperty(MANAGER, 'BlockInhibited', '',
                                    dbus_interface=dbusmock.MOCK_IFACE)
        self.relay = BlockInhibitedRelay(self.logind_obj)
        self.relay.start()
        self.addCleanup(self.relay.stop)
        self.start_mock('upower', 'org.freedesktop.UPower', '/org/freedesktop/UPower')
        upower = dbusmock.DBusTestCase.get_dbus(system_bus=True).get_object(
            'org.freedesktop.UPower', '/org/freedesktop/UPower')
        upower.AddAC('mock_AC', 'Mock AC', dbus_interface=dbusmock.MOCK_IFACE)
        self.start_mock('polkitd', 'org.freedesktop.PolicyKit1',
                        '/org/freedesktop/PolicyKit1/Authority')

        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, '.config'),
                        XDG_CACHE_HOME=os.path.join(self.home, '.cache'),
                        XDG_DATA_HOME=os.path.join(self.home, '.local', 'share'),
                        XDG_RUNTIME_DIR=runtime, XDG_SESSION_ID=PRIVATE_SESSION,
                        XDG_SESSION_TYPE='x11', LANG='zh_CN.UTF-8')
        for name in ('WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'SESSION_MANAGER'):
            self.env.pop(name, None)
        self.session_bus = dbus.bus.BusConnection(os.environ['DBUS_SESSION_BUS_ADDRESS'])
        self.addCleanup(self.session_bus.close)
        self.manager_log = open(os.path.join(self.logs, 'desktop.log'), 'w+')
        self.addCleanup(self.manager_log.close)
        self.start_desktop()
        self.assertTrue(wait_until(lambda: self.session_bus.name_has_owner(
                            'org.freedesktop.PowerManagement')),
                        f'the power manager did not start: {self.manager_output()}')

    def start_mock(self, template, name, path):
        proc = subprocess.Popen([sys.executable, '-m', 'dbusmock', '--system', '--template',
                                 template], stdout=subprocess.DEVNULL)
        self.addCleanup(stop, proc)
        dbusmock.DBusTestCase.wait_for_bus_object(name, path, system_bus=True,
                                                  timeout=READY_TIMEOUT_S)

    def spawn(self, command, env=None):
        proc = subprocess.Popen(command, env=env or self.env, stdout=self.manager_log,
                                stderr=subprocess.STDOUT)
        self.addCleanup(stop, proc)
        return proc

    def manager_output(self):
        self.manager_log.flush()
        self.manager_log.seek(0)
        return self.manager_log.read()[-4000:]

    def input_now(self):
        """Moves the pointer, as a user back at the machine; returns the wall-clock time."""
        run('xdotool', 'mousemove_relative', '--', '1', '1', env=self.env)
        return time.time()

    def has_inhibit(self):
        """What the manager itself says about inhibition (org.freedesktop.PowerManagement)."""
        if not self.session_bus.name_has_owner('org.freedesktop.PowerManagement'):
            self.fail(f'the power manager has gone: {self.manager_output()}')
        obj = self.session_bus.get_object('org.freedesktop.PowerManagement',
                                          '/org/freedesktop/PowerManagement/Inhibit')
        return bool(obj.HasInhibit(dbus_interface='org.freedesktop.PowerManagement.Inhibit'))

    def expect_suspend(self, since, what, counted_from='the last input'):
        """The manager asks for Suspend on its own schedule, counted from since."""
        due = since + IDLE_DELAY_S
        asked = wait_until(lambda: self.calls.first_after('Suspend', since),
                           timeout=due + LATE_S - time.time(), step=0.5)
        self.assertIsNotNone(asked, f'{what}: no Suspend within {IDLE_DELAY_S} s (+{LATE_S} s) '
                                    f'of idleness; manager said: {self.manager_output()}')
        # Earlier than the delay would mean the manager is not counting from this input, and
        # the check would not show what it is meant to.
        self.assertGreaterEqual(asked, due - CLOCK_SLACK_S, f'{what}: Suspend came early')
        print(f'{what}: Suspend {asked - since:.1f} s after {counted_from}', file=sys.stderr)
        return asked

    def expect_suspend_at_once(self, released, what):
        """The manager asks for Suspend as soon as the program lets go at `released`, the
        machine having been idle for longer than the manager's delay; never before."""
        asked = wait_until(lambda: self.calls.first_after('Suspend', released - CLOCK_SLACK_S),
                           timeout=released + LATE_S - time.time(), step=0.5)
        self.assertIsNotNone(asked, f'{what}: no Suspend within {LATE_S} s of the release; '
                                    f'manager said: {self.manager_output()}')
        print(f'{what}: Suspend {asked - released:.1f} s after the refusal', file=sys.stderr)
        return asked

    # The program, as a user drives it.

    def start_program(self):
        self.program_log = os.path.join(self.logs, 'program.log')
        with open(self.program_log, 'w') as log:
            proc = subprocess.Popen([ARGS.program], env=self.env, stdout=log, stderr=log)
        self.addCleanup(stop, proc)
        window = wait_until(lambda: run('xdotool', 'search', '--onlyvisible', '--pid',
                                        str(proc.pid), env=self.env, check=False).split())
        self.assertTrue(window, 'the window did not show')
        return proc, window[0]

    def click(self, window, where):
        run('xdotool', 'mousemove', '--window', window, str(where[0]), str(where[1]),
            'click', '1', env=self.env)
        time.sleep(INPUT_GAP_S)

    def activate(self, window):
        run('xdotool', 'windowactivate', window, env=self.env, check=False)
        self.assertTrue(wait_until(lambda: run('xdotool', 'getactivewindow', env=self.env,
                                               check=False).strip() == window),
                        f'window {window} did not become active')
        time.sleep(INPUT_GAP_S)  # the program gets the focus before the first click

    def notices(self, proc, window):
        shown = run('xdotool', 'search', '--onlyvisible', '--pid', str(proc.pid),
                    env=self.env, check=False).split()
        return [w for w in shown if w != window]

    def set_countdown(self, proc, window, minutes):
        """类型1, the minutes typed into 编辑框1, 确认设定; returns when the click was sent.

        A window just mapped can lose the first clicks while the window manager is still
        handing it the focus; the program then says that no type was chosen. A user would
        close that notice and do it again, and so does this, once.
        """
        middles = session.control_middles()
        for attempt in range(2):
            self.activate(window)
            self.click(window, middles['单选框1'])
            self.click(window, middles['编辑框1'])
            run('xdotool', 'key', 'ctrl+a', env=self.env)
            run('xdotool', 'type', str(minutes), env=self.env)
            time.sleep(INPUT_GAP_S)
            run('xdotool', 'mousemove', '--window', window, *map(str, middles['按钮1']),
                'click', '1', env=self.env)
            clicked = time.time()
            time.sleep(INPUT_GAP_S)
            notice = self.notices(proc, window)
            if not notice:
                return clicked
            print(f'a notice after setting the countdown (attempt {attempt + 1}); closed',
                  file=sys.stderr)
            run('xdotool', 'windowactivate', '--sync', notice[0], env=self.env, check=False)
            run('xdotool', 'key', 'Return', env=self.env)
            wait_until(lambda: not self.notices(proc, window))
        self.fail('the countdown could not be set: a notice each time')

    def check_program_holds(self, proc):
        # The program's inhibitor reaches the manager asynchronously, soon after the click.
        if not wait_until(self.has_inhibit):
            shot = os.path.join(ARGS.shots, f'{type(self).__name__}-no-inhibitor.png')
            run('import', '-window', 'root', shot, env=self.env, check=False)
            with open(self.program_log) as log:
                self.fail(f'the manager sees no inhibitor from the program ({shot}): '
                          f'{log.read()}; manager said: {self.manager_output()}')

    # The whole session.

    def test_awake_until_zero_then_sleeps_again(self):
        with self.subTest('control: the manager suspends an idle machine'):
            self.expect_suspend(self.input_now(), 'control')

        proc, window = self.start_program()
        clicked = self.set_countdown(proc, window, COUNTDOWN_MIN)
        with self.subTest('countdown: the manager sees the program inhibit it'):
            self.check_program_holds(proc)
        self.during_countdown(clicked)
        powered_off = wait_until(lambda: self.calls.first_after('PowerOffWithFlags', clicked),
                                 timeout=clicked + COUNTDOWN_S + LATE_S - time.time(), step=0.5)
        with self.subTest('countdown: no Suspend before zero, then the power-off'):
            self.assertIsNotNone(powered_off, 'no power-off at zero')
            # The ticks run from the click; zero cannot come before COUNTDOWN_S have passed.
            self.assertGreaterEqual(powered_off, clicked + COUNTDOWN_S - CLOCK_SLACK_S)
            early = [t for t, _ in self.calls.calls('Suspend') if clicked <= t < powered_off]
            self.assertEqual(early, [], f'Suspend {[t - clicked for t in early]} s after the '
                                        'countdown was set')
            print(f'countdown: power-off {powered_off - clicked:.1f} s after the click',
                  file=sys.stderr)

        with self.subTest('refused power-off: the window stays, the manager sleeps again'):
            self.assertIsNone(proc.poll(), 'the window closed after a refused power-off')
            self.assertTrue(wait_until(lambda: not self.has_inhibit()),
                            'the inhibitor was kept after the refused power-off')
            self.after_release()
            if self.release_suspend == 'afresh':
                self.expect_suspend(powered_off, 'after a refused power-off, untouched',
                                    'the refusal')
            elif self.release_suspend == 'at once':
                self.expect_suspend_at_once(powered_off, 'after a refused power-off, untouched')
            else:
                self.expect_suspend(self.input_now(), 'after a refused power-off')

        with self.subTest('closed with Esc during a countdown: the manager sleeps again'):
            clicked = self.set_countdown(proc, window, COUNTDOWN_MIN)
            self.check_program_holds(proc)
            time.sleep(max(0.0, clicked + CLOSE_AFTER_S - time.time()))
            held_back = [t for t, _ in self.calls.calls('Suspend') if t >= clicked]
            self.assertEqual(held_back, [], 'Suspend during the second countdown')
            self.activate(window)
            run('xdotool', 'key', 'Escape', env=self.env)
            self.assertEqual(proc.wait(timeout=READY_TIMEOUT_S), 0)
            closed = time.time()
            self.assertTrue(wait_until(lambda: not self.has_inhibit()),
                            'the inhibitor outlived the window')
            # Esc was the last input.
            self.expect_suspend(closed, 'after closing')

    def during_countdown(self, clicked):
        """Checks made while the countdown runs, past the manager's delay."""

    def after_release(self):
        """Observations once the program has let go."""


def package_version(package):
    """The upstream version of an installed Debian package, as a tuple of numbers."""
    version = run('dpkg-query', '-W', '-f', '${Version}', package, check=False).strip()
    upstream = version.split(':', 1)[-1].split('-', 1)[0]
    return tuple(int(part) for part in re.findall(r'\d+', upstream)[:3]) or (0,)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as out:
        out.write(text)


class KdeAwakeTest(PowerManagerSession, unittest.TestCase):
    """PowerDevil (5.27 on Debian 12, 6.3 on Debian 13) as Plasma starts it, with KWin's X11
    window manager."""

    manager_name = '/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil'
    window_manager = ['kwin_x11']
    # PowerDevil 5 counts its delay afresh from the release; PowerDevil 6 suspends at once an
    # untouched machine whose idle time is already past the delay.
    release_suspend = 'afresh' if package_version('powerdevil') < (6,) else 'at once'
    # PowerDevil's DPMS idle delay, in seconds; short so that it falls due during the countdown.
    SCREEN_OFF_S = 20
    # PowerDevil's PolicyAgent policies (org.kde.Solid.PowerManagement.PolicyAgent).
    INTERRUPT_SESSION, CHANGE_SCREEN_SETTINGS = 1, 4

    def start_desktop(self):
        # The profile Plasma's settings write; milliseconds for the suspend, seconds for DPMS.
        write(os.path.join(self.home, '.config', 'powermanagementprofilesrc'),
              '[AC]\nicon=battery-charging\n\n'
              f'[AC][DPMSControl]\nidleTime={self.SCREEN_OFF_S}\nlockBeforeTurnOff=0\n\n'
              f'[AC][SuspendSession]\nidleTime={IDLE_DELAY_S * 1000}\n'
              'suspendThenHibernate=false\nsuspendType=1\n')
        self.env.update(XDG_CURRENT_DESKTOP='KDE', KDE_FULL_SESSION='true',
                        KDE_SESSION_VERSION=str(package_version('powerdevil')[0]),
                        DESKTOP_SESSION='plasma',
                        QT_LOGGING_RULES='org.kde.powerdevil.debug=true')
        # Without compositing: PowerDevil needs none to see idleness (KIdleTime reads the X
        # server's IDLETIME counter), and software OpenGL would only load the machine.
        self.start_window_manager(dict(self.env, KWIN_COMPOSE='N'))
        self.spawn([self.manager_name])

    def policy_held(self, policy):
        agent = self.session_bus.get_object('org.kde.Solid.PowerManagement',
                                            '/org/kde/Solid/PowerManagement/PolicyAgent')
        return bool(agent.HasInhibition(dbus.UInt32(policy),
                                        dbus_interface='org.kde.Solid.PowerManagement.'
                                                       'PolicyAgent'))

    def during_countdown(self, clicked):
        with self.subTest('screen: PowerDevil still turns it off'):
            time.sleep(max(0.0, clicked + self.SCREEN_OFF_S + 2 - time.time()))
            self.assertTrue(self.policy_held(self.INTERRUPT_SESSION))
            # Its DPMS action turns the screen off unless this policy is held.
            self.assertFalse(self.policy_held(self.CHANGE_SCREEN_SETTINGS),
                             'the countdown keeps the screen on under Plasma')


class XfceAwakeTest(PowerManagerSession, unittest.TestCase):
    """xfce4-power-manager 4.18 as xfce4-session starts it, with xfconfd and xfwm4."""

    manager_name = 'xfce4-power-manager'
    window_manager = ['xfwm4', '--compositor=off']
    # Xvfb has no DPMS extension. On such a display xfce4-power-manager 4.18.1 keeps no
    # settings for DPMS, and when its last inhibitor goes it reads them all the same: it frees
    # an uninitialised pointer and aborts ("free(): invalid pointer", "malloc(): smallbin double
    # linked list corrupted"). Told that the display can do DPMS, it takes the settings and
    # its DPMS calls fail harmlessly, as on a monitor that ignores them.
    DPMS_CAPABLE_SOURCE = 'int DPMSCapable(void* display) { (void)display; return 1; }\n'
    XFCONFD = '/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd'
    BLANK_MIN = 1  # blank-on-ac: the X server's own screen saver, in minutes

    def start_desktop(self):
        write(os.path.join(self.home, '.config', 'xfce4', 'xfconf', 'xfce-perchannel-xml',
                           'xfce4-power-manager.xml'),
              '<?xml version="1.0" encoding="UTF-8"?>\n'
              '<channel name="xfce4-power-manager" version="1.0">\n'
              '  <property name="xfce4-power-manager" type="empty">\n'
              # Minutes; 14 would mean never.
              f'    <property name="inactivity-on-ac" type="uint" value="{IDLE_DELAY_S // 60}"/>\n'
              '    <property name="inactivity-sleep-mode-on-ac" type="uint" value="1"/>\n'
              # With no screen locker a lock before sleeping fails, and the manager then asks
              # in a dialog whether to suspend anyway, which nobody here answers.
              '    <property name="lock-screen-suspend-hibernate" type="bool" value="false"/>\n'
              f'    <property name="blank-on-ac" type="int" value="{self.BLANK_MIN}"/>\n'
              '    <property name="dpms-enabled" type="bool" value="true"/>\n'
              '    <property name="show-tray-icon" type="bool" value="false"/>\n'
              '  </property>\n'
              '</channel>\n')
        self.env.update(XDG_CURRENT_DESKTOP='XFCE', DESKTOP_SESSION='xfce')
        # xfce4-session has xfconfd activated on the session bus; this bus activates nothing.
        self.spawn([self.XFCONFD])
        self.assertTrue(wait_until(lambda: self.session_bus.name_has_owner('org.xfce.Xfconf')),
                        f'xfconfd did not start: {self.manager_output()}')
        self.start_window_manager()
        source = os.path.join(self.home, 'dpms_capable.c')
        write(source, self.DPMS_CAPABLE_SOURCE)
        shim = os.path.join(self.home, 'dpms_capable.so')
        run(shutil.which('cc') or 'gcc', '-shared', '-fPIC', '-o', shim, source)
        self.spawn(self.with_logind_seats([self.manager_name, '--no-daemon']),
                   dict(self.env, LD_PRELOAD=shim))

    @staticmethod
    def with_logind_seats(command):
        """The command as it runs where logind runs: xfce4-power-manager takes the folder
        /run/systemd/seats as the sign of logind and otherwise suspends through its own helper,
        bypassing the mock. Where the folder is missing (a machine or root not booted with
        systemd), the command gets a mount namespace of its own with an empty one."""
        if os.path.isdir('/run/systemd/seats'):
            return command
        os.makedirs('/run/systemd', exist_ok=True)
        return ['unshare', '--mount', '--propagation', 'private', 'sh', '-c',
                'mount -t tmpfs -o mode=0755 seats /run/systemd && mkdir /run/systemd/seats && '
                'exec "$@"', 'sh'] + command

    def screen_saver_timeout(self):
        found = re.search(r'timeout:\s+(\d+)', run('xset', 'q', env=self.env))
        return int(found.group(1)) if found else None

    def during_countdown(self, clicked):
        time.sleep(max(0.0, clicked + IDLE_DELAY_S + 2 - time.time()))
        print(f'screen: X screen saver timeout during the countdown: '
              f'{self.screen_saver_timeout()} s (0: no blanking)', file=sys.stderr)

    def after_release(self):
        wait_until(lambda: self.screen_saver_timeout() == self.BLANK_MIN * 60, timeout=10)
        print(f'screen: X screen saver timeout after the release: '
              f'{self.screen_saver_timeout()} s', file=sys.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--shots', default=tempfile.gettempdir(),
                        help='where a failed run leaves a picture of the screen')
    known, rest = parser.parse_known_args()
    ARGS.program, ARGS.shots = os.path.abspath(known.program), known.shots
    os.makedirs(ARGS.shots, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
