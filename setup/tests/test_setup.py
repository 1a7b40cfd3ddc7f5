#!/usr/bin/env python3
"""The setup programs proven under Wine, in a prefix made fresh for this test.

  1. A setup meets an installation of the other architecture: it refuses and changes nothing.
  2. A silent install into the default folder: the files, the library folders, the report component
     (created by its class id from another process), the Start menu link, the Apps entry; the
     program started from the link shows its window in English. The silent uninstaller waits for the
     running program and exits 2 having removed nothing; once the program is closed it exits 0 with
     the files gone, and a restart leaves the file system and the registry as they were before, but
     for the program's own user data.
  3. Upgrade: version N with the fleet settings, a report and changed user settings. N+1 stops
     untouched while the program runs on; N+1 through its pages, as the updater starts it, replaces
     the files and keeps all of that (the program now in the user's chosen language); N+1 started
     while the program runs goes on once it closes, and moves the installation into another folder
     (the earlier one removed). An older setup over it stops with exit code 2 and changes nothing,
     unless /ALLOWDOWNGRADE is given (and then removes a language pack planted in that folder outside
     Program Files). Moving on from that folder outside Program Files, whose rights
     Wine does not show to be administrators' only, setup runs nothing from it (a planted
     Uninstall.exe stays unrun) and removes it itself. The uninstaller through its pages, whose last one says the
     reports stay, leaves only the report, the fleet settings and the user's own settings.
"""

import argparse
import fcntl
import fnmatch
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Perimo"
LIBRARY_FOLDERS_KEY = r"HKEY_LOCAL_MACHINE\Software\Tavrin Security\Paths\DLLs"
COMPONENT_CLASS = "{C6659361-1625-4746-931C-36014B146679}"
COMPONENT_SERVER_KEY = rf"Software\Classes\CLSID\{COMPONENT_CLASS}\InprocServer32"
DEFAULT_FOLDER = r"C:\Program Files\Tavrin Security\Perimo"
MOVED_FOLDER = r"C:\Tools\Erasure\Perimo"
OTHER_FOLDER = r"C:\ErasureTools\Perimo"
PLANTED_MARKER = r"C:\planted-marker.txt"
START_MENU_LINK = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Perimo.lnk"
USER_SETTINGS_KEY = r"HKEY_CURRENT_USER\Software\Tavrin Security"
SHIPPED = ["Perimo.exe", "TVRVelmorad.dll", "TVRLanguage.dll", "TVRLanguageKortel_ENU.dll",
           "TVRLanguageKortel_DEU.dll", "TVRReport.dll"]
RECORDED_LIBRARIES = ["TVRVelmorad.dll", "TVRLanguage.dll"]
SLDF_RUNAS_USER = 0x2000

# Keys Wine rewrites at every start of a prefix, with or without any setup: the device classes and
# instances of the display and monitors it enumerates, and the network cards it finds.
WINE_VOLATILE_KEYS = [
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Class",
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum",
    r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\NetworkCards",
]

failures = []


STARTED = time.monotonic()


def check(condition, message):
    print(f"{time.monotonic() - STARTED:6.1f}s " + ("ok    " if condition else "FAIL  ") + message, flush=True)
    if not condition:
        failures.append(message)
    return condition


def stop_on_failures(phase):
    if failures:
        print(f"stopping after {phase}: {len(failures)} failure(s)")
        sys.exit(1)


# --- Wine ----------------------------------------------------------------------------------------

def tree_display(build):
    """The build tree's private Xvfb display, started as scripts/wine-run.sh starts it."""
    state = Path(build) / "wine"
    state.mkdir(parents=True, exist_ok=True)
    with open(state / "xvfb.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        pid_file, display_file = state / "xvfb.pid", state / "xvfb.display"
        alive = False
        if pid_file.exists():
            try:
                os.kill(int(pid_file.read_text().strip()), 0)
                alive = True
            except (OSError, ValueError):
                pass
        if not alive:
            read_end, write_end = os.pipe()
            with open(state / "xvfb.log", "w") as log:
                server = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    start_new_session=True)
            os.close(write_end)
            with os.fdopen(read_end) as answer:
                number = answer.readline().strip()
            pid_file.write_text(f"{server.pid}\n")
            display_file.write_text(f":{number}\n")
        return display_file.read_text().strip()


class Prefix:
    def __init__(self, folder, arch, display):
        self.folder = Path(folder).resolve()
        self.arch = arch
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": str(self.folder),
            "WINEARCH": arch,
            "WINEDEBUG": "-all",
            # No Mono or Gecko prompts, no menu entries or file associations on the host.
            "WINEDLLOVERRIDES": "mscoree,mshtml,winemenubuilder.exe=d",
            "DISPLAY": display,
            # Setup's own pages follow the user interface language: English here.
            "LC_ALL": "C",
        })
        # The plain "wine reg" of a 64-bit prefix is the 32-bit tool, which sees the 32-bit view.
        self.view = ["/reg:64"] if arch == "win64" else []

    def run(self, *args, timeout=300):
        # Output goes to a file, not a pipe: the processes Wine starts alongside (its services, the
        # desktop, a program started with "start") inherit it and would hold a pipe open.
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL, stdout=output,
                                    stderr=subprocess.DEVNULL, timeout=timeout)
            output.seek(0)
            return result.returncode, output.read().decode("utf-8", "replace")

    def wine(self, *args, timeout=300):
        return self.run("wine", *args, timeout=timeout)

    def settle(self, timeout=180):
        """Waits until every process of the prefix has ended and the registry is saved; a process
        that does not end (a window nobody answered) fails the test and is ended."""
        try:
            self.run("wineserver", "-w", timeout=timeout)
        except subprocess.TimeoutExpired:
            check(False, f"the prefix's programs still ran after {timeout} s; ending them")
            self.run("wineserver", "-k")
            self.run("wineserver", "-w")

    def create(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.parent.mkdir(parents=True, exist_ok=True)
        self.run("wineboot", "-i", timeout=600)
        # Xvfb has no window manager: unmanaged windows close at once.
        self.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        self.settle()

    def restart(self):
        """A Windows restart: the deletions scheduled for it take place."""
        self.settle()
        self.run("wineboot", "-r")
        self.settle()

    def unix_path(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C", windows_path
        return self.folder / "drive_c" / rest.lstrip("\\").replace("\\", "/")

    def registry(self):
        """HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER as the prefix's hive files hold them once the
        server has saved them: the same keys and values "reg export" writes, without the minute each
        export of the whole machine hive takes."""
        self.settle()
        snapshot = parse_reg((self.folder / "system.reg").read_text(encoding="utf-8"), "HKEY_LOCAL_MACHINE")
        snapshot.update(parse_reg((self.folder / "user.reg").read_text(encoding="utf-8"), "HKEY_CURRENT_USER"))
        return snapshot

    def import_reg(self, file):
        return self.wine("reg", "import", "Z:" + str(Path(file).resolve()).replace("/", "\\"), *self.view)[0]

    def probe(self, probe, *args, timeout=120):
        code, out = self.wine(probe, *args, timeout=timeout)
        pairs = [line.split("=", 1) for line in out.splitlines() if "=" in line]
        return code, pairs


# --- The registry as .reg text -------------------------------------------------------------------

def parse_reg(text, root=None):
    """{key (lower case): (key as written, {value name (lower case, "@" for the default): data})}, from
    the text of a .reg file or, with the root it holds, of one of Wine's hive files."""
    keys = {}
    current = None
    pending = ""
    for raw in text.splitlines():
        line = pending + raw
        if line.endswith("\\") and current is not None and not line.startswith("["):
            pending = line[:-1]
            continue
        pending = ""
        if line.startswith("["):
            # A hive file escapes the backslashes of key names and follows the name with a time stamp.
            name = line[1:line.rindex("]")]
            if root:
                name = root + "\\" + unescape(name)
            current = keys.setdefault(name.lower(), (name, {}))[1]
        elif current is not None and line and not line.startswith((";", "#")):
            name, data = split_value(line)
            current[name.lower()] = data
    return keys


def split_value(line):
    if line.startswith("@="):
        return "@", line[2:]
    match = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
    if not match:
        return line, ""
    return unescape(match.group(1)), match.group(2)


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def string_value(snapshot, key, name):
    entry = snapshot.get(key.lower())
    if not entry:
        return None
    data = entry[1].get(name.lower())
    if data is None or not data.startswith('"'):
        return None
    return unescape(data[1:-1])


def dword_value(snapshot, key, name):
    entry = snapshot.get(key.lower())
    data = entry[1].get(name.lower()) if entry else None
    return int(data[len("dword:"):], 16) if data and data.startswith("dword:") else None


def under(key, prefixes):
    key = key.lower()
    return any(key == p.lower() or key.startswith(p.lower() + "\\") for p in prefixes)


def registry_changes(before, after, allowed_keys=()):
    """Every key and value that differs, but Wine's own volatile keys, the allowed keys with all below
    them, and the empty keys that merely lead to an allowed one."""
    changes = []
    leading = {k.lower().rsplit("\\", n)[0] for k in allowed_keys for n in range(1, k.count("\\") + 1)}
    for key in sorted(set(before) | set(after)):
        if under(key, WINE_VOLATILE_KEYS) or under(key, allowed_keys):
            continue
        if key in leading and not after.get(key, (None, {}))[1] and not before.get(key, (None, {}))[1]:
            continue
        old = before.get(key, (None, {}))[1]
        new = after.get(key, (None, {}))[1]
        written = (after.get(key) or before.get(key))[0]
        if key not in before:
            changes.append(f"added key [{written}]")
        elif key not in after:
            changes.append(f"removed key [{written}]")
        for name in sorted(set(old) | set(new)):
            if old.get(name) == new.get(name):
                continue
            changes.append(f"[{written}] {name}: {old.get(name)} -> {new.get(name)}")
    return changes


# --- The file system -----------------------------------------------------------------------------

def files_of(prefix):
    """{path below drive_c: size, or None for a folder}."""
    root = prefix.folder / "drive_c"
    tree = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            tree[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            path = os.path.join(folder, name)
            tree[os.path.relpath(path, root)] = os.lstat(path).st_size
    return tree


# The program's trace folder belongs to each user who ran it, not to the installation.
PROGRAM_USER_DATA = "users/*/AppData/Local/Perimo"


def file_changes(before, after, allowed=()):
    """Every path added, removed or resized, but those matching an allowed pattern or lying below."""
    allowed = [a.lower() for a in allowed]

    def is_allowed(path):
        return any(fnmatch.fnmatch(path.lower(), a) or fnmatch.fnmatch(path.lower(), a + "/*") for a in allowed)

    changes = []
    for path in sorted(set(before) | set(after)):
        if is_allowed(path):
            continue
        if path not in before:
            changes.append(f"added {path}")
        elif path not in after:
            changes.append(f"removed {path}")
        elif before[path] != after[path]:
            changes.append(f"changed {path} ({before[path]} -> {after[path]} bytes)")
    return changes


def relative(prefix, windows_path):
    return os.path.relpath(prefix.unix_path(windows_path), prefix.folder / "drive_c")


# --- Texts ---------------------------------------------------------------------------------------

def language_text(file, key):
    for line in Path(file).read_text(encoding="utf-8").splitlines():
        name, sep, value = line.partition("=")
        if sep and name.strip() == key:
            return value.strip()
    raise KeyError(f"{key} not in {file}")


def link_data_flags(path):
    data = path.read_bytes()
    if len(data) < 0x18 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        return None
    return struct.unpack_from("<I", data, 0x14)[0]


# --- The checks ----------------------------------------------------------------------------------

class Test:
    def __init__(self, args):
        self.args = args
        self.prefix = Prefix(Path(args.build) / "setup-prefix", args.arch, tree_display(args.build))
        self.bin = Path(args.bin)
        self.shipped = SHIPPED + (["TVRUpdate.dll"] if (self.bin / "TVRUpdate.dll").exists() else [])
        self.libraries = RECORDED_LIBRARIES + (["TVRUpdate.dll"] if "TVRUpdate.dll" in self.shipped else [])
        self.probe_path = "Z:" + str(Path(args.probe).resolve()).replace("/", "\\")
        self.texts = Path(args.texts)

    def setup(self, installer, *options, settle=True):
        code, _ = self.prefix.wine(installer, "/S", *options)
        if settle:
            self.prefix.settle()
        return code

    def uninstall(self, folder):
        """Uninstall.exe /S: its exit code and how long it took."""
        started = time.monotonic()
        code, _ = self.prefix.wine(folder + r"\Uninstall.exe", "/S")
        return code, time.monotonic() - started

    def click_through(self, program, caption):
        """Runs a setup or uninstaller with its pages, as an operator who takes every default would;
        the texts of the pages it showed."""
        self.prefix.wine("start", *(["/unix"] if program.startswith("/") else []), program)
        code, pairs = self.prefix.probe(self.probe_path, "wizard", caption, "240", timeout=300)
        check(code == 0, f"{caption}: the wizard runs to its end: {[v for n, v in pairs if n != 'page'][:3]}")
        return [value for name, value in pairs if name == "page"]

    def close_program_later(self, seconds):
        """Closes the program's window after a while, from another process, as the program closes
        itself once the updater has started setup; returns that process."""
        command = f"sleep {seconds}; exec wine '{self.probe_path}' window Perimo 30 >/dev/null 2>&1"
        return subprocess.Popen(["bash", "-c", command], env=self.prefix.env, stdin=subprocess.DEVNULL)

    def start_from_link_and_read_window(self):
        code, _ = self.prefix.wine("start", START_MENU_LINK)
        check(code == 0, "the Start menu link starts")
        code, pairs = self.prefix.probe(self.probe_path, "window", "Perimo", "60")
        self.prefix.settle()
        check(code == 0, f"the program's window appears and closes again: {pairs}")
        return [value for name, value in pairs if name.startswith("child.")]

    def check_installation(self, folder, version, registry):
        for name in self.shipped:
            installed = self.prefix.unix_path(folder + "\\" + name)
            check(installed.exists() and installed.read_bytes() == (self.bin / name).read_bytes(),
                  f"{name} installed in {folder} as built")
        present = sorted(p.name for p in self.prefix.unix_path(folder).iterdir())
        check(present == sorted(self.shipped + ["Uninstall.exe", "Uninstall.dat"]),
              f"nothing else in the folder: {present}")

        recorded = registry.get(LIBRARY_FOLDERS_KEY.lower(), ("", {}))[1]
        check(sorted(recorded) == sorted(n.lower() for n in self.libraries),
              f"library folders recorded for {self.libraries}: {sorted(recorded)}")
        for name in self.libraries:
            value = string_value(registry, LIBRARY_FOLDERS_KEY, name)
            # The program's rule: folder, one backslash, the file name, doubled backslashes made single.
            path = re.sub(r"\\\\", r"\\", (value or "") + "\\" + name)
            check(value == folder and self.prefix.unix_path(path).exists(),
                  f"Paths\\DLLs {name} = {value!r} leads to the installed file")

        server = string_value(registry, "HKEY_LOCAL_MACHINE\\" + COMPONENT_SERVER_KEY, "@")
        check(server == folder + r"\TVRReport.dll", f"report component registered per machine: {server!r}")
        check(("HKEY_CURRENT_USER\\" + COMPONENT_SERVER_KEY).lower() not in registry,
              "report component not registered per user")
        code, pairs = self.prefix.probe(self.probe_path, "component")
        answers = dict(pairs)
        check(code == 0 and answers.get("server") == folder + r"\TVRReport.dll",
              f"another process creates the component by its class id from the installed file: {pairs}")
        check(answers.get("version") == self.args.setup_version, f"the component answers its version: {pairs}")

        link = self.prefix.unix_path(START_MENU_LINK)
        flags = link_data_flags(link) if link.exists() else None
        check(flags is not None and flags & SLDF_RUNAS_USER, f"Start menu link marked run as administrator: {flags}")
        code, pairs = self.prefix.probe(self.probe_path, "link", START_MENU_LINK)
        answers = dict(pairs)
        check(code == 0 and answers.get("target") == folder + r"\Perimo.exe", f"link target: {pairs}")
        check(answers.get("workdir") == folder and answers.get("icon") == folder + r"\Perimo.exe,0",
              "link starts in the program's folder with the program's icon")

        entry = registry.get(UNINSTALL_KEY.lower())
        check(entry is not None, "Apps entry present")
        expected = {"DisplayName": "Perimo", "DisplayVersion": version, "Publisher": "Tavrin Security",
                    "DisplayIcon": folder + r"\Perimo.exe,0", "InstallLocation": folder,
                    "UninstallString": f'"{folder}\\Uninstall.exe"',
                    "QuietUninstallString": f'"{folder}\\Uninstall.exe" /S'}
        for name, value in expected.items():
            actual = string_value(registry, UNINSTALL_KEY, name)
            check(actual == value, f"Apps entry {name} = {actual!r}")
        size = dword_value(registry, UNINSTALL_KEY, "EstimatedSize")
        on_disk = sum(p.stat().st_size for p in self.prefix.unix_path(folder).iterdir()) // 1024
        check(size is not None and abs(size - on_disk) <= len(self.shipped) + 1,
              f"Apps entry EstimatedSize {size} KB for {on_disk} KB on disk")

    # 1
    def other_architecture_refused(self):
        other = "win32" if self.args.arch == "win64" else "win64"
        before = files_of(self.prefix)
        self.prefix.wine("reg", "add", UNINSTALL_KEY, "/v", "Architecture", "/d", other, "/f", *self.prefix.view)
        code = self.setup(self.args.setup)
        check(code == 2, f"setup refuses while the {other} edition is installed (exit code {code})")
        check(file_changes(before, files_of(self.prefix)) == [], "and writes no file")
        self.prefix.wine("reg", "delete", UNINSTALL_KEY, "/f", *self.prefix.view)
        self.prefix.settle()

    # 2
    def install_run_uninstall(self, registry_before, files_before):
        check(self.setup(self.args.setup) == 0, "silent setup succeeds")
        self.check_installation(DEFAULT_FOLDER, self.args.setup_version, self.prefix.registry())
        stop_on_failures("the installation")

        children = self.start_from_link_and_read_window()
        english = language_text(self.texts / "ENU.txt", "welcome_txt")
        check(english in children, f"the window shows the English welcome text: {children}")

        # Silent uninstall waits for the running program, gives up after its wait and says so.
        folder = self.prefix.unix_path(DEFAULT_FOLDER)
        self.prefix.wine("start", START_MENU_LINK)
        time.sleep(3)
        code, took = self.uninstall(DEFAULT_FOLDER)
        check(code == 2 and took >= 9, f"Uninstall.exe /S with the program running exits 2 after its wait "
                                       f"(exit code {code} after {took:.0f} s)")
        check(all((folder / name).exists() for name in self.shipped + ["Uninstall.exe", "Uninstall.dat"]),
              "and has removed nothing")
        check(self.close_program_later(0).wait() == 0, "the program ran meanwhile")
        code, took = self.uninstall(DEFAULT_FOLDER)
        left = [name for name in self.shipped + ["Uninstall.dat"] if (folder / name).exists()]
        check(code == 0 and left == [], f"once it is closed, Uninstall.exe /S exits 0 with the files gone "
                                        f"(exit code {code} after {took:.0f} s, left: {left})")
        self.prefix.settle()
        check(not folder.exists(), "Uninstall.exe and the folder go once it has ended")
        self.prefix.restart()
        changes = file_changes(files_before, files_of(self.prefix), allowed=[PROGRAM_USER_DATA])
        check(changes == [], f"no file or folder of the installation is left: {changes}")
        # The program keeps its per-user state (the last update check, say) under the user's own key.
        changes = registry_changes(registry_before, self.prefix.registry(), allowed_keys=[USER_SETTINGS_KEY])
        check(changes == [], f"the registry is as before, but for the user's own key: {changes}")
        stop_on_failures("install, run and uninstall")

    # 3
    def upgrade(self, registry_before, files_before):
        fleet = parse_reg(Path(self.args.fleet_example).read_text(encoding="ascii"))
        check(self.prefix.import_reg(self.args.fleet_example) == 0, "the fleet example imports")
        check(self.setup(self.args.setup) == 0, f"version {self.args.setup_version} installs")

        # What the users made meanwhile: a report in the configured folder, their own settings.
        report_folder = string_value(fleet, r"HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin Security\Perimo\Settings", "LogPath")
        report = self.prefix.unix_path(report_folder + "2024-05-01-1405.xml")
        report.parent.mkdir(parents=True, exist_ok=True)
        report_text = '<?xml version="1.0" encoding="UTF-8"?>\n<report format="1" product="Perimo"/>\n'
        report.write_text(report_text, encoding="utf-8")
        user_values = [(r"HKCU\Software\Tavrin Security\Perimo\Settings", "FormatDrive", "REG_DWORD", "1"),
                       (r"HKCU\Software\Tavrin Security\Perimo\Shredding", "ShredAlgo", "REG_DWORD", "3"),
                       (r"HKCU\Software\Tavrin Security\Language", "CurrentLanguage", "REG_SZ", "DEU")]
        for key, name, kind, data in user_values:
            self.prefix.wine("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f", *self.prefix.view)
        # The program holds its file while it runs: silent setup waits a while, then stops untouched.
        folder = self.prefix.unix_path(DEFAULT_FOLDER)
        untouched = {p.name: os.stat(p).st_ctime_ns for p in folder.iterdir()}
        self.prefix.wine("start", START_MENU_LINK)
        time.sleep(3)
        check(self.setup(self.args.next_setup, settle=False) == 2, "silent setup stops while the program keeps running")
        check(self.close_program_later(0).wait() == 0, "the program ran meanwhile")
        check({p.name: os.stat(p).st_ctime_ns for p in folder.iterdir()} == untouched and
              string_value(self.prefix.registry(), UNINSTALL_KEY, "DisplayVersion") == self.args.setup_version,
              "and has written nothing")

        # An installed file of the older version, to see it replaced.
        self.prefix.unix_path(DEFAULT_FOLDER + r"\TVRVelmorad.dll").write_bytes(b"an older engine")
        kept = self.prefix.registry()

        # As the updater starts it: with its pages, which propose the installed version's folder.
        pages = self.click_through(str(Path(self.args.next_setup).resolve()), "Perimo Setup")
        check(any(DEFAULT_FOLDER in page for page in pages), f"the upgrade proposes {DEFAULT_FOLDER}")
        upgraded = self.prefix.registry()
        self.check_installation(DEFAULT_FOLDER, self.args.next_version, upgraded)
        check(report.read_text(encoding="utf-8") == report_text, "the report is kept")
        for key in list(fleet) + [USER_SETTINGS_KEY.lower() + "\\perimo\\settings",
                                  USER_SETTINGS_KEY.lower() + "\\perimo\\shredding",
                                  USER_SETTINGS_KEY.lower() + "\\language"]:
            check(key in kept and upgraded.get(key) == kept.get(key), f"kept: [{kept.get(key, (key,))[0]}]")
        german = language_text(self.texts / "DEU.txt", "welcome_txt")
        check(german in self.start_from_link_and_read_window(), "the upgraded program speaks the user's language")
        stop_on_failures("the upgrade")

        # Setup started while the program runs goes on once it has closed (as after the updater).
        self.prefix.wine("start", START_MENU_LINK)
        closer = self.close_program_later(4)
        check(self.setup(self.args.next_setup, "/D=" + MOVED_FOLDER) == 0,
              f"setup, started while the program ran, moves it to {MOVED_FOLDER} once it has closed")
        check(closer.wait() == 0, "the program was running while setup started")
        moved = self.prefix.registry()
        self.check_installation(MOVED_FOLDER, self.args.next_version, moved)
        check(not self.prefix.unix_path(r"C:\Program Files\Tavrin Security").exists(),
              "the earlier folder is gone")
        check(report.read_text(encoding="utf-8") == report_text, "the report is still kept")
        stop_on_failures("the move")
        self.downgrade(MOVED_FOLDER)

        self.move_from_unprotected_folder(MOVED_FOLDER, OTHER_FOLDER)

        pages = self.click_through(OTHER_FOLDER + r"\Uninstall.exe", "Perimo Uninstall")
        last = pages[-1] if pages else ""
        check("Your erasure reports were kept" in last and "restart" not in last.lower(),
              f"the uninstaller's last page says the reports were kept, and asks for no restart: {last}")
        self.prefix.restart()
        after = self.prefix.registry()
        check(report.read_text(encoding="utf-8") == report_text, "the uninstall keeps the report")
        user_data = [relative(self.prefix, report_folder.rstrip("\\")), PROGRAM_USER_DATA]
        # Setup made the folder it moved to and its parents: they go as well.
        changes = file_changes(files_before, files_of(self.prefix), allowed=user_data)
        check(changes == [], f"no file or folder of the installation is left: {changes}")
        changes = registry_changes(registry_before, after, allowed_keys=list(fleet) + [USER_SETTINGS_KEY])
        check(changes == [], f"the registry holds only the fleet settings and the user's own: {changes}")
        for key in fleet:
            check(after.get(key) == kept.get(key), f"fleet settings kept: [{kept[key][0]}]")

    def downgrade(self, folder):
        """Version N over the installed N+1: refused without a word from the files, then allowed."""
        installed = self.prefix.unix_path(folder)
        untouched = {p.name: os.stat(p).st_ctime_ns for p in installed.iterdir()}
        code = self.setup(self.args.setup)
        check(code == 2, f"version {self.args.setup_version} over {self.args.next_version} stops (exit code {code})")
        check({p.name: os.stat(p).st_ctime_ns for p in installed.iterdir()} == untouched and
              string_value(self.prefix.registry(), UNINSTALL_KEY, "DisplayVersion") == self.args.next_version,
              "and leaves the newer installation as it was")
        # Outside Program Files, what others could have put there goes: a language pack the program
        # would load at its start.
        (installed / "TVRLanguageKortel_XXX.dll").write_bytes(b"MZ planted")
        check(self.setup(self.args.setup, "/ALLOWDOWNGRADE", "/D=" + folder) == 0,
              "with /ALLOWDOWNGRADE the older version installs")
        self.check_installation(folder, self.args.setup_version, self.prefix.registry())
        stop_on_failures("the downgrade")

    def move_from_unprotected_folder(self, folder, target):
        """The installation in `folder` outside Program Files could have been changed by any user:
        moving on, setup runs nothing of it, not even a planted Uninstall.exe, and removes it itself."""
        planted = self.prefix.unix_path(folder + r"\Uninstall.exe")
        planted.write_bytes(Path(self.args.planted).read_bytes())
        marker = self.prefix.unix_path(PLANTED_MARKER)
        self.prefix.env["PERIMO_TEST_INSTALLER_MARKER"] = PLANTED_MARKER
        try:
            code = self.setup(self.args.setup, "/D=" + target)
        finally:
            del self.prefix.env["PERIMO_TEST_INSTALLER_MARKER"]
        check(code == 0, f"setup moves the installation to {target} (exit code {code})")
        check(not marker.exists(), "and never ran the Uninstall.exe of the earlier folder")
        check(not self.prefix.unix_path(r"C:\Tools").exists(), f"the earlier folder {folder} is gone all the same")
        self.check_installation(target, self.args.setup_version, self.prefix.registry())
        stop_on_failures("the move from an unprotected folder")

    def run(self):
        print(f"making a fresh prefix in {self.prefix.folder}", flush=True)
        self.prefix.create()
        registry_before = self.prefix.registry()
        files_before = files_of(self.prefix)
        self.other_architecture_refused()
        self.install_run_uninstall(registry_before, files_before)
        self.upgrade(registry_before, files_before)
        print(f"{len(failures)} failure(s)")
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--arch", required=True, choices=["win64", "win32"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--setup", required=True)
    parser.add_argument("--setup-version", required=True)
    parser.add_argument("--next-setup", required=True)
    parser.add_argument("--next-version", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--texts", required=True, help="folder of ENU.txt and DEU.txt")
    parser.add_argument("--fleet-example", required=True)
    parser.add_argument("--planted", required=True, help="a program that leaves a marker when it runs")
    return Test(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
