#!/usr/bin/env python3
"""The release tool's verify against the manifests the updater refuses: every feed here is signed with
the right key and its installer matches, so only the manifest's form decides. What the updater accepts
(a byte-order mark, unknown keys of string or number type) the tool accepts too.

  test_release_tool.py PATH/TO/perimo_feed.py
"""

import hashlib
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tools",
                                                               "perimo_feed.py")
spec = importlib.util.spec_from_file_location("perimo_feed", TOOL)
tool = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tool)

CONTENT = b"MZ an installer"
SHA = hashlib.sha256(CONTENT).hexdigest()


def manifest(installer="PerimoSetup.exe", size=str(len(CONTENT)), more="", version='"3.1.0.28"'):
    return (f'{{"product": "0x50524D4F", "version": {version}, "installer": "{installer}", '
            f'"size": {size}, "sha256": "{SHA}"{more}}}').encode("utf-8")


ACCEPTED = {
    "the plain manifest": manifest(),
    "a byte-order mark": b"\xef\xbb\xbf" + manifest(),
    "unknown keys of string and number type": manifest(more=', "notes": "fixes", "build": 7'),
    "an escaped installer name": manifest(installer="Perimo\\u0053etup.exe"),
}

REFUSED = {
    "a key twice": manifest(more=', "size": 16'),
    "a fraction": manifest(size=f"{len(CONTENT)}.0"),
    "an exponent": manifest(size="15e0"),
    "a nested object": manifest(more=', "extra": {"a": 1}'),
    "an array": manifest(more=', "extra": [1]'),
    "a literal": manifest(more=', "extra": true'),
    "null": manifest(more=', "extra": null'),
    "a 20-digit number": manifest(more=', "build": 12345678901234567890'),
    "a negative number": manifest(more=', "build": -1'),
    "a leading zero": manifest(size=f"0{len(CONTENT)}"),
    "the size as a string": manifest(size=f'"{len(CONTENT)}"'),
    "a version as a number": manifest(version="3"),
    "an installer in the parent folder": manifest(installer="../PerimoSetup.exe"),
    "an installer behind a backslash": manifest(installer="..\\\\PerimoSetup.exe"),
    "a device as installer": manifest(installer="CON.exe"),
    "a device before a second point": manifest(installer="nul.setup.exe"),
    "a port as installer": manifest(installer="com1.exe"),
    "half of a surrogate pair": manifest(more=', "notes": "\\ud800"'),
    "a key beyond ASCII": manifest(more=', "n\u00f6tes": "x"'),
    "a raw line break in a string": manifest(more=', "notes": "a\nb"'),
    "more after the object": manifest() + b"{}",
    "an object in an array": b"[" + manifest() + b"]",
}


class VerifyAppliesTheUpdatersRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        key_path = os.path.join(cls.folder.name, "key.pem")
        cls.public = tool.generate_key(key_path, encrypt=False)
        cls.key = tool.load_key(key_path)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def feed(self, name, data):
        """A feed whose manifest is `data`, signed with the right key, beside a matching installer; the
        same installer also lies beside the feed folder and is what a "../" name would reach."""
        root = os.path.join(self.folder.name, name.replace(" ", "_"))
        feed = os.path.join(root, "feed")
        os.makedirs(feed)
        for folder in (feed, root):
            with open(os.path.join(folder, "PerimoSetup.exe"), "wb") as out:
                out.write(CONTENT)
        with open(os.path.join(feed, tool.MANIFEST_NAME), "wb") as out:
            out.write(data)
        with open(os.path.join(feed, tool.SIGNATURE_NAME), "wb") as out:
            out.write(tool.sign_bytes(self.key, data))
        return feed

    def test_accepted(self):
        for name, data in ACCEPTED.items():
            with self.subTest(name):
                fields = tool.verify(self.public, self.feed(name, data))
                self.assertEqual("PerimoSetup.exe", fields["installer"])

    def test_refused(self):
        for name, data in REFUSED.items():
            with self.subTest(name):
                with self.assertRaises(tool.FeedError):
                    tool.verify(self.public, self.feed(name, data))

    def test_command_line_says_why(self):
        feed = self.feed("command line", REFUSED["a key twice"])
        result = subprocess.run([sys.executable, TOOL, "verify", "--public-key", self.public, "--feed", feed],
                                capture_output=True, text=True)
        self.assertEqual(1, result.returncode)
        self.assertIn("'size' twice", result.stderr)

    def test_publish_refuses_a_device_name(self):
        for name in ("CON.exe", "Aux.exe", "LPT1.setup.exe"):
            with self.subTest(name):
                with self.assertRaises(tool.FeedError):
                    tool.manifest_bytes(tool.PERIMO_PRODUCT, "3.1.0.28", name, 10, SHA)
        tool.parse_manifest(tool.manifest_bytes(tool.PERIMO_PRODUCT, "3.1.0.28", "CONSOLE.exe", 10, SHA))


if __name__ == "__main__":
    unittest.main()
