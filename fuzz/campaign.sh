#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a number of CPU-minutes each, with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and prints a table of what
# each did.
#
#   fuzz/campaign.sh [-n MINUTES] [-j JOBS] [-k FINDINGS] [--no-build] [TARGET...]
#
#   -n MINUTES   CPU-minutes per target (default 10, or $TW_FUZZ_MINUTES)
#   -j JOBS      targets fuzzed at once (default 2)
#   -k FINDINGS  stop a target after this many findings (default 5)
#   --no-build   use the fuzzers already built
#
# libFuzzer's -max_total_time counts wall time, which on a busy machine is far more than the
# fuzzer gets to run, so the script reads the fuzzer's own CPU time from /proc and stops it
# (SIGINT) when the budget is spent. A run that ends early on a finding is started again
# and the CPU time adds up over the runs.
#
# Everything it writes is below build/ (nothing in the repository changes):
#   build/fuzz                       the build (clang, -DTW_FUZZ=ON -DTW_SANITIZE=ON)
#   build/fuzz-corpus/TARGET         the grown corpus (fuzz/corpus/TARGET is read as seeds)
#   build/fuzz-findings/TARGET       crash-*, leak-*, timeout-*, oom-* inputs and run logs
#   build/fuzz-findings/summary.txt  the table
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
corpora=$root/build/fuzz-corpus
findings=$root/build/fuzz-findings
minutes=${TW_FUZZ_MINUTES:-10}
jobs=2
max_findings=5
do_build=1
targets=()

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit "$1"
}

while (($#)); do
    case $1 in
    -n) minutes=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -k) max_findings=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h | --help) usage 0 ;;
    -*) echo "campaign.sh: unknown option $1" >&2; usage 2 ;;
    *) targets+=("$1"); shift ;;
    esac
done
[[ $minutes =~ ^[0-9]+([.][0-9]+)?$ && $jobs =~ ^[1-9][0-9]*$ && $max_findings =~ ^[1-9][0-9]*$ ]] ||
    { echo "campaign.sh: -n, -j and -k take positive numbers" >&2; exit 2; }

configure_and_build() {
    if [[ ! -f $build/build.ninja ]]; then
        # -O1 keeps the fuzzers fast; Debug keeps assertions (no NDEBUG).
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 -DTW_FUZZ=ON -DTW_SANITIZE=ON -DTW_BENCH=OFF
    else
        cmake "$build" >/dev/null
    fi
    # shellcheck disable=SC2046
    nice -n 10 cmake --build "$build" -j "$jobs" --target $(cut -d' ' -f1 "$build/fuzz/targets.txt")
}

program_of() {
    awk -v t="$1" '$1 == t { print $2 }' "$build/fuzz/targets.txt"
}

# CPU time (user + system, in clock ticks) the process has used so far; empty once it is gone.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) } # fields after the command name, which may hold spaces
    read -r -a fields <<<"$stat"
    echo $((fields[11] + fields[12]))
}

count_findings() {
    find "$1" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l
}

# Executions one run made: libFuzzer's final stats, or else its last status line.
run_execs() {
    local n
    n=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$1" | tail -1)
    [[ -n $n ]] || n=$(sed -n 's/^#\([0-9]*\)[[:space:]].*/\1/p' "$1" | tail -1)
    echo "${n:-0}"
}

# One libFuzzer run; stops it when the target's CPU budget is reached. Prints the CPU ticks
# the run used.
run_once() {
    local target=$1 used=$2 budget=$3 log=$4
    local out=$findings/$target seeds=$root/fuzz/corpus/$target
    local args=(-artifact_prefix="$out/" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048
        -use_value_profile=1 -max_len=16384)
    [[ -f $root/fuzz/dict/$target.dict ]] && args+=(-dict="$root/fuzz/dict/$target.dict")
    local dirs=("$corpora/$target")
    [[ -d $seeds ]] && dirs+=("$seeds")
    nice -n 10 "$(program_of "$target")" "${args[@]}" "${dirs[@]}" >"$log" 2>&1 &
    local pid=$! ticks=0 now
    echo "$pid" >"$out/pid"
    while now=$(cpu_ticks "$pid") && [[ -n $now ]]; do
        ticks=$now
        if ((used + ticks >= budget)); then
            kill -INT "$pid" 2>/dev/null || true
            break
        fi
        sleep 1
    done
    wait "$pid" 2>/dev/null || true
    rm -f "$out/pid"
    # The last second before the fuzzer ended on its own is not seen above; the shell's
    # account of its waited-for children has it exactly.
    local child
    child=$(times | tail -1)
    echo "$ticks $child"
}

seconds_of() { # "1m2.500s" -> 62.500
    local t=$1
    awk -v m="${t%%m*}" -v s="${t#*m}" 'BEGIN { sub(/s$/, "", s); printf "%.3f", m * 60 + s }'
}

fuzz_target() {
    local target=$1
    local out=$findings/$target bin
    bin=$(program_of "$target")
    mkdir -p "$out" "$corpora/$target"
    if [[ -z $bin || ! -x $bin ]]; then
        echo "$target 0 0 0 not-built" >"$out/result"
        return
    fi
    local hz budget used=0 execs=0 run=0 status=done
    hz=$(getconf CLK_TCK)
    budget=$(awk -v m="$minutes" -v hz="$hz" 'BEGIN { printf "%d", m * 60 * hz }')
    local before
    before=$(count_findings "$out")
    while ((used < budget)); do
        run=$((run + 1))
        local log=$out/run-$run.log
        local result polled child_user child_sys exact
        # A subshell per run, so that `times` accounts for this fuzzer alone.
        result=$(run_once "$target" "$used" "$budget" "$log")
        read -r polled child_user child_sys _ <<<"$result"
        exact=$(awk -v u="$(seconds_of "$child_user")" -v s="$(seconds_of "$child_sys")" \
            -v hz="$hz" 'BEGIN { printf "%d", (u + s) * hz }')
        ((exact > polled)) || exact=$polled
        used=$((used + exact))
        execs=$((execs + $(run_execs "$log")))
        local found=$(($(count_findings "$out") - before))
        if ((found >= max_findings)); then
            status="stopped after $found findings"
            break
        fi
        if ((used < budget)) && ! grep -q '^artifact_prefix\|Test unit written to' "$log"; then
            # Ended early without leaving an input behind: a fault of the set-up, not of
            # the target. Show it rather than spin.
            status="failed (see $log)"
            break
        fi
    done
    local found=$(($(count_findings "$out") - before))
    local corpus_size
    corpus_size=$(find "$corpora/$target" -type f | wc -l)
    echo "$target $(awk -v t="$used" -v hz="$hz" 'BEGIN { printf "%.1f", t / hz / 60 }') $execs" \
        "$found $corpus_size $run $status" >"$out/result"
}

stop_all() {
    local f
    for f in "$findings"/*/pid; do
        [[ -f $f ]] && kill -INT "$(cat "$f")" 2>/dev/null || true
    done
    exit 130
}

print_table() {
    {
        printf '%-30s %8s %12s %9s %7s %5s  %s\n' target CPU-min runs findings corpus starts status
        local t
        for t in "${targets[@]}"; do
            local r=$findings/$t/result
            [[ -f $r ]] || { printf '%-30s %s\n' "$t" "(no result)"; continue; }
            local name cpu execs found corpus starts status
            read -r name cpu execs found corpus starts status <"$r"
            printf '%-30s %8s %12s %9s %7s %5s  %s\n' "$name" "$cpu" "$execs" "$found" \
                "$corpus" "$starts" "$status"
        done
        echo
        echo "Findings (if any) are in $findings/TARGET; replay one with"
        echo "  PROGRAM FILE (the programs are listed in $build/fuzz/targets.txt)"
    } | tee "$findings/summary.txt"
}

cd "$root"
((do_build)) && configure_and_build
[[ -f $build/fuzz/targets.txt ]] || { echo "campaign.sh: $build is not configured" >&2; exit 1; }
((${#targets[@]})) || mapfile -t targets < <(cut -d' ' -f1 "$build/fuzz/targets.txt")
mkdir -p "$findings" "$corpora"
trap stop_all INT TERM

echo "Fuzzing ${#targets[@]} targets for $minutes CPU-minutes each, $jobs at a time"
for t in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    echo "$(date +%T) start $t"
    fuzz_target "$t" &
done
wait
print_table
