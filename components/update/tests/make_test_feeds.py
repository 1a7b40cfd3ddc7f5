#!/usr/bin/env python3
"""Makes the feeds the updater's tests read, one folder per case, with the release tool's own
functions: a key pair, tagged copies of the test installer, signed manifests, and the ways a feed can
be wrong. The tests pass the program version 1.5.0.9 and the product number 0x50524D4F.

  make_test_feeds.py --installer update_test_installer.exe --tool perimo_feed.py --out FOLDER
"""

import argparse
import datetime
import hashlib
import ipaddress
import importlib.util
import os
import shutil
import subprocess
import sys

PRODUCT = "0x50524D4F"
TAG_PREFIX = b"PERIMO-TEST-TAG:"


def tagged(installer, tag):
    """The test installer with its tag appended: same program, a distinct file."""
    with open(installer, "rb") as source:
        return source.read() + TAG_PREFIX + tag.encode("ascii").ljust(24)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def write_untrusted_certificate(out):
    """A self-signed certificate for 127.0.0.1, which no system trusts: an https feed behind it must be
    refused."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                   .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
                   .not_valid_after(now + datetime.timedelta(days=30))
                   .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                                  critical=False)
                   .sign(key, hashes.SHA256()))
    write(os.path.join(out, "tls-cert.pem"), certificate.public_bytes(serialization.Encoding.PEM))
    write(os.path.join(out, "tls-key.pem"), key.private_bytes(serialization.Encoding.PEM,
                                                              serialization.PrivateFormat.PKCS8,
                                                              serialization.NoEncryption()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    spec = importlib.util.spec_from_file_location("perimo_feed", args.tool)
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)

    out = args.out
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    key_path = os.path.join(out, "signing-key.pem")
    # The release tool's command line makes the key and publishes the plain newer release, as a release
    # manager would; the broken feeds are made from the same functions.
    public_hex = subprocess.run([sys.executable, args.tool, "genkey", "--key", key_path, "--no-passphrase"],
                                check=True, capture_output=True, text=True).stdout.strip()
    write(os.path.join(out, "public_key.txt"), public_hex.encode("ascii"))
    key = tool.load_key(key_path)
    tool.generate_key(os.path.join(out, "other-key.pem"), encrypt=False)
    other_key = tool.load_key(os.path.join(out, "other-key.pem"))

    staging = os.path.join(out, "staging")
    newer = os.path.join(staging, "PerimoSetup-2.0.0.0.exe")
    write(newer, tagged(args.installer, "newer"))
    subprocess.run([sys.executable, args.tool, "publish", "--key", key_path, "--installer", newer, "--version",
                    "2.0.0.0", "--feed", os.path.join(out, "newer")], check=True, capture_output=True)

    def feed(name, version="2.0.0.0", product=PRODUCT, tag=None, signer=key, size_change=0, served=None,
             with_installer=True, with_signature=True, manifest=None):
        folder = os.path.join(out, name)
        installer_name = f"PerimoSetup-{version}.exe"
        content = tagged(args.installer, tag or name)
        data = manifest if manifest is not None else tool.manifest_bytes(
            product, version, installer_name, len(content) + size_change, hashlib.sha256(content).hexdigest())
        write(os.path.join(folder, tool.MANIFEST_NAME), data)
        if with_signature:
            write(os.path.join(folder, tool.SIGNATURE_NAME), tool.sign_bytes(signer, data))
        if with_installer:
            write(os.path.join(folder, installer_name), served if served is not None else content)
        return folder, data, content

    feed("newer_build", version="1.5.0.10")         # newer only when compared as numbers
    feed("same", version="1.5.0.9")
    feed("older", version="1.4.0.0")                # an old release, validly signed: a replay
    feed("other_product", product="0x12345678")
    feed("bad_signature", signer=other_key)
    feed("no_signature", with_signature=False)
    feed("installer_missing", with_installer=False)
    evil = tagged(args.installer, "evil")            # same length as every other tagged copy
    feed("wrong_hash", served=evil)
    feed("wrong_size", size_change=+1)               # the file is one byte shorter than signed
    feed("too_long", size_change=-1)                 # the file is one byte longer than signed
    feed("not_a_manifest", manifest=b'{"product": "0x50524D4F", "version": "2.0.0.0", '
         b'"installer": "..\\\\PerimoSetup.exe", "size": 1, "sha256": "' + b"0" * 64 + b'"}')
    # Signed, then the installer and its hash swapped for another program's.
    folder, data, _ = feed("changed_after_signing")
    swapped = data.replace(hashlib.sha256(tagged(args.installer, "changed_after_signing")).hexdigest().encode(),
                           hashlib.sha256(evil).hexdigest().encode())
    write(os.path.join(folder, tool.MANIFEST_NAME), swapped)
    write(os.path.join(folder, "PerimoSetup-2.0.0.0.exe"), evil)
    os.makedirs(os.path.join(out, "empty"))
    shutil.rmtree(staging)
    write_untrusted_certificate(out)


if __name__ == "__main__":
    main()
