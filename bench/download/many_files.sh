#!/usr/bin/env bash
# Many small files: twdl against aria2c (-i LIST -j 5) and a curl loop, side by side in one
# run, from one nginx on loopback. twdl's time includes its adds (one `twdl add -i LIST`)
# and its run with -j 5; each figure is the median of the rounds, in seconds.
#   bench/download/many_files.sh [build-dir]      (default build/release, a Release build)
# TW_BENCH_FILES (1000), TW_BENCH_KB (10), TW_BENCH_ROUNDS (3).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
twdl="$build/tools/twdl"
twreg="$build/tools/twreg"
files="${TW_BENCH_FILES:-1000}"
kb="${TW_BENCH_KB:-10}"
rounds="${TW_BENCH_ROUNDS:-3}"
for program in "$twdl" "$twreg"; do
    [ -x "$program" ] || { echo "build $program first (cmake -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
done
. "$(dirname "$0")/ports.sh"

work="$(mktemp -d /tmp/tw-bench-many-XXXXXX)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www"
for i in $(seq "$files"); do head -c $((kb * 1024)) /dev/urandom > "$work/www/f$i.bin"; done
port="$(free_port)"
write_nginx_conf "$work/nginx" "$port" "$work/www" "access_log off;"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
server_pid=$!
wait_port "$port"
for i in $(seq "$files"); do echo "http://127.0.0.1:$port/f$i.bin"; done > "$work/list"

now() { date +%s.%N; }
check() { # who: every file there and whole
    local n; n="$(ls "$work/out" | grep -c '^f[0-9]*\.bin$' || true)"
    [ "$n" = "$files" ] || { echo "$1: $n of $files files" >&2; exit 1; }
    cmp -s "$work/www/f1.bin" "$work/out/f1.bin" || { echo "$1: f1.bin differs" >&2; exit 1; }
}
run_twdl() {
    local home="$work/home"
    rm -rf "$home" "$work/out" && mkdir -p "$home" "$work/out"
    local main='HKCU\Software\Halvane\Tarnwick\3.0\Main'
    TARNWICK_HOME="$home" "$twreg" set "$main" "DM data directory" sz "$work/data" > /dev/null
    local start; start=$(now)
    TARNWICK_HOME="$home" "$twdl" add -i "$work/list" "$work/out" > /dev/null
    TARNWICK_HOME="$home" "$twdl" run -j 5 > /dev/null
    local end; end=$(now)
    check twdl
    echo "$end - $start" | bc -l
}
run_aria2c() {
    rm -rf "$work/out" && mkdir -p "$work/out"
    local start; start=$(now)
    aria2c -q -i "$work/list" -j 5 --file-allocation=none --allow-overwrite=true -d "$work/out"
    local end; end=$(now)
    check aria2c
    echo "$end - $start" | bc -l
}
run_curl() {
    rm -rf "$work/out" && mkdir -p "$work/out"
    local start; start=$(now)
    while read -r url; do curl -s -o "$work/out/${url##*/}" "$url"; done < "$work/list"
    local end; end=$(now)
    check curl
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
contenders=(twdl curl)
command -v aria2c >/dev/null && contenders+=(aria2c)
declare -A times
for round in $(seq "$rounds"); do
    for who in "${contenders[@]}"; do
        times[$who]+="$(run_"$who") "
    done
done
for who in "${contenders[@]}"; do
    printf "%-7s %6.2f s  (%s files of %s KiB, median of %s)\n" "$who" \
        "$(echo "${times[$who]}" | tr ' ' '\n' | grep . | median)" "$files" "$kb" "$rounds"
done
