#!/usr/bin/env bash
# Time from process start to the main window shown and to its UI thread gone idle, and idle
# resident memory after 10 s, of tarnwick (in an empty home, in one of 20 000 bookmarks alone and
# in one of 20 000 bookmarks and 10 000 download tasks) beside a minimal Qt Widgets program showing one empty dialog (the floor), under Xvfb.
#   bench/ui/startup.sh [build-dir]     (default build/bench-ui, a Release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/bench-ui}"
runs="${TW_BENCH_RUNS:-7}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tarnwick twreg twdl tw_bench_ui_startup tw_bench_ui_floor \
    tw_bench_ui_big_home tw_help >/dev/null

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

# The program starts with its window shown, as a user who turned "Hide on startup" off sees
# it: in an empty home, and in a big one (20 000 bookmarks in the folder the Favorites tab
# shows first, and 10 000 download tasks, scheduled for a day that never comes during the
# run so that none of them starts).
empty_home="$TARNWICK_HOME" marks_home="$work/marks-home" big_home="$work/big-home"
mkdir -p "$marks_home" "$big_home"
TARNWICK_HOME="$marks_home" "$build/bench/ui/tw_bench_ui_big_home" 20000 >/dev/null
TARNWICK_HOME="$big_home" "$build/bench/ui/tw_bench_ui_big_home" 20000 >/dev/null
for ((i = 1; i <= 10000; ++i)); do echo "http://127.0.0.1:9/files/file$i.bin"; done >"$work/urls"
TARNWICK_HOME="$big_home" "$build/tools/twdl" add --at '2099-01-01 00:00' -i "$work/urls" \
    "$work/downloads" >/dev/null
for home in "$empty_home" "$marks_home" "$big_home"; do
    TARNWICK_HOME="$home" "$build/tools/twreg" set 'HKCU\Software\Halvane\Tarnwick\3.0\Main' \
        "Hide on startup" sz no >/dev/null ||
        echo "note: twreg not built; tarnwick starts with its default settings" >&2
done

bench="$build/bench/ui/tw_bench_ui_startup"
floor="$build/bench/ui/tw_bench_ui_floor"
program="$build/ui/tarnwick"
# One start: the time to the mapped window and the time until the UI thread is idle, in ms.
start_ms() { # HOME TITLE PROGRAM
    TARNWICK_HOME="$1" "${priority[@]}" "$bench" --runs 1 --idle 0 "$2" 400 "$3" |
        sed -n 's/.*start median \([0-9]*\) ms.*UI idle median \([0-9]*\) ms.*/\1 \2/p'
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# One start of each in turn, run after run, so that a change in the machine (other work, a
# virtual processor put to sleep) hits all alike; then the medians and the ratios.
declare -A mapped idle mapped_median idle_median
kinds=(floor empty marks big)
for ((run = 0; run < 3 * runs; ++run)); do
    for kind in "${kinds[@]}"; do
        case $kind in
        floor) times=$(start_ms "$empty_home" Floor "$floor") ;;
        empty) times=$(start_ms "$empty_home" Tarnwick "$program") ;;
        marks) times=$(start_ms "$marks_home" Tarnwick "$program") ;;
        big) times=$(start_ms "$big_home" Tarnwick "$program") ;;
        esac
        mapped[$kind]+="${times% *} " idle[$kind]+="${times#* } "
    done
done
for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2086
    m=$(median ${mapped[$kind]}) i=$(median ${idle[$kind]})
    printf '%-6s window median %s ms, UI idle median %s ms\n' "$kind" "$m" "$i"
    printf '         window: %s\n         idle:   %s\n' "${mapped[$kind]}" "${idle[$kind]}"
    mapped_median[$kind]=$m idle_median[$kind]=$i
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "$((3 * runs)) alternating runs; empty home over floor:" \
    "window $(ratio "${mapped_median[empty]}" "${mapped_median[floor]}")," \
    "UI idle $(ratio "${idle_median[empty]}" "${idle_median[floor]}")"
# Idle memory: one more start of each, left alone for 10 s.
TARNWICK_HOME="$empty_home" "${priority[@]}" "$bench" --runs 1 Floor 400 "$floor"
TARNWICK_HOME="$empty_home" "${priority[@]}" "$bench" --runs 1 Tarnwick 400 "$program"
TARNWICK_HOME="$marks_home" "${priority[@]}" "$bench" --runs 1 Tarnwick 400 "$program"
TARNWICK_HOME="$big_home" "${priority[@]}" "$bench" --runs 1 Tarnwick 400 "$program"
