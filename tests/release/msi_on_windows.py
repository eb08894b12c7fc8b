#!/usr/bin/env python3
"""The MSI's life on real Windows, as msi_lifecycle.sh checks it under Wine: the package
installs its files, the Start-menu shortcut and one entry in the installed programs (with its
InstallLocation), the installed program passes the driver's start-up checks, a build one higher
replaces it, the older one is refused over it, and removal takes all of it away. Run as an
administrator on a machine without threadtest; WORK receives msiexec's logs.
"""

import argparse
import os
import pathlib
import subprocess
import sys

if sys.platform == "win32":
    import winreg

UNINSTALL = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
FOLDER = pathlib.Path(os.environ.get("ProgramW6432", r"C:\Program Files")) / "threadtest"
SHORTCUT = pathlib.Path(os.environ.get("ProgramData", r"C:\ProgramData"),
                        r"Microsoft\Windows\Start Menu\Programs\threadtest.lnk")
DRIVER_CHECKS = "StartUp.*:TaskbarTitle.OwnerWindowCarriesTheNameByTheRule"
DEADLINE_SECONDS = 300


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


if __name__ == "__main__":
    main()
