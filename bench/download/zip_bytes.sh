#!/usr/bin/env bash
# Bytes a partial ZIP download costs: for one member of a 200 MB archive of 2000 members
# served by nginx on 127.0.0.1, the bytes nginx sent for "Load ZIP header" and "Load
# selected ZIP files" together, against the central directory's size plus the member's
# span. The goal is at most 2 x (directory + span) + 4 KiB. The result is checked with
# unzip -t and against the member of the whole archive.
#   bench/download/zip_bytes.sh [build-dir]      (default build/release)
# TW_BENCH_ZIP_MEMBERS (2000), TW_BENCH_ZIP_MB (200), TW_BENCH_ZIP_PICK (member index, 1234).
# TW_BENCH_ZIP_SERVER=vsftpd: the same over FTP from vsftpd, in a network namespace of its
# own whose loopback has an Ethernet MTU (needs root); the bytes counted are those that
# crossed that loopback (FTP has no range end: what the server sends past the member is
# cut off by closing the transfer), beside vsftpd's own count, which includes what it
# queued in its socket and never sent.
set -euo pipefail
server="${TW_BENCH_ZIP_SERVER:-nginx}"
if [ "$server" = vsftpd ] && [ -z "${TW_BENCH_ZIP_IN_NETNS:-}" ]; then
    TW_BENCH_ZIP_IN_NETNS=1 exec unshare -n "$0" "$@"
fi
if [ -n "${TW_BENCH_ZIP_IN_NETNS:-}" ]; then
    ip link set lo mtu 1500 up
fi

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
driver="$build/bench/download/tw_bench_zip_bytes"
[ -x "$driver" ] || { echo "build $driver first (cmake --build $build --target tw_bench_zip_bytes)" >&2; exit 1; }
members="${TW_BENCH_ZIP_MEMBERS:-2000}"
size_mb="${TW_BENCH_ZIP_MB:-200}"
pick="${TW_BENCH_ZIP_PICK:-1234}"
. "$(dirname "$0")/ports.sh"

work="$(mktemp -d /tmp/tw-bench-zip-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/nginx" "$work/run/data" "$work/run/out" "$work/home"

# Members of random bytes (stored: they do not shrink), sizes varying around the mean.
"$python" - "$work/www/big.zip" "$members" "$size_mb" <<'PY'
import os, random, sys, zipfile
path, count, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
mean = mb * 1024 * 1024 // count
rng = random.Random(7)
block = os.urandom(4 * 1024 * 1024)
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        size = rng.randint(mean // 2, mean * 3 // 2)
        start = rng.randint(0, len(block) - size)
        z.writestr("data/folder-%02d/member-%05d.bin" % (i % 40, i), block[start:start + size])
PY
chmod -R a+rX "$work"
name=$("$python" -c "import zipfile,sys; print(zipfile.ZipFile(sys.argv[1]).namelist()[int(sys.argv[2])])" "$work/www/big.zip" "$pick")

port="$(free_port)"
if [ "$server" = vsftpd ]; then
    mkdir -p "$work/empty"
    cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
no_anon_password=YES
local_enable=NO
write_enable=NO
anon_root=$work/www
run_as_launching_user=YES
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$work/empty
pasv_enable=YES
pasv_address=127.0.0.1
xferlog_enable=YES
vsftpd_log_file=$work/vsftpd.log
syslog_enable=NO
CONF
    /usr/sbin/vsftpd "$work/vsftpd.conf" &
    url="ftp://127.0.0.1:$port/big.zip"
else
    write_nginx_conf "$work/nginx" "$port" "$work/www" \
        "log_format sent '\$bytes_sent \$status \"\$request\" \"\$http_range\"'; access_log $work/nginx/access.log sent; sendfile on;"
    nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
    url="http://127.0.0.1:$port/big.zip"
fi
pids+=($!)
wait_port "$port"

loopback_bytes() { awk '$1 == "lo:" { print $2 }' /proc/self/net/dev; }
wire_before="$(loopback_bytes)"
TARNWICK_HOME="$work/home" "$driver" "$url" "$name" "$work/run" > "$work/sizes"
wire=$(($(loopback_bytes) - wire_before))
directory=$(awk '$1 == "directory" { print $2 }' "$work/sizes")
span=$(awk '$1 == "span" { print $2 }' "$work/sizes")
result=$(awk '$1 == "result" { print $2 }' "$work/sizes")
kill "${pids[@]}" 2>/dev/null || true
sleep 0.2

unzip -tq "$result" >/dev/null
cmp <(unzip -p "$result" "$name") <(unzip -p "$work/www/big.zip" "$name")
goal=$((2 * (directory + span) + 4096))
echo "archive:            $(stat -c %s "$work/www/big.zip") bytes, $members members"
echo "member:             $name"
if [ "$server" = vsftpd ]; then
    grep DOWNLOAD "$work/vsftpd.log" | sed 's/^.*\] /  /'
    echo "vsftpd counted:     $(grep -o '[0-9]* bytes,' "$work/vsftpd.log" | awk '{ s += $1 } END { print s }')"
    sent="$wire"
    echo "bytes sent:         $sent (all that crossed the loopback, commands and replies too)"
else
    sent=$(awk '{ s += $1 } END { print s }' "$work/nginx/access.log")
    echo "requests:           $(wc -l < "$work/nginx/access.log")"
    sed 's/^/  /' "$work/nginx/access.log"
    echo "bytes sent:         $sent (head and body, as nginx counts them)"
fi
echo "central directory:  $directory bytes"
echo "member span:        $span bytes"
echo "goal:               <= $goal (2 x (directory + span) + 4096)"
echo "ratio:              $(awk -v s="$sent" -v d="$directory" -v m="$span" 'BEGIN { printf "%.3f", s / (d + m) }') x (directory + span)"
[ "$sent" -le "$goal" ] && echo "PASS" || { echo "FAIL"; exit 1; }
