#!/usr/bin/env bash
# Adds inputs to a target's seed corpus in fuzz/corpus, keeping only those that reach
# something the seeds there do not (libFuzzer -merge=1), so the repository does not grow
# with inputs that add nothing.
#
#   fuzz/add_seeds.sh TARGET FILE...
#
# Needs the libFuzzer build that fuzz/campaign.sh makes (build/fuzz). Kept files keep their
# names; the others are listed as dropped and left where they are.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
(($# >= 2)) || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
target=$1
shift
program=$(awk -v t="$target" '$1 == t { print $2 }' "$build/fuzz/targets.txt" 2>/dev/null)
[[ -n $program && -x $program ]] ||
    { echo "add_seeds.sh: $target is not built in $build (run fuzz/campaign.sh -n 0 $target)" >&2; exit 1; }
seeds=$root/fuzz/corpus/$target
mkdir -p "$seeds"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/merged" "$work/new"
# The merge names what it keeps by the SHA-1 of the content, which maps it back to the file.
cp -r "$seeds/." "$work/merged/"
for file in "$@"; do
    cp "$file" "$work/new/$(sha1sum <"$file" | cut -d' ' -f1)"
done
"$program" -merge=1 "$work/merged" "$work/new" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; exit 1; }
for file in "$@"; do
    if [[ -f $work/merged/$(sha1sum <"$file" | cut -d' ' -f1) ]]; then
        cp "$file" "$seeds/"
        echo "kept    $file"
    else
        echo "dropped $file (nothing new)"
    fi
done
