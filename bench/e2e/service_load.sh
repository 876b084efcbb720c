#!/usr/bin/env bash
# The whole service under load: ITEMS (default 2047, the most one scheduling
# pass takes) ping items of SERVER (default 127.0.0.1; SERVER=::1 compares IPv6) with
# interval 5 on a temporary
# installation root. From the first result on, for DURATION seconds (default
# 120), it samples the wdlsrvc process every second:
#   - resident memory (VmRSS);
#   - processor time (user + system), in total and per thread, per minute;
#   - checks completed per minute: an item's result time in the result file
#     changes once per completed check, and no item is checked twice within
#     a second, so polling the file every second sees every check;
#   - the bursts of results: passes run only on a quiet tick (3 s without
#     messages), at most every 5 s, so results arrive in bursts; the gaps
#     between bursts are the pass cadence.
# Then it compares with what the four ping threads could do (one ping of
# loopback, from checks_bench when it is built) and stops the service,
# timing the stop (a history record for every node).
# Needs root (raw ICMP sockets). The service runs in a network namespace of
# its own when `unshare` is there, so nothing but its loopback is involved.
# Usage: [ITEMS=n] [DURATION=s] [SERVER=addr] bench/e2e/service_load.sh [build dir, default build/release]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
bin="$build/bin"
items=${ITEMS:-2047}
duration=${DURATION:-120}
server=${SERVER:-127.0.0.1}
[ -x "$bin/wdlsrvc" ] || { echo "no $bin/wdlsrvc: build the tree first" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (raw ICMP sockets)" >&2; exit 2; }

work=$(mktemp -d)
root="$work/root"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

for d in server/cfg server/res server/db server/ctrl server/logs; do mkdir -p "$root/$d"; done
export WDL_REGISTRY="$work/registry.ini"
printf '[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nRootDirectory=%s\r\n' "$root" >"$WDL_REGISTRY"

# Root -> one folder -> the items, chained by Next. The default item (section
# 2) notifies nobody; every item inherits its keys.
{
  printf '[2]\r\nDisplayName=Default\r\nInterval=5\r\nErrors2Failure=3\r\n'
  for n in NotifyMailOffline NotifyMailOnline NotifyNetworkOffline NotifyNetworkOnline \
           NotifySmsOffline NotifySmsOnline NotifyPagerOffline NotifyPagerOnline; do
    printf '%s_Enabled=0\r\n' "$n"
  done
  printf 'ParamServer=%s\r\nParam1=1000\r\nParam2=4\r\n' "$server"
  printf '[1]\r\nDisplayName=Root\r\nType=1\r\nChild=1000\r\nNext=0\r\n'
  printf '[1000]\r\nDisplayName=Load\r\nType=1\r\nChild=1001\r\nNext=0\r\n'
  last=$((1000 + items))
  for ((id = 1001; id <= last; id++)); do
    next=$((id < last ? id + 1 : 0))
    printf '[%d]\r\nDisplayName=Ping %d\r\nType=10\r\nInterval=5\r\nParamServer=%s\r\nChild=0\r\nNext=%d\r\n' \
      "$id" "$id" "$server" "$next"
  done
} >"$root/server/cfg/config.wdf"

if command -v unshare >/dev/null && command -v ip >/dev/null; then
  unshare --net sh -c "ip link set lo up && exec '$bin/wdlsrvc' --foreground" >"$work/service.txt" 2>&1 &
else
  "$bin/wdlsrvc" --foreground >"$work/service.txt" 2>&1 &
fi
service_pid=$!
echo "wdlsrvc pid $service_pid, $items ping items of $server, interval 5; measuring for ${duration}s after the first result"

python3 - "$service_pid" "$root/server/res/result.dat" "$duration" "$items" <<'PY'
import os, sys, time

pid, result_file, duration = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
items = int(sys.argv[4])
hz = os.sysconf("SC_CLK_TCK")

def cpu_of(stat_path):
    with open(stat_path) as f:
        s = f.read()
    comm = s[s.index("(") + 1:s.rindex(")")]
    fields = s[s.rindex(")") + 2:].split()
    return comm, (int(fields[11]) + int(fields[12])) / hz  # utime + stime

def threads():
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            comm, cpu = cpu_of(f"/proc/{pid}/task/{tid}/stat")
        except (OSError, ValueError):
            continue
        # Pooled threads differ only by their index: group them by kind.
        kind = comm.rstrip("0123456789") if comm.startswith("CThreadCheck") else comm
        out.setdefault(kind, {})[tid] = cpu
    return out

def rss_kb():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

def results():
    got = {}
    try:
        with open(result_file, "rb") as f:
            data = f.read().decode("utf-8", "replace")
    except OSError:
        return got
    for line in data.splitlines():
        key, eq, value = line.partition("=")
        if not eq or not key.isdigit():
            continue
        fields = value.split("||")
        if len(fields) >= 3 and fields[2].strip() == "0":
            got[int(key)] = int(fields[1] or 0)
    return got

start_wait = time.monotonic()
while not results():
    if time.monotonic() - start_wait > 120:
        sys.exit("no result within 120 s")
    time.sleep(0.2)
first_result_after = time.monotonic() - start_wait

seen = results()
t0 = time.monotonic()
cpu0 = cpu_of(f"/proc/{pid}/stat")[1]
threads0 = threads()
checks = 0
per_item = {}
stamps = []  # result times of the checks counted
rss_max = 0
sample_at, sample_checks, sample_cpu = t0, 0, cpu0
print(f"first result {first_result_after:.1f} s after the measuring began")
print("   t[s]  RSS[MiB]  CPU[s]/10s  checks/10s")
while time.monotonic() - t0 < duration:
    time.sleep(1.0)
    now = results()
    for item, t in now.items():
        if t and seen.get(item) != t:
            checks += 1
            per_item[item] = per_item.get(item, 0) + 1
            stamps.append(t)
    seen.update(now)
    rss = rss_kb()
    rss_max = max(rss_max, rss)
    if time.monotonic() - sample_at >= 10:
        cpu = cpu_of(f"/proc/{pid}/stat")[1]
        print(f"{time.monotonic() - t0:7.0f}  {rss / 1024:8.1f}  {cpu - sample_cpu:10.2f}  {checks - sample_checks:10d}")
        sample_at, sample_checks, sample_cpu = time.monotonic(), checks, cpu

elapsed = time.monotonic() - t0
cpu = cpu_of(f"/proc/{pid}/stat")[1] - cpu0
threads1 = threads()
minutes = elapsed / 60
print()
print(f"window               {elapsed:.0f} s")
print(f"resident memory      {rss_kb() / 1024:.1f} MiB at the end, {rss_max / 1024:.1f} MiB at most")
print(f"processor time       {cpu / minutes:.2f} s per minute ({100 * cpu / elapsed:.1f} % of one core)")
print(f"checks completed     {checks / minutes:.0f} per minute ({len(per_item)} items checked at least once)")
wanted = items * 60 / 5
print(f"checks due           {wanted:.0f} per minute if every item ran every 5 s")
if per_item:
    mean_gap = elapsed / (sum(per_item.values()) / len(per_item))
    print(f"mean time per item   {mean_gap:.1f} s between checks of one item")
print("processor time per thread kind over the window [s]:")
for kind in sorted(threads1):
    used = sum(threads1[kind].values()) - sum(threads0.get(kind, {}).values())
    if used >= 0.005:
        print(f"  {kind:<18} {used:8.2f}  ({len(threads1[kind])} thread(s))")
# Bursts: result seconds closer than 2 s belong to one burst (one pass's
# checks and the outcomes that follow); the gap between burst starts is the
# pass cadence.
secs = sorted(set(stamps))
bursts = []
for s in secs:
    if bursts and s - bursts[-1][1] < 2:
        bursts[-1][1] = s
    else:
        bursts.append([s, s])
if len(bursts) >= 2:
    gaps = [b[0] - a[0] for a, b in zip(bursts, bursts[1:])]
    lengths = [b[1] - b[0] + 1 for b in bursts]
    per_burst = len(stamps) / len(bursts)
    print(f"result bursts        {len(bursts)}: {per_burst:.0f} checks each on average, "
          f"lasting {sum(lengths) / len(lengths):.1f} s; "
          f"{sum(gaps) / len(gaps):.1f} s from one burst to the next (min {min(gaps)}, max {max(gaps)})")
PY

if [ -x "$build/bench/checks_bench" ]; then
  echo
  echo "One ping of loopback (checks_bench):"
  "$build/bench/checks_bench" --benchmark_filter='Ping' --benchmark_min_time=1 2>/dev/null |
    grep -E '^BM_' || true
  echo "(four ping threads at that cost could complete about 4 x 60 s / cost checks per minute)"
fi

echo
begin=$(date +%s.%N)
kill -TERM "$service_pid"
wait "$service_pid" && status=0 || status=$?
end=$(date +%s.%N)
service_pid=""
stops=$(cat "$root"/server/db/*.dat 2>/dev/null | grep -c '|Service is stopped' || true)
printf 'stop                 %.1f s, exit status %s, %s "Service is stopped" history records\n' \
  "$(awk -v a="$begin" -v b="$end" 'BEGIN { print b - a }')" "$status" "$stops"
