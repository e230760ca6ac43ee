#!/usr/bin/env bash
# The program and twdl on one home, under Xvfb, against one nginx that logs every request.
# 1. `tarnwick` runs with its Download tab in front; `twdl add` of one URL: the time from the
#    add's end until the window shows the change (its picture differs), then `twdl run`: the
#    file fetched once (the server's log) and byte-identical.
# 2. TW_BENCH_ROUNDS (20) rounds, each in a fresh home: 10 tasks added, then `tarnwick` and
#    `twdl run -j 3` started together: every file fetched once and identical, and how many
#    the program ran.
#   bench/download/with_program.sh [build-dir]      (default build/release, a Release build)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
twdl="$build/tools/twdl" twreg="$build/tools/twreg" program="$build/ui/tarnwick"
probe="$(dirname "$0")/x_window.py"
rounds="${TW_BENCH_ROUNDS:-20}"
for p in "$twdl" "$twreg" "$program"; do
    [ -x "$p" ] || { echo "build $p first (cmake -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/deps)" >&2; exit 1; }
. "$(dirname "$0")/ports.sh"

work="$(mktemp -d /tmp/tw-bench-with-program-XXXXXX)"
xvfb_pid="" server_pid="" program_pid=""
cleanup() {
    for pid in "$program_pid" "$server_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
for i in $(seq 10); do head -c 300000 /dev/urandom >"$work/www/f$i.bin"; done
port="$(free_port)"
# 300 KB/s a connection: each file takes a second, so that the program, still starting when
# twdl run takes its first three, finds tasks waiting.
write_nginx_conf "$work/nginx" "$port" "$work/www" \
    "log_format short '\$request_uri \$status \$body_bytes_sent'; access_log $work/nginx/access.log short;" \
    "limit_rate 300000;"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
server_pid=$!
wait_port "$port"

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
read -r display <"$work/display"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

fresh_home() { # round: a new home with its own folders
    export HOME="$work/home$1" TARNWICK_HOME="$work/home$1/tarnwick"
    mkdir -p "$HOME" "$work/out$1"
    local main='HKCU\Software\Halvane\Tarnwick\3.0\Main'
    "$twreg" set "$main" "Hide on startup" sz no >/dev/null
    "$twreg" set "$main" "DM download directory" sz "$work/out$1" >/dev/null
    : >"$work/nginx/access.log"
    kill -USR1 "$server_pid" # nginx reopens its log
}
start_program() {
    "$program" >"$work/program.log" 2>&1 &
    program_pid=$!
}
stop_program() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}
fetches() { # file: requests for it that the server answered
    grep -c "^/$1 " "$work/nginx/access.log" || true
}

# 1. The add shows in the running program's Download tab.
fresh_home tab
start_program
"$probe" wait Tarnwick >/dev/null
# The Download tab, the last of the row at the window's default size of 640 x 480.
"$probe" click Tarnwick 528 19
shown_ms="$("$probe" change Tarnwick "$work/after-add.png" "$twdl" add "http://127.0.0.1:$port/f1.bin")"
[ -n "${TW_BENCH_KEEP:-}" ] && cp "$work/after-add.png" "$TW_BENCH_KEEP"
"$twdl" run >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
stop_program
identical=no
cmp -s "$work/www/f1.bin" "$work/outtab/f1.bin" && identical=yes
echo "tab: the window changed $shown_ms ms after twdl add; fetched $(fetches f1.bin) time(s); identical: $identical"
tab_ok=1
{ [ "$shown_ms" -ge 0 ] && [ "$shown_ms" -le 1000 ] && [ "$(fetches f1.bin)" = 1 ] &&
    [ "$identical" = yes ]; } || tab_ok=0

# 2. The program and twdl run started together on 10 tasks.
good=0
for round in $(seq "$rounds"); do
    fresh_home "$round"
    for i in $(seq 10); do "$twdl" add "http://127.0.0.1:$port/f$i.bin" >/dev/null; done
    start_program
    rc=0
    "$twdl" run -j 3 >"$work/run.log" 2>&1 || rc=$?
    # The program may still be putting its last result in place.
    for _ in $(seq 100); do
        [ "$(ls "$work/out$round" | wc -l)" -ge 10 ] && break
        sleep 0.05
    done
    stop_program
    bad=""
    for i in $(seq 10); do
        n="$(fetches "f$i.bin")"
        [ "$n" = 1 ] || bad+=" f$i.bin fetched $n times;"
        cmp -s "$work/www/f$i.bin" "$work/out$round/f$i.bin" || bad+=" f$i.bin differs;"
    done
    [ "$rc" = 0 ] || bad+=" twdl run exit $rc;"
    by_program="$(grep -c 'Running in another process' "$work/run.log" || true)"
    if [ -z "$bad" ]; then
        good=$((good + 1))
        echo "round $round: 10 files once each, identical ($by_program run by the program)"
    else
        echo "round $round:$bad"
    fi
done
echo "shared: $good of $rounds rounds with every file fetched once and identical"
[ "$tab_ok" = 1 ] && [ "$good" = "$rounds" ]
