#!/usr/bin/env bash
# Time per request of the Internet transfer service against the curl command line tool, on
# files served on 127.0.0.1 by nginx (or by the scripted fixture server when nginx cannot
# start): a 10 KB, a 100 KB and a 1 MB page and a large file; then the cost of one cache store at
# 100, 10 000 and 50 000 entries.
#
# Like with like: HTTP/1.1 and keep-alive on both sides (curl fetches every sample of a
# round in one process, the service in one session), one transfer per sample. Below the
# cache's largest entry the service stores each response into the cache, so curl writes
# each transfer to a file of its own (-o FILE); above it the service caches nothing and
# curl writes to /dev/null. The service hands a response to the cache's store thread, which
# puts the entry in place while the next transfer runs (one entry at a time, so a store that
# falls behind shows in the next sample); the last rows say how long after the hand-over
# the entry is in place for other processes. curl and the service take turns, round after round, so that
# load from elsewhere on the machine hits both alike; each figure is the median of the
# round medians.
#   bench/inet/throughput.sh [build-dir]      (default build/release, a Release build)
# TW_BENCH_ROUNDS (5), TW_BENCH_SAMPLES (200 per round for the pages), TW_BENCH_LARGE_MB
# (100), TW_BENCH_LARGE_SAMPLES (11 per round: with a few samples the large file's ratio
# wandered between rounds by half), TW_BENCH_STORE=0 skips the cache stores.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bench="$build/bench/inet/tw_bench_inet_throughput"
store_bench="$build/bench/inet/tw_bench_inet_cache_store"
rounds="${TW_BENCH_ROUNDS:-5}"
samples="${TW_BENCH_SAMPLES:-200}"
large_mb="${TW_BENCH_LARGE_MB:-100}"
large_samples="${TW_BENCH_LARGE_SAMPLES:-11}"
# The cache's largest entry with the default limit (50 MB / 4).
largest_entry=$((50 * 1024 * 1024 / 4))
for program in "$bench" "$store_bench"; do
    [ -x "$program" ] || { echo "build $program first (cmake -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/tw-bench-inet-XXXXXX)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/home" "$work/out" "$work/samples"
head -c $((10 * 1024)) /dev/urandom > "$work/www/10k.bin"
head -c $((100 * 1024)) /dev/urandom > "$work/www/100k.bin"
head -c $((1024 * 1024)) /dev/urandom > "$work/www/1m.bin"
head -c $((large_mb * 1024 * 1024)) /dev/urandom > "$work/www/large.bin"
# nginx workers run as an unprivileged user when started by root: they must read the files.
chmod 755 "$work" "$work/www" && chmod 644 "$work/www/"*.bin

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
    keepalive_requests 1000000;
    keepalive_timeout 60s;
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
if ! curl -sf -o /dev/null "$base/large.bin"; then # also warms the page cache
    [ "$server" = nginx ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
    rm -f "$work/nginx.pid"
    start_fixture
    curl -sf -o /dev/null "$base/large.bin"
fi

# curl_round LABEL FILE COUNT ROUND: COUNT transfers in one curl process (keep-alive), the
# time of each in microseconds.
curl_round() {
    local label="$1" file="$2" count="$3" round="$4" size args=()
    size="$(stat -c %s "$work/www/$file")"
    for i in $(seq "$count"); do
        if [ "$size" -le "$largest_entry" ]; then args+=(-o "$work/out/$i"); else args+=(-o /dev/null); fi
        args+=("$base/$file?s=$round-$i")
    done
    curl -s --http1.1 -w '%{time_total}\n' "${args[@]}" |
        awk '{ printf "%.1f\n", $1 * 1e6 }' > "$work/samples/$label-curl-$round"
    rm -f "$work/out/"*
}

# service_round LABEL FILE COUNT ROUND READ: COUNT transfers in one session, reading pieces
# of READ bytes.
service_round() {
    local label="$1" file="$2" count="$3" round="$4" piece="$5"
    TARNWICK_HOME="$work/home" TW_BENCH_URL="$base/$file" "$bench" \
        --benchmark_filter="BM_Transfer/$piece/" --benchmark_repetitions="$count" \
        --benchmark_format=json > "$work/bench.json"
    python3 - "$work/bench.json" > "$work/samples/$label-service-$round" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        print("%.1f" % b["real_time"])
PY
}

for round in $(seq "$rounds"); do
    curl_round 10k 10k.bin "$samples" "$round"
    service_round 10k 10k.bin "$samples" "$round" 4096
    curl_round 100k 100k.bin "$samples" "$round"
    service_round 100k 100k.bin "$samples" "$round" 4096
    curl_round 1m 1m.bin "$samples" "$round"
    service_round 1m 1m.bin "$samples" "$round" 4096
    curl_round large large.bin "$large_samples" "$round"
    service_round large large.bin "$large_samples" "$round" 4096
    cp "$work/samples/large-curl-$round" "$work/samples/large64-curl-$round"
    service_round large64 large.bin "$large_samples" "$round" 65536
done

echo "server: $server; $rounds rounds, curl and the service alternating; medians of round medians"
python3 - "$work/samples" "$large_mb" <<'PY'
import os, statistics, sys
folder, large_mb = sys.argv[1], int(sys.argv[2])

def round_medians(label, side):
    medians = []
    for name in sorted(os.listdir(folder)):
        if name.startswith("%s-%s-" % (label, side)):
            values = [float(v) for v in open(os.path.join(folder, name)) if v.strip()]
            medians.append(statistics.median(values))
    return medians

def figure(label, side):
    return statistics.median(round_medians(label, side))

def rounds(label, speed=False):
    pairs = zip(round_medians(label, "curl"), round_medians(label, "service"))
    ratios = [c / s if speed else s / c for c, s in pairs]
    return "  rounds: " + " ".join("%.2f" % r for r in ratios)

print("%-26s %12s %12s %8s" % ("transfer", "curl us", "service us", "ratio"))
for label, text in (("10k", "10 KB page (-o FILE)"), ("100k", "100 KB page (-o FILE)"),
                    ("1m", "1 MB page (-o FILE)")):
    c, s = figure(label, "curl"), figure(label, "service")
    print("%-26s %12.1f %12.1f %7.2fx%s" % (text, c, s, s / c, rounds(label)))
for label, text in (("large", "%d MB, 4 KB reads" % large_mb), ("large64", "%d MB, 64 KB reads" % large_mb)):
    c, s = figure(label, "curl"), figure(label, "service")
    mb = large_mb * 1048576 / 1e6
    print("%-26s %9.0f MB/s %9.0f MB/s  speed %.2fx curl%s" % (text, mb / (c / 1e6), mb / (s / 1e6), c / s, rounds(label, True)))
PY

[ "${TW_BENCH_STORE:-1}" = 0 ] && exit 0
echo
echo "cache store of a 10 KB response, by entries already in the cache (median of 5 repetitions)"
echo "(below the limit each store replaces an entry; at the limit it adds one and bears its share of the trims;"
echo " BM_HandOver: what a reader of the transfer service waits for, BM_HandedOverUntilInPlace: the store thread's time after it)"
TMPDIR="$work" "$store_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    2>/dev/null | grep -E "_median"
