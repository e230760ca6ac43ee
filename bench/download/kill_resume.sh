#!/usr/bin/env bash
# Kill and resume: twdl downloads a file over a throttled line and is killed with SIGKILL at
# random moments, then started again, over and over; at the end the file must be
# byte-identical to the source (sha256) and the registry must hold the task exactly once.
#   bench/download/kill_resume.sh TWDL [PROTOCOL...]     (PROTOCOL: http, ftp; both by default)
# TW_KILLS (50) kills per protocol, TW_SIZE_MB (50) file size, TW_RATE (bytes a second the
# server sends on each connection; by default the size over about 1.6 s per kill), TW_TWREG
# (twreg beside TWDL by default). Servers: nginx (limit_rate) and pyftpdlib (throttled),
# on 127.0.0.1 and free ports, configured in a temporary directory.
set -euo pipefail

twdl="${1:?usage: kill_resume.sh TWDL [http] [ftp]}"
shift
protocols=("$@")
[ ${#protocols[@]} -gt 0 ] || protocols=(http ftp)
root="$(cd "$(dirname "$0")/../.." && pwd)"
twreg="${TW_TWREG:-$(dirname "$twdl")/twreg}"
kills="${TW_KILLS:-50}"
size_mb="${TW_SIZE_MB:-50}"
size=$((size_mb * 1024 * 1024))
rate="${TW_RATE:-$((size * 10 / 16 / kills))}"
. "$(dirname "$0")/ports.sh"

work="$(mktemp -d /tmp/tw-kill-resume-XXXXXX)"
server_pid=""
runner_pid=""
cleanup() {
    [ -n "$runner_pid" ] && kill -9 "$runner_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www"
head -c "$size" /dev/urandom > "$work/www/file.bin"
expected="$(sha256sum < "$work/www/file.bin" | cut -d' ' -f1)"


# A file only this run serves: what answers on the port is this run's nginx, not the server
# of another program that took the port between the pick and nginx's start.
token="$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
printf '%s' "$token" > "$work/www/token"

# Until this run's nginx answers on the port (0) or has ended (1).
wait_own_nginx() {
    while kill -0 "$server_pid" 2>/dev/null; do
        "$python" -c "import sys, urllib.request
sys.exit(urllib.request.urlopen('http://127.0.0.1:$1/token', timeout=5).read().decode() != '$token')" \
            2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

start_server() { # protocol -> sets server_pid and url
    if [ "$1" = http ]; then
        local port
        for _ in 1 2 3 4 5; do
            port="$(free_port)"
            write_nginx_conf "$work/nginx" "$port" "$work/www" "access_log off;" "limit_rate $rate;"
            nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
            server_pid=$!
            wait_own_nginx "$port" && break
            wait "$server_pid" 2>/dev/null || true
            server_pid=""
        done
        [ -n "$server_pid" ] || { echo "http: nginx did not start"; cat "$work/nginx/error.log"; return 1; }
        url="http://127.0.0.1:$port/file.bin"
    else
        # pyftpdlib picks a free port itself and tells it on its first line.
        rm -f "$work/ftp.port"
        mkfifo "$work/ftp.port"
        "$python" "$root/tests/fixtures/pyftpd_server.py" --root "$work/www" --port 0 \
            --rate "$rate" > "$work/ftp.port" &
        server_pid=$!
        local port=""
        read -r port < "$work/ftp.port" || true
        [ -n "$port" ] || { echo "ftp: pyftpdlib did not start"; return 1; }
        url="ftp://127.0.0.1:$port/file.bin"
    fi
}

stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

run_protocol() {
    local protocol="$1" home="$work/home-$1" out="$work/out-$1"
    mkdir -p "$home" "$out"
    export TARNWICK_HOME="$home"
    local main='HKCU\Software\Halvane\Tarnwick\3.0\Main'
    "$twreg" set "$main" "DM data directory" sz "$home/data" > /dev/null
    "$twreg" set "$main" "DM download directory" sz "$out" > /dev/null
    "$twreg" set "$main" "DM retry count" dword 1000 > /dev/null
    "$twreg" set "$main" "DM recovery time" dword 0 > /dev/null
    start_server "$protocol"
    "$twdl" add "$url" "$out" > /dev/null
    local done_kills=0 finished=0
    while [ "$done_kills" -lt "$kills" ]; do
        "$twdl" run > "$work/run.log" 2>&1 &
        runner_pid=$!
        # A random moment between 0.2 and 1.2 seconds into the run.
        sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.2 + r / 32767 }')"
        if ! kill -0 "$runner_pid" 2>/dev/null; then
            local code=0
            wait "$runner_pid" || code=$?
            runner_pid=""
            [ "$code" = 0 ] || { echo "$protocol: twdl run failed ($code):"; cat "$work/run.log"; return 1; }
            finished=1
            break
        fi
        kill -9 "$runner_pid"
        wait "$runner_pid" 2>/dev/null || true
        runner_pid=""
        done_kills=$((done_kills + 1))
    done
    [ "$finished" = 1 ] || "$twdl" run > "$work/run.log" 2>&1 || { cat "$work/run.log"; return 1; }
    stop_server
    local actual tasks
    actual="$(sha256sum < "$out/file.bin" 2>/dev/null | cut -d' ' -f1)" || true
    tasks="$("$twdl" list | grep -c "^ *[0-9]")"
    local status="ok"
    [ "$actual" = "$expected" ] || status="MISMATCH"
    [ "$tasks" = 1 ] || status="$status, $tasks tasks in the registry"
    echo "$protocol: $done_kills kills, $size_mb MB at $rate B/s per connection, sha256 $status, tasks $tasks"
    [ "$status" = ok ]
}

result=0
for protocol in "${protocols[@]}"; do
    run_protocol "$protocol" || result=1
done
exit "$result"
