#!/usr/bin/env python3
"""What Orca says about the Linux window, heard from Orca's own debug log.

A private desktop session on Xvfb with openbox: a session bus with its accessibility bus, a
system bus with python3-dbusmock's logind (the program never reaches the machine's own), a
speech-dispatcher whose only output module is its dummy one, playing into an ALSA null device
(no sound card needed), and the real Orca, started as a desktop's autostart starts it, with a
settings folder, HOME and XDG folders made here. The program is then started like any other
application: nothing forces Qt's accessibility on, Qt turns it on because Orca is running.

Keys go in through the X server as a user types them (xdotool). Orca writes one
"SPEECH OUTPUT: '...'" line to its debug log per utterance; one pass through the window is
recorded, step by step, and each test checks its part of that recording:

- the window's title and its focused control when it opens;
- Tab and Shift+Tab through all six controls: each spoken once, with the name that the layout
  table gives it (print_naming prints it), its role, and for the radio buttons their state; the
  arrow keys within the radio pair speak the newly checked one;
- each of the five notices spoken as it opens, with its whole text and its button;
- during a countdown, at least 10 s of silence with the focus on 按钮1, and then the count read
  on demand with flat review's "read current line" (KP_8 of the desktop layout, KP_Up with
  NumLock off), which must speak the number shown at that moment;
- after Esc, nothing more about the window.

Orca's own words for roles and states differ between releases (Orca 43 on Debian 12, Orca 48 on
Debian 13), so those are matched from small sets of accepted words; the program's texts must
be spoken exactly. Another Orca of this user makes the test fail rather than be replaced:
`orca --replace` would end a screen reader that someone depends on.
"""

import argparse
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import session  # noqa: E402
from session import READY_TIMEOUT_S, stop, wait_until  # noqa: E402

ARGS = argparse.Namespace()
CAPTION_PREFIX = 'Brelvo_定时关机小程序-qq'
NOTICE_CAPTION = '信息：'
# Orca's words, in an English session, for what matters here; each set holds every release's.
ROLE_WORDS = {
    'edit': ('text', 'entry', 'edit'),
    'radio': ('radio button',),
    'button': ('push button', 'button'),
    'frame': ('frame', 'window'),
    'notice': ('alert', 'dialog'),
}
UNCHECKED = re.compile(r'\bnot (selected|checked)\b|\bunchecked\b')
CHECKED = re.compile(r'(?<!not )\b(selected|checked)\b')
NOTICE_BUTTON = ('OK', '确定')
# How long the countdown runs unasked before the count is read, and how long the test listens
# after the window is closed.
SILENT_S = 10
AFTER_CLOSE_S = 3
# How long Orca gets to say what a key must make it say: far more than it needs on a busy
# machine. A step that is not heard ends the pass (the keys after it would land elsewhere), so a
# faulty program costs one wait. The window's first words include the program's start-up.
SPEECH_TIMEOUT_S = READY_TIMEOUT_S
# Qt 6.4's AT-SPI bridge drops the events it raises before the registry has told it who listens;
# on a busy machine the window's first activation and focus can be among them, and Orca then
# has nothing to say until the next key. Seen about once in ten starts here; such a start is
# ended and the program started again, at most START_ATTEMPTS times in all.
START_ATTEMPTS = 3
# Orca's line; the text between the first quote and the quote before the voice's description.
SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?:\s*voice=\S+)?\s*(?:\{.*\}|\[.*\])?\s*$")


class Naming:
    """One line of print_naming: a focusable control in Tab order."""

    def __init__(self, line):
        self.control, self.kind, _, self.name, _ = line.split('\t')


def role_pattern(kind):
    """Any of the kind's role words, the longest first ("push button" before "button")."""
    words = sorted(ROLE_WORDS[kind], key=len, reverse=True)
    return re.compile(r'\b(?:%s)\b' % '|'.join(re.escape(word) for word in words))


def spoken(text, words):
    return any(re.search(r'\b%s\b' % re.escape(word), text) for word in words)


def other_orcas():
    """The process ids of this user's Orcas (Orca names its process "orca")."""
    found = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{pid}/comm') as comm:
                name = comm.read().strip()
            owner = os.stat(f'/proc/{pid}').st_uid
        except OSError:
            continue
        if name == 'orca' and owner == os.getuid():
            found.append(pid)
    return found


class SpeechLog:
    """Orca's debug log, read as it grows: the utterances so far."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ''
        self.utterances = []

    def read(self):
        if os.path.exists(self.path):
            with open(self.path, encoding='utf-8', errors='replace') as log:
                log.seek(self.offset)
                text = log.read()
                self.offset = log.tell()
            lines = (self.partial + text).split('\n')
            self.partial = lines.pop()
            for line in lines:
                found = SPEECH_LINE.search(line)
                if found:
                    self.utterances.append(found.group(1).strip())
        return self.utterances

    def since(self, index):
        return self.read()[index:]

    def joined(self, index, end=None):
        return ' '.join(self.read()[index:end])


class OrcaDesktop:
    """The session, Orca and the program; stop() ends every process started here."""

    def __init__(self):
        self.procs = []
        self.home = tempfile.mkdtemp(prefix='orca-speech-')
        self.env = None
        self.log = None
        self.program = None

    def start(self):
        home = self.home
        folders = {name: os.path.join(home, sub) for name, sub in (
            ('XDG_CONFIG_HOME', '.config'), ('XDG_DATA_HOME', '.local/share'),
            ('XDG_CACHE_HOME', '.cache'), ('XDG_RUNTIME_DIR', 'run'))}
        for folder in folders.values():
            os.makedirs(folder, mode=0o700, exist_ok=True)
        os.environ.update(folders, HOME=home, LANG='C.UTF-8', LC_ALL='C.UTF-8',
                          # No dconf on the private bus: at-spi-bus-launcher keeps Orca's
                          # "accessibility on" in memory, where the program reads it.
                          GSETTINGS_BACKEND='memory')
        for name in ('WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON',
                     'SPEECHD_ADDRESS', 'LANGUAGE'):
            os.environ.pop(name, None)
        # The program's clock reads noon or so, whatever the hour here: the last notice needs
        # a time of day that has passed, 01:00.
        offset = 12 - datetime.datetime.now(datetime.timezone.utc).hour
        self.program_tz = 'LOC%+d' % -offset

        session.start_system_bus()
        logind, _ = session.start_logind('yes')
        self.procs.append(logind)
        session.start_session_bus()
        self.procs.append(session.start_accessibility_bus())
        xvfb, display = session.start_xvfb()
        self.procs.append(xvfb)
        os.environ['DISPLAY'] = display
        self.env = dict(os.environ)
        self.start_window_manager()
        self.start_speech_dispatcher()
        self.start_orca()

    def start_window_manager(self):
        wm = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        if not wait_until(lambda: '# 0x' in subprocess.run(
                ['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], capture_output=True,
                text=True).stdout):
            raise RuntimeError('openbox did not start')

    def start_speech_dispatcher(self):
        """The user's own speech-dispatcher, on the socket its clients look for first."""
        config = os.path.join(self.env['XDG_CONFIG_HOME'], 'speech-dispatcher')
        os.makedirs(os.path.join(config, 'modules'), exist_ok=True)
        socket = os.path.join(self.env['XDG_RUNTIME_DIR'], 'speech-dispatcher', 'speechd.sock')
        with open(os.path.join(config, 'speechd.conf'), 'w') as conf:
            conf.write(f'LogDir "{self.home}"\n'
                       'AddModule "dummy" "sd_dummy" ""\n'
                       'DefaultModule dummy\n'
                       'AudioOutputMethod "alsa"\n'
                       # Nobody else starts a speech-dispatcher with other settings.
                       'DisableAutoSpawn\n')
        with open(os.path.join(self.home, '.asoundrc'), 'w') as alsa:
            alsa.write('pcm.!default { type null }\n')
        with open(os.path.join(self.home, 'speech-dispatcher.out'), 'w') as log:
            proc = subprocess.Popen(['speech-dispatcher', '--run-single', '--timeout', '0'],
                                    stdout=log, stderr=log)
        self.procs.append(proc)
        if not wait_until(lambda: os.path.exists(socket) or proc.poll() is not None) or \
                proc.poll() is not None:
            raise RuntimeError('speech-dispatcher did not start: '
                               + self.file_text('speech-dispatcher.out'))

    def start_orca(self):
        others = other_orcas()
        if others:
            raise RuntimeError(f'another Orca of this user is running (pid {", ".join(others)}); '
                               'the test does not replace it')
        prefs = os.path.join(self.env['XDG_DATA_HOME'], 'orca')
        os.makedirs(prefs, exist_ok=True)
        # Orca buffers its debug file; a user customisation of its own makes it write each line
        # as it is logged, so the test can wait for what Orca says.
        with open(os.path.join(prefs, 'orca-customizations.py'), 'w') as custom:
            custom.write('from orca import debug\n'
                         'if debug.debugFile:\n'
                         '    debug.debugFile.reconfigure(line_buffering=True)\n')
        path = os.path.join(self.home, 'orca-debug.out')
        # Key echo off: the log then holds what Orca says about the window, not the keys'
        # names; braille off: there is no display to find.
        with open(os.path.join(self.home, 'orca.out'), 'w') as out:
            self.orca = subprocess.Popen(['orca', '--user-prefs', prefs, '--debug-file', path,
                                          '--disable', 'key-echo', '--disable', 'braille'],
                                         stdout=out, stderr=out)
        self.procs.append(self.orca)
        self.log = SpeechLog(path)

        def ready():
            if self.orca.poll() is not None:
                return 'ended'
            return self.log.read() and 'started'
        state = wait_until(ready, timeout=2 * READY_TIMEOUT_S, step=0.1)
        if state != 'started':
            raise RuntimeError(f'Orca did not start ({state}): {self.file_text("orca.out")}')
        with open(path, encoding='utf-8', errors='replace') as debug_log:
            if not re.search(r'Using speech server factory:.*speechdispatcher', debug_log.read()):
                raise RuntimeError('Orca did not reach speech-dispatcher')

    def file_text(self, name):
        try:
            with open(os.path.join(self.home, name), encoding='utf-8', errors='replace') as f:
                return f.read()[-4000:]
        except OSError as error:
            return str(error)

    def start_program(self):
        env = dict(self.env, TZ=self.program_tz)
        self.program = subprocess.Popen([ARGS.program], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.procs.append(self.program)

    def keys(self, *keys):
        subprocess.run(['xdotool', 'key', '--delay', '50', *keys], check=True)

    def stop(self):
        for proc in reversed(self.procs):
            stop(proc)
        session.stop_buses()


class Countdown:
    """标签7 read through AT-SPI, as the test's own check of what Orca should have said."""

    def __init__(self):
        import gi
        gi.require_version('Atspi', '2.0')
        from gi.repository import Atspi
        Atspi.init()
        self.Atspi = Atspi
        self.label = None

    def find(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_name() != 'shutdown-timer':
                continue
            for j in range(app.get_child_count()):
                frame = app.get_child_at_index(j)
                for k in range(frame.get_child_count()):
                    child = frame.get_child_at_index(k)
                    if child.get_role() == self.Atspi.Role.LABEL and child.get_name().isdigit():
                        return child
        return None

    def value(self):
        if self.label is None:
            self.label = wait_until(self.find, step=0.2)
        return int(self.label.get_name())


class Step:
    """Keys sent, and what Orca must have said before the next step goes."""

    def __init__(self, name, keys, until=None):
        self.name, self.keys, self.until = name, keys, until
        self.start = self.end = 0
        self.heard = None  # whether `until` came true


class OrcaSpeechTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        naming = subprocess.run([ARGS.naming], check=True, capture_output=True, text=True)
        cls.controls = [Naming(line) for line in naming.stdout.splitlines()]
        cls.by_control = {c.control: c for c in cls.controls}
        cls.desktop = OrcaDesktop()
        cls.steps = {}
        cls.broken = None  # the first step not heard; nothing is sent after it
        try:
            cls.desktop.start()
            cls.record_pass()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()
        if os.environ.get('ORCA_SPEECH_KEEP'):
            print(f'kept {cls.desktop.home}', file=sys.stderr)
        else:
            shutil.rmtree(cls.desktop.home, ignore_errors=True)

    # --- the pass --------------------------------------------------------------------------

    @classmethod
    def control_heard(cls, control, state=None):
        naming = cls.by_control[control]

        def heard(text):
            if naming.name not in text or not spoken(text, ROLE_WORDS[naming.kind]):
                return False
            if state is not None:
                return bool((UNCHECKED if state == 'unchecked' else CHECKED).search(text))
            return True
        return heard

    @classmethod
    def run_step(cls, step, timeout=SPEECH_TIMEOUT_S):
        log = cls.desktop.log
        step.start = len(log.read())
        cls.steps[step.name] = step
        if cls.broken:
            step.heard = False
            return step
        if step.keys:
            cls.desktop.keys(*step.keys)
        if step.until is not None:
            step.heard = bool(wait_until(lambda: step.until(log.joined(step.start)),
                                         timeout=timeout, step=0.05))
            if not step.heard:
                cls.broken = step.name
        return step

    @classmethod
    def close_step(cls, step):
        step.end = len(cls.desktop.log.read())

    @classmethod
    def sequence(cls, steps):
        previous = None
        for step in steps:
            if previous is not None:
                cls.close_step(previous)
            previous = cls.run_step(step)
        cls.close_step(previous)

    @classmethod
    def record_pass(cls):
        desktop = cls.desktop
        heard = cls.control_heard
        tab = [c.control for c in cls.controls]  # 按钮1 first
        notice = cls.notice_heard
        back = heard('按钮1')  # a notice closed: focus back on 按钮1

        cls.start_attempts = 0
        while True:
            cls.start_attempts += 1
            opened = Step('opened', [],
                          lambda text: CAPTION_PREFIX in text and heard('按钮1')(text))
            desktop.start_program()
            mapped = wait_until(lambda: subprocess.run(
                ['xdotool', 'search', '--onlyvisible', '--pid', str(desktop.program.pid)],
                capture_output=True, text=True).stdout.split(), timeout=2 * READY_TIMEOUT_S)
            if not mapped:
                raise RuntimeError('the window did not show')
            cls.broken = None
            cls.run_step(opened)
            cls.close_step(opened)
            if opened.heard or cls.start_attempts == START_ATTEMPTS:
                break
            print('\nOrca heard nothing of the window opening; starting it again',
                  file=sys.stderr)
            stop(desktop.program)

        forward = [Step(f'tab {c}', ['Tab'], heard(c, 'unchecked' if cls.by_control[c].kind ==
                                                     'radio' else None))
                   for c in tab[1:] + tab[:1]]
        backward = [Step(f'shift+tab {c}', ['shift+Tab'],
                         heard(c, 'unchecked' if cls.by_control[c].kind == 'radio' else None))
                    for c in list(reversed(tab[1:])) + tab[:1]]
        cls.sequence(forward + backward)

        # Focus on 按钮1, nothing chosen.
        cls.sequence([
            Step('notice 请先选择类型', ['space'], notice('请先选择类型')),
            Step('closed 请先选择类型', ['Return'], back),
            Step('to 单选框1', ['Tab', 'Tab'], heard('单选框1', 'unchecked')),
            Step('down 单选框2', ['Down'], heard('单选框2', 'checked')),
            Step('down 单选框1', ['Down'], heard('单选框1', 'checked')),
            Step('up 单选框2', ['Up'], heard('单选框2', 'checked')),
            Step('up 单选框1', ['Up'], heard('单选框1', 'checked')),
            # Type 1 with an empty minutes box.
            Step('back to 按钮1', ['shift+Tab', 'shift+Tab'], back),
            Step('notice 请设置合理的数值 (minutes)', ['space'], notice('请设置合理的数值')),
            Step('closed 请设置合理的数值 (minutes)', ['Return'], back),
            # Type 2 with no hour.
            Step('to 单选框1 (checked)', ['Tab', 'Tab'], heard('单选框1', 'checked')),
            Step('down 单选框2 (type 2)', ['Down'], heard('单选框2', 'checked')),
            Step('back to 按钮1 (type 2)', ['Tab', 'Tab', 'Tab'], back),
            Step('notice 关机时间请设置1-24的整数', ['space'], notice('关机时间请设置1-24的整数')),
            Step('closed 关机时间请设置1-24的整数', ['Return'], back),
            # Hour 1, minute 61.
            Step('minute 61', ['shift+Tab', 'shift+Tab', '1', 'Tab', '6', '1', 'Tab'], back),
            Step('notice 分钟请设置为0-60的整数', ['space'], notice('分钟请设置为0-60的整数')),
            Step('closed 分钟请设置为0-60的整数', ['Return'], back),
            # 01:00, long past on the program's clock.
            Step('minute 0', ['shift+Tab', 'BackSpace', 'BackSpace', '0', 'Tab'], back),
            Step('notice 请设置合理的数值 (time)', ['space'], notice('请设置合理的数值')),
            Step('closed 请设置合理的数值 (time)', ['Return'], back),
            # Type 1, 5 minutes.
            Step('5 minutes', ['Tab', '5', 'Tab', 'space', 'shift+Tab', 'shift+Tab'], back),
        ])
        cls.record_countdown()

        close = Step('closed', ['Escape'])
        if cls.broken:
            return
        cls.run_step(close)
        try:
            desktop.program.wait(timeout=READY_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            pass
        time.sleep(AFTER_CLOSE_S)  # listening: nothing more may come
        cls.close_step(close)

    @classmethod
    def notice_heard(cls, text):
        def heard(spoken_text):
            return (NOTICE_CAPTION in spoken_text and text in spoken_text and
                    any(button in spoken_text for button in NOTICE_BUTTON) and
                    spoken(spoken_text, ROLE_WORDS['button']))
        return heard

    @classmethod
    def record_countdown(cls):
        """Confirms 5 minutes, listens, then asks for the count."""
        cls.started = cls.silent_from = cls.silent_to = cls.label_focus = None
        cls.before_read = cls.after_read = None
        if cls.broken:
            return
        countdown = Countdown()
        confirm = cls.run_step(Step('confirm', ['space']))
        cls.started = wait_until(lambda: countdown.value() == 300 and 300, step=0.1)
        # Whatever Orca says about the click itself is done once it has said nothing for a
        # second; the countdown has been ticking meanwhile all the same.
        wait_until(lambda: cls.quiet_for(1.0), step=0.1)
        cls.close_step(confirm)

        silent = cls.run_step(Step('silent', []))
        cls.silent_from = countdown.value()
        time.sleep(SILENT_S)  # listening: the ticks must not be spoken
        cls.silent_to = countdown.value()
        cls.close_step(silent)
        states = countdown.label.get_state_set()
        cls.label_focus = [name for name in ('FOCUSABLE', 'FOCUSED')
                           if states.contains(getattr(countdown.Atspi.StateType, name))]

        cls.before_read = countdown.value()
        read = cls.run_step(Step('read current line', ['KP_Up'],
                                 lambda text: re.search(r'\d+', text) is not None))
        cls.after_read = countdown.value()
        cls.close_step(read)

    @classmethod
    def quiet_for(cls, seconds):
        count = len(cls.desktop.log.read())
        time.sleep(seconds)
        return len(cls.desktop.log.read()) == count

    # --- the checks ------------------------------------------------------------------------

    def setUp(self):
        if self.broken:
            print(f'\nthe pass stopped at "{self.broken}", which Orca did not say as expected',
                  file=sys.stderr)

    def utterances(self, name):
        step = self.steps.get(name)
        if step is None:
            self.fail(f'{name}: not reached; the pass stopped at "{self.broken}"')
        return self.desktop.log.read()[step.start:step.end]

    def speech(self, name):
        return ' '.join(self.utterances(name))

    def assert_control_once(self, name, control):
        """The step's speech names this control once, with its role, and no other control."""
        text = self.speech(name)
        naming = self.by_control[control]
        self.assertTrue(self.steps[name].heard, f'{name}: not heard as expected: {text!r}')
        self.assertEqual(text.count(naming.name), 1, f'{name}: {text!r}')
        self.assertEqual(len(role_pattern(naming.kind).findall(text)), 1,
                         f'{name}: role not said once: {text!r}')
        for other in self.controls:
            if other.control != control and other.name not in naming.name:
                self.assertNotIn(other.name, text, f'{name}: {text!r}')

    def test_window_opened_with_its_title_and_focused_control(self):
        text = self.speech('opened')
        self.assertTrue(self.steps['opened'].heard,
                        f'{text!r} after {self.start_attempts} starts of the program')
        self.assertEqual(text.count(CAPTION_PREFIX), 1, repr(text))
        self.assertTrue(spoken(text, ROLE_WORDS['frame']), repr(text))
        self.assertEqual(text.count('确认设定'), 1, repr(text))

    def test_tab_and_shift_tab_speak_each_control_once_with_name_role_and_state(self):
        steps = [name for name in self.steps if name.startswith(('tab ', 'shift+tab '))]
        self.assertEqual(len(steps), 2 * len(self.controls))
        for name in steps:
            with self.subTest(name):
                self.assert_control_once(name, name.split(' ', 1)[1])

    def test_radio_buttons_speak_their_state_and_arrows_the_newly_checked_one(self):
        for name, control, state in (('to 单选框1', '单选框1', UNCHECKED),
                                     ('down 单选框2', '单选框2', CHECKED),
                                     ('down 单选框1', '单选框1', CHECKED),
                                     ('up 单选框2', '单选框2', CHECKED),
                                     ('up 单选框1', '单选框1', CHECKED),
                                     ('to 单选框1 (checked)', '单选框1', CHECKED),
                                     ('down 单选框2 (type 2)', '单选框2', CHECKED)):
            with self.subTest(name):
                text = self.speech(name)
                self.assertTrue(self.steps[name].heard, f'{name}: {text!r}')
                self.assertEqual(text.count(self.by_control[control].name), 1, repr(text))
                self.assertTrue(state.search(text), repr(text))
                if state is CHECKED:
                    self.assertIsNone(UNCHECKED.search(text), repr(text))

    def test_each_notice_is_spoken_when_it_opens_with_its_text_and_button(self):
        notices = [name for name in self.steps if name.startswith('notice ')]
        self.assertEqual(len(notices), 5)
        for name in notices:
            with self.subTest(name):
                text = self.speech(name)
                notice_text = name.split(' ')[1]
                self.assertTrue(self.steps[name].heard, f'{name}: {text!r}')
                self.assertEqual(text.count(notice_text), 1, repr(text))
                self.assertTrue(spoken(text, ROLE_WORDS['notice']), repr(text))
                # Closing it brings the window's focused control back, spoken once.
                closed = self.speech(name.replace('notice', 'closed', 1))
                self.assertTrue(self.steps[name.replace('notice', 'closed', 1)].heard,
                                repr(closed))
                self.assertNotIn(notice_text, closed)

    def test_countdown_is_silent_while_it_ticks(self):
        self.assertEqual(self.started, 300, 'the countdown did not start at 300')
        self.assertLessEqual(self.silent_to, self.silent_from - SILENT_S + 1,
                             'the countdown did not tick while the test listened')
        self.assertEqual(self.utterances('silent'), [])
        # Nor when it starts: a count that takes the focus, or is pushed at the user, is heard
        # as the click's answer ("300 label").
        confirm = self.speech('confirm')
        self.assertIsNone(re.search(r'\d', confirm), repr(confirm))
        self.assertEqual(self.label_focus, [], '标签7 can take the focus')

    def test_read_current_line_speaks_the_count_shown(self):
        text = self.speech('read current line')
        self.assertTrue(self.steps['read current line'].heard, repr(text))
        numbers = [int(n) for n in re.findall(r'\d+', text)]
        self.assertTrue(any(self.after_read <= n <= self.before_read for n in numbers),
                        f'{text!r}: not between {self.after_read} and {self.before_read}')
        self.assertIn('距离自动关机时间倒计时', text)

    def test_nothing_more_is_said_about_the_window_once_closed(self):
        after = self.utterances('closed')
        self.assertIsNotNone(self.desktop.program.poll(), 'Esc did not end the program')
        texts = [CAPTION_PREFIX, '确认设定', NOTICE_CAPTION, '距离自动关机时间倒计时'] + \
            [c.name for c in self.controls]
        for utterance in after:
            self.assertFalse(any(t in utterance for t in texts), repr(utterance))
            self.assertIsNone(re.search(r'\d', utterance), repr(utterance))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--naming', required=True)
    known, rest = parser.parse_known_args()
    ARGS.program, ARGS.naming = known.program, known.naming
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
