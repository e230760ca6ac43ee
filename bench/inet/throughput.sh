#!/usr/bin/env bash
# Throughput of the Internet transfer service against the curl command on a 100 MB file
# served on 127.0.0.1, as a ratio. Serves with nginx under a temporary configuration, or
# with the scripted fixture server when nginx cannot start.
#   bench/inet/throughput.sh [build-dir]      (default build/inet-rel, a Release build)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/inet-rel}"
bench="$build/bench/inet/tw_bench_inet_throughput"
size_mb="${TW_BENCH_SIZE_MB:-100}"
runs="${TW_BENCH_RUNS:-5}"
[ -x "$bench" ] || { echo "build $bench first (cmake -DCMAKE_BUILD_TYPE=Release, target tw_bench_inet_throughput)" >&2; exit 1; }

work="$(mktemp -d /tmp/tw-bench-inet-XXXXXX)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/home"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$work/www/big.bin"
# nginx workers run as an unprivileged user when started by root: they must read the file.
chmod 755 "$work" "$work/www" && chmod 644 "$work/www/big.bin"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_nginx() {
    command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || return 1
    local port; port="$(free_port)"
    cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/error.log;
worker_processes 1;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
    sendfile on;
    server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
    mkdir -p "$work/tmp"
    PATH="$PATH:/usr/sbin" nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null || return 1
    server="nginx"
    base="http://127.0.0.1:$port"
}

start_fixture() {
    python3 "$root/tests/fixtures/http_server.py" --files "$work/www" > "$work/port" &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    server="fixture server"
    base="http://127.0.0.1:$(head -1 "$work/port")"
}

start_nginx || start_fixture
url="$base/big.bin"
if ! curl -sf -o /dev/null "$url"; then # also warms the page cache
    [ "$server" = nginx ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
    rm -f "$work/nginx.pid"
    start_fixture
    url="$base/big.bin"
    curl -sf -o /dev/null "$url"
fi

# curl and the service take turns, so that load from elsewhere on the machine hits both
# alike; the best run of each counts.
best_curl=0
for run in $(seq "$runs"); do
    speed="$(curl -s -o /dev/null -w '%{speed_download}' "$url")"
    best_curl="$(python3 -c "print(max($best_curl, float('$speed')))")"
    TARNWICK_HOME="$work/home" TW_BENCH_URL="$url" "$bench" --benchmark_format=json \
        > "$work/bench-$run.json"
done

python3 - "$best_curl" "$server" "$size_mb" "$work"/bench-*.json <<'PY'
import json, sys
curl = float(sys.argv[1])
print("server: %s, file: %s MB, best of runs" % (sys.argv[2], sys.argv[3]))
print("curl command          %8.1f MB/s" % (curl / 1e6))
best = {}
for path in sys.argv[4:]:
    for b in json.load(open(path))["benchmarks"]:
        chunk = b["name"].split("/")[1]
        best[chunk] = max(best.get(chunk, 0), b["bytes_per_second"])
for chunk, speed in sorted(best.items(), key=lambda kv: int(kv[0])):
    print("service, %6s B reads %8.1f MB/s  ratio to curl %.2f" % (chunk, speed / 1e6, speed / curl))
PY
