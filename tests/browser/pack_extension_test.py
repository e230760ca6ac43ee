#!/usr/bin/env python3
"""tools/pack-extension: the id the tree's manifest gives is the one the bridge admits; a
CRX is signed so that its own public key verifies it, names itself for Chromium and holds the
folder; a key that is not the manifest's is refused; archives are the same on every run.
Run: pack_extension_test.py SOURCE_DIR"""
import base64
import io
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

root = sys.argv[1]
tool = os.path.join(root, "tools", "pack-extension")
failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


def run(*args):
    return subprocess.run([sys.executable, tool, *args], capture_output=True, text=True)


def fields(data):
    """The length-delimited fields of a protocol buffer message: (number, payload)."""
    at, out = 0, []
    def varint():
        nonlocal at
        value, shift = 0, 0
        while True:
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value
    while at < len(data):
        key = varint()
        length = varint()
        out.append((key >> 3, data[at:at + length]))
        at += length
    return out


def new_key(path):
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                    "-out", path], check=True, capture_output=True)
    return subprocess.run(["openssl", "pkey", "-in", path, "-pubout", "-outform", "DER"],
                          check=True, capture_output=True).stdout


with open(os.path.join(root, "bridge", "bridge_host.h"), encoding="utf-8") as f:
    admitted = re.search(r'kChromiumId = "([a-p]{32})"', f.read()).group(1)
result = run("id", os.path.join(root, "extension"))
expect(result.stdout.strip() == admitted,
       "the manifest's key gives " + result.stdout.strip() + ", the bridge admits " + admitted)

with tempfile.TemporaryDirectory(prefix="tw-pack-") as work:
    key, other = os.path.join(work, "key.pem"), os.path.join(work, "other.pem")
    public = new_key(key)
    new_key(other)
    ext = os.path.join(work, "ext")
    os.makedirs(os.path.join(ext, "sub"))
    with open(os.path.join(ext, "manifest.json"), "w") as f:
        json.dump({"manifest_version": 3, "name": "t", "version": "1.2",
                   "key": base64.b64encode(public).decode()}, f)
    with open(os.path.join(ext, "sub", "a.js"), "w") as f:
        f.write("1;")
    crx, external = os.path.join(work, "t.crx"), os.path.join(work, "external")
    ext_id = run("id", ext).stdout.strip()

    result = run("crx", ext, crx, other, external, "/usr/share/t.crx")
    expect(result.returncode == 1 and "not the key of the manifest" in result.stderr and
           not os.path.exists(crx), "a foreign key was not refused: " + result.stderr)

    result = run("crx", ext, crx, key, external, "/usr/share/t.crx")
    expect(result.returncode == 0, "packing failed: " + result.stderr)
    with open(crx, "rb") as f:
        data = f.read()
    magic, version, header_size = data[:4], *struct.unpack("<II", data[4:12])
    expect(magic == b"Cr24" and version == 3, "not a CRX3 file")
    header = dict(fields(data[12:12 + header_size]))
    archive = data[12 + header_size:]
    proof = dict(fields(header[2]))
    signed = header[10000]
    expect(proof[1] == public, "the CRX carries another public key")
    expect(dict(fields(signed))[1].hex() == "".join("%x" % (ord(c) - 97) for c in ext_id),
           "the CRX names another id")
    message = os.path.join(work, "message")
    with open(message, "wb") as f:
        f.write(b"CRX3 SignedData\x00" + struct.pack("<I", len(signed)) + signed + archive)
    with open(os.path.join(work, "sig"), "wb") as f:
        f.write(proof[2])
    with open(os.path.join(work, "pub.der"), "wb") as f:
        f.write(public)
    verified = subprocess.run(["openssl", "dgst", "-sha256", "-keyform", "DER", "-verify",
                               os.path.join(work, "pub.der"), "-signature",
                               os.path.join(work, "sig"), message], capture_output=True)
    expect(verified.returncode == 0, "the signature does not verify")
    names = zipfile.ZipFile(io.BytesIO(archive)).namelist()
    expect(names == ["manifest.json", "sub/a.js"], "the CRX holds " + str(names))
    with open(os.path.join(external, ext_id + ".json")) as f:
        expect(json.load(f) == {"external_crx": "/usr/share/t.crx", "external_version": "1.2"},
               "the external file is wrong")

    first, second = os.path.join(work, "1.xpi"), os.path.join(work, "2.xpi")
    run("xpi", ext, first)
    os.utime(os.path.join(ext, "sub", "a.js"), (0, 0))
    run("xpi", ext, second)
    with open(first, "rb") as a, open(second, "rb") as b:
        expect(a.read() == b.read(), "two packs of one folder differ")

for failure in failures:
    print("FAILED: " + failure)
print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
