#!/bin/bash
# hosts_kill.sh ROUNDS SAVER: kills the saver with SIGKILL at a random point of its saves,
# ROUNDS times, over a hosts file of 2000 foreign lines of every shape. After every kill the
# file must be whole: the foreign lines exactly as they were, every line of the program
# complete. Prints the rounds and the stale temporary files the kills left.
set -euo pipefail
rounds=${1:-200}
saver=${2:?usage: hosts_kill.sh ROUNDS SAVER}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
hosts=$dir/hosts

python3 - "$hosts" <<'PY'
import sys
shapes = [b"127.0.0.1\tlocalhost%d\n", b"# comment %d\n", b"10.1.0.1   host%d.lan  alias  \n",
          b"10.2.0.1 crlf%d.example\r\n", b"   \t  \n", b"10.3.0.1 nul%d\x00byte\n",
          b"10.4.0.1 bad\xff\xfe%d \xc3\x28\n", b"::1 ip6-%d # IPv6\n",
          b"10.5.0.1 other%d #OtherTool:01/01/2000\n", b"#Tarnwick no colon %d\n"]
with open(sys.argv[1], "wb") as f:
    for i in range(2000):
        shape = shapes[i % len(shapes)]
        f.write(shape % i if b"%d" in shape else shape)
    f.write(b"10.0.0.99 last-line-without-newline")
PY
cp "$hosts" "$dir/original"

check() {
    python3 - "$dir/original" "$hosts" <<'PY'
import re, sys
original, now = (open(p, "rb").read() for p in sys.argv[1:3])
def split(data):
    return re.findall(rb"[^\n]*\n|[^\n]+$", data)
ours = re.compile(rb"^\d+\.\d+\.\d+\.\d+ +[a-z.]+ #Tarnwick:\d\d/\d\d/\d{4}\n$")
mine = [l for l in split(now) if b"#Tarnwick:" in l]
foreign = b"".join(l for l in split(now) if b"#Tarnwick:" not in l)
expected = original + (b"\n" if mine else b"")
if foreign != expected:
    sys.exit("the foreign lines changed")
if not all(ours.match(l) for l in mine) or len(mine) > 2:
    sys.exit("a line of the program is broken: %r" % mine)
PY
}

# Waits (at most 20 s) until the saver has replaced the file at least once in this round, so
# that the kill falls among its saves and not into its start.
wait_for_save() {
    local before=$1
    for ((i = 0; i < 4000; i++)); do
        [ "$(stat -c %i "$hosts")" != "$before" ] && return 0
        sleep 0.005
    done
    return 1
}

for ((round = 1; round <= rounds; round++)); do
    inode=$(stat -c %i "$hosts")
    "$saver" "$hosts" &
    pid=$!
    if ! wait_for_save "$inode"; then
        echo "round $round: the saver did not save" >&2
        exit 1
    fi
    sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if ! check; then
        echo "round $round: the hosts file is not whole" >&2
        exit 1
    fi
done
stale=$(find "$dir" -name '.hosts.tarnwick-*' | wc -l)
echo "$rounds kills during saves: the hosts file was whole after each ($stale temporary files left)"
