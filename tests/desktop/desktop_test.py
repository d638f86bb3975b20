#!/usr/bin/env python3
"""The Linux window under real window managers and a real Wayland compositor, headless.

X11: Xvfb (started by tests/support/session.py, as are the buses) with openbox (and xfwm4 when installed), driven with xdotool, read with xprop and
xwininfo. Wayland: sway with its headless backend, run as an unprivileged user (sway refuses
root), read with swaymsg, driven with wtype; the program once as it chooses (X11 through
XWayland) and once forced onto native Wayland. Every run has a mock logind on a private system
bus; nothing is ever confirmed. Screenshots go to the folder given with --shots.

Checks: caption, fixed size and no working maximise or fullscreen, centred position where the desktop lets a
program place its window, Esc and Alt+F4 close it, the focus comes back to the last control,
the notice (caption, owner, placement, width, 确定), and 标签7's "18000" whole on screen.
"""

import argparse
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus.bus

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import session  # noqa: E402
from session import READY_TIMEOUT_S, stop, wait_until  # noqa: E402

CAPTION_PREFIX = 'Brelvo_定时关机小程序-qq'
NOTICE_CAPTION = '信息：'
CLIENT_SIZE = (418, 188)
OUTER_SIZE = (424, 217)  # the frame the window is centred by, as on Windows
LABEL7 = (168, 112, 32, 30)  # 标签7 in client coordinates
NOTICE_MIN_WIDTH = 240
SCREEN = (1024, 768)
# A key is sent, then the program and the window manager get this long to act on it before the
# next one goes out; every check after a key still waits for what it looks at.
KEY_GAP_S = 0.3
ARGS = argparse.Namespace()


def run(*command, env=None, check=True):
    return subprocess.run(command, env=env, check=check, capture_output=True,
                          text=True).stdout


def read_text(path):
    with open(path) as text:
        return text.read()


def label7_is_whole(png, client_origin):
    """Dark text in 标签7, and its last two columns still background: nothing cut."""
    x, y = client_origin[0] + LABEL7[0], client_origin[1] + LABEL7[1]
    width, height = LABEL7[2], LABEL7[3]
    pixels = run('convert', png, '-crop', f'{width}x{height}+{x}+{y}', '+repage',
                 '-colorspace', 'Gray', '-depth', '8', 'txt:-')
    dark_columns = set()
    for line in pixels.splitlines()[1:]:
        at, _, rest = line.partition(':')
        column = int(at.split(',')[0])
        gray = int(rest.split('(')[1].split(')')[0].split(',')[0].split('.')[0])
        if gray < 128:
            dark_columns.add(column)
    return bool(dark_columns) and max(dark_columns) < width - 2, sorted(dark_columns)


def check_label7_once_painted(test, shoot):
    """Shoots the screen until 标签7 has been painted (it has ink), then checks it is whole.

    shoot() returns the picture and the window's client origin, read again for every picture: a
    compositor may still be placing or decorating a window it has just shown. Waiting for the
    first paint is not a retry: a cut text has ink too and fails the same.
    """
    def painted():
        whole, columns = label7_is_whole(*shoot())
        return (whole, columns) if columns else None

    result = wait_until(painted, step=0.2)
    test.assertTrue(result, '标签7 was never painted')
    whole, columns = result
    test.assertTrue(whole, columns)


class X11Desktop:
    """One window manager on a private Xvfb; mixed into a TestCase per window manager."""

    wm = None  # set by the subclasses

    def setUp(self):
        if shutil.which(self.wm[0]) is None:
            self.fail(f'{self.wm[0]} is not installed (scripts/install-deps.sh installs it)')
        self.xvfb, self.display = session.start_xvfb(*SCREEN)
        self.addCleanup(stop, self.xvfb)
        self.env = dict(os.environ, DISPLAY=self.display, LANG='zh_CN.UTF-8')
        for name in ('WAYLAND_DISPLAY', 'QT_QPA_PLATFORM'):
            self.env.pop(name, None)
        self.start_wm_services()
        wm_log = tempfile.TemporaryFile(mode='w+')
        self.addCleanup(wm_log.close)
        self.wm_proc = subprocess.Popen(self.wm, env=self.env, stdout=wm_log, stderr=wm_log)
        self.addCleanup(stop, self.wm_proc)
        if not wait_until(lambda: '# 0x' in run('xprop', '-root', '_NET_SUPPORTING_WM_CHECK',
                                                env=self.env, check=False)):
            wm_log.seek(0)
            self.fail(f'{self.wm[0]} did not start on {self.display} (exit status '
                      f'{self.wm_proc.poll()}; Xvfb '
                      f'{"running" if self.xvfb.poll() is None else "ended"}): {wm_log.read()}')

    def start_wm_services(self):
        """What the window manager needs on the session bus before it starts."""

    def start_program(self):
        proc = subprocess.Popen([ARGS.program], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(stop, proc)
        window = wait_until(lambda: run('xdotool', 'search', '--onlyvisible', '--pid',
                                        str(proc.pid), env=self.env, check=False).split())
        self.assertTrue(window, 'the window did not show')
        # Managed: the window manager has framed and placed it.
        self.assertTrue(wait_until(lambda: '=' in run('xprop', '-id', window[0],
                                                      '_NET_FRAME_EXTENTS', env=self.env,
                                                      check=False)),
                        f'{self.wm[0]} did not frame the window')
        return proc, window[0]

    def xprop(self, window, name):
        # In a UTF-8 locale, or xprop shows the Chinese of a caption as octal escapes.
        env = dict(self.env, LC_ALL='C.UTF-8')
        return run('xprop', '-id', window, name, env=env).split('=', 1)[-1].strip()

    def geometry(self, window):
        info = run('xwininfo', '-id', window, env=self.env)
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(':')
            values[key] = value.strip()
        return (int(values['Absolute upper-left X']), int(values['Absolute upper-left Y']),
                int(values['Width']), int(values['Height']))

    def frame_extents(self, window):
        left, right, top, bottom = (int(v) for v in self.xprop(window,
                                                                '_NET_FRAME_EXTENTS').split(','))
        return left, right, top, bottom

    def key(self, *keys):
        run('xdotool', 'key', *keys, env=self.env)
        time.sleep(KEY_GAP_S)

    def shot(self, name):
        path = os.path.join(ARGS.shots, f'{self.wm[0]}-{name}.png')
        run('import', '-window', 'root', path, env=self.env)
        return path

    def notices(self, proc, main):
        windows = run('xdotool', 'search', '--onlyvisible', '--pid', str(proc.pid),
                      env=self.env, check=False).split()
        return [w for w in windows if w != main]

    def test_window_notice_keys_and_focus(self):
        proc, window = self.start_program()
        with self.subTest('caption'):
            self.assertTrue(self.xprop(window, '_NET_WM_NAME').strip('"').startswith(
                CAPTION_PREFIX))
        x, y, width, height = self.geometry(window)
        with self.subTest('fixed size, no maximise'):
            self.assertEqual((width, height), CLIENT_SIZE)
            hints = run('xprop', '-id', window, 'WM_NORMAL_HINTS', env=self.env)
            self.assertIn('minimum size: 418 by 188', hints)
            self.assertIn('maximum size: 418 by 188', hints)
            run('wmctrl', '-i', '-r', window, '-b', 'add,maximized_vert,maximized_horz',
                env=self.env)
            time.sleep(KEY_GAP_S)  # room for the window manager to act on the request
            # Then however long the program takes to undo it.
            wait_until(lambda: self.geometry(window) == (x, y, width, height))
            self.assertEqual(self.geometry(window), (x, y, width, height))
        with self.subTest('centred'):
            left, _, top, _ = self.frame_extents(window)
            self.assertEqual((x - left, y - top), ((SCREEN[0] - OUTER_SIZE[0]) // 2,
                                                   (SCREEN[1] - OUTER_SIZE[1]) // 2))
        with self.subTest('countdown whole on screen'):
            check_label7_once_painted(
                self, lambda: (self.shot('window'), self.geometry(window)[:2]))

        with self.subTest('focus comes back to the last control'):
            self.key('Tab')  # 按钮1 -> 编辑框1
            other = subprocess.Popen(['xmessage', 'another window'], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(stop, other)
            another = wait_until(lambda: run('xdotool', 'search', '--onlyvisible', '--class',
                                             'Xmessage', env=self.env, check=False).split())
            self.activate(another[0])
            self.activate(window)
            self.key('space')  # typed into 编辑框1; on 按钮1 it would confirm
            self.assertEqual(self.notices(proc, window), [])
            stop(other)

        with self.subTest('notice'):
            self.activate(window)
            self.key('shift+Tab', 'space')  # 按钮1, confirm with no type chosen
            notice = wait_until(lambda: self.notices(proc, window))
            self.assertTrue(notice, 'no notice')
            notice = notice[0]
            time.sleep(KEY_GAP_S)  # only for the picture: its first paint
            self.shot('notice')
            self.assertEqual(self.xprop(notice, '_NET_WM_NAME').strip('"'), NOTICE_CAPTION)
            self.assertEqual(self.transient_for(notice), window)
            nx, ny, nwidth, nheight = self.geometry(notice)
            self.assertGreaterEqual(nwidth, NOTICE_MIN_WIDTH)
            centre = (nx + nwidth // 2, ny + nheight // 2)
            self.assertTrue(x <= centre[0] < x + width and y <= centre[1] < y + height,
                            f'notice centred at {centre}, window at {(x, y, width, height)}')
            self.key('Return')  # its one button, 确定, has the focus
            self.assertTrue(wait_until(lambda: not self.notices(proc, window)))

        with self.subTest('Esc closes'):
            self.activate(window)
            self.key('Escape')
            self.assertEqual(proc.wait(timeout=READY_TIMEOUT_S), 0)

        with self.subTest('Alt+F4 closes'):
            proc, window = self.start_program()
            self.activate(window)
            self.key('alt+F4')
            self.assertEqual(proc.wait(timeout=READY_TIMEOUT_S), 0)

    def test_fullscreen_request_is_undone(self):
        """A pager or a script (wmctrl) asks for fullscreen: the window goes back at once."""
        proc, window = self.start_program()
        before = self.geometry(window), self.frame_extents(window)
        # skip_pager rides in the same _NET_WM_STATE message: once it shows, the window manager
        # has handled the fullscreen request too, so a window still fullscreen then is one that
        # did not undo it, not one the request has not reached yet.
        run('wmctrl', '-i', '-r', window, '-b', 'add,fullscreen,skip_pager', env=self.env)

        def state():
            return (self.xprop(window, '_NET_WM_STATE'), self.geometry(window),
                    self.frame_extents(window))

        def undone():
            net_wm_state, geometry, extents = state()
            return ('SKIP_PAGER' in net_wm_state and 'FULLSCREEN' not in net_wm_state and
                    (geometry, extents) == before)
        # The program answers as soon as it sees the state; the time-out only ends the wait for
        # one that never does, with room for a loaded machine.
        self.assertTrue(wait_until(undone, timeout=10), f'{state()}, before {before}')
        self.assertIsNone(proc.poll())

    def activate(self, window):
        run('xdotool', 'windowactivate', window, env=self.env, check=False)
        self.assertTrue(wait_until(lambda: run('xdotool', 'getactivewindow', env=self.env,
                                               check=False).strip() == window),
                        f'window {window} did not become active')
        time.sleep(KEY_GAP_S)  # the program gets the focus event before the next key

    def transient_for(self, notice):
        """The window id a notice is transient for, in the form xdotool prints."""
        value = self.xprop(notice, 'WM_TRANSIENT_FOR')
        return str(int(value.split('#')[-1].strip(), 16))


class OpenboxTest(X11Desktop, unittest.TestCase):
    wm = ['openbox']


class Xfwm4Test(X11Desktop, unittest.TestCase):
    wm = ['xfwm4', '--compositor=off']
    XFCONFD = '/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd'

    def start_wm_services(self):
        """xfconfd, which the Xfce session has the bus start: xfwm4 4.20 reads its settings
        through it and ends without it (4.18 went on with its defaults). Its settings folder is
        the test's own."""
        config = tempfile.mkdtemp(prefix='xfwm4-test-')
        self.addCleanup(shutil.rmtree, config, True)
        self.env['XDG_CONFIG_HOME'] = config
        proc = subprocess.Popen([self.XFCONFD], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(stop, proc)
        bus = dbus.bus.BusConnection(self.env['DBUS_SESSION_BUS_ADDRESS'])
        self.addCleanup(bus.close)
        self.assertTrue(wait_until(lambda: bus.name_has_owner('org.xfce.Xfconf')),
                        f'xfconfd did not start (exit status {proc.poll()})')


class SwayTest(unittest.TestCase):
    """sway, headless, as an unprivileged user; the program as this user's client."""

    USER = 'nobody'

    def setUp(self):
        if shutil.which('sway') is None:
            self.fail('sway is not installed (scripts/install-deps.sh installs it)')
        user = pwd.getpwnam(self.USER)
        self.runtime = tempfile.mkdtemp(prefix='sway-test-')
        self.addCleanup(shutil.rmtree, self.runtime, True)
        os.chown(self.runtime, user.pw_uid, user.pw_gid)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, 'config')
        with open(config, 'w') as out:
            out.write(f'output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\n'
                      'xwayland enable\n'
                      f'exec env > {self.runtime}/session-env\n')
        os.chown(config, user.pw_uid, user.pw_gid)
        # The build folder may be closed to other users; the program is one self-contained file.
        self.program = os.path.join(self.runtime, 'shutdown-timer')
        shutil.copy(ARGS.program, self.program)
        os.chown(self.program, user.pw_uid, user.pw_gid)
        env = {'PATH': os.environ['PATH'], 'HOME': self.runtime, 'XDG_RUNTIME_DIR': self.runtime,
               'WLR_BACKENDS': 'headless', 'WLR_RENDERER': 'pixman',
               'WLR_LIBINPUT_NO_DEVICES': '1', 'LANG': 'zh_CN.UTF-8'}
        self.sway = subprocess.Popen(['runuser', '-u', self.USER, '--', 'sway', '-c', config],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, self.sway)
        session = os.path.join(self.runtime, 'session-env')
        # env writes the whole list at once, in one write of a few kilobytes.
        self.assertTrue(wait_until(lambda: os.path.exists(session) and
                                   'SWAYSOCK' in read_text(session)), 'sway did not start')
        with open(session) as lines:
            values = dict(line.rstrip('\n').split('=', 1) for line in lines if '=' in line)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime,
                        WAYLAND_DISPLAY=values['WAYLAND_DISPLAY'],
                        DISPLAY=values.get('DISPLAY', ''), SWAYSOCK=values['SWAYSOCK'],
                        LANG='zh_CN.UTF-8')
        self.env.pop('QT_QPA_PLATFORM', None)
        # A headless sway has no keyboard: clients only bind one once the seat has it. This
        # virtual keyboard stays for the whole test, so that each wtype's keys reach them.
        keyboard = subprocess.Popen(['wtype', '-s', '600000'], env=self.env)
        self.addCleanup(stop, keyboard)
        self.assertTrue(wait_until(lambda: '"keyboard"' in run('swaymsg', '-t', 'get_inputs',
                                                               '-r', env=self.env,
                                                               check=False)),
                        'the virtual keyboard did not reach the seat')

    def start_program(self, **extra):
        env = dict(self.env, **extra)
        proc = subprocess.Popen(['runuser', '-u', self.USER, '--', self.program], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, proc)
        node = wait_until(lambda: self.find(CAPTION_PREFIX))
        self.assertTrue(node, 'the window did not show')
        return proc, node

    def tree(self):
        return json.loads(run('swaymsg', '-t', 'get_tree', env=self.env, check=False) or '{}')

    def find(self, prefix):
        def walk(node):
            if (node.get('name') or '').startswith(prefix) and node.get('pid'):
                return node
            for child in node.get('nodes', []) + node.get('floating_nodes', []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(self.tree())

    def wait_focused(self):
        """Waits until sway gives the main window the keyboard: keys go to the focused window."""
        self.assertTrue(wait_until(lambda: (self.find(CAPTION_PREFIX) or {}).get('focused')),
                        'the window does not have the keyboard')

    def shot(self, name):
        path = os.path.join(ARGS.shots, f'sway-{name}.png')
        run('grim', path, env=self.env)
        return path

    def key(self, *keys):
        for key in keys:
            run('wtype', *key.split(), env=self.env)
            time.sleep(KEY_GAP_S)

    def check_window(self, shell, name):
        proc, node = self.start_program(**({'QT_QPA_PLATFORM': 'wayland'}
                                           if shell == 'xdg_shell' else {}))

        # Once 标签7 is painted, sway has placed and decorated the window: its node is read
        # again with each picture, and the checks below use the one of the painted picture.
        def shoot():
            nonlocal node
            node = self.find(CAPTION_PREFIX) or node
            rect, content = node['rect'], node['window_rect']
            return self.shot(name), (rect['x'] + content['x'], rect['y'] + content['y'])
        check_label7_once_painted(self, shoot)
        self.assertEqual(node['shell'], shell)
        self.assertTrue(node['name'].startswith(CAPTION_PREFIX))
        self.assertEqual(node['type'], 'floating_con')  # fixed size: floats, never tiled
        rect, content = node['rect'], node['window_rect']
        self.assertEqual((content['width'], content['height']), CLIENT_SIZE)
        # sway centres a floating window on its output; the program cannot place it there.
        self.assertLessEqual(abs(rect['x'] + rect['width'] // 2 - SCREEN[0] // 2), 2)
        run('swaymsg', f'[pid={node["pid"]}] fullscreen disable', env=self.env, check=False)

        self.wait_focused()
        self.key('-k Tab', '-M shift -k Tab -m shift', '-k space')  # 按钮1 again, confirm
        notice = wait_until(lambda: self.find(NOTICE_CAPTION))
        self.assertTrue(notice, 'no notice')
        time.sleep(KEY_GAP_S)  # only for the picture: its first paint
        self.shot(name + '-notice')
        self.assertEqual(notice['name'], NOTICE_CAPTION)
        self.assertGreaterEqual(notice['window_rect']['width'], NOTICE_MIN_WIDTH)
        centre = (notice['rect']['x'] + notice['rect']['width'] // 2,
                  notice['rect']['y'] + notice['rect']['height'] // 2)
        self.assertTrue(rect['x'] <= centre[0] < rect['x'] + rect['width'] and
                        rect['y'] <= centre[1] < rect['y'] + rect['height'], (centre, rect))
        self.key('-k Return')
        self.assertTrue(wait_until(lambda: not self.find(NOTICE_CAPTION)))
        # sway hands the keyboard back to the main window only after the notice is gone; a key
        # typed before that reaches no window at all.
        self.wait_focused()
        self.key('-k Escape')
        self.assertEqual(proc.wait(timeout=READY_TIMEOUT_S), 0)

    def test_through_xwayland_by_default(self):
        self.check_window('xwayland', 'xwayland')

    def test_native_wayland_when_asked(self):
        self.check_window('xdg_shell', 'wayland')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--shots', default=tempfile.gettempdir())
    known, rest = parser.parse_known_args()
    ARGS.program, ARGS.shots = os.path.abspath(known.program), known.shots
    os.makedirs(ARGS.shots, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    # A private system bus with the mock logind: the program's only system bus; a private
    # session bus for the window managers' own services.
    session.start_system_bus()
    session.start_session_bus()
    logind, _ = session.start_logind('yes')
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    finally:
        stop(logind)
        session.stop_buses()
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
