#!/usr/bin/env bash
# Adds from two shell loops at once, each `twdl add` a process of its own, in a fresh home:
# every URL must be queued exactly once, under a number and a file name of its own.
#   bench/download/parallel_adds.sh [build-dir]      (default build/release, a Release build)
# TW_BENCH_ADDS (500 a loop).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
twdl="$build/tools/twdl"
adds="${TW_BENCH_ADDS:-500}"
[ -x "$twdl" ] || { echo "build $twdl first (cmake -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }

work="$(mktemp -d /tmp/tw-bench-padds-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TARNWICK_HOME="$work/home/tarnwick"
mkdir -p "$HOME"

add_loop() { # loop name: adds URLs 1..adds of that loop, one process each
    local i failed=0
    for ((i = 1; i <= adds; i++)); do
        "$twdl" add "http://127.0.0.1:9/$1/f.bin?$i" >/dev/null || failed=$((failed + 1))
    done
    echo "$failed" >"$work/failed-$1"
}
start="$(date +%s.%N)"
add_loop a &
add_loop b &
wait
end="$(date +%s.%N)"

"$twdl" list >"$work/list"
# Each task is two lines: "ID STATE DONE SIZE FILE", then the URL.
awk '/^ *[0-9]+  /{print $1}' "$work/list" | sort >"$work/ids"
awk '/^ *[0-9]+  /{print $NF}' "$work/list" | sort >"$work/files"
grep -oE 'http://127\.0\.0\.1:9/[ab]/f\.bin\?[0-9]+' "$work/list" | sort >"$work/urls"
tasks=$(wc -l <"$work/ids")
echo "adds: 2 loops of $adds at once in $(echo "$end - $start" | bc -l | xargs printf %.1f) s;" \
    "failed adds: $(cat "$work/failed-a") + $(cat "$work/failed-b")"
echo "tasks: $tasks, distinct numbers $(uniq <"$work/ids" | wc -l)," \
    "distinct files $(uniq <"$work/files" | wc -l), distinct URLs $(uniq <"$work/urls" | wc -l)"
[ "$tasks" = $((2 * adds)) ] && [ "$(uniq <"$work/ids" | wc -l)" = "$tasks" ] &&
    [ "$(uniq <"$work/files" | wc -l)" = "$tasks" ] && [ "$(uniq <"$work/urls" | wc -l)" = "$tasks" ] &&
    echo "every URL queued once: PASS" || { echo "every URL queued once: FAIL"; exit 1; }
