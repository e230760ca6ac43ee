#!/usr/bin/env bash
# Browsing with and without the program, for each browser on each line: twdemo walks a path
# through a real site (by default the Python documentation of python3-doc along
# bench/browsing/python-doc.path), once without the program and once with it, and this
# script gathers each pair of runs into one table. See bench/browsing/README.md.
#   bench/browsing/browsing.sh [build-dir]       (default build/release, as ./run uses)
# TW_BENCH_BROWSERS ("iexplore navigator chromium firefox"), TW_BENCH_LINES ("56k 35k"),
# TW_BENCH_SPEED (1: real time), TW_BENCH_JOBS (1: one pair of runs at a time),
# TW_BENCH_SITE and TW_BENCH_PATH (the site folder and its path file),
# TW_BENCH_OUT (where each pair's full output is kept; a fresh folder by default),
# TW_BENCH_TABLE_ONLY=1 (no runs: the table of the pairs already in TW_BENCH_OUT).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
browsers="${TW_BENCH_BROWSERS:-iexplore navigator chromium firefox}"
lines="${TW_BENCH_LINES:-56k 35k}"
speed="${TW_BENCH_SPEED:-1}"
jobs="${TW_BENCH_JOBS:-1}"
site="${TW_BENCH_SITE:-/usr/share/doc/python3-doc/html}"
path="${TW_BENCH_PATH:-$root/bench/browsing/python-doc.path}"
out="${TW_BENCH_OUT:-$(mktemp -d /tmp/tw-bench-browsing-XXXXXX)}"
mkdir -p "$out"

table_only="${TW_BENCH_TABLE_ONLY:-0}"
[ "$table_only" = 1 ] || [ -f "$site/index.html" ] || { echo "no site at $site (scripts/deps installs python3-doc)" >&2; exit 1; }
if [ "$table_only" != 1 ]; then
    "$root/scripts/deps"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=OFF >/dev/null
    fi
    cmake --build "$build" --target twdemo iexplore navigator tw3ie4 tw3ie3 tarnwick-bridge >/dev/null
fi

# One pair of runs: its whole output in OUT/BROWSER-LINE.log, its exit status after it; the
# pair's home (with the server's access log) is kept in OUT/BROWSER-LINE.home.
run_pair() {
    local browser=$1 line=$2 log="$out/$1-$2.log" home="$out/$1-$2.home"
    echo "running $browser on the $line line (speed $speed): $log"
    rm -rf "$home" && mkdir -p "$home"
    status=0
    TARNWICK_HOME="$home" "$build/tools/demo/twdemo" --site "$site" --path "$path" \
        --browser "$browser" --line "$line" --speed "$speed" >"$log" 2>&1 || status=$?
    echo "exit $status" >>"$log"
}

running=0
for line in $lines; do
    for browser in $browsers; do
        [ "$table_only" = 1 ] && break
        run_pair "$browser" "$line" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
    done
done
wait

# The figures of twdemo's closing table, without → with.
figure() { # LOG LABEL
    awk -v label="$2" 'substr($0, 1, length(label)) == label {
        rest = substr($0, 31); gsub(/^ +| +$/, "", rest); print rest; exit }' "$1"
}
pair() { # LOG LABEL: "without → with" from two columns of the table
    figure "$1" "$2" | awk '{ n = NF / 2; a = ""; b = "";
        for (i = 1; i <= n; i++) a = a (i > 1 ? " " : "") $i;
        for (i = n + 1; i <= NF; i++) b = b (i > n + 1 ? " " : "") $i;
        print a " → " b }'
}
second() { # LOG LABEL: the "with" column alone
    figure "$1" "$2" | awk '{ print $(NF > 2 ? NF - 1 : NF) ($NF == "ms" ? " ms" : "") }'
}

echo
echo "site $site, path $path, speed $speed"
printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' browser line "clicks from the cache" \
    "mean per click" "90th percentile" "slower clicks (> 100 ms), slowest by" \
    "bytes over the line" "program: hits / pages opened / prefetched"
echo "|---|---|---|---|---|---|---|---|"
for line in $lines; do
    for browser in $browsers; do
        log="$out/$browser-$line.log"
        if [ ! -f "$log" ]; then
            printf '| %s | %s | not run |\n' "$browser" "$line"
            continue
        fi
        if ! grep -q "^clicks served from the cache" "$log"; then
            printf '| %s | %s | failed: %s |\n' "$browser" "$line" \
                "$(grep -m1 '^twdemo:' "$log" || tail -n1 "$log")"
            continue
        fi
        printf '| %s | %s | %s | %s | %s | %s (%s), %s | %s | %s / %s / %s |\n' "$browser" "$line" \
            "$(pair "$log" "clicks served from the cache")" \
            "$(pair "$log" "mean time per click")" \
            "$(pair "$log" "90th percentile per click")" \
            "$(second "$log" "clicks slower with Tarnwick")" \
            "$(second "$log" "  by more than 100 ms")" \
            "$(second "$log" "  the slowest by")" \
            "$(pair "$log" "bytes over the line")" \
            "$(second "$log" "hits the program counted")" \
            "$(second "$log" "pages the program saw opened")" \
            "$(second "$log" "pages the program prefetched")"
    done
done
echo
echo "full output of each pair: $out"
