#!/usr/bin/env bash
# Lists what took longest in the last build of a build folder, from ninja's own
# log: the compile of each object (and each precompiled header and link), in
# seconds, slowest first, then the total.
#   scripts/slowest-objects.sh [build/test] [count]
set -euo pipefail
dir=${1:-build/test}
count=${2:-20}
log="$dir/.ninja_log"
[ -f "$log" ] || { echo "no $log: build there first" >&2; exit 1; }
# A step rebuilt later appears again in the log: keep its last entry.
steps=$(awk -F'\t' '!/^#/ { t[$4] = ($2 - $1) / 1000 }
  END { for (o in t) printf "%8.1f  %s\n", t[o], o }' "$log")
sort -rn <<<"$steps" | head -n "$count"
awk '{ s += $1 } END { printf "%8.1f  in all (CPU seconds of the steps, not wall time)\n", s }' <<<"$steps"
