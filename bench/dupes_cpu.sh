#!/usr/bin/env bash
# The CPU time (user + system seconds) of a whole duplicates comparison, `compare_folder --kind
# duplicates --quiet`, for one or more builds side by side on the same folder, warm and cold, with
# the plain tools (baseline_dupes.sh: find, awk, md5sum) beside them. Every round runs each
# build once, in turn, so that a busy machine weighs on all of them alike; the report gives each
# one's median and its ratio to the first build's.
#
# Cold rounds drop the page cache before each run (echo 3 > /proc/sys/vm/drop_caches), which
# needs root; without it they are skipped and the report says so. Warm rounds read the folder
# once beforehand.
#
# Usage: dupes_cpu.sh <folder> <rounds> <compare_folder> [<compare_folder> ...]
#   e.g. dupes_cpu.sh /work/benchdata/small100k 5 \
#            ../engine-base/build/bench/bench/compare_folder build/bench/bench/compare_folder
set -euo pipefail
folder=$1
rounds=$2
shift 2
builds=("$@")
here=$(cd "$(dirname "$0")" && pwd)

# User + system seconds of one command, its output discarded.
cpu_seconds() {
    local out
    out=$(mktemp)
    /usr/bin/time -f '%U %S' -o "$out" "$@" >/dev/null 2>&1
    awk '{ printf "%.3f\n", $1 + $2 }' "$out"
    rm -f "$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

can_drop_caches() { [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; }

declare -A times
for mode in warm cold; do
    if [ "$mode" = cold ] && ! can_drop_caches; then
        echo "cold: skipped (the page cache cannot be dropped here)"
        continue
    fi
    [ "$mode" = warm ] && find "$folder" -type f -print0 | xargs -0 cat >/dev/null
    for ((round = 1; round <= rounds; round++)); do
        for index in "${!builds[@]}"; do
            [ "$mode" = cold ] && can_drop_caches
            times[$mode,$index]+="$(cpu_seconds "${builds[$index]}" "$folder" --kind duplicates --quiet) "
        done
        [ "$mode" = cold ] && can_drop_caches
        times[$mode,plain]+="$(cpu_seconds "$here/baseline_dupes.sh" "$folder" 1) "
    done
    first=$(tr ' ' '\n' <<<"${times[$mode,0]}" | grep . | median)
    for index in "${!builds[@]}"; do
        m=$(tr ' ' '\n' <<<"${times[$mode,$index]}" | grep . | median)
        printf '%s\t%s\tmedian %.3f s\tratio %.2f\truns %s\n' "$mode" "${builds[$index]}" "$m" \
            "$(awk -v a="$m" -v b="$first" 'BEGIN { print a / b }')" "${times[$mode,$index]}"
    done
    m=$(tr ' ' '\n' <<<"${times[$mode,plain]}" | grep . | median)
    printf '%s\tbaseline_dupes.sh (1 job)\tmedian %.3f s\tratio %.2f\truns %s\n' "$mode" "$m" \
        "$(awk -v a="$m" -v b="$first" 'BEGIN { print a / b }')" "${times[$mode,plain]}"
done
