#!/usr/bin/env python3
"""A private desktop session for the Linux tests: X displays and D-Bus buses of their own.

- start_xvfb(): an Xvfb on a display number it picks itself (-displayfd), ready when returned.
- start_system_bus() / start_session_bus(): private buses (python3-dbusmock's), never the
  machine's own; start_logind(): the mock logind on the private system bus.
- start_accessibility_bus(): at-spi-bus-launcher on the private session bus, ready when returned.

Run as a program (for shell scripts such as bench/run.sh), it starts a session bus, a system bus
and a mock logind, prints their addresses as NAME=value lines, closes its standard output, and
keeps them until it gets SIGTERM or SIGINT:

    python3 tests/support/session.py [--logind-log FILE] [--can-power-off yes] [--idle-action A]
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import dbus
import dbusmock

REAL_BUS_SOCKETS = ('/run/dbus/system_bus_socket', '/var/run/dbus/system_bus_socket')
MANAGER = 'org.freedesktop.login1.Manager'
LOGIND = ('org.freedesktop.login1', '/org/freedesktop/login1')
# How long a helper process gets to become ready. Generous: it is only ever reached when
# something is broken, and the machine may be busy with other builds and tests.
READY_TIMEOUT_S = 30


def require_private_bus(address):
    """Aborts unless the address is set and is not the machine's own system bus."""
    if not address or any(socket in address for socket in REAL_BUS_SOCKETS):
        sys.stderr.write(f'refusing to test against the bus at {address!r}\n')
        os.abort()


def stop(proc, timeout=10):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def wait_until(condition, timeout=READY_TIMEOUT_S, step=0.05):
    """Polls condition until it gives a true value or timeout passes; returns the last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def control_middles(names=('单选框1', '编辑框1', '按钮1')):
    """The middles of the named controls in client coordinates, from the layout table."""
    layout = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'ui',
                          'layout.cpp')
    with open(layout, encoding='utf-8') as source:
        text = source.read()
    middles = {}
    for name in names:
        found = re.search(r'\{\s*%s\s*,\s*"%s"\s*,\s*\w+\s*,\s*\{(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\}'
                          % (name, name), text)
        if not found:
            raise RuntimeError(f'{name} not found in src/ui/layout.cpp')
        x, y, width, height = map(int, found.groups())
        middles[name] = (x + width // 2, y + height // 2)
    return middles


def start_xvfb(width=1024, height=768):
    """A bare Xvfb; returns (process, display) once it accepts clients."""
    # Xvfb writes the display number it chose to the descriptor once it is listening. Its own
    # messages are kept, so that a server that ends after saying its number says why.
    # -noreset: by default an X server starts itself afresh whenever its last client leaves, and
    # refuses connections meanwhile; a window manager started just after a probe such as
    # xdpyinfo disconnected then fails with "cannot open display".
    read_end, write_end = os.pipe()
    log = tempfile.TemporaryFile(mode='w+')
    proc = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0',
                             f'{width}x{height}x24', '-nolisten', 'tcp', '-noreset'],
                            pass_fds=(write_end,),
                            stdout=log, stderr=log)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        display = numbers.readline().strip()
    if display:
        display = ':' + display
        answered = subprocess.run(['xdpyinfo', '-display', display], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0
        if answered and proc.poll() is None:
            log.close()
            return proc, display
    stop(proc)
    log.seek(0)
    raise RuntimeError(f'Xvfb did not start (display {display or "none"}, exit status '
                       f'{proc.returncode}): {log.read()}')


def start_system_bus():
    """A private system bus, exported as DBUS_SYSTEM_BUS_ADDRESS; returns its address."""
    dbusmock.DBusTestCase.start_system_bus()
    address = os.environ['DBUS_SYSTEM_BUS_ADDRESS']
    require_private_bus(address)
    return address


def start_session_bus():
    """A private session bus, exported as DBUS_SESSION_BUS_ADDRESS; returns its address."""
    dbusmock.DBusTestCase.start_session_bus()
    return os.environ['DBUS_SESSION_BUS_ADDRESS']


def stop_buses():
    dbusmock.DBusTestCase.tearDownClass()


def start_logind(can_power_off='yes', with_flags=True, flags_error=None, log=None,
                 idle_action='ignore'):
    """The mock logind on the private system bus; returns (process, its D-Bus object).

    python3-dbusmock's template predates PowerOffWithFlags: with_flags adds it (raising the
    D-Bus error flags_error when given), without it the mock is a logind older than that call.
    log: a file where the mock writes each call with its wall-clock time.
    idle_action: its IdleAction property, "ignore" as logind.conf has it by default.
    """
    require_private_bus(os.environ.get('DBUS_SYSTEM_BUS_ADDRESS'))
    command = [sys.executable, '-m', 'dbusmock', '--system', '--template', 'logind',
               '--parameters', json.dumps({'CanPowerOff': can_power_off,
                                           'IdleAction': idle_action})]
    if log:
        command += ['--logfile', log]
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    dbusmock.DBusTestCase.wait_for_bus_object(*LOGIND, system_bus=True, timeout=READY_TIMEOUT_S)
    obj = dbusmock.DBusTestCase.get_dbus(system_bus=True).get_object(*LOGIND)
    if with_flags:
        code = ''
        if flags_error:
            code = f'raise dbus.exceptions.DBusException("refused", name="{flags_error}")'
        obj.AddMethod(MANAGER, 'PowerOffWithFlags', 't', '', code,
                      dbus_interface=dbusmock.MOCK_IFACE)
    return proc, obj


def start_session_service(name, path, interface, methods):
    """A mock desktop service on the private session bus; returns (process, its D-Bus object).

    methods: (name, in signature, out signature, python code) as dbusmock's AddMethod takes them,
    all in place by the time the name appears on the bus.

    Where the name is already owned, the new mock takes it over at once, as a service started
    with --replace does: the name passes straight to the new process, never unowned, and the
    old one keeps running. The object returned is the new owner's; an object got earlier stays
    bound to the old one.
    """
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            'session_service_template.py')
    env = dict(os.environ, SESSION_SERVICE_NAME=name, SESSION_SERVICE_PATH=path,
               SESSION_SERVICE_INTERFACE=interface)
    bus = dbusmock.DBusTestCase.get_dbus(system_bus=False)
    try:
        previous = bus.get_name_owner(name) if bus.name_has_owner(name) else None
        proc = subprocess.Popen([sys.executable, '-m', 'dbusmock', '--session', '--template',
                                 template, '--parameters',
                                 json.dumps({'methods': [list(m) for m in methods]})],
                                stdout=subprocess.DEVNULL, env=env)
        if previous:
            def taken_over():
                return bus.name_has_owner(name) and bus.get_name_owner(name) != previous
            if not wait_until(taken_over):
                stop(proc)
                raise RuntimeError(f'the new {name} did not take the name over')
        dbusmock.DBusTestCase.wait_for_bus_object(name, path, system_bus=False,
                                                  timeout=READY_TIMEOUT_S)
    finally:
        bus.close()
    return proc, dbusmock.DBusTestCase.get_dbus(system_bus=False).get_object(name, path)


def start_accessibility_bus():
    """at-spi-bus-launcher on the private session bus; returns it once it owns org.a11y.Bus.

    The private session bus activates nothing, and a program that asks for the accessibility
    bus before the launcher owns its name silently gets none.
    """
    proc = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus = dbus.bus.BusConnection(os.environ['DBUS_SESSION_BUS_ADDRESS'])
    try:
        if not wait_until(lambda: bus.name_has_owner('org.a11y.Bus')):
            stop(proc)
            raise RuntimeError('at-spi-bus-launcher did not start')
    finally:
        bus.close()
    return proc


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--logind-log', help='file where the mock logind logs each call')
    parser.add_argument('--can-power-off', default='yes')
    parser.add_argument('--idle-action', default='ignore', help="logind's IdleAction")
    args = parser.parse_args()
    stopping = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stopping.append(True))
    start_session_bus()
    start_system_bus()
    logind, _ = start_logind(args.can_power_off, log=args.logind_log,
                             idle_action=args.idle_action)
    try:
        for name in ('DBUS_SESSION_BUS_ADDRESS', 'DBUS_SYSTEM_BUS_ADDRESS'):
            print(f'{name}={os.environ[name]}')
        sys.stdout.flush()
        # The reader sees the end of the list; nothing started from here holds the stream.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        while not stopping:
            time.sleep(0.2)
    finally:
        stop(logind)
        stop_buses()


if __name__ == '__main__':
    main()
