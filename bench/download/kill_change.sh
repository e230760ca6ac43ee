#!/usr/bin/env bash
# Kill and change: twdl downloads a file over a throttled line and is killed with SIGKILL at
# a random moment; the server's file is then replaced by a new version (another size or
# time), and the next run must deliver the new version whole, not the old one's start with
# the new one's rest. Every round uses a fresh task; at the end each result must match the
# new version's sha256.
#   bench/download/kill_change.sh TWDL
# TW_ROUNDS (50), TW_SIZE_KB (3072), TW_RATE (bytes a second per connection, 1000000).
set -euo pipefail

twdl="${1:?usage: kill_change.sh TWDL}"
twreg="${TW_TWREG:-$(dirname "$twdl")/twreg}"
rounds="${TW_ROUNDS:-50}"
size=$(( ${TW_SIZE_KB:-3072} * 1024 ))
rate="${TW_RATE:-1000000}"
. "$(dirname "$0")/ports.sh"

work="$(mktemp -d /tmp/tw-kill-change-XXXXXX)"
server_pid=""
runner_pid=""
cleanup() {
    [ -n "$runner_pid" ] && kill -9 "$runner_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/out"
export TARNWICK_HOME="$work/home"
main='HKCU\Software\Halvane\Tarnwick\3.0\Main'
"$twreg" set "$main" "DM data directory" sz "$work/data" > /dev/null
"$twreg" set "$main" "DM download directory" sz "$work/out" > /dev/null
"$twreg" set "$main" "DM retry count" dword 100 > /dev/null
"$twreg" set "$main" "DM recovery time" dword 0 > /dev/null
port="$(free_port)"
write_nginx_conf "$work/nginx" "$port" "$work/www" "access_log off;" "limit_rate $rate;"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
server_pid=$!
wait_port "$port"

whole=0 killed=0
for round in $(seq 1 "$rounds"); do
    name="file$round.bin"
    head -c "$size" /dev/urandom > "$work/www/$name"
    touch -d '2020-01-01 00:00:00' "$work/www/$name"
    "$twdl" add "http://127.0.0.1:$port/$name" "$work/out" > /dev/null
    "$twdl" run > "$work/run.log" 2>&1 &
    runner_pid=$!
    # A random moment between 0.1 and 1.5 seconds into the transfer.
    sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.1 + 1.4 * r / 32767 }')"
    kill -9 "$runner_pid" 2>/dev/null || true
    wait "$runner_pid" 2>/dev/null || true
    runner_pid=""
    if [ -e "$work/out/$name" ]; then
        echo "round $round: finished before the kill (a slower TW_RATE helps)"
        whole=$((whole + 1))
        continue
    fi
    killed=$((killed + 1))
    # The new version: other bytes, sometimes another size, always another time.
    new_size=$(( size - (RANDOM % 2) * 4096 ))
    head -c "$new_size" /dev/urandom > "$work/www/$name.new"
    mv "$work/www/$name.new" "$work/www/$name"
    "$twdl" run > "$work/run.log" 2>&1 || { echo "round $round: twdl run failed"; cat "$work/run.log"; exit 1; }
    if cmp -s "$work/www/$name" "$work/out/$name"; then
        whole=$((whole + 1))
    else
        echo "round $round: the result is not the new version"
    fi
done
echo "kill_change: $rounds rounds ($killed killed mid-run), new version whole in $whole"
[ "$whole" = "$rounds" ]
