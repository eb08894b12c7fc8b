#!/usr/bin/env python3
"""The MSI's life on real Windows, as msi_lifecycle.sh checks it under Wine: the package
installs its files, the Start-menu shortcut and one entry in the installed programs (with its
InstallLocation), the installed program passes the driver's start-up checks, a build one higher
replaces it, the older one is refused over it, and removal takes all of it away. Then the build
one higher replaces the installed program while it runs: the Restart Manager closes it, it ends
with status 0, the installer needs no restart of Windows, and the program is started again. Run
as an administrator on a machine without threadtest; WORK receives msiexec's logs.
"""

import argparse
import ctypes
import os
import pathlib
import subprocess
import sys
import time

if sys.platform == "win32":
    import winreg
    from ctypes import wintypes

UNINSTALL = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
FOLDER = pathlib.Path(os.environ.get("ProgramW6432", r"C:\Program Files")) / "threadtest"
SHORTCUT = pathlib.Path(os.environ.get("ProgramData", r"C:\ProgramData"),
                        r"Microsoft\Windows\Start Menu\Programs\threadtest.lnk")
DRIVER_CHECKS = "StartUp.*:TaskbarTitle.OwnerWindowCarriesTheNameByTheRule"
DEADLINE_SECONDS = 300
# msiexec's statuses for a success that needs Windows restarted, asked for or begun.
REBOOT_STATUSES = {3010: "ERROR_SUCCESS_REBOOT_REQUIRED", 1641: "ERROR_SUCCESS_REBOOT_INITIATED"}
WM_CLOSE = 0x0010
# The system starts a program again only once it has run a minute (RegisterApplicationRestart),
# so that a program that fails at once is not started again and again.
RESTART_RUN_SECONDS = 61


def fail(message):
    sys.exit(f"FAIL: {message}")


def msiexec(*arguments):
    """msiexec's exit status; it returns once the installation has ended."""
    try:
        return subprocess.run(["msiexec", *arguments], timeout=DEADLINE_SECONDS,
                              check=False).returncode
    except subprocess.TimeoutExpired:
        fail(f"msiexec {' '.join(arguments)} did not end within {DEADLINE_SECONDS} s")


def entries():
    """The installed programs named threadtest: {product key name: {value: data}}."""
    found = {}
    with winreg.OpenKey(winreg.HKEY_LOCAL_MACHINE, UNINSTALL, 0,
                        winreg.KEY_READ | winreg.KEY_WOW64_64KEY) as uninstall:
        for index in range(winreg.QueryInfoKey(uninstall)[0]):
            name = winreg.EnumKey(uninstall, index)
            with winreg.OpenKey(uninstall, name) as key:
                values = {}
                for value in range(winreg.QueryInfoKey(key)[1]):
                    value_name, data, _ = winreg.EnumValue(key, value)
                    values[value_name] = data
            if values.get("DisplayName") == "threadtest":
                found[name] = values
    return found


def the_entry():
    found = entries()
    if len(found) != 1:
        fail(f"the installed programs list threadtest {len(found)} times, not once: {found}")
    code, values = next(iter(found.items()))
    expected = {"Publisher": "The Threadtest developers",
                "InstallLocation": f"{FOLDER}\\",
                "UninstallString": f"MsiExec.exe /X{code}"}
    for name, data in expected.items():
        if values.get(name) != data:
            fail(f"the entry's {name} is {values.get(name)!r}, not {data!r}")
    return code, values["DisplayVersion"]


def install(msi, log):
    status = msiexec("/i", str(msi.resolve()), "/qn", "/l*v", str(log.resolve()))
    if status != 0:
        fail(f"msiexec /i {msi.name} /qn ended with status {status} (see {log})")


def check_installed():
    installed = sorted(path.name for path in FOLDER.iterdir())
    if installed != ["LICENSE", "README.txt", "threadtest.exe"]:
        fail(f"{FOLDER} holds {installed}")
    if not SHORTCUT.is_file():
        fail(f"no shortcut {SHORTCUT}")


def run_driver(driver):
    program = FOLDER / "threadtest.exe"
    try:
        result = subprocess.run([str(driver), str(program), f"--gtest_filter={DRIVER_CHECKS}"],
                                timeout=DEADLINE_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        fail(f"the driver did not end within {DEADLINE_SECONDS} s")
    if result.returncode != 0:
        fail(f"the installed program fails the start-up checks (status {result.returncode})")


def wait_for(condition, failure):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while not condition():
        if time.monotonic() >= deadline:
            fail(f"{failure} within {DEADLINE_SECONDS} s")
        time.sleep(0.1)


def start_program():
    return subprocess.Popen([str(FOLDER / "threadtest.exe")])


def main_windows():
    """The programs' main windows on the screen: {process id: window}."""
    user32 = ctypes.windll.user32
    found = {}

    @ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.HWND, wintypes.LPARAM)
    def each(window, _):
        name = ctypes.create_unicode_buffer(32)
        user32.GetClassNameW(window, name, len(name))
        if name.value == "TForm1" and user32.IsWindowVisible(window):
            process = wintypes.DWORD()
            user32.GetWindowThreadProcessId(window, ctypes.byref(process))
            found[process.value] = window
        return True

    user32.EnumWindows(each, 0)
    return found


def close_window(window):
    ctypes.windll.user32.PostMessageW(window, WM_CLOSE, 0, 0)


def upgrade_while_running(msi, log):
    """msi over the installed build while its program runs: the Restart Manager sends the
    program WM_QUERYENDSESSION and WM_ENDSESSION with ENDSESSION_CLOSEAPP, and the program,
    registered for restart, comes back once the new build is in place."""
    old = the_entry()
    started = time.monotonic()
    program = start_program()
    wait_for(lambda: program.pid in main_windows(), "the installed program showed no window")
    time.sleep(max(0.0, started + RESTART_RUN_SECONDS - time.monotonic()))
    status = msiexec("/i", str(msi.resolve()), "/qn", "/l*v", str(log.resolve()))
    if status in REBOOT_STATUSES:
        program.kill()
        fail(f"the upgrade over the running program asks for Windows to restart: status "
             f"{status} ({REBOOT_STATUSES[status]}), so the program was not closed (see {log})")
    if status != 0:
        program.kill()
        fail(f"msiexec /i {msi.name} /qn over the running program ended with status {status} "
             f"(see {log})")
    try:
        code = program.wait(timeout=DEADLINE_SECONDS)
    except subprocess.TimeoutExpired:
        program.kill()
        fail(f"the upgrade left the program running for {DEADLINE_SECONDS} s")
    if code != 0:
        fail(f"the program that the upgrade closed ended with status {code}, not 0")
    check_installed()
    new = the_entry()
    if new == old:
        fail(f"the upgrade over the running program left {old[1]} ({old[0]}) installed")
    wait_for(main_windows, "the program that the upgrade closed was not started again")
    for window in main_windows().values():
        close_window(window)
    wait_for(lambda: not main_windows(), "the program started again did not close")
    print(f"upgraded while running: the program closed with status 0 and was started again, "
          f"one entry, at {new[1]} ({new[0]})")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("msi", type=pathlib.Path, help="the build's MSI")
    parser.add_argument("next_msi", type=pathlib.Path,
                        help="the same program's MSI one higher in the fourth version field")
    parser.add_argument("driver", type=pathlib.Path, help="windows_program_driver.exe")
    parser.add_argument("work", type=pathlib.Path, help="a folder for msiexec's logs")
    arguments = parser.parse_args()
    if sys.platform != "win32":
        fail("this runs on Windows; msi_lifecycle.sh checks the MSI under Wine")
    arguments.work.mkdir(parents=True, exist_ok=True)
    if entries() or FOLDER.exists():
        fail(f"threadtest is installed already: {entries()} {FOLDER}")

    install(arguments.msi, arguments.work / "install.log")
    check_installed()
    old_code, old_version = the_entry()
    print(f"installed {old_version} ({old_code}) into {FOLDER}, shortcut {SHORTCUT}")
    run_driver(arguments.driver)

    install(arguments.next_msi, arguments.work / "upgrade.log")
    check_installed()
    next_code, next_version = the_entry()
    if next_code == old_code or next_version == old_version:
        fail(f"the upgrade left {old_version} ({old_code}) installed")
    print(f"upgraded: one entry, at {next_version} ({next_code})")

    status = msiexec("/i", str(arguments.msi.resolve()), "/qn", "/l*v",
                     str((arguments.work / "downgrade.log").resolve()))
    if status == 0:
        fail("msiexec installed the older build over the newer one")
    if the_entry() != (next_code, next_version):
        fail("the refused downgrade changed the entry")
    print(f"downgrade refused (status {status})")

    status = msiexec("/x", str(arguments.next_msi.resolve()), "/qn", "/l*v",
                     str((arguments.work / "remove.log").resolve()))
    if status != 0:
        fail(f"msiexec /x ended with status {status}")
    if FOLDER.exists() or SHORTCUT.exists() or entries():
        fail(f"removal left the folder, the shortcut or the entry: {entries()}")
    print("removed: no folder, no shortcut, no entry")

    install(arguments.msi, arguments.work / "install-again.log")
    upgrade_while_running(arguments.next_msi, arguments.work / "upgrade-while-running.log")
    status = msiexec("/x", str(arguments.next_msi.resolve()), "/qn", "/l*v",
                     str((arguments.work / "remove-again.log").resolve()))
    if status != 0 or FOLDER.exists() or entries():
        fail(f"the second removal ended with status {status} or left the folder or the entry")


if __name__ == "__main__":
    main()
