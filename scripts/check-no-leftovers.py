#!/usr/bin/env python3
"""Runs a command and fails if any process it started is still running after it.

usage: scripts/check-no-leftovers.py COMMAND [ARG...]

This process becomes a child subreaper (Linux): whatever the command starts, even a daemon that
forks and leaves its session (dbus-daemon --fork, wineserver), becomes our child when its parent
ends, instead of init's. Once the command has exited, every process still left under us was
started by it and not ended. After a grace period for processes that are on their way out, the
leftovers are listed, ended (TERM, then KILL), and the exit status is 1; otherwise it is the
command's.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
GRACE_S = 10


def children(pid):
    """Ids of the live processes whose parent is pid (zombies are reaped, not listed)."""
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', 'rb') as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces: the fields follow the last ')'.
        fields = stat[stat.rindex(b')') + 2:].split()
        state, ppid = fields[0], int(fields[1])
        if ppid == pid and state != b'Z':
            found.append(int(entry))
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def describe(pid):
    try:
        with open(f'/proc/{pid}/cmdline', 'rb') as f:
            command = f.read().replace(b'\0', b' ').decode(errors='replace').strip()
    except OSError:
        command = '?'
    return f'{pid} {command}'


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.stderr.write(f'prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(ctypes.get_errno())}\n')
        return 2

    status = subprocess.call(sys.argv[1:])
    me = os.getpid()
    deadline = time.monotonic() + GRACE_S
    while True:
        reap()
        left = children(me)
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if not left:
        print('no process left running by the run')
        return status

    print(f'{len(left)} process(es) started by the run were still running after it:')
    for pid in left:
        print(f'  {describe(pid)}')
    # Only our own descendants are ever signalled: each is our child now.
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in children(me):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        time.sleep(1)
        reap()
    return 1


if __name__ == '__main__':
    sys.exit(main())
