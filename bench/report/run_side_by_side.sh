#!/usr/bin/env bash
# Availability reports over a year of history for 2047 items (about 62 MB in
# twelve month files), side by side with awk reading the same files once.
# CPU time is user+sys, best of three. Usage: run_side_by_side.sh [build dir]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/release}
export TZ=EST5EDT,M3.2.0,M11.1.0 LC_ALL=C
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$build/bench/report_make_history" "$work/root"
du -sh "$work/root/server/db"

best() { # label, command...
  local label=$1; shift; local best=""
  for _ in 1 2 3; do
    local t
    t=$( { /usr/bin/time -f "%U %S %e" "$@" >/dev/null; } 2>&1 | tail -1)
    local cpu wall
    cpu=$(awk '{printf "%.2f", $1 + $2}' <<<"$t"); wall=$(awk '{print $3}' <<<"$t")
    if [ -z "$best" ] || awk -v a="$cpu" -v b="${best%% *}" 'BEGIN{exit !(a < b)}'; then
      best="$cpu $wall"; fi
  done
  printf '%-40s cpu %5ss  wall %5ss\n' "$label" ${best}
}
db="$work/root/server/db"
best "wdlreport --summary (year)" "$build/bin/wdlreport" --root "$work/root" --summary \
  --from 2023-01-01 --to 2023-12-31 --output /dev/null
best "awk over the year" awk -F'|' '$3!=2{l[$2]=$3;n++} END{print n}' "$db"/2023*.dat
best "wdlreport --detailed (June)" "$build/bin/wdlreport" --root "$work/root" --detailed \
  --from 2023-06-01 --to 2023-06-30 --output /dev/null
best "awk over June" awk -F'|' '$3!=2{l[$2]=$3;n++} END{print n}' "$db"/202306.dat
