#!/usr/bin/env python3
"""The Windows Installer package proven under Wine, in a prefix made fresh for this test, against what
the setup program's own test asks of an installation (setup/tests/test_setup.py, whose helpers this
test uses).

  1. The package and the setup program refuse each other: with the setup program's installation there
     the package stops and changes nothing, and the other way round.
  2. A silent install into the default folder: the files as built, the library folders, the report
     component registered per machine with exactly the entries its own registration writes (and
     created by its class id from another process), the Start menu link, the Apps entry; the program
     started from the link shows its window. A silent uninstall leaves the file system and the registry
     as they were, but for the program's own user data.
  3. The package refuses a drive's root as its folder. Version N into a folder outside Program Files
     (INSTALLDIR), which gets protected rights; with the fleet settings, a report and changed user
     settings, N+1 upgrades it in that folder and keeps all of that; N then refuses over N+1 and changes nothing; the uninstall leaves only the report, the
     fleet settings and the user's own settings.
"""

import argparse
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests"))
import test_setup as common  # noqa: E402
from test_setup import check, stop_on_failures  # noqa: E402

DEFAULT_FOLDER = common.DEFAULT_FOLDER
OUTSIDE_FOLDER = r"C:\Perimo"
START_MENU_LINK = common.START_MENU_LINK
APPS_ROOT = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall"
CLASSES = r"HKEY_LOCAL_MACHINE\Software\Classes"
# The keys of the report component's registration below Classes (components/report/registration.cpp).
COMPONENT_KEYS = [r"CLSID\{C6659361-1625-4746-931C-36014B146679}", r"AppID\{C6659361-1625-4746-931C-36014B146679}",
                  "Quorvel.ReportComponent.1", "Quorvel.ReportComponent",
                  r"Interface\{DBE0E8C4-1C61-41F3-B6A4-4E2F353D3D05}", r"TypeLib\{5B7E2C41-8D0A-4F6B-9C3E-2A1F7D4E8B60}"]
# The rights of a folder outside Program Files: protected, system and administrators full control,
# users read and execute, each handed down to files and folders. Wine keeps no access lists on files
# (it answers with entries made from the Unix mode), so the test sees the package's own action set
# them and report success in the log; only Windows can show them afterwards.
PROTECTED_RIGHTS = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
# msiexec's exit code for an installation that stopped with an error (a launch condition, say), as a
# Unix process sees it: Wine hands on only the low byte of a Windows exit code.
ERROR_INSTALL_FAILURE = 1603 & 0xFF
# Windows Installer's own bookkeeping of installed products, written and removed with each product.
INSTALLER_KEYS = [r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Installer",
                  r"HKEY_LOCAL_MACHINE\Software\Classes\Installer"]
# Windows Installer's cache of installed packages, a folder that Windows has from the start.
INSTALLER_FOLDER = "windows/Installer"


def package_version(version):
    """The package's three-number version of a four-number version: major.minor.(patch*1000+revision)."""
    major, minor, patch, revision = (int(p) for p in version.split("."))
    return f"{major}.{minor}.{patch * 1000 + revision}"


def windows_path(unix_path):
    return "Z:" + str(Path(unix_path).resolve()).replace("/", "\\")


def component_registration(registry):
    """Every key and value of the component's registration."""
    prefixes = [(CLASSES + "\\" + k).lower() for k in COMPONENT_KEYS]
    return {k: v for k, v in registry.items() if any(k == p or k.startswith(p + "\\") for p in prefixes)}


def apps_entries(registry):
    """{key: values} of every Apps entry named Perimo."""
    entries = {}
    for key, (written, values) in registry.items():
        if key.startswith(APPS_ROOT.lower() + "\\") and key.count("\\") == APPS_ROOT.count("\\") + 1:
            if values.get("displayname") == '"Perimo"':
                entries[written] = values
    return entries


class Test:
    def __init__(self, args):
        self.args = args
        self.prefix = common.Prefix(Path(args.build) / "msi-prefix", args.arch, common.tree_display(args.build))
        self.bin = Path(args.bin)
        self.shipped = common.SHIPPED + (["TVRUpdate.dll"] if (self.bin / "TVRUpdate.dll").exists() else [])
        self.libraries = common.RECORDED_LIBRARIES + (["TVRUpdate.dll"] if "TVRUpdate.dll" in self.shipped else [])
        self.probe_path = windows_path(args.probe)
        self.msi_probe = windows_path(args.msi_probe)
        self.texts = Path(args.texts)
        wxs = Path(args.wxs).read_text(encoding="utf-8")
        arch = "x64" if args.arch == "win64" else "x86"
        codes = re.findall(r'<\?define UpgradeCode = "([0-9A-F-]+)" \?>', wxs)
        self.upgrade_code = "{" + codes[0 if arch == "x64" else 1] + "}"
        self.log_folder = Path(args.build) / "msi-logs"
        self.log_folder.mkdir(exist_ok=True)

    def msiexec(self, action, package, *properties, log):
        log_file = self.log_folder / f"{log}.txt"
        code, _ = self.prefix.wine("msiexec", action, windows_path(package), "/qn", "/l*v", windows_path(log_file), *properties,
                                   timeout=600)
        self.prefix.settle()
        return code

    def log_text(self, log):
        return (self.log_folder / f"{log}.txt").read_bytes().decode("utf-8", "replace")

    def protected_in_log(self, log, folder):
        return f"ProtectInstallFolder: {folder} {PROTECTED_RIGHTS}: done" in self.log_text(log)

    def stopped_at_launch_conditions(self, log):
        """The log shows that the installation ended with its launch conditions: no later action ran."""
        content = self.log_text(log)
        return "Action start" in content and "LaunchConditions" in content and "CostInitialize" not in content

    def file_changes(self, before, allowed=()):
        """file_changes of the prefix, where the installer's cache folder may have come, but must hold
        what it held before."""
        after = common.files_of(self.prefix)
        changes = common.file_changes(before, after, allowed=list(allowed) + [INSTALLER_FOLDER])
        cached = lambda tree: {p for p in tree if p.lower().startswith(INSTALLER_FOLDER.lower() + "/")}
        return changes + [f"installer's cache: {p}" for p in sorted(cached(before) ^ cached(after))]

    def registry_changes(self, before, after, allowed_keys=()):
        """registry_changes, but the empty keys Windows Installer keeps for its bookkeeping once it has
        installed anything (Windows has them from the start): a value left in them is a change."""
        changes = common.registry_changes(before, after, allowed_keys)
        empty = {v[0] for k, v in after.items() if common.under(k, INSTALLER_KEYS) and not v[1]}
        return [c for c in changes if not (c.startswith("added key [") and c[len("added key ["):-1] in empty)]

    def products(self):
        code, pairs = self.prefix.probe(self.msi_probe, "products", self.upgrade_code)
        return [value for name, value in pairs if name == "product"] if code == 0 else None

    # The setup program's test starts the program the same way (it needs self.prefix and self.probe_path).
    start_from_link_and_read_window = common.Test.start_from_link_and_read_window

    def check_installation(self, folder, version, registry):
        for name in self.shipped:
            installed = self.prefix.unix_path(folder + "\\" + name)
            check(installed.exists() and installed.read_bytes() == (self.bin / name).read_bytes(),
                  f"{name} installed in {folder} as built")
        present = sorted(p.name for p in self.prefix.unix_path(folder).iterdir())
        check(present == sorted(self.shipped), f"nothing else in the folder: {present}")

        recorded = registry.get(common.LIBRARY_FOLDERS_KEY.lower(), ("", {}))[1]
        check(sorted(recorded) == sorted(n.lower() for n in self.libraries),
              f"library folders recorded for {self.libraries}: {sorted(recorded)}")
        for name in self.libraries:
            value = common.string_value(registry, common.LIBRARY_FOLDERS_KEY, name)
            check(value == folder, f"Paths\\DLLs {name} = {value!r}, as the setup program records it")

        server = common.string_value(registry, "HKEY_LOCAL_MACHINE\\" + common.COMPONENT_SERVER_KEY, "@")
        check(server == folder + r"\TVRReport.dll", f"report component registered per machine: {server!r}")
        code, pairs = self.prefix.probe(self.probe_path, "component")
        answers = dict(pairs)
        check(code == 0 and answers.get("server") == folder + r"\TVRReport.dll",
              f"another process creates the component by its class id from the installed file: {pairs}")
        # Every package of this build ships the same files, of the build's own version.
        check(answers.get("version") == self.args.msi_version, f"the component answers its version: {pairs}")

        link = self.prefix.unix_path(START_MENU_LINK)
        flags = common.link_data_flags(link) if link.exists() else None
        check(flags is not None and flags & common.SLDF_RUNAS_USER, f"Start menu link marked run as administrator: {flags}")
        code, pairs = self.prefix.probe(self.probe_path, "link", START_MENU_LINK)
        answers = dict(pairs)
        check(code == 0 and answers.get("target") == folder + r"\Perimo.exe", f"link target: {pairs}")
        check(answers.get("workdir") == folder and answers.get("icon") == folder + r"\Perimo.exe,0",
              "link starts in the program's folder with the program's icon")

        entries = apps_entries(registry)
        check(len(entries) == 1, f"one Apps entry: {list(entries)}")
        key, values = next(iter(entries.items())) if entries else ("", {})
        product = key.rsplit("\\", 1)[-1]
        check(self.products() == [f"{product} {package_version(version)}"],
              f"Windows Installer knows the one installation {product}: {self.products()}")
        expected = {"displayversion": f'"{package_version(version)}"', "publisher": '"Tavrin Security"',
                    "installlocation": '"' + folder.replace("\\", "\\\\") + '"',
                    "nomodify": "dword:00000001", "norepair": "dword:00000001"}
        for name, value in expected.items():
            check(values.get(name) == value, f"Apps entry {name} = {values.get(name)}")
        check(f"/X{product}".lower() in (values.get("uninstallstring") or "").lower(),
              f"Apps entry uninstalls the package: {values.get('uninstallstring')}")

    def check_registration_is_the_components_own(self, folder):
        """The package's rows are exactly what the component's own registration writes: registering it
        again with regsvr32 changes nothing."""
        rows = component_registration(self.prefix.registry())
        code, _ = self.prefix.wine(r"C:\windows\system32\regsvr32.exe", "/s", folder + r"\TVRReport.dll")
        again = component_registration(self.prefix.registry())
        changes = common.registry_changes(rows, again)
        check(code == 0 and changes == [] and len(rows) >= len(COMPONENT_KEYS),
              f"regsvr32 finds all {len(rows)} keys of the registration in place: {changes}")

    # 1
    def installers_refuse_each_other(self, registry_before, files_before):
        code, _ = self.prefix.wine(self.args.setup, "/S")
        self.prefix.settle()
        check(code == 0, "the setup program installs")
        files, registry = common.files_of(self.prefix), self.prefix.registry()
        code = self.msiexec("/i", self.args.msi, log="over-setup")
        check(code == ERROR_INSTALL_FAILURE, f"the package refuses over the setup program's installation ({code})")
        check(self.stopped_at_launch_conditions("over-setup"), "at its launch conditions")
        changes = self.file_changes(files)
        check(changes == [], f"and writes no file: {changes}")
        changes = common.registry_changes(registry, self.prefix.registry(), INSTALLER_KEYS)
        check(changes == [], f"and changes nothing in the registry: {changes}")
        code, _ = self.prefix.wine(DEFAULT_FOLDER + r"\Uninstall.exe", "/S")
        self.prefix.restart()
        check(code == 0 and not self.prefix.unix_path(DEFAULT_FOLDER).exists(), "the setup program uninstalls")

        check(self.msiexec("/i", self.args.msi, log="install-for-setup") == 0, "the package installs")
        files, registry = common.files_of(self.prefix), self.prefix.registry()
        code, _ = self.prefix.wine(self.args.setup, "/S")
        self.prefix.settle()
        check(code == 2, f"the setup program refuses over the package's installation ({code})")
        changes = common.file_changes(files, common.files_of(self.prefix))
        check(changes == [], f"and writes no file: {changes}")
        changes = common.registry_changes(registry, self.prefix.registry())
        check(changes == [], f"and changes nothing in the registry: {changes}")
        check(self.msiexec("/x", self.args.msi, log="uninstall-for-setup") == 0, "the package uninstalls")
        changes = self.file_changes(files_before, allowed=[common.PROGRAM_USER_DATA])
        check(changes == [], f"both uninstalled, no file or folder is left: {changes}")
        stop_on_failures("the two installers")

    # 2
    def install_run_uninstall(self, registry_before, files_before):
        check(self.msiexec("/i", self.args.msi, log="install") == 0, "silent install succeeds")
        self.check_installation(DEFAULT_FOLDER, self.args.msi_version, self.prefix.registry())
        self.check_registration_is_the_components_own(DEFAULT_FOLDER)
        check("ProtectInstallFolder:" not in self.log_text("install"),
              "inside Program Files the folder keeps the rights it inherits")
        stop_on_failures("the installation")

        english = common.language_text(self.texts / "ENU.txt", "welcome_txt")
        check(english in self.start_from_link_and_read_window(), "the window shows the English welcome text")

        check(self.msiexec("/x", self.args.msi, log="uninstall") == 0, "silent uninstall succeeds")
        changes = self.file_changes(files_before, allowed=[common.PROGRAM_USER_DATA])
        check(changes == [], f"no file or folder of the installation is left: {changes}")
        changes = self.registry_changes(registry_before, self.prefix.registry(), allowed_keys=[common.USER_SETTINGS_KEY])
        check(changes == [], f"the registry is as before, but for the user's own key: {changes}")
        stop_on_failures("install, run and uninstall")

    # 3
    def upgrade_and_downgrade(self, registry_before, files_before):
        files, registry = common.files_of(self.prefix), self.prefix.registry()
        code = self.msiexec("/i", self.args.msi, "INSTALLDIR=C:\\", log="install-root")
        check(code == ERROR_INSTALL_FAILURE and 'cannot be installed into "C:\\"' in self.log_text("install-root"),
              f"the package refuses a drive's root as its folder ({code}), and says so")
        changes = self.file_changes(files) + self.registry_changes(registry, self.prefix.registry())
        check(changes == [], f"and changes nothing: {changes}")

        fleet = common.parse_reg(Path(self.args.fleet_example).read_text(encoding="ascii"))
        check(self.prefix.import_reg(self.args.fleet_example) == 0, "the fleet example imports")
        check(self.msiexec("/i", self.args.msi, "INSTALLDIR=" + OUTSIDE_FOLDER, log="install-outside") == 0,
              f"version {self.args.msi_version} installs into {OUTSIDE_FOLDER}")
        self.check_installation(OUTSIDE_FOLDER, self.args.msi_version, self.prefix.registry())
        check(self.protected_in_log("install-outside", OUTSIDE_FOLDER),
              "outside Program Files the folder is given protected rights")

        report_folder = common.string_value(fleet, r"HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin Security\Perimo\Settings",
                                            "LogPath")
        report = self.prefix.unix_path(report_folder + "2024-05-01-1405.xml")
        report.parent.mkdir(parents=True, exist_ok=True)
        report_text = '<?xml version="1.0" encoding="UTF-8"?>\n<report format="1" product="Perimo"/>\n'
        report.write_text(report_text, encoding="utf-8")
        self.prefix.wine("reg", "add", r"HKCU\Software\Tavrin Security\Language", "/v", "CurrentLanguage", "/t",
                         "REG_SZ", "/d", "DEU", "/f", *self.prefix.view)
        self.prefix.wine("reg", "add", r"HKCU\Software\Tavrin Security\Perimo\Settings", "/v", "FormatDrive", "/t",
                         "REG_DWORD", "/d", "1", "/f", *self.prefix.view)
        kept = self.prefix.registry()

        check(self.msiexec("/i", self.args.next_msi, log="upgrade") == 0, f"version {self.args.next_version} upgrades")
        upgraded = self.prefix.registry()
        self.check_installation(OUTSIDE_FOLDER, self.args.next_version, upgraded)
        check(self.protected_in_log("upgrade", OUTSIDE_FOLDER), "the upgrade protects the folder again")
        check(report.read_text(encoding="utf-8") == report_text, "the report is kept")
        for key in list(fleet) + [common.USER_SETTINGS_KEY.lower() + "\\language",
                                  common.USER_SETTINGS_KEY.lower() + "\\perimo\\settings"]:
            check(key in kept and upgraded.get(key) == kept.get(key), f"kept: [{kept.get(key, (key,))[0]}]")
        german = common.language_text(self.texts / "DEU.txt", "welcome_txt")
        check(german in self.start_from_link_and_read_window(), "the upgraded program speaks the user's language")
        stop_on_failures("the upgrade")

        files, registry = common.files_of(self.prefix), self.prefix.registry()
        code = self.msiexec("/i", self.args.msi, log="downgrade")
        check(code == ERROR_INSTALL_FAILURE, f"version {self.args.msi_version} refuses over {self.args.next_version} ({code})")
        check(self.stopped_at_launch_conditions("downgrade"), "at its launch conditions")
        changes = self.file_changes(files)
        check(changes == [], f"and writes no file: {changes}")
        changes = common.registry_changes(registry, self.prefix.registry(), INSTALLER_KEYS)
        check(changes == [], f"and changes nothing in the registry: {changes}")
        stop_on_failures("the downgrade")

        check(self.msiexec("/x", self.args.next_msi, log="uninstall-upgraded") == 0, "the upgraded version uninstalls")
        after = self.prefix.registry()
        check(report.read_text(encoding="utf-8") == report_text, "the uninstall keeps the report")
        user_data = [common.relative(self.prefix, report_folder.rstrip("\\")), common.PROGRAM_USER_DATA]
        changes = self.file_changes(files_before, allowed=user_data)
        check(changes == [], f"no file or folder of the installation is left: {changes}")
        changes = self.registry_changes(registry_before, after, allowed_keys=list(fleet) + [common.USER_SETTINGS_KEY])
        check(changes == [], f"the registry holds only the fleet settings and the user's own: {changes}")

    def run(self):
        print(f"making a fresh prefix in {self.prefix.folder}", flush=True)
        self.prefix.create()
        registry_before = self.prefix.registry()
        files_before = common.files_of(self.prefix)
        self.installers_refuse_each_other(registry_before, files_before)
        self.install_run_uninstall(registry_before, files_before)
        self.upgrade_and_downgrade(registry_before, files_before)
        print(f"{len(common.failures)} failure(s)")
        return 1 if common.failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--arch", required=True, choices=["win64", "win32"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--msi", required=True)
    parser.add_argument("--msi-version", required=True)
    parser.add_argument("--next-msi", required=True)
    parser.add_argument("--next-version", required=True)
    parser.add_argument("--setup", required=True, help="the setup program of the same build")
    parser.add_argument("--bin", required=True)
    parser.add_argument("--probe", required=True, help="setup_probe.exe")
    parser.add_argument("--msi-probe", required=True)
    parser.add_argument("--wxs", required=True, help="the package's source, for its upgrade codes")
    parser.add_argument("--texts", required=True, help="folder of ENU.txt and DEU.txt")
    parser.add_argument("--fleet-example", required=True)
    return Test(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
