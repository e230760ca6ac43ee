#!/usr/bin/env bash
# Download throughput of twdl against curl and aria2c on loopback, side by side: a large
# file from nginx over HTTP (twdl, curl -o FILE, aria2c -x1) and over FTP from vsftpd (or
# pyftpdlib when vsftpd will not run) (twdl, curl ftp://). The programs take turns, round
# after round, so that load from elsewhere hits all alike; each figure is the median of the
# rounds, in MiB/s, with the ratio of twdl to curl. After each run (outside its time) the
# file is compared byte for byte with the served one: twdl sizes its file before it writes,
# so a matching size alone would prove nothing.
#   bench/download/throughput.sh [build-dir]      (default build/release, a Release build)
# TW_BENCH_ROUNDS (5), TW_BENCH_MB (1024), TW_BENCH_FTP=0 skips FTP.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
twdl="$build/tools/twdl"
twreg="$build/tools/twreg"
rounds="${TW_BENCH_ROUNDS:-5}"
size_mb="${TW_BENCH_MB:-1024}"
for program in "$twdl" "$twreg"; do
    [ -x "$program" ] || { echo "build $program first (cmake -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "curl is missing (scripts/deps)" >&2; exit 1; }
. "$(dirname "$0")/ports.sh"

work="$(mktemp -d /tmp/tw-bench-dl-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/out" "$work/nginx" "$work/vsftpd/empty"
head -c $((size_mb * 1024 * 1024)) /dev/urandom > "$work/www/large.bin"
chmod 755 "$work" "$work/www" && chmod 644 "$work/www/large.bin"
bytes=$(stat -c %s "$work/www/large.bin")


http_port="$(free_port)"
write_nginx_conf "$work/nginx" "$http_port" "$work/www" "access_log off; sendfile on; tcp_nopush on;"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
wait_port "$http_port"
http_url="http://127.0.0.1:$http_port/large.bin"

ftp_url=""
ftp_server=""
if [ "${TW_BENCH_FTP:-1}" != 0 ]; then
    ftp_port="$(free_port)"
    if [ -x /usr/sbin/vsftpd ]; then
        cat > "$work/vsftpd/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$ftp_port
background=NO
anonymous_enable=YES
no_anon_password=YES
local_enable=NO
write_enable=NO
anon_root=$work/www
run_as_launching_user=YES
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$work/vsftpd/empty
pasv_enable=YES
pasv_address=127.0.0.1
xferlog_enable=NO
syslog_enable=NO
CONF
        /usr/sbin/vsftpd "$work/vsftpd/vsftpd.conf" &
        pids+=($!)
        wait_port "$ftp_port" && ftp_server=vsftpd
    fi
    if [ -z "$ftp_server" ]; then
        "$python" "$root/tests/fixtures/pyftpd_server.py" --root "$work/www" --port "$ftp_port" > /dev/null &
        pids+=($!)
        wait_port "$ftp_port" && ftp_server=pyftpdlib
    fi
    ftp_url="ftp://127.0.0.1:$ftp_port/large.bin"
fi

now() { date +%s.%N; }

# Fails the benchmark when a contender's file is not the served one.
same_file() { # contender
    cmp -s "$work/www/large.bin" "$work/out/large.bin" || { echo "$1: the downloaded file differs from the served one" >&2; exit 1; }
}

# Each runner downloads the URL into $work/out and prints the seconds it took.
run_twdl() {
    local home="$work/home"
    rm -rf "$home" "$work/out" && mkdir -p "$home" "$work/out"
    local main='HKCU\Software\Halvane\Tarnwick\3.0\Main'
    TARNWICK_HOME="$home" "$twreg" set "$main" "DM data directory" sz "$work/out/data" > /dev/null
    TARNWICK_HOME="$home" "$twdl" add "$1" "$work/out" > /dev/null
    local start; start=$(now)
    TARNWICK_HOME="$home" "$twdl" run > /dev/null
    local end; end=$(now)
    same_file twdl
    echo "$end - $start" | bc -l
}
run_curl() {
    rm -rf "$work/out" && mkdir -p "$work/out"
    local start; start=$(now)
    curl -s -o "$work/out/large.bin" "$1"
    local end; end=$(now)
    same_file curl
    echo "$end - $start" | bc -l
}
run_aria2c() {
    rm -rf "$work/out" && mkdir -p "$work/out"
    local start; start=$(now)
    aria2c -q -x1 --file-allocation=none --allow-overwrite=true -d "$work/out" -o large.bin "$1"
    local end; end=$(now)
    same_file aria2c
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
rate() { echo "$bytes / $1 / 1048576" | bc -l | xargs printf "%.0f"; }

declare -A times
contenders_http=(twdl curl)
command -v aria2c >/dev/null && contenders_http+=(aria2c)
for round in $(seq "$rounds"); do
    for who in "${contenders_http[@]}"; do
        times[http-$who]+="$(run_"$who" "$http_url") "
    done
    if [ -n "$ftp_url" ]; then
        for who in twdl curl; do
            times[ftp-$who]+="$(run_"$who" "$ftp_url") "
        done
    fi
done

report() { # protocol contenders...
    local protocol="$1"; shift
    local curl_time; curl_time=$(echo "${times[$protocol-curl]}" | tr ' ' '\n' | grep . | median)
    for who in "$@"; do
        local t; t=$(echo "${times[$protocol-$who]}" | tr ' ' '\n' | grep . | median)
        printf "%-5s %-7s median %6.3f s  %5s MiB/s  %.2fx curl   (runs: %s)\n" "$protocol" "$who" "$t" \
            "$(rate "$t")" "$(echo "$curl_time / $t" | bc -l)" "${times[$protocol-$who]}"
    done
}
echo "$size_mb MB on loopback, $rounds alternating rounds"
report http "${contenders_http[@]}"
[ -n "$ftp_url" ] && { echo "FTP server: $ftp_server"; report ftp twdl curl; }
exit 0
