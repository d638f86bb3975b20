#!/usr/bin/env python3
"""Boots a test machine made by tests/vm/make-machine.sh under QEMU and judges what happens.

usage: tests/vm/vm_test.py [--no-sleep] MACHINE_DIR

--no-sleep leaves out the use in which the machine sleeps (the idle use): the machine must then
never sleep at all.

The machine's first serial port is its console, the second the test's line, on which the
ordinary user's session (tests/vm/guest/session-test.sh) reports. Every line of both is stamped
here with the host's monotonic clock as it arrives and kept in MACHINE_DIR/console.log and
MACHINE_DIR/line.log. QEMU's machine protocol (QMP) tells when the machine went to sleep; it is
woken from here, a few seconds later, and the protocol's messages are kept in MACHINE_DIR/qmp.log.
Pass or fail is decided here, from those lines, from how QEMU ended and from logind's journal.
The screenshots the session sends are saved as MACHINE_DIR/window-*.png.
"""

import base64
import gzip
import json
import re
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# The session types 1 (minute) in the closed and refused uses: the program would begin the
# power-off COUNT_S after the click.
COUNT_S = 60
# The machine suspends itself after IDLE_ACTION_S of idleness (tests/vm/guest/idle-suspend.conf).
# logind only looks at idleness from a timer it sets each time for IdleActionSec ahead, with
# 30 s of leeway: once nothing holds the machine awake, it suspends at most IDLE_LATEST_S later.
IDLE_ACTION_S = 60
IDLE_LATEST_S = IDLE_ACTION_S + 30
# The power-off use counts down for this many minutes: long enough that logind would have
# suspended the machine well before zero, had the program not held it awake.
POWER_OFF_MINUTES = 3
POWER_OFF_COUNT_S = POWER_OFF_MINUTES * 60
# In the power-off use the session lets go of its own block once the program's is listed. For
# the countdown to prove anything, that must leave logind its whole IDLE_LATEST_S before zero,
# and 30 s more for a timer delayed on a busy host.
RELEASE_BY_S = POWER_OFF_COUNT_S - IDLE_LATEST_S - 30
# How long the session waits for the idle suspend: logind's bound, and as much again for a host
# so busy that logind's timer runs late.
IDLE_WAIT_S = 2 * IDLE_LATEST_S
# The machine is left asleep this long before it is woken: long enough to see it is asleep.
ASLEEP_S = 3
# A machine woken from here that has said nothing on the test's line this long after has not
# come back: it is ended then rather than at MACHINE_TIMEOUT_S. Waking and reporting took 1 to
# 2 s so far.
WAKE_TIMEOUT_S = 120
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
# Give up on a machine that has not powered off by then (a normal run takes 6 to 9 minutes).
MACHINE_TIMEOUT_S = 1500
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
                    entry = self.parse(text)
                    if entry is None:
                        continue
                    with self.lock:
                        self.lines.append((now, entry))
                    log.write(f'{now:9.3f} {text}\n')
                    log.flush()
                    self.heard(entry)

    def parse(self, text):
        """What a line is kept as; None leaves it out."""
        return text

    def heard(self, entry):
        """Called for each line kept, as it comes."""

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def close(self):
        if self.thread:
            self.thread.join(timeout=10)
        self.server.close()
        self.path.unlink(missing_ok=True)


class Monitor(Port):
    """QEMU's machine protocol on a socket QEMU connects to: every message, stamped; a machine
    that went to sleep (the SUSPEND event: its processors stopped, as in ACPI S3) is asked
    its status, then woken ASLEEP_S later."""

    def __init__(self, path, log_path, t0):
        super().__init__(path, log_path, t0)
        self.conn = None
        self.send_lock = threading.Lock()

    def _send(self, command, ident):
        with self.send_lock:
            try:
                self.conn.sendall(json.dumps({'execute': command, 'id': ident}).encode() + b'\n')
            except OSError:
                pass  # QEMU has ended

    def _read(self, conn):
        self.conn = conn
        self._send('qmp_capabilities', 'start')
        super()._read(conn)

    def parse(self, text):
        text = text.strip()
        return json.loads(text) if text else None

    def heard(self, entry):
        if entry.get('event') == 'SUSPEND':
            self._send('query-status', 'asleep')
            threading.Timer(ASLEEP_S, self._send, ('system_wakeup', 'wake')).start()


def boot(machine, idle_use):
    """Runs the machine to its end. Returns (QEMU's exit status or None, the host's seconds at
    the end, the console's lines, the test line's lines, the machine protocol's Monitor)."""
    t0 = time.monotonic()
    console = Port(machine / 'console.sock', machine / 'console.log', t0)
    line = Port(machine / 'line.sock', machine / 'line.log', t0)
    monitor = Monitor(machine / 'qmp.sock', machine / 'qmp.log', t0)
    append = ' '.join([
        'root=/dev/vda rw console=ttyS0 quiet',
        f'vmtest.layout={layout_middles()}',
        f'vmtest.wait={REFUSED_WAIT_S}',
        f'vmtest.idle_wait={IDLE_WAIT_S}',
        f'vmtest.minutes={POWER_OFF_MINUTES}',
        f'vmtest.idle_use={"yes" if idle_use else "no"}',
    ])
    command = [
        'qemu-system-x86_64', '-accel', 'tcg,thread=multi', '-cpu', 'max', '-m', '2048',
        '-smp', '2', '-kernel', str(machine / 'vmlinuz'), '-initrd', str(machine / 'initrd.img'),
        '-append', append, '-drive', f'file={machine / "disk.img"},format=raw,if=virtio',
        '-chardev', f'socket,id=console,path={console.path}', '-serial', 'chardev:console',
        '-chardev', f'socket,id=line,path={line.path}', '-serial', 'chardev:line',
        '-chardev', f'socket,id=qmp,path={monitor.path}', '-mon', 'chardev=qmp,mode=control',
        '-display', 'none', '-monitor', 'none', '-nic', 'none', '-no-reboot',
    ]
    with open(machine / 'qemu.log', 'w') as qemu_log:
        qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=qemu_log,
                                stderr=subprocess.STDOUT)
    status = None
    try:
        console.start()
        line.start()
        monitor.start()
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
            woken = [host for host, m in monitor.snapshot() if m.get('event') == 'WAKEUP']
            lines = line.snapshot()
            if woken and (not lines or lines[-1][0] < woken[-1]) and \
                    time.monotonic() - t0 > woken[-1] + WAKE_TIMEOUT_S:
                print(f'the machine did not come back from sleep: woken at {woken[-1]:.1f} s, '
                      f'nothing on the test\'s line in {WAKE_TIMEOUT_S} s since', file=sys.stderr)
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
        monitor.close()
    end = time.monotonic() - t0
    return status, end, console.snapshot(), line.snapshot(), monitor


class Event:
    def __init__(self, host, text):
        self.host = host
        self.guest, _, self.text = text.partition(' ')
        self.guest = float(self.guest)

    def __repr__(self):
        return f'{self.host:.3f} {self.guest:.2f} {self.text}'


def logind_journal(machine):
    """logind's lines in the journal that the machine left on its disk (read without mounting
    it): (the machine's wall-clock seconds, message). Wall-clock time, because the journal's
    monotonic clock stands still while the machine sleeps and the session's seconds since boot
    do not; the wall clock moves on as the latter do (nothing sets it in the machine)."""
    journal = machine / 'journal'
    subprocess.run(['rm', '-rf', str(journal)], check=True)
    journal.mkdir()
    subprocess.run(['debugfs', '-R', f'rdump /var/log/journal {journal}', str(machine / 'disk.img')],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    found = subprocess.run(['journalctl', '-D', str(journal / 'journal'), '-o', 'short-unix',
                            '--no-pager', '-t', 'systemd-logind'],
                           capture_output=True, text=True, check=False).stdout
    return [(float(m.group(1)), m.group(2))
            for m in re.finditer(r'^(\d+\.\d+) \S+ systemd-logind\[\d+\]: (.*)$', found, re.M)]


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


def judge(status, end, console, line, qmp, journal, idle_use=True):
    """The failures, and the figures. qmp: the machine protocol's messages, (host seconds,
    message); journal: logind's journal lines, (wall-clock seconds, message)."""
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
        """(seconds since boot before, after the click, its event, the same bracket in
        wall-clock seconds)."""
        c = one(f'click {name} ')
        if not c:
            return None
        before, after, wall_before, wall_after = map(float, c.text.split()[2:6])
        return before, after, c, wall_before, wall_after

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

    # idle: the window open with nothing counting and nothing else holding the machine awake:
    # logind suspends it for idleness, and it really sleeps (QEMU stops its processors) until
    # woken from here. The only sleep of the whole run.
    setting = one('logind idle setting:')
    if setting:
        figures['logind idle setting'] = setting.text.split(':', 1)[1].strip()
        check('"suspend"' in setting.text and f't {IDLE_ACTION_S * 1000000}' in setting.text,
              f'idle: logind is not set to suspend after {IDLE_ACTION_S} s: {setting.text}')
    states = find('sleep states:')
    if states:
        figures['sleep states'] = states[0].text.split(':', 1)[1].strip()
    let_go = one('own block released idle:') if idle_use else None
    if let_go:
        check('Shutdown Timer' not in let_go.text and "The session's own" not in let_go.text,
              f'idle: something still holds the machine awake: {let_go.text}')
    outcome = [e for e in events if e.text in ('idle woke', 'idle no-sleep')]
    if idle_use and not outcome:
        failures.append('no idle outcome line from the session')
    elif outcome:
        check(outcome[0].text == 'idle woke',
              f'idle: the machine did not go to sleep within {IDLE_WAIT_S} s of nothing '
              f'holding it awake')
    suspends = [host for host, m in qmp if m.get('event') == 'SUSPEND']
    wakeups = [host for host, m in qmp if m.get('event') == 'WAKEUP']
    statuses = [m.get('return', {}).get('status') for _, m in qmp if m.get('id') == 'asleep']
    idle_actions = [(wall, text) for wall, text in journal if text.startswith('System idle')]
    sleep_begins = find('sleep-begins')
    sleeps = 1 if idle_use else 0
    check(len(suspends) == sleeps, f'the machine went to sleep {len(suspends)} times; {sleeps} '
          f'expected (QEMU\'s SUSPEND at {", ".join(f"{h:.1f}" for h in suspends)} s)')
    check(len(idle_actions) == sleeps, f'logind acted on idleness {len(idle_actions)} times; '
          f'{sleeps} expected: {idle_actions}')
    check(len(sleep_begins) == sleeps,
          f'logind announced {len(sleep_begins)} sleeps; {sleeps} expected')
    if idle_use:
        check(statuses[:1] == ['suspended'],
              f'idle: QEMU did not report the machine asleep: {statuses}')
    check(len(wakeups) == len(suspends), f'{len(suspends)} sleeps but {len(wakeups)} wake-ups')
    if idle_actions:
        figures['logind\'s idle action'] = idle_actions[0][1]
    if suspends and let_go and outcome:
        check(let_go.host < suspends[0] < outcome[0].host,
              'idle: the machine went to sleep outside the idle use')
        figures['idle: let go to asleep, host stamps'] = suspends[0] - let_go.host
    if sleep_begins and let_go:
        figures['idle: let go to logind\'s PrepareForSleep'] = sleep_begins[0].guest - let_go.guest

    # power-off: the same window, the upgrade over, counts down POWER_OFF_COUNT_S with nothing
    # but the program holding the machine awake; the machine goes down at zero, through real
    # logind, and QEMU ends by a power-off.
    before = one('inhibitors power-off before:')
    if before:
        check('Installing updates' not in before.text,
              f'power-off: the upgrade\'s inhibitor is still there: {before.text}')
    started = click('power-off')
    counting = one('inhibitors power-off counting:')
    if counting:
        check('Shutdown Timer' in counting.text,
              f'power-off: no keep-awake inhibitor while counting: {counting.text}')
    let_go = one('own block released power-off:')
    if let_go:
        check('Shutdown Timer' in let_go.text and "The session's own" not in let_go.text,
              f'power-off: not the program alone holding the machine awake: {let_go.text}')
        if started:
            # Without the program's block, logind would have suspended the machine before zero.
            check(let_go.guest - started[1] <= RELEASE_BY_S,
                  f'power-off: the session let go of its block only '
                  f'{let_go.guest - started[1]:.1f} s after the click; by {RELEASE_BY_S} s '
                  f'needed for the count to outlast logind\'s idle timer')
    if started and idle_actions:
        check(idle_actions[-1][0] < started[3],
              'power-off: logind acted on idleness while the program counted down')
    if not power_off:
        failures.append('power-off: the machine never began to power off')
    elif started:
        pressed_from, pressed_to, click_event, wall_from, wall_to = started
        begins = power_off[0]
        # The click happened between the two readings; the power-off began within one step of
        # its reading. Early only if it certainly was: even the latest reading of the power-off
        # and the earliest of the click are less than COUNT_S apart.
        latest = begins.guest + UPTIME_STEP_S - pressed_from
        earliest = begins.guest - pressed_to
        figures['click to power-off'] = (earliest + latest) / 2
        check(latest >= POWER_OFF_COUNT_S, f'power-off: EARLY, {latest:.2f} s after the click')
        check(earliest <= POWER_OFF_COUNT_S + LATE_MARGIN_S,
              f'power-off: late, {earliest:.2f} s after the click '
              f'(allowed {POWER_OFF_COUNT_S + LATE_MARGIN_S} s)')
        logind_moments = [wall for wall, text in journal if 'power off now' in text]
        if logind_moments:
            # logind's own record, to the microsecond: a second witness of "never early".
            logind_moment = logind_moments[0]
            figures['click to power-off, logind\'s journal'] = \
                logind_moment - (wall_from + wall_to) / 2
            check(logind_moment - wall_from >= POWER_OFF_COUNT_S,
                  f'power-off: EARLY by logind\'s journal, '
                  f'{logind_moment - wall_from:.2f} s after the click')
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
    args = sys.argv[1:]
    idle_use = '--no-sleep' not in args
    machine = Path([a for a in args if a != '--no-sleep'][0]).resolve()
    for stale in machine.glob('window-*.png'):  # an earlier run's
        stale.unlink()
    status, end, console, line, monitor = boot(machine, idle_use)
    screenshots = save_screenshots(machine, line)
    failures, figures = judge(status, end, console, line, monitor.snapshot(),
                              logind_journal(machine), idle_use)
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
