#!/usr/bin/env bash
# Bytes over the line for a page whose load is broken off at every click, without and with
# resuming (resume_bench.cpp): a page of TW_BENCH_PAGE_KB (142) served by the scripted
# server on a simulated line of TW_BENCH_RATE bytes a second (70000: ten times the 56 kbit/s
# line, with the cut at the same share of the page), each attempt cut after TW_BENCH_CUT_MS
# (600: at this rate, the 42000 bytes of six seconds on the 56 kbit/s line). Prints, per mode, the attempts made,
# whether the page was ever loaded whole, and the bytes the server wrote.
#   bench/inet/resume.sh [build-dir]      (default build/release)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bench="$build/bench/inet/tw_bench_inet_resume"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
page_kb="${TW_BENCH_PAGE_KB:-142}"
rate="${TW_BENCH_RATE:-70000}"
export TW_BENCH_CUT_MS="${TW_BENCH_CUT_MS:-600}"

work="$(mktemp -d /tmp/tw-bench-resume-XXXXXX)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site"
head -c $((page_kb * 1024)) /dev/urandom | base64 -w 100 > "$work/site/page.html"
truncate -s $((page_kb * 1024)) "$work/site/page.html"
# Changed a day ago, like the files of a real site.
touch -d '1 day ago' "$work/site/page.html"

# run NAME MODE: the benchmark against a fresh server and home; prints its bytes over the line.
run() {
    : > "$work/sent"
    rm -f "$work/port"
    python3 "$root/tests/fixtures/http_server.py" --files "$work/site" --line-rate "$rate" \
        --sent-log "$work/sent" --port-file "$work/port" > /dev/null &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
    export TW_BENCH_URL="http://127.0.0.1:$(cat "$work/port")/page.html"
    TARNWICK_HOME="$(mktemp -d "$work/home-XXXXXX")"
    export TARNWICK_HOME
    result=$("$bench" --benchmark_filter="$1/$2/" --benchmark_format=csv 2>/dev/null | tail -1)
    kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
    bytes=$(awk '{ s += $1 } END { print s + 0 }' "$work/sent")
    echo "$1/$2: $bytes bytes over the line; $(echo "$result" | awk -F, '{ print "counters " $(NF-1) " " $NF }')"
}

echo "page: $(stat -c %s "$work/site/page.html") bytes"
echo "interrupted at every click (attempts, loaded): 0 from zero, 1 resumed"
run BM_InterruptedPage 0
run BM_InterruptedPage 1
echo "the page just shown, read again for its links (loaded): 0 without the cache, 1 with it"
run BM_PageJustShown 0
run BM_PageJustShown 1
touch "$work/site/page.html"
echo "the same for a page changed just now (no freshness: revalidated)"
run BM_PageJustShown 0
run BM_PageJustShown 1
