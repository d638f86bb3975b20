#!/usr/bin/env python3
"""What a screen reader finds in the Linux window, read through AT-SPI as Orca reads it.

Starts a private session bus with its own accessibility bus (at-spi-bus-launcher), a bare Xvfb,
and a private system bus with python3-dbusmock's logind (all from tests/support/session.py),
then the real program with Qt's
accessibility bridge switched on. Every focusable control must have the role of its kind, the
name the layout table gives it, and no labelled-by relation (Orca would speak the label in place of
the name). The expectations
come from print_naming, which prints them from the table. Nothing is confirmed here, and the
program's system bus is the mock's in any case.
"""

import argparse
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import session  # noqa: E402
from session import stop  # noqa: E402

# By the role's number: its name changed between AT-SPI releases ('push button' in 2.46,
# 'button' in 2.56), which Orca does not say anyway.
ROLE_OF_KIND = {'edit': 'TEXT', 'radio': 'RADIO_BUTTON', 'button': 'PUSH_BUTTON'}
ARGS = argparse.Namespace()


class Expected:
    """One line of print_naming."""

    def __init__(self, line):
        name, kind, rect, self.accessible_name, self.tied_label = line.split('\t')
        self.name, self.kind = name, kind
        self.rect = tuple(int(v) for v in rect.split())

    def contains(self, x, y):
        left, top, width, height = self.rect
        return left <= x < left + width and top <= y < top + height


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.procs = []
        session.start_system_bus()
        logind, _ = session.start_logind('yes')
        cls.procs.append(logind)
        session.start_session_bus()
        # The accessibility bus of this private session; the registry is activated on it.
        cls.procs.append(session.start_accessibility_bus())
        xvfb, display = session.start_xvfb()
        cls.procs.append(xvfb)
        env = {k: v for k, v in os.environ.items() if k not in ('WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
        env.update(DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        cls.program = subprocess.Popen([ARGS.program], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        cls.procs.append(cls.program)

        import gi
        gi.require_version('Atspi', '2.0')
        from gi.repository import Atspi
        cls.Atspi = Atspi
        Atspi.init()
        cls.window = cls.find_window()
        naming = subprocess.run([ARGS.naming], check=True, capture_output=True, text=True)
        cls.expected = [Expected(line) for line in naming.stdout.splitlines()]

    @classmethod
    def tearDownClass(cls):
        for proc in reversed(cls.procs):
            stop(proc)
        session.stop_buses()

    @classmethod
    def find_window(cls):
        def window():
            desktop = cls.Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_name() == 'shutdown-timer' and \
                        app.get_child_count() > 0:
                    frame = app.get_child_at_index(0)
                    if frame.get_child_count() > 0:
                        return frame
            return None
        found = session.wait_until(window, step=0.1)
        if found is None:
            raise AssertionError('the program did not show up on the accessibility bus')
        return found

    def children(self):
        return [self.window.get_child_at_index(i) for i in range(self.window.get_child_count())]

    def extents(self, accessible):
        """The accessible's rectangle in the window's client coordinates."""
        screen = self.Atspi.CoordType.SCREEN
        origin = self.window.get_extents(screen)
        box = accessible.get_extents(screen)
        return box.x - origin.x, box.y - origin.y, box.width, box.height

    def control_at(self, expected):
        """The child whose rectangle lies in the control's table rectangle."""
        found = []
        for child in self.children():
            x, y, width, height = self.extents(child)
            if expected.contains(x + width // 2, y + height // 2):
                found.append(child)
        self.assertEqual(len(found), 1, f'{expected.name}: {len(found)} objects at its place')
        return found[0]

    def labelled_by(self, accessible):
        labels = []
        for relation in accessible.get_relation_set():
            if relation.get_relation_type() == self.Atspi.RelationType.LABELLED_BY:
                labels += [relation.get_target(i) for i in range(relation.get_n_targets())]
        return labels

    def test_window_is_a_frame_named_by_its_caption(self):
        self.assertEqual(self.window.get_role(), self.Atspi.Role.FRAME)
        self.assertTrue(self.window.get_name().startswith('Brelvo_定时关机小程序-qq'))

    def test_every_focusable_control_has_its_role_and_name_and_no_label_in_its_place(self):
        self.assertEqual([e.name for e in self.expected],
                         ['按钮1', '编辑框1', '单选框1', '单选框2', '编辑框2', '编辑框3'])
        names = set()
        for expected in self.expected:
            with self.subTest(expected.name):
                accessible = self.control_at(expected)
                self.assertEqual(accessible.get_role(),
                                 getattr(self.Atspi.Role, ROLE_OF_KIND[expected.kind]))
                self.assertEqual(accessible.get_name(), expected.accessible_name)
                self.assertTrue(accessible.get_name())
                names.add(accessible.get_name())
                # No labelled-by relation: Orca would speak the label's text in place of the
                # name (tests/ui/orca_speech_test.py hears what it says).
                self.assertEqual(self.labelled_by(accessible), [])
        self.assertEqual(len(names), len(self.expected), 'two controls share a name')

    def test_countdown_is_a_plain_label_read_on_demand(self):
        labels = [child for child in self.children() if child.get_name() == '18000']
        self.assertEqual(len(labels), 1)
        self.assertEqual(labels[0].get_role(), self.Atspi.Role.LABEL)
        attributes = labels[0].get_attributes() or {}
        self.assertNotIn('live', attributes)
        self.assertNotIn('container-live', attributes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--naming', required=True)
    known, rest = parser.parse_known_args()
    ARGS.program, ARGS.naming = known.program, known.naming
    # ctest ends a test that runs too long with SIGTERM: unwind, so that the clean-ups run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
