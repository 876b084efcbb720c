#!/usr/bin/env bash
# The action thread's figures next to their references:
#   COUNT (default 1000) failure events, one e-mail each, through the action
#   thread, vs a Python smtplib loop sending the same texts, both to the
#   Python SMTP sink of bench/mail;
#   UPDATES (default 2047) results handled by the report thread with the
#   e-mail action on against a server that never answers, vs actions off;
#   STARTS (default 1000) program starts through the program action, three
#   expanded arguments each, vs Python's subprocess.Popen in a new session.
# Usage: [COUNT=n] [UPDATES=n] [STARTS=n] bench/actions/run_side_by_side.sh [build dir, default build/release]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
bench=$build/bench/action_bench
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
waitport() { for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$1) 2>/dev/null && return; sleep 0.2; done; }

count=${COUNT:-1000}
port=$(freeport)
python3 "$here/../mail/sink.py" "$port" &
pids+=($!)
waitport "$port"
echo "== $count failure events, one e-mail each, to the Python sink"
echo "  action thread + libquillet: $("$bench" mail 127.0.0.1 "$port" "$count")"
echo "  python smtplib:             $(python3 "$here/smtplib_events.py" 127.0.0.1 "$port" "$count")"

updates=${UPDATES:-2047}
silent=$(freeport)
# Accepts connections (the kernel does, from the backlog) and never speaks.
python3 -c 'import socket,sys,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1); s.bind(("127.0.0.1",int(sys.argv[1]))); s.listen(4096); time.sleep(3600)' "$silent" &
pids+=($!)
waitport "$silent"
echo "== $updates updates on the report thread"
echo "  actions off:                $("$bench" report "$updates")"
echo "  e-mail on, silent server:   $("$bench" report "$updates" "$silent")"

starts=${STARTS:-1000}
echo "== $starts starts of /bin/true with three arguments"
echo "  program action:             $("$bench" run "$starts" /bin/true)"
echo "  python Popen:               $(python3 "$here/popen_starts.py" "$starts" /bin/true)"
