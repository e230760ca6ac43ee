#!/usr/bin/env bash
# Time from process start to the main window shown, and idle resident memory after 10 s,
# of tarnwick beside a minimal Qt Widgets program showing one empty dialog (the floor),
# under Xvfb in a fresh home.
#   bench/ui/startup.sh [build-dir]     (default build/bench-ui, a Release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/bench-ui}"
runs="${TW_BENCH_RUNS:-7}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tarnwick twreg tw_bench_ui_startup tw_bench_ui_floor tw_help >/dev/null

work="$(mktemp -d /tmp/tw-bench-ui-XXXXXX)"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Where the system allows it (root, or CAP_SYS_NICE), the display server, the programs and the
# timer run at a real-time priority, so that other work on the machine cannot skew the figures.
priority=()
if chrt -f 20 true 2>/dev/null; then
    priority=(chrt -f 20)
    echo "real-time priority: on"
fi

mkfifo "$work/display"
"${priority[@]}" Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
read -r display <"$work/display"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
# Xvfb has no session bus: without this, every Qt program would try to start one (dbus-launch)
# at its first D-Bus use, which is the machine's cost, not the program's.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export TARNWICK_HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$TARNWICK_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The program starts with its window shown, as a user who turned "Hide on startup" off sees it.
"$build/tools/twreg" set 'HKCU\Software\Halvane\Tarnwick\3.0\Main' "Hide on startup" sz no >/dev/null ||
    echo "note: twreg not built; tarnwick starts with its default settings" >&2

bench="$build/bench/ui/tw_bench_ui_startup"
floor="$build/bench/ui/tw_bench_ui_floor"
program="$build/ui/tarnwick"
# One start of each in turn, run after run, so that a change in the machine (other work, a
# virtual processor put to sleep) hits both alike; then the medians and their ratio.
start_ms() { # TITLE PROGRAM
    "${priority[@]}" "$bench" --runs 1 --idle 0 "$1" 400 "$2" |
        sed -n 's/.*start median \([0-9]*\) ms.*/\1/p'
}
floor_times=() program_times=()
for ((run = 0; run < 3 * runs; ++run)); do
    floor_times+=("$(start_ms Floor "$floor")")
    program_times+=("$(start_ms Tarnwick "$program")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
floor_median=$(median "${floor_times[@]}")
program_median=$(median "${program_times[@]}")
echo "start, $((3 * runs)) alternating runs: floor median ${floor_median} ms," \
     "tarnwick median ${program_median} ms," \
     "ratio $(awk -v a="$program_median" -v b="$floor_median" 'BEGIN {printf "%.2f", a / b}')"
echo "  floor:    ${floor_times[*]}"
echo "  tarnwick: ${program_times[*]}"
# Idle memory: one more start of each, left alone for 10 s.
"${priority[@]}" "$bench" --runs 1 Floor 400 "$floor"
"${priority[@]}" "$bench" --runs 1 Tarnwick 400 "$program"
