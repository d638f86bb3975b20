#!/usr/bin/env python3
"""The countdown keeps a GNOME desktop awake: GNOME's own power manager against the program.

GNOME suspends an idle machine through gsd-power (gnome-settings-daemon), which obeys only the
session manager's inhibitors with the suspend flag and acts only while the session manager says
the session is active; it reads idleness from mutter's IdleMonitor. A machine suspended for
idleness never reaches the power-off, so here the real gnome-session (GNOME 43's builtin mode;
GNOME 48's session manager as systemd starts it) starts the real mutter (X11, on Xvfb) and the real gsd-power, as a GNOME session starts its required
components. logind and UPower (on mains power) are python3-dbusmock mocks on a private system
bus, so the Suspend that gsd-power asks for is only recorded; the session bus is private too,
and the settings (a keyfile backend) live in the test's own folder, never the machine's:
suspend after 60 idle seconds, the session idle after 60. Cinnamon's cinnamon-session and
csd-power, forks of the two, go through the same phases in a session of their own.

One session, in phases, each starting from the last input (a key, a click or the mock Suspend):

  control     no countdown: the power manager asks logind to Suspend once the delay has
              passed, so the set-up is one where the manager does act;
  countdown   a 3-minute countdown (类型1): no Suspend before zero, then PowerOffWithFlags,
              which the mock refuses; meanwhile the session still goes idle, which is what
              brings GNOME's screen shield up and has gsd-power blank the screen;
  refused     the window stays open and the manager suspends again, on its own schedule;
  closed      a countdown closed with Esc past the manager's delay: no Suspend before the key,
              then one a delay after it.

After a Suspend the mock machine does not sleep, and the manager acts once per idle period:
the next phase's input (or the release of the program's inhibitor, which re-arms gsd-power's
timer) starts its clock again.
"""

import argparse
import json
import os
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
from session import READY_TIMEOUT_S, stop, wait_until  # noqa: E402

SESSION_MANAGER = ('org.gnome.SessionManager', '/org/gnome/SessionManager')
PRESENCE_PATH = '/org/gnome/SessionManager/Presence'
PRESENCE_IDLE = 3  # org.gnome.SessionManager.Presence status: the session is idle
SUSPEND_FLAG = 4  # GSM_INHIBITOR_FLAG_SUSPEND in the session manager's InhibitedActions
UPOWER = ('org.freedesktop.UPower', '/org/freedesktop/UPower')

# The power manager's sleep-inactive-ac-timeout and the session's idle-delay, in seconds: short,
# so that a phase costs a minute, not the default twenty.
SUSPEND_DELAY_S = 60
IDLE_DELAY_S = 60
COUNTDOWN_MINUTES = 3
# The window counts down from the click on 确认设定; zero comes this long after it, never sooner.
COUNTDOWN_S = COUNTDOWN_MINUTES * 60
# How far into the last countdown the window is closed: past the power manager's delay, so that
# its idle watch has fired and been held back once before the close.
CLOSE_AFTER_S = SUSPEND_DELAY_S + 15
# The power manager's idle watch fires from a timer on a main loop (mutter's, or the X server's
# idle counter's alarm): late by a fraction of a second on an idle machine, by seconds on a
# loaded one. A minute more is far beyond that, and is only ever waited out when the manager
# does not act at all.
SUSPEND_LATE_S = 60
# The mock stamps its calls with the wall clock rounded to milliseconds, the test reads the same
# clock before the input that starts a delay: a call can look up to this much early.
CLOCK_SLACK_S = 0.01
# The countdown (its ticks, then the refused call) is given this much beyond its length: room for
# a loaded machine, which can only make a tick late, never early.
POWER_OFF_LATE_S = 60
REFUSAL = 'org.freedesktop.DBus.Error.AccessDenied'
# A key is sent, then the program and mutter get this long to act on it before the next one;
# what a check looks at is still waited for.
KEY_GAP_S = 0.3
ARGS = argparse.Namespace()


def run(*command, env=None, check=True):
    return subprocess.run(command, env=env, check=check, capture_output=True, text=True).stdout


def descendants(pid):
    """The process ids below pid, children first, read from /proc."""
    parents = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as stat:
                    # The command name is in parentheses and may hold spaces.
                    parents[int(entry)] = int(stat.read().rsplit(')', 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found, queue = [], [pid]
    while queue:
        parent = queue.pop(0)
        children = [child for child, of in parents.items() if of == parent]
        found += children
        queue += children
    return found


def alive(pid):
    """Whether pid runs; an orphan that nobody reaps yet counts as ended."""
    try:
        with open(f'/proc/{pid}/stat') as stat:
            return stat.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except (OSError, IndexError):
        return False


class LogindLog:
    """The mock logind's calls, as (wall-clock time, method, arguments) from its log file.

    A call that raised also has a line of its own, "<time> <method> raised: <error>", which is
    not a second call.
    """

    def __init__(self, path):
        self.path = path

    def calls(self, method, after=0.0):
        if not os.path.exists(self.path):
            return []
        found = []
        with open(self.path) as log:
            for line in log:
                parts = line.split(' ', 2)
                arguments = parts[2].strip() if len(parts) > 2 else ''
                if len(parts) >= 2 and parts[1] == method and float(parts[0]) >= after and \
                        not arguments.startswith('raised:'):
                    found.append((float(parts[0]), arguments))
        return found

    def first(self, method, after):
        calls = self.calls(method, after)
        return calls[0][0] if calls else None


class SessionWatch(threading.Thread):
    """Records the session's presence status and inhibited actions, with the time of each change.

    Polled: gnome-session's signals would need a main loop, and a quarter of a second is far
    finer than the minute-long delays looked at here.
    """

    STEP_S = 0.25

    def __init__(self, address):
        super().__init__(daemon=True)
        self.bus = dbus.bus.BusConnection(address)
        self.samples = []  # (time, presence status, inhibited actions), one per change
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def read(self):
        manager = self.bus.get_object(*SESSION_MANAGER)
        presence = self.bus.get_object(SESSION_MANAGER[0], PRESENCE_PATH)
        status = presence.Get('org.gnome.SessionManager.Presence', 'status',
                              dbus_interface=dbus.PROPERTIES_IFACE)
        inhibited = manager.Get('org.gnome.SessionManager', 'InhibitedActions',
                                dbus_interface=dbus.PROPERTIES_IFACE)
        return int(status), int(inhibited)

    def run(self):
        while not self.stopping.is_set():
            try:
                now, state = time.time(), self.read()
            except dbus.exceptions.DBusException:
                state = None
            with self.lock:
                if state is not None and (not self.samples or self.samples[-1][1:] != state):
                    self.samples.append((now,) + state)
            self.stopping.wait(self.STEP_S)

    def between(self, start, end):
        """The samples in force at some moment from start to end."""
        with self.lock:
            samples = list(self.samples)
        before = [s for s in samples if s[0] <= start]
        return before[-1:] + [s for s in samples if start < s[0] <= end]

    def now(self):
        """The latest sample: (time, presence status, inhibited actions)."""
        with self.lock:
            return self.samples[-1] if self.samples else (0.0, None, 0)

    def stop(self):
        self.stopping.set()
        self.join(timeout=READY_TIMEOUT_S)
        self.bus.close()


class Flavour:
    """What differs between GNOME and the desktops that forked its session and power manager."""

    def __init__(self, name, manager, session_command, session_folder, session_group,
                 power_entry, power_schema, session_schema, current_desktop, programs,
                 window_manager, settings='', idle_monitor=None):
        self.name, self.manager = name, manager
        self.session_command, self.session_folder = session_command, session_folder
        self.session_group, self.power_entry = session_group, power_entry
        self.power_schema, self.session_schema = power_schema, session_schema
        self.current_desktop, self.programs = current_desktop, programs
        self.settings, self.idle_monitor = settings, idle_monitor
        self.window_manager = window_manager
        # Started as systemd starts it, the session manager waits to be told that the
        # session's first components are up.
        self.signals_init = '--systemd-service' in session_command


def gnome_session_command():
    """gnome-session as it runs without a systemd user instance. Up to GNOME 46 that is its
    builtin mode, which starts the session's components itself. GNOME 48 has only the mode in
    which systemd starts them: its session manager is started here as systemd would start it,
    and it still starts the entries of --autostart. Xvfb would fail the hardware acceleration
    check, which only chooses between sessions anyway."""
    binary = '/usr/libexec/gnome-session-binary'
    help_text = subprocess.run([binary, '--help'], capture_output=True, text=True,
                               env=dict(os.environ, DISPLAY='')).stdout
    if '--builtin' in help_text or not os.path.exists(binary):
        return ['gnome-session', '--builtin', '--disable-acceleration-check']
    return [binary, '--systemd-service', '--disable-acceleration-check']


GNOME = Flavour('GNOME', 'gsd-power', gnome_session_command(), 'gnome-session',
                'GNOME Session', 'org.gnome.SettingsDaemon.Power',
                'org/gnome/settings-daemon/plugins/power', 'org/gnome/desktop/session', 'GNOME',
                ('gnome-session', 'mutter', '/usr/libexec/gsd-power'), 'mutter --x11 --replace',
                idle_monitor='org.gnome.Mutter.IdleMonitor')
# Cinnamon's csd-power counts idle time on the X server itself and blanks the screen through
# DPMS after sleep-display-ac; Xvfb has no DPMS, so the session's idle status is looked at here
# too. Its window manager is muffin: csd-power 6 sets itself up only once muffin's display
# configuration service is on the bus (5.6 went on without it).
CINNAMON = Flavour('Cinnamon', 'csd-power', ['cinnamon-session'], 'cinnamon-session',
                   'Cinnamon Session', 'cinnamon-settings-daemon-power',
                   'org/cinnamon/settings-daemon/plugins/power', 'org/cinnamon/desktop/session',
                   'X-Cinnamon', ('cinnamon-session', 'muffin', 'csd-power'), 'muffin --replace',
                   # csd-power 6 locks the screen before it suspends, and without
                   # cinnamon-screensaver to lock it, does not suspend at all.
                   settings=f'sleep-display-ac={IDLE_DELAY_S}\nlock-on-suspend=false\n')


class Desktop:
    """Xvfb, a private system bus with mock logind and UPower, and a desktop session on a
    private session bus: its session manager, mutter and its power manager, with settings of
    their own."""

    def __init__(self, flavour):
        self.flavour = flavour
        self.procs = []
        self.session_manager = None
        self.session_log = None
        self.folder = tempfile.mkdtemp(prefix=f'awake-{flavour.name.lower()}-')
        self.logind_log = LogindLog(os.path.join(self.folder, 'logind.log'))
        self.session_log_path = os.path.join(self.folder, 'session.log')

    def start(self):
        xvfb, display = session.start_xvfb()
        self.procs.append(xvfb)
        session.start_system_bus()
        session.start_session_bus()
        logind, _ = session.start_logind(flags_error=REFUSAL, log=self.logind_log.path)
        self.procs.append(logind)
        upower = subprocess.Popen(
            [sys.executable, '-m', 'dbusmock', '--system', '--template', 'upower',
             '--parameters', json.dumps({'OnBattery': False, 'DaemonVersion': '0.99.20'})],
            stdout=subprocess.DEVNULL)
        self.procs.append(upower)
        dbusmock.DBusTestCase.wait_for_bus_object(*UPOWER, system_bus=True,
                                                  timeout=READY_TIMEOUT_S)
        self.env = self.session_env(display)
        self.session_log = open(self.session_log_path, 'w')
        self.session_manager = subprocess.Popen(
            self.flavour.session_command +
            ['--session=awake-test', '--autostart', os.path.join(self.folder, 'autostart'),
             '--debug'],
            env=dict(self.env, G_MESSAGES_DEBUG='all'), stdout=self.session_log,
            stderr=subprocess.STDOUT)
        bus = dbus.bus.BusConnection(self.env['DBUS_SESSION_BUS_ADDRESS'])
        try:
            def running():
                if not bus.name_has_owner(SESSION_MANAGER[0]):
                    return False
                manager = bus.get_object(*SESSION_MANAGER)
                return bool(manager.IsSessionRunning(dbus_interface=SESSION_MANAGER[0]))
            # The power manager takes logind's lid-switch block once its power handling is set
            # up; GNOME's mutter owns its IdleMonitor once it can count idle time.
            monitor = self.flavour.idle_monitor
            signalled = []

            def ready_now():
                power_up = bool(self.logind_log.calls('Inhibit'))
                if self.flavour.signals_init and power_up and not signalled:
                    # GNOME 48's session manager waits in its initialisation phase until
                    # systemd has started the session's initialisation units (gsd-power among
                    # them) and says so (gnome-session-ctl --signal-init); here the test says it.
                    bus.get_object(*SESSION_MANAGER).Initialized(
                        dbus_interface=SESSION_MANAGER[0])
                    signalled.append(True)
                return (running() and power_up and
                        (monitor is None or bus.name_has_owner(monitor)))
            ready = wait_until(ready_now, timeout=2 * READY_TIMEOUT_S, step=0.2)
            if not ready:
                waiting = [what for what, done in (
                    ('the session manager running', running()),
                    (f'{self.flavour.manager} taking logind\'s lid-switch block',
                     self.logind_log.calls('Inhibit')),
                    (f'{monitor}', monitor is None or bus.name_has_owner(monitor))) if not done]
        finally:
            bus.close()
        if not ready:
            raise RuntimeError(f'the {self.flavour.name} session did not start (waiting for '
                               f'{", ".join(waiting)}):\n{self.session_log_tail()}')
        # Programs started from the session get its XSMP address, as they do on the desktop.
        for pid in descendants(self.session_manager.pid):
            try:
                with open(f'/proc/{pid}/environ', 'rb') as environ:
                    values = dict(item.split(b'=', 1) for item in environ.read().split(b'\0')
                                  if b'=' in item)
            except OSError:
                continue
            if b'SESSION_MANAGER' in values:
                self.env['SESSION_MANAGER'] = values[b'SESSION_MANAGER'].decode()
                break

    def session_env(self, display):
        """The environment of the session and its programs: private folders and settings."""
        flavour = self.flavour
        folders = {name: os.path.join(self.folder, name)
                   for name in ('config', 'data', 'cache', 'runtime', 'autostart')}
        for path in folders.values():
            os.makedirs(path, mode=0o700)
        settings = os.path.join(folders['config'], 'glib-2.0', 'settings')
        os.makedirs(settings)
        with open(os.path.join(settings, 'keyfile'), 'w') as keyfile:
            keyfile.write(f'[{flavour.power_schema}]\n'
                          f'sleep-inactive-ac-timeout={SUSPEND_DELAY_S}\n'
                          "sleep-inactive-ac-type='suspend'\n"
                          f'{flavour.settings}\n'
                          f'[{flavour.session_schema}]\n'
                          f'idle-delay=uint32 {IDLE_DELAY_S}\n')
        sessions = os.path.join(folders['config'], flavour.session_folder, 'sessions')
        os.makedirs(sessions)
        # The desktop's own session names its shell, which brings the window manager; mutter
        # stands in for it here, and the power manager comes from its package's autostart entry.
        with open(os.path.join(sessions, 'awake-test.session'), 'w') as entry:
            # DesktopName as the desktop's own session has it: cinnamon-session 6 otherwise
            # takes the session for GNOME's and leaves csd-power out (OnlyShowIn=X-Cinnamon).
            entry.write(f'[{flavour.session_group}]\nName=Keep-awake test\n'
                        f'RequiredComponents=awake-test-mutter;{flavour.power_entry};\n'
                        f'DesktopName={flavour.current_desktop}\n')
        with open(os.path.join(folders['autostart'], 'awake-test-mutter.desktop'), 'w') as entry:
            entry.write('[Desktop Entry]\nType=Application\nName=window manager\n'
                        f'Exec={flavour.window_manager}\nX-GNOME-Autostart-Phase=DisplayServer\n')
        # Only these two: --autostart replaces the machine's autostart folders, whose other
        # entries (other desktops' power managers among them) must not run in this session.
        # GNOME 48's session manager leaves an entry marked X-GNOME-HiddenUnderSystemd to systemd,
        # which starts gsd-power with the same command; with no systemd here, the entry is
        # taken without that mark.
        with open(f'/etc/xdg/autostart/{flavour.power_entry}.desktop') as entry:
            power_entry = [line for line in entry
                           if not line.startswith('X-GNOME-HiddenUnderSystemd=')]
        with open(os.path.join(folders['autostart'], f'{flavour.power_entry}.desktop'),
                  'w') as entry:
            entry.writelines(power_entry)
        env = dict(os.environ, DISPLAY=display, HOME=self.folder,
                   XDG_CONFIG_HOME=folders['config'], XDG_DATA_HOME=folders['data'],
                   XDG_CACHE_HOME=folders['cache'], XDG_RUNTIME_DIR=folders['runtime'],
                   GSETTINGS_BACKEND='keyfile', XDG_CURRENT_DESKTOP=flavour.current_desktop,
                   XDG_SESSION_TYPE='x11', LANG='zh_CN.UTF-8')
        for name in ('WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'XDG_SESSION_ID', 'SESSION_MANAGER',
                     'DESKTOP_AUTOSTART_ID', 'XDG_SESSION_DESKTOP'):
            env.pop(name, None)
        return env

    def session_log_tail(self, lines=60):
        """The session's last lines, without its libraries' and its file look-ups' chatter."""
        noise = ('GLib-GIO-DEBUG', 'Gtk-DEBUG', 'GsmUtil', 'CsmUtil')
        self.session_log.flush()
        with open(self.session_log_path, errors='replace') as log:
            kept = [line for line in log if not any(word in line for word in noise)]
        return ''.join(kept[-lines:])

    def stop(self):
        session_procs = []
        if self.session_manager:
            session_procs = descendants(self.session_manager.pid)
            stop(self.session_manager)
        # mutter and the power manager outlive a session manager that was killed; they are
        # ended by their ids only.
        for pid in session_procs:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for pid in session_procs:
            wait_until(lambda: not alive(pid), step=0.1)
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for proc in reversed(self.procs):
            stop(proc)
        session.stop_buses()
        if self.session_log:
            self.session_log.close()
        if ARGS.keep:
            sys.stderr.write(f'logs kept in {self.folder}\n')
        else:
            shutil.rmtree(self.folder, ignore_errors=True)


class KeepsAwake:
    """The phases against one desktop's session; mixed into a TestCase per desktop."""

    flavour = None  # set by the subclasses

    @classmethod
    def setUpClass(cls):
        for program in cls.flavour.programs:
            if shutil.which(program) is None:
                raise AssertionError(f'{program} is not installed '
                                     '(scripts/install-deps.sh installs it)')
        cls.desktop = Desktop(cls.flavour)
        try:
            cls.desktop.start()
        except BaseException:
            cls.desktop.stop()
            raise
        cls.watch = SessionWatch(cls.desktop.env['DBUS_SESSION_BUS_ADDRESS'])
        cls.watch.start()
        cls.middles = session.control_middles()
        cls.phases = {}

    @classmethod
    def tearDownClass(cls):
        cls.watch.stop()
        cls.desktop.stop()
        for name, seconds in cls.phases.items():
            sys.stderr.write(f'{cls.flavour.name} phase {name}: {seconds:.1f} s\n')

    def xdotool(self, *args):
        return run('xdotool', *args, env=self.desktop.env)

    def start_program(self):
        session.require_private_bus(self.desktop.env['DBUS_SYSTEM_BUS_ADDRESS'])
        stderr = tempfile.TemporaryFile(mode='w+')
        self.addCleanup(stderr.close)
        proc = subprocess.Popen([ARGS.program], env=self.desktop.env, stdout=subprocess.DEVNULL,
                                stderr=stderr)
        self.addCleanup(stop, proc)
        window = wait_until(lambda: run('xdotool', 'search', '--onlyvisible', '--pid',
                                        str(proc.pid), env=self.desktop.env,
                                        check=False).split())
        self.assertTrue(window, 'the window did not show')
        return proc, window[0], stderr

    def click(self, window, control):
        x, y = self.middles[control]
        self.xdotool('mousemove', '--window', window, str(x), str(y), 'click', '1')
        time.sleep(KEY_GAP_S)

    def confirm_countdown(self, window):
        """类型1, the minutes, 确认设定; returns the time just before the click on 确认设定."""
        self.xdotool('windowactivate', '--sync', window)
        self.click(window, '单选框1')
        self.click(window, '编辑框1')
        self.xdotool('key', 'ctrl+a')
        self.xdotool('type', str(COUNTDOWN_MINUTES))
        time.sleep(KEY_GAP_S)
        before = time.time()
        self.click(window, '按钮1')
        return before

    def close(self, proc, window):
        self.xdotool('windowactivate', '--sync', window)
        closed = time.time()
        self.xdotool('key', 'Escape')
        self.assertEqual(proc.wait(timeout=READY_TIMEOUT_S), 0, 'Esc did not close the window')
        return closed

    def wait_suspend(self, after, what):
        """The time of the power manager's first Suspend after `after`, which it must ask for
        within its delay and the margin."""
        log = self.desktop.logind_log
        wait_until(lambda: log.first('Suspend', after),
                   timeout=after + SUSPEND_DELAY_S + SUSPEND_LATE_S - time.time(), step=0.2)
        asked = log.first('Suspend', after)
        self.assertIsNotNone(asked, f'{what}: {self.flavour.manager} did not ask logind to '
                             f'Suspend within {SUSPEND_DELAY_S + SUSPEND_LATE_S} s:\n'
                             f'{self.desktop.session_log_tail()}')
        return asked

    def test_suspend_waits_for_the_countdown(self):
        log = self.desktop.logind_log
        phases = self.phases

        manager = self.flavour.manager

        # control: nothing inhibits; from the key on, the manager counts its delay, then asks.
        input_at = time.time()
        self.xdotool('key', 'shift')
        asked = self.wait_suspend(input_at, 'control')
        phases['control: key to Suspend'] = asked - input_at
        self.assertGreaterEqual(asked - input_at, SUSPEND_DELAY_S - CLOCK_SLACK_S,
                                f'{manager} asked before its delay: not the settings of the test')

        # countdown: the manager's delay passes twice over before zero; no Suspend meanwhile.
        proc, window, stderr = self.start_program()
        confirmed = self.confirm_countdown(window)
        wait_until(lambda: log.first('PowerOffWithFlags', confirmed),
                   timeout=confirmed + COUNTDOWN_S + POWER_OFF_LATE_S - time.time(), step=0.5)
        powered_off = log.first('PowerOffWithFlags', confirmed)
        if powered_off is None:
            stderr.seek(0)
            held = [s for s in self.watch.between(confirmed, time.time()) if s[2] & SUSPEND_FLAG]
            self.fail(f'no power-off at zero; the countdown {"was" if held else "was never"} '
                      f'seen to inhibit suspend in the session; logind was asked: '
                      f'{log.calls("CanPowerOff", confirmed)} (CanPowerOff); '
                      f'the program said: {stderr.read()!r}')
        phases['countdown: click to PowerOffWithFlags'] = powered_off - confirmed
        # The ticks run from the click: zero never comes before COUNTDOWN_S have passed, and a
        # delayed tick makes it late by a little, never by a minute.
        self.assertGreaterEqual(powered_off - confirmed, COUNTDOWN_S - CLOCK_SLACK_S,
                                'the power-off came before the countdown ran out')
        self.assertLessEqual(powered_off - confirmed, COUNTDOWN_S + POWER_OFF_LATE_S,
                             'the power-off came long after zero')
        with self.subTest('no Suspend during the countdown'):
            stderr.seek(0)
            self.assertEqual(log.calls('Suspend', confirmed), [],
                             f'confirmed at {confirmed:.3f}, zero at {powered_off:.3f}; '
                             f'the program said: {stderr.read()}')
        with self.subTest('the session still goes idle, so the screen still blanks'):
            samples = self.watch.between(confirmed, powered_off)
            idle = [s for s in samples if s[1] == PRESENCE_IDLE and s[2] & SUSPEND_FLAG]
            self.assertTrue(idle, 'the session never went idle while suspend was inhibited; '
                            f'(time, presence status, inhibited actions): {samples}')
            phases['countdown: click to session idle'] = max(idle[0][0], confirmed) - confirmed

        # refused: the window stays open, the inhibitor goes, the manager suspends once more.
        with self.subTest('refused power-off: the power manager suspends again'):
            asked = self.wait_suspend(powered_off, 'after the refused power-off')
            phases['refused: PowerOffWithFlags to Suspend'] = asked - powered_off
            self.assertIsNone(proc.poll(), 'the window closed on a refused power-off')
        self.close(proc, window)
        # What the next countdown is seen to hold is its own.
        self.assertTrue(wait_until(lambda: not self.watch.now()[2] & SUSPEND_FLAG),
                        'suspend still inhibited once the program has ended')

        # closed: a countdown closed with Esc once the manager's delay has passed since the
        # click, so that its idle watch has fired while the program held it back; the manager
        # suspends a delay after the key.
        with self.subTest('closed during the countdown: the power manager suspends again'):
            proc, window, _ = self.start_program()
            confirmed = self.confirm_countdown(window)
            held = wait_until(lambda: self.watch.now()[2] & SUSPEND_FLAG,
                              timeout=READY_TIMEOUT_S, step=0.2)
            self.assertTrue(held, 'the countdown did not inhibit suspend in the session')
            time.sleep(max(0.0, confirmed + CLOSE_AFTER_S - time.time()))
            self.assertEqual(log.calls('Suspend', confirmed), [],
                             'Suspend during the countdown, before the close')
            closed = self.close(proc, window)
            asked = self.wait_suspend(closed, 'after the close')
            phases['closed: Esc to Suspend'] = asked - closed
            self.assertGreaterEqual(asked - closed, SUSPEND_DELAY_S - CLOCK_SLACK_S)


class GnomeKeepsAwakeTest(KeepsAwake, unittest.TestCase):
    flavour = GNOME


class CinnamonKeepsAwakeTest(KeepsAwake, unittest.TestCase):
    flavour = CINNAMON


DESKTOP_TESTS = ('GnomeKeepsAwakeTest', 'CinnamonKeepsAwakeTest')


def run_desktops_at_once(known):
    """Each desktop's test in a process of its own, all at the same time: their phases are
    minutes of waiting for the same delays, and the sessions share nothing."""
    children = []
    for name in DESKTOP_TESTS:
        output = tempfile.TemporaryFile(mode='w+')
        command = [sys.executable, os.path.abspath(__file__), '--program', ARGS.program, name]
        children.append((name, output, subprocess.Popen(
            command + (['--keep'] if known.keep else []), stdout=output,
            stderr=subprocess.STDOUT)))
    signal.signal(signal.SIGTERM, lambda *_: [stop(child) for _, _, child in children])
    failed = False
    for name, output, child in children:
        failed |= child.wait() != 0
        output.seek(0)
        sys.stderr.write(f'--- {name}\n{output.read()}')
        output.close()
    sys.exit(1 if failed else 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--keep', action='store_true', help='keep the logs of the session')
    known, rest = parser.parse_known_args()
    ARGS.program, ARGS.keep = os.path.abspath(known.program), known.keep
    if not rest:
        run_desktops_at_once(known)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
