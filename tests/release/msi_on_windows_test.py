#!/usr/bin/env python3
"""msi_on_windows.py's course, on any system, against a stand-in for Windows and its installer:
the whole course passes where the installer closes the running program and starts it again,
and each way the upgrade over the running program can go wrong fails with its reason.
"""

import contextlib
import io
import pathlib
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import msi_on_windows as course  # noqa: E402


class Program:
    """A started threadtest.exe: running until the installer or a WM_CLOSE ends it."""

    def __init__(self, pid):
        self.pid = pid
        self.status = None

    def wait(self, timeout):
        if self.status is None:
            raise subprocess.TimeoutExpired("threadtest.exe", timeout)
        return self.status

    def kill(self):
        if self.status is None:
            self.status = 1


class Machine:
    """Windows with threadtest's packages, whose installer treats a running program as
    upgrade_while_running's case says: closed with status `closed_with` and started again, or
    not, or left running with a reboot asked for, or the older build left installed."""

    def __init__(self, folder, shortcut, closed_with=0, started_again=True, reboot=False,
                 keeps_old=False):
        self.folder, self.shortcut = folder, shortcut
        self.closed_with, self.started_again = closed_with, started_again
        self.reboot, self.keeps_old = reboot, keeps_old
        self.installed = None
        self.programs = []
        self.windows = {}

    def msiexec(self, action, msi, *_):
        version = tuple(int(field) for field in pathlib.Path(msi).name.split("-")[1].split("."))
        if action == "/x":
            self.installed = None
            self.shortcut.unlink()
            for path in self.folder.iterdir():
                path.unlink()
            self.folder.rmdir()
            return 0
        if self.installed and self.installed > version:
            return 1638
        running = [program for program in self.programs if program.status is None]
        if running:
            if self.reboot:
                return 3010
            for program in running:
                program.status = self.closed_with
                del self.windows[program.pid]
            if self.started_again:
                self.start_program()
            if self.keeps_old:
                return 0
        self.installed = version
        self.folder.mkdir(parents=True, exist_ok=True)
        for name in ("LICENSE", "README.txt", "threadtest.exe"):
            (self.folder / name).write_text(name)
        self.shortcut.write_text("shortcut")
        return 0

    def entries(self):
        if not self.installed:
            return {}
        code = "{%08d-0000-0000-0000-000000000000}" % self.installed[-1]
        return {code: {"DisplayName": "threadtest", "Publisher": "The Threadtest developers",
                       "InstallLocation": f"{self.folder}\\",
                       "UninstallString": f"MsiExec.exe /X{code}",
                       "DisplayVersion": ".".join(map(str, self.installed))}}

    def start_program(self):
        program = Program(1000 + len(self.programs))
        self.programs.append(program)
        self.windows[program.pid] = program.pid * 10
        return program

    def main_windows(self):
        return dict(self.windows)

    def close_window(self, window):
        pid = window // 10
        del self.windows[pid]
        next(program for program in self.programs if program.pid == pid).status = 0


# The case, how the installer treats the running program, and the failure's reason (None: the
# course passes).
CASES = [
    ("closed with status 0 and started again", {}, None),
    ("a restart of Windows asked for", {"reboot": True},
     "asks for Windows to restart: status 3010 (ERROR_SUCCESS_REBOOT_REQUIRED)"),
    ("closed with status 1", {"closed_with": 1},
     "the program that the upgrade closed ended with status 1, not 0"),
    ("not started again", {"started_again": False},
     "the program that the upgrade closed was not started again"),
    ("the older build left installed", {"keeps_old": True},
     "the upgrade over the running program left 10.0.0.17"),
]


class UpgradeWhileRunning(unittest.TestCase):
    def test_each_way_the_installer_treats_the_running_program(self):
        for name, behaviour, failure in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                work = pathlib.Path(work)
                machine = Machine(work / "Program Files" / "threadtest", work / "threadtest.lnk",
                                  **behaviour)
                msi = work / "threadtest-10.0.0.17-win64.msi"
                next_msi = work / "next" / "threadtest-10.0.0.18-win64.msi"
                arguments = ["msi_on_windows.py", str(msi), str(next_msi), "driver.exe",
                             str(work / "logs")]
                with contextlib.ExitStack() as stack:
                    for name_, value in {"FOLDER": machine.folder, "SHORTCUT": machine.shortcut,
                                         "DEADLINE_SECONDS": 0.5, "RESTART_RUN_SECONDS": 0,
                                         "msiexec": machine.msiexec,
                                         "entries": machine.entries,
                                         "start_program": machine.start_program,
                                         "main_windows": machine.main_windows,
                                         "close_window": machine.close_window,
                                         "run_driver": lambda driver: None}.items():
                        stack.enter_context(mock.patch.object(course, name_, value))
                    stack.enter_context(mock.patch.object(sys, "platform", "win32"))
                    stack.enter_context(mock.patch.object(sys, "argv", arguments))
                    stack.enter_context(contextlib.redirect_stdout(io.StringIO()))
                    if failure is None:
                        course.main()
                        self.assertIsNone(machine.installed, "the course left threadtest installed")
                        continue
                    with self.assertRaises(SystemExit) as ended:
                        course.main()
                self.assertIn(failure, str(ended.exception))


if __name__ == "__main__":
    unittest.main()
