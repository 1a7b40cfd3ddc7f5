#!/usr/bin/env python3
"""Publishes a Perimo release to an update feed: makes the signing key pair, writes the manifest
perimo-update.json beside the installer and signs it (ECDSA P-256 over SHA-256, the 64-byte r||s form
in perimo-update.json.sig), and checks a feed as the updater will.

  perimo_feed.py genkey  --key signing-key.pem           new key pair; prints the FeedPublicKey value
  perimo_feed.py pubkey  --key signing-key.pem           prints the FeedPublicKey value again
  perimo_feed.py publish --key signing-key.pem --installer PerimoSetup-3.1.0.28.exe \
                         --version 3.1.0.28 --feed FOLDER [--product 0x50524D4F]
  perimo_feed.py sign    --key signing-key.pem --manifest FOLDER/perimo-update.json
  perimo_feed.py verify  --public-key HEX --feed FOLDER

The private key is kept encrypted with a passphrase, asked for on the terminal or taken from the
environment variable PERIMO_FEED_KEY_PASSPHRASE; --no-passphrase keeps it unencrypted (for tests).
Needs the Python package "cryptography" (Debian: python3-cryptography).
"""

import argparse
import getpass
import hashlib
import json
import os
import re
import shutil
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, utils

MANIFEST_NAME = "perimo-update.json"
SIGNATURE_NAME = "perimo-update.json.sig"
PERIMO_PRODUCT = "0x50524D4F"
PASSPHRASE_VARIABLE = "PERIMO_FEED_KEY_PASSPHRASE"

_VERSION = re.compile(r"^\d{1,5}\.\d{1,5}\.\d{1,5}\.\d{1,5}$")
_PRODUCT = re.compile(r"^0[xX][0-9A-Fa-f]{8}$")
_INSTALLER = re.compile(r"^[A-Za-z0-9_-][A-Za-z0-9._-]{0,95}\.[eE][xX][eE]$")
_SHA256 = re.compile(r"^[0-9A-Fa-f]{64}$")
# Windows opens these as devices whatever follows the first point ("CON.exe" is the console).
_DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL"} | {f"COM{n}" for n in range(1, 10)} | {f"LPT{n}" for n in range(1, 10)}
MAX_INSTALLER_BYTES = 1 << 30


class FeedError(Exception):
    pass


def _passphrase(confirm):
    text = os.environ.get(PASSPHRASE_VARIABLE)
    if text is None:
        text = getpass.getpass("Passphrase of the signing key: ")
        if confirm and getpass.getpass("Once more: ") != text:
            raise FeedError("the passphrases differ")
    if not text:
        raise FeedError("an empty passphrase; use --no-passphrase to keep the key unencrypted")
    return text.encode("utf-8")


def generate_key(path, encrypt=True):
    """Writes a new private key (PEM, PKCS#8) and returns the public key's hexadecimal text."""
    if os.path.exists(path):
        raise FeedError(f"{path} exists already; a signing key is never overwritten")
    key = ec.generate_private_key(ec.SECP256R1())
    encryption = (serialization.BestAvailableEncryption(_passphrase(confirm=True)) if encrypt
                  else serialization.NoEncryption())
    pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, encryption)
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "wb") as out:
        out.write(pem)
    return public_key_hex(key)


def load_key(path):
    with open(path, "rb") as source:
        pem = source.read()
    password = _passphrase(confirm=False) if b"ENCRYPTED" in pem else None
    key = serialization.load_pem_private_key(pem, password=password)
    if not isinstance(key, ec.EllipticCurvePrivateKey) or key.curve.name != "secp256r1":
        raise FeedError(f"{path} holds no P-256 key")
    return key


def public_key_hex(key):
    """The FeedPublicKey value: the uncompressed point 04 || X || Y in hexadecimal."""
    point = key.public_key().public_bytes(serialization.Encoding.X962,
                                          serialization.PublicFormat.UncompressedPoint)
    return point.hex().upper()


def sign_bytes(key, data):
    """The 64-byte r || s signature over SHA-256 of data."""
    r, s = utils.decode_dss_signature(key.sign(data, ec.ECDSA(hashes.SHA256())))
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def sign_manifest(key, manifest_path):
    with open(manifest_path, "rb") as source:
        data = source.read()
    with open(manifest_path + ".sig", "wb") as out:
        out.write(sign_bytes(key, data))


def is_safe_installer_name(name):
    """A name that can only mean a file beside the manifest, as the updater requires it."""
    return (isinstance(name, str) and _INSTALLER.fullmatch(name) is not None
            and name.split(".", 1)[0].upper() not in _DEVICE_NAMES)


def check_fields(product, version, installer, size, sha256):
    if not isinstance(product, str) or not _PRODUCT.fullmatch(product):
        raise FeedError(f"product {product!r} is not 0x and eight hexadecimal digits")
    if (not isinstance(version, str) or not _VERSION.fullmatch(version)
            or any(int(part) > 65535 for part in version.split("."))):
        raise FeedError(f"version {version!r} is not four numbers of at most 65535")
    if not is_safe_installer_name(installer):
        raise FeedError(f"installer name {installer!r} is not a plain .exe file name")
    if not isinstance(size, int) or not 1 <= size <= MAX_INSTALLER_BYTES:
        raise FeedError(f"size {size!r} is not a number of bytes from 1 to {MAX_INSTALLER_BYTES}")
    if not isinstance(sha256, str) or not _SHA256.fullmatch(sha256):
        raise FeedError(f"sha256 {sha256!r} is not 64 hexadecimal digits")


class _FlatObjectReader:
    """The updater's reading of a manifest: one flat JSON object of strings and non-negative integers
    (at most 15 digits, no leading zero), every key once and in ASCII. Nesting, arrays, literals,
    fractions and negative numbers are refused rather than skipped."""

    _SPACE = b" \t\n\r"
    _ESCAPES = {ord('"'): '"', ord("\\"): "\\", ord("/"): "/", ord("b"): "\b", ord("f"): "\f", ord("n"): "\n",
                ord("r"): "\r", ord("t"): "\t"}

    def __init__(self, data):
        self.data = data
        self.at = 0

    def fail(self, what):
        raise FeedError(f"the manifest is not in the updater's form: {what} at byte {self.at}")

    def peek(self):
        return self.data[self.at] if self.at < len(self.data) else None

    def take(self, char):
        if self.peek() != ord(char):
            return False
        self.at += 1
        return True

    def skip_space(self):
        while self.peek() is not None and self.peek() in self._SPACE:
            self.at += 1

    def read(self):
        fields = {}
        self.skip_space()
        if not self.take("{"):
            self.fail("no object")
        self.skip_space()
        if not self.take("}"):
            while True:
                self.skip_space()
                key = self.read_string()
                if not key.isascii():
                    self.fail("a key beyond ASCII")
                self.skip_space()
                if not self.take(":"):
                    self.fail("no colon")
                self.skip_space()
                value = self.read_string() if self.peek() == ord('"') else self.read_integer()
                if key in fields:
                    self.fail(f"the key {key!r} twice")
                fields[key] = value
                self.skip_space()
                if self.take("}"):
                    break
                if not self.take(","):
                    self.fail("no comma")
        self.skip_space()
        if self.at != len(self.data):
            self.fail("more after the object")
        return fields

    def read_integer(self):
        start = self.at
        while self.peek() is not None and 0x30 <= self.peek() <= 0x39:
            if self.at - start >= 15:
                self.fail("a number of more than 15 digits")
            self.at += 1
        digits = self.data[start:self.at]
        if not digits:
            self.fail("a value that is neither a string nor a non-negative integer")
        if len(digits) > 1 and digits[0] == 0x30:
            self.fail("a leading zero")
        if self.peek() in (ord("."), ord("e"), ord("E")):
            self.fail("a fraction")
        return int(digits)

    def read_string(self):
        if not self.take('"'):
            self.fail("no string")
        text = []
        while True:
            char = self.peek()
            if char is None:
                self.fail("an unterminated string")
            if char == ord('"'):
                self.at += 1
                return "".join(text)
            if char < 0x20:
                self.fail("a control character in a string")
            if char != ord("\\"):
                length = 1 if char < 0x80 else 2 if char >> 5 == 0x6 else 3 if char >> 4 == 0xE else 4
                try:
                    text.append(self.data[self.at:self.at + length].decode("utf-8"))
                except UnicodeDecodeError:
                    self.fail("malformed UTF-8")
                self.at += length
                continue
            self.at += 1
            escape = self.peek()
            self.at += 1
            if escape in self._ESCAPES:
                text.append(self._ESCAPES[escape])
            elif escape == ord("u"):
                digits = self.data[self.at:self.at + 4]
                if len(digits) != 4 or not all(chr(d) in "0123456789abcdefABCDEF" for d in digits):
                    self.fail("a bad \\u escape")
                unit = int(digits, 16)
                if 0xD800 <= unit <= 0xDFFF:
                    self.fail("half of a surrogate pair")
                text.append(chr(unit))
                self.at += 4
            else:
                self.fail("an unknown escape")


def parse_manifest(data):
    """The manifest's fields as the updater reads them (an optional byte-order mark, then one flat
    object), or FeedError for anything the updater refuses."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    fields = _FlatObjectReader(data).read()
    for name in ("product", "version", "installer", "size", "sha256"):
        if name not in fields:
            raise FeedError(f"the manifest has no {name!r}")
    check_fields(fields["product"], fields["version"], fields["installer"], fields["size"], fields["sha256"])
    return fields


def manifest_bytes(product, version, installer, size, sha256):
    check_fields(product, version, installer, size, sha256)
    fields = {"product": product, "version": version, "installer": installer, "size": size, "sha256": sha256}
    return (json.dumps(fields, indent=2) + "\n").encode("utf-8")


def publish(key, installer_path, version, feed, product=PERIMO_PRODUCT):
    """Copies the installer into the feed folder, then writes and signs its manifest. The manifest is
    written last, so a feed never names an installer that is not there yet."""
    os.makedirs(feed, exist_ok=True)
    name = os.path.basename(installer_path)
    target = os.path.join(feed, name)
    if os.path.abspath(installer_path) != os.path.abspath(target):
        shutil.copyfile(installer_path, target)
    with open(target, "rb") as source:
        content = source.read()
    data = manifest_bytes(product, version, name, len(content), hashlib.sha256(content).hexdigest())
    signature = sign_bytes(key, data)
    manifest_path = os.path.join(feed, MANIFEST_NAME)
    for path, payload in ((manifest_path + ".new", data), (manifest_path + ".sig.new", signature)):
        with open(path, "wb") as out:
            out.write(payload)
    os.replace(manifest_path + ".sig.new", manifest_path + ".sig")
    os.replace(manifest_path + ".new", manifest_path)
    return manifest_path


def verify(public_hex, feed):
    """Checks a feed folder by the updater's rules (signature first, then the manifest's strict form,
    then the installer's size and SHA-256); returns the manifest's fields."""
    point = bytes.fromhex(public_hex)
    public = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), point)
    with open(os.path.join(feed, MANIFEST_NAME), "rb") as source:
        data = source.read()
    with open(os.path.join(feed, SIGNATURE_NAME), "rb") as source:
        signature = source.read()
    if len(signature) != 64:
        raise FeedError("the signature is not 64 bytes")
    der = utils.encode_dss_signature(int.from_bytes(signature[:32], "big"), int.from_bytes(signature[32:], "big"))
    try:
        public.verify(der, data, ec.ECDSA(hashes.SHA256()))
    except InvalidSignature:
        raise FeedError("the signature does not match the key") from None
    fields = parse_manifest(data)
    with open(os.path.join(feed, fields["installer"]), "rb") as source:
        content = source.read()
    if len(content) != fields["size"] or hashlib.sha256(content).hexdigest() != fields["sha256"].lower():
        raise FeedError("the installer does not match the manifest")
    return fields


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for name in ("genkey", "pubkey", "publish", "sign"):
        command = commands.add_parser(name)
        command.add_argument("--key", required=True, help="the private key file (PEM)")
        if name == "genkey":
            command.add_argument("--no-passphrase", action="store_true", help="keep the key unencrypted")
        if name == "publish":
            command.add_argument("--installer", required=True)
            command.add_argument("--version", required=True)
            command.add_argument("--feed", required=True, help="the feed folder to write")
            command.add_argument("--product", default=PERIMO_PRODUCT)
        if name == "sign":
            command.add_argument("--manifest", required=True)
    check = commands.add_parser("verify")
    check.add_argument("--public-key", required=True)
    check.add_argument("--feed", required=True)
    args = parser.parse_args(argv)

    try:
        if args.command == "genkey":
            print(generate_key(args.key, encrypt=not args.no_passphrase))
        elif args.command == "pubkey":
            print(public_key_hex(load_key(args.key)))
        elif args.command == "publish":
            print(publish(load_key(args.key), args.installer, args.version, args.feed, args.product))
        elif args.command == "sign":
            sign_manifest(load_key(args.key), args.manifest)
        else:
            fields = verify(args.public_key, args.feed)
            print(f"{fields['installer']} {fields['version']}: signature and installer match")
    except (FeedError, OSError, ValueError, KeyError) as problem:
        print(f"perimo_feed: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
