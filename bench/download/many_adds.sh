#!/usr/bin/env bash
# Adds in a row, each `twdl add` a process of its own (as a shell loop or a script adding
# what it finds does): the mean time of one add over the first and the last hundred, and
# the total, in a fresh home. The adds must stay flat however many tasks are queued.
#   bench/download/many_adds.sh [build-dir]      (default build/release, a Release build)
# TW_BENCH_ADDS (10000).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
twdl="$build/tools/twdl"
adds="${TW_BENCH_ADDS:-10000}"
[ -x "$twdl" ] || { echo "build $twdl first (cmake -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
[ "$adds" -ge 200 ] || { echo "TW_BENCH_ADDS must be at least 200" >&2; exit 1; }

work="$(mktemp -d /tmp/tw-bench-adds-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TARNWICK_HOME="$work/home/tarnwick"
mkdir -p "$HOME"

now() { date +%s.%N; }
add_range() { # first last: adds URLs first..last, one process each
    local i
    for ((i = $1; i <= $2; i++)); do
        "$twdl" add "http://127.0.0.1:9/f$i.bin" >/dev/null
    done
}
start="$(now)"
add_range 1 100
first_done="$(now)"
add_range 101 $((adds - 100))
last_start="$(now)"
add_range $((adds - 99)) "$adds"
end="$(now)"

queued="$("$twdl" list | grep -cE '^ *[0-9]+  ' || true)"
[ "$queued" = "$adds" ] || { echo "$queued of $adds tasks queued" >&2; exit 1; }
awk -v s="$start" -v f="$first_done" -v l="$last_start" -v e="$end" -v n="$adds" 'BEGIN {
    printf "adds: %d\n", n
    printf "first hundred: %.2f ms per add\n", (f - s) * 10
    printf "last hundred:  %.2f ms per add\n", (e - l) * 10
    printf "total:         %.1f s\n", e - s
}'
