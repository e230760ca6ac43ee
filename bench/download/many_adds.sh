#!/usr/bin/env bash
# Adds in a row, each `twdl add` a process of its own (as a shell loop or a script adding
# what it finds does): the mean time of one add over the first and the last hundred, and
# the total, in a fresh home. The adds must stay flat however many tasks are queued.
# Then the program starts over that queue, under Xvfb, with its window shown: the time to
# the window and until its UI thread is idle (bench/ui's start-up timer), median of
# TW_BENCH_RUNS (5) starts, beside an empty home; the goal is a window usable within 1 s.
# That part needs Xvfb and tarnwick, twreg and tw_bench_ui_startup built (else it is left
# out); TW_BENCH_WINDOW=0 leaves it out too.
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
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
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

# The program over the queue.
timer="$build/bench/ui/tw_bench_ui_startup" program="$build/ui/tarnwick" twreg="$build/tools/twreg"
if [ "${TW_BENCH_WINDOW:-1}" = 0 ]; then
    exit 0
fi
if [ ! -x "$timer" ] || [ ! -x "$program" ] || [ ! -x "$twreg" ] || ! command -v Xvfb >/dev/null; then
    echo "window: left out (needs Xvfb, and tarnwick, twreg and tw_bench_ui_startup in $build)"
    exit 0
fi
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
read -r display <"$work/display"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
queue_home="$TARNWICK_HOME" empty_home="$work/empty-home"
mkdir -p "$empty_home"
for home in "$queue_home" "$empty_home"; do
    TARNWICK_HOME="$home" "$twreg" set 'HKCU\Software\Halvane\Tarnwick\3.0\Main' \
        "Hide on startup" sz no >/dev/null
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
runs="${TW_BENCH_RUNS:-5}"
declare -A mapped idle
for ((run = 0; run < runs; ++run)); do
    for kind in empty queue; do
        [ "$kind" = queue ] && home="$queue_home" || home="$empty_home"
        times=$(TARNWICK_HOME="$home" "$timer" --runs 1 --idle 0 Tarnwick 400 "$program" |
            sed -n 's/.*start median \([0-9]*\) ms.*UI idle median \([0-9]*\) ms.*/\1 \2/p')
        mapped[$kind]+="${times% *} " idle[$kind]+="${times#* } "
    done
done
for kind in empty queue; do
    # shellcheck disable=SC2086
    printf '%-5s home: window median %s ms, UI idle median %s ms (idle: %s)\n' "$kind" \
        "$(median ${mapped[$kind]})" "$(median ${idle[$kind]})" "${idle[$kind]}"
done
# shellcheck disable=SC2086
queue_idle="$(median ${idle[queue]})"
[ "$queue_idle" -le 1000 ] && echo "window with $adds tasks usable within 1 s: PASS" ||
    { echo "window with $adds tasks usable within 1 s: FAIL"; exit 1; }
