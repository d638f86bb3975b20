#!/usr/bin/env python3
"""Boots a test machine made by tests/vm/make-machine.sh under QEMU and judges what happens.

usage: tests/vm/vm_test.py MACHINE_DIR

The machine's first serial port is its console, the second the test's line, on which the
ordinary user's session (tests/vm/guest/session-test.sh) reports. Every line of both is stamped
here with the host's monotonic clock as it arrives and kept in MACHINE_DIR/console.log and
MACHINE_DIR/line.log. Pass or fail is decided here, from those lines and from how QEMU ended.
The screenshots the session sends are saved as MACHINE_DIR/window-*.png.
"""

import base64
import gzip
import os
import re
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# The session types 1 (minute): the program must begin the power-off COUNT_S after the click.
COUNT_S = 60
# /proc/uptime, the guest's clock on the line, counts in hundredths of a second.
UPTIME_STEP_S = 0.01
# Under emulation a second is not exact, and the path from the last tick to logind's start of
# the power-off is slow. The power-off may begin this much after the promised moment:
#   1 s  a tick delivered later than a whole period is dropped (never delivered in a burst),
#        which moves the power-off one period later; allow one such tick;
#   2 s  each of the program's two logind calls that polkit checks (CanPowerOff, then
#        PowerOffWithFlags or, on logind without the flag, PowerOff): the last tick and both
#        calls together took 0.2 to 0.8 s in emulation on a busy 2-core host, two machines
#        at once; 2 x 2 s leaves room for a host busier still;
#   1 s  logind announcing the power-off, and the announcement reaching the test's line
#        (0.1 to 0.9 s measured).
LATE_MARGIN_S = 1 + 2 * 2 + 1
# "Refused" is judged this long after its click: past the latest moment a power-off could
# still begin, so a machine that was going down has gone by then.
REFUSED_WAIT_S = COUNT_S + LATE_MARGIN_S + 2
# The host's stamps and the guest's clock must tell the same interval: TCG's virtual clock
# follows the host's, so they differ only by the delays in delivering two serial lines, each
# well under a second even when this machine is loaded.
CLOCK_AGREEMENT_S = 1.0
# Give up on a machine that has not powered off by then (a normal run takes 3 to 5 minutes).
MACHINE_TIMEOUT_S = 900
CONNECT_TIMEOUT_S = 30


def layout_middles():
    """The middles of 单选框1, 编辑框1 and 按钮1, read from the window's layout table."""
    text = (ROOT / 'src/ui/layout.cpp').read_text(encoding='utf-8')
    middles = []
    for name in ('单选框1', '编辑框1', '按钮1'):
        m = re.search(r'\{\s*%s\s*,\s*"%s"\s*,\s*\w+\s*,\s*\{(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\}'
                      % (name, name), text)
        if not m:
            sys.exit(f'{name} not found in src/ui/layout.cpp')
        x, y, w, h = map(int, m.groups())
        middles.append(f'{x + w // 2},{y + h // 2}')
    return '/'.join(middles)


class Port:
    """One serial port of the machine: a socket QEMU connects to; its lines, stamped."""

    def __init__(self, path, log_path, t0):
        self.path, self.log_path, self.t0 = path, log_path, t0
        self.lines = []  # (host seconds since QEMU started, text)
        self.lock = threading.Lock()
        if path.exists():
            path.unlink()
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(str(path))
        self.server.listen(1)
        self.thread = None

    def start(self):
        self.server.settimeout(CONNECT_TIMEOUT_S)
        conn, _ = self.server.accept()
        self.thread = threading.Thread(target=self._read, args=(conn,), daemon=True)
        self.thread.start()

    def _read(self, conn):
        pending = b''
        with conn, open(self.log_path, 'w', encoding='utf-8') as log:
            while True:
                data = conn.recv(65536)
                now = time.monotonic() - self.t0
                if not data:
                    break
                pending += data
                *complete, pending = pending.split(b'\n')
                for raw in complete:
                    text = raw.decode('utf-8', 'replace').rstrip('\r')
                    with self.lock:
                        self.lines.append((now, text))
                    log.write(f'{now:9.3f} {text}\n')
                    log.flush()

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def close(self):
        if self.thread:
            self.thread.join(timeout=10)
        self.server.close()
        self.path.unlink(missing_ok=True)


def boot(machine):
    """Runs the machine to its end. Returns (QEMU's exit status or None, console, line)."""
    t0 = time.monotonic()
    console = Port(machine / 'console.sock', machine / 'console.log', t0)
    line = Port(machine / 'line.sock', machine / 'line.log', t0)
    append = ' '.join([
        'root=/dev/vda rw console=ttyS0 quiet',
        f'vmtest.layout={layout_middles()}',
        f'vmtest.wait={REFUSED_WAIT_S}',
    ])
    command = [
        'qemu-system-x86_64', '-accel', 'tcg,thread=multi', '-cpu', 'max', '-m', '2048',
        '-smp', '2', '-kernel', str(machine / 'vmlinuz'), '-initrd', str(machine / 'initrd.img'),
        '-append', append, '-drive', f'file={machine / "disk.img"},format=raw,if=virtio',
        '-chardev', f'socket,id=console,path={console.path}', '-serial', 'chardev:console',
        '-chardev', f'socket,id=line,path={line.path}', '-serial', 'chardev:line',
        '-display', 'none', '-monitor', 'none', '-nic', 'none', '-no-reboot',
    ]
    with open(machine / 'qemu.log', 'w') as qemu_log:
        qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=qemu_log,
                                stderr=subprocess.STDOUT)
    status = None
    try:
        console.start()
        line.start()
        while True:
            try:
                status = qemu.wait(timeout=0.2)
                break
            except subprocess.TimeoutExpired:
                pass
            failed = [t for _, t in line.snapshot() if t.split()[1:2] == ['fail']]
            if failed:
                print(f'the session failed: {failed[0]}', file=sys.stderr)
                break
            if time.monotonic() - t0 > MACHINE_TIMEOUT_S:
                print(f'the machine still runs after {MACHINE_TIMEOUT_S} s', file=sys.stderr)
                break
    except OSError as error:  # QEMU did not connect
        print(f'QEMU: {error}', file=sys.stderr)
    finally:
        if qemu.poll() is None:
            qemu.terminate()
            try:
                qemu.wait(timeout=10)
            except subprocess.TimeoutExpired:
                qemu.kill()
                qemu.wait()
        console.close()
        line.close()
    end = time.monotonic() - t0
    return status, end, console.snapshot(), line.snapshot()


class Event:
    def __init__(self, host, text):
        self.host = host
        self.guest, _, self.text = text.partition(' ')
        self.guest = float(self.guest)

    def __repr__(self):
        return f'{self.host:.3f} {self.guest:.2f} {self.text}'


def logind_power_off_moment(machine):
    """When logind itself started the power-off, by the machine's clock, from the journal that
    the machine left on its disk (read without mounting it), or None."""
    journal = machine / 'journal'
    subprocess.run(['rm', '-rf', str(journal)], check=True)
    journal.mkdir()
    subprocess.run(['debugfs', '-R', f'rdump /var/log/journal {journal}', str(machine / 'disk.img')],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    found = subprocess.run(['journalctl', '-D', str(journal / 'journal'), '-o', 'short-monotonic',
                            '--no-pager', '-t', 'systemd-logind', '-g', 'power off now'],
                           capture_output=True, text=True, check=False).stdout
    m = re.search(r'^\[\s*(\d+\.\d+)\]', found, re.M)
    return float(m.group(1)) if m else None


def save_screenshots(machine, line):
    shots = {}
    for _, text in line:
        words = text.split(' ', 3)
        if words[0] == 'shot':
            shots.setdefault(words[1], []).append(words[2])
    saved = []
    for name, chunks in shots.items():
        begin = [t for _, t in line if t.split(' ')[1:3] == ['shot-begin', name]]
        geometry = begin[0].split(' ')[3] if begin else None
        try:
            xwd = gzip.decompress(base64.b64decode(''.join(chunks)))
        except (ValueError, OSError) as error:
            print(f'screenshot {name}: {error}', file=sys.stderr)
            continue
        png = machine / f'window-{name}.png'
        crop = ['-crop', geometry, '+repage'] if geometry else []
        subprocess.run(['convert', 'xwd:-', *crop, str(png)], input=xwd, check=True)
        saved.append(png)
    return saved


def judge(status, end, console, line, logind_moment):
    """The failures, and the figures."""
    failures = []
    events = []
    for host, text in line:
        if re.match(r'^\d+\.\d+ ', text) and not text.split(' ')[1].startswith('shot'):
            events.append(Event(host, text))

    def find(prefix):
        return [e for e in events if e.text.startswith(prefix)]

    def one(prefix):
        found = find(prefix)
        if not found:
            failures.append(f'no "{prefix}" line from the session')
            return None
        return found[0]

    def check(condition, message):
        if not condition:
            failures.append(message)
        return condition

    figures = {}
    session = one('session ')
    if session:
        figures['boot to session'] = session.host
        for want in ('Seat=seat0', 'Active=yes', 'Remote=no'):
            check(want in session.text, f'not a local, active seat session: {session.text}')
    user = one('user ')
    if user:
        check('uid=0(' not in user.text and '(sudo)' not in user.text,
              f'not an ordinary user: {user.text}')

    def click(name):
        c = one(f'click {name} ')
        return tuple(map(float, c.text.split()[2:4])) + (c,) if c else None

    # closed: the window closed during the count; the program ends, its inhibitor goes.
    closed = click('closed')
    counting = one('inhibitors closed counting:')
    if counting:
        check('Shutdown Timer' in counting.text,
              f'closed: no keep-awake inhibitor while counting: {counting.text}')
    exited = one('program closed ')
    if exited:
        check(exited.text == 'program closed exited 0',
              f'closed: the program did not end cleanly on Esc: {exited.text}')
    after = one('inhibitors closed after:')
    if after:
        check('Shutdown Timer' not in after.text,
              f'closed: the inhibitor outlived the window: {after.text}')

    # refused: root's upgrade blocks shutdown; the machine stays up past the promised moment,
    # the program stays open, and says why on one stderr line.
    power_off = find('power-off-begins')
    refused_begins = one('scenario power-off')
    refused = click('refused')
    counting = one('inhibitors refused counting:')
    if counting:
        check('Shutdown Timer' in counting.text and 'Installing updates' in counting.text,
              f'refused: the inhibitors are not both there: {counting.text}')
    running = one('program refused ')
    if running and refused:
        check(running.text == 'program refused running',
              f'refused: the program did not stay open: {running.text}')
        check(running.guest - refused[1] >= COUNT_S + LATE_MARGIN_S,
              f'refused: judged too early: {running.guest - refused[1]:.2f} s after the click')
        if closed:
            check(running.guest - closed[1] >= COUNT_S + LATE_MARGIN_S,
                  'closed: not judged late enough')
    if power_off and refused_begins:
        check(power_off[0].host > refused_begins.host,
              'the machine began to power off before the power-off scenario')
    lines = one('stderr refused lines ')
    if lines:
        check(lines.text == 'stderr refused lines 1',
              f'refused: not exactly one stderr line: {lines.text}')
    reason = find('stderr refused: ')
    if reason:
        figures['refusal'] = reason[0].text.removeprefix('stderr refused: ')
        check(figures['refusal'].startswith('shutdown-timer: '),
              f'refused: the stderr line is not the program\'s: {reason[0].text}')
    for ask in ('CanPowerOff at login', 'CanPowerOff', 'PowerOffWithFlags(0x10)'):
        answer = one(f'logind {ask}:')
        if answer:
            figures[f'logind {ask}'] = answer.text.split(':', 1)[1].strip()
    can = figures.get('logind CanPowerOff')
    if can is not None:
        check(can != 's "yes"', 'refused: logind would let this user power off: '
              'the scenario does not refuse')

    # power-off: the same window, the upgrade over; the machine goes down COUNT_S after the
    # click, through real logind, and QEMU ends by a power-off.
    before = one('inhibitors power-off before:')
    if before:
        check('Installing updates' not in before.text,
              f'power-off: the upgrade\'s inhibitor is still there: {before.text}')
    started = click('power-off')
    counting = one('inhibitors power-off counting:')
    if counting:
        check('Shutdown Timer' in counting.text,
              f'power-off: no keep-awake inhibitor while counting: {counting.text}')
    if not power_off:
        failures.append('power-off: the machine never began to power off')
    elif started:
        pressed_from, pressed_to, click_event = started
        begins = power_off[0]
        # The click happened between the two readings; the power-off began within one step of
        # its reading. Early only if it certainly was: even the latest reading of the power-off
        # and the earliest of the click are less than COUNT_S apart.
        latest = begins.guest + UPTIME_STEP_S - pressed_from
        earliest = begins.guest - pressed_to
        figures['click to power-off'] = (earliest + latest) / 2
        check(latest >= COUNT_S, f'power-off: EARLY, {latest:.2f} s after the click')
        check(earliest <= COUNT_S + LATE_MARGIN_S,
              f'power-off: late, {earliest:.2f} s after the click '
              f'(allowed {COUNT_S + LATE_MARGIN_S} s)')
        if logind_moment is not None:
            # logind's own record, to the microsecond: a second witness of "never early".
            figures['click to power-off, logind\'s journal'] = \
                logind_moment - (pressed_from + pressed_to) / 2
            check(logind_moment - pressed_from >= COUNT_S,
                  f'power-off: EARLY by logind\'s journal, '
                  f'{logind_moment - pressed_from:.2f} s after the click')
        host_interval = begins.host - click_event.host
        figures['click to power-off, host stamps'] = host_interval
        check(abs(host_interval - earliest) <= CLOCK_AGREEMENT_S,
              f'the guest\'s clock and the host\'s disagree: {earliest:.2f} s against '
              f'{host_interval:.2f} s')
    console_text = '\n'.join(t for _, t in console)
    check('reboot: Power down' in console_text,
          'power-off: no "reboot: Power down" from the kernel on the console')
    check(status == 0, f'power-off: QEMU did not end by itself with status 0 ({status})')
    figures['machine run'] = end
    return failures, figures


def main():
    machine = Path(sys.argv[1]).resolve()
    for stale in machine.glob('window-*.png'):  # an earlier run's
        stale.unlink()
    status, end, console, line = boot(machine)
    screenshots = save_screenshots(machine, line)
    failures, figures = judge(status, end, console, line, logind_power_off_moment(machine))
    name = machine.name
    for key, value in figures.items():
        shown = f'{value:.1f} s' if isinstance(value, float) else value
        print(f'{name}: {key}: {shown}')
    for png in screenshots:
        print(f'{name}: screenshot {png.relative_to(ROOT)}')
    for failure in failures:
        print(f'{name}: FAIL: {failure}', file=sys.stderr)
    if failures:
        print(f'{name}: see {machine}/line.log and console.log', file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
