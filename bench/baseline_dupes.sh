#!/usr/bin/env bash
# A plain duplicate-file search with the standard tools, as a baseline for compare_folder on the
# same tree: list every file with its size, keep the files whose size occurs more than once, take
# the MD5 digest of each of those (in parallel, JOBS at a time), and print the runs of equal
# digests. It reads every candidate file whole.
#
# Usage: baseline_dupes.sh <folder> [JOBS]     (JOBS defaults to the number of cores)
set -euo pipefail
root=$1
jobs=${2:-$(nproc)}

find "$root" -type f -printf '%s\t%p\n' |
    awk -F'\t' '{ count[$1]++; paths[$1] = paths[$1] $2 "\n" }
                END { for (s in count) if (count[s] > 1) printf "%s", paths[s] }' |
    xargs -d '\n' -r -P "$jobs" -n 512 md5sum |
    sort |
    uniq -w32 --all-repeated=separate
