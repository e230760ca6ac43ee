#!/usr/bin/env python3
"""scripts/update-public-suffixes on a small list: the rules in the ASCII form of hosts,
comments and the text after a rule dropped, sorted, in the form the extension and the
program's build read. Run: update_public_suffixes_test.py SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
script = os.path.join(root, "scripts", "update-public-suffixes")
LIST = """// ===BEGIN ICANN DOMAINS===
// uk : a comment
uk
co.uk
*.ck
!www.ck
// a rule and a remark after it
com remark
\u98df\u72ee.com.cn
// ===BEGIN PRIVATE DOMAINS===
github.io
"""
WANTED = "!www.ck,*.ck,co.uk,com,github.io,uk,xn--85x722f.com.cn"

with tempfile.TemporaryDirectory(prefix="tw-psl-") as work:
    source = os.path.join(work, "list.dat")
    target = os.path.join(work, "public_suffixes.js")
    with open(source, "w", encoding="utf-8") as f:
        f.write(LIST)
    subprocess.run([sys.executable, script, source, target], check=True, stdout=subprocess.DEVNULL)
    with open(target, encoding="ascii") as f:
        text = f.read()
    lines = text.splitlines()
    ok = lines[-2] == "globalThis.PUBLIC_SUFFIXES =" and lines[-1] == '"%s";' % WANTED
    if not ok:
        print("1 failed: unexpected output\n" + text)
    # An empty list is refused, and the old copy is kept.
    with open(source, "w", encoding="utf-8") as f:
        f.write("// nothing\n")
    refused = subprocess.run([sys.executable, script, source, target],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0
    with open(target, encoding="ascii") as f:
        kept = f.read() == text
    passed = int(ok) + int(refused and kept)
    print("%d passed, %d failed" % (passed, 2 - passed))
    sys.exit(0 if passed == 2 else 1)
