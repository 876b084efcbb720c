#!/usr/bin/env bash
# Runs the mail benchmarks next to their references:
#   base64 of 64 MiB random data with 76-column lines vs coreutils base64 -w76
#   quoted-printable of 64 MiB text vs Python quopri
#   COUNT (default 1000) small messages, one SmtpMail each, vs a Python
#   smtplib loop, against a Python SMTP sink, or OpenSMTPD with PEER=mta
#   (root; it answers each message in about 0.2 s, so that run is long)
#   the same with STARTTLS (certificate checked) and AUTH, against aiosmtpd
#   (tests/mail/smtp_server.py) vs smtplib's starttls() and login()
# Usage: [PEER=mta] [COUNT=n] bench/mail/run_side_by_side.sh [build dir, default build/dev]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/dev}
bench=$build/bench
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

timeit() { # wall and CPU (user + system) seconds of the command, output discarded
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
wall = time.monotonic() - start
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3fs wall, %.3fs cpu" % (wall, ru.ru_utime + ru.ru_stime))
PY
}

head -c $((64 * 1024 * 1024)) /dev/urandom > "$work/random.bin"
python3 - "$work/text.txt" <<'PY'
import random, sys
random.seed(1)
words = ["monitor", "server", "caf\u00e9", "down", "=", "check", "Gr\u00fc\u00dfe", "ok", "disk"]
out = []
size = 0
while size < 64 * 1024 * 1024:
    line = " ".join(random.choice(words) for _ in range(random.randint(3, 30))) + "\r\n"
    out.append(line)
    size += len(line.encode())
open(sys.argv[1], "w", encoding="utf-8", newline="").write("".join(out))
PY

echo "== base64, 64 MiB random, 76-column lines"
echo "  libquillet, whole file in memory: $(timeit "$bench/mail_encode_bench" base64 "$work/random.bin")"
echo "  libquillet, streamed in blocks:   $(timeit "$bench/mail_encode_bench" base64-stream "$work/random.bin")"
echo "  coreutils base64 -w76:            $(timeit base64 -w76 "$work/random.bin")"

echo "== quoted-printable, 64 MiB text"
echo "  libquillet:                        $(timeit "$bench/mail_encode_bench" qp "$work/text.txt")"
echo "  python3 -m quopri (binascii, C):   $(timeit python3 -m quopri "$work/text.txt")"
# quopri's own Python encoder, as used when binascii lacks b2a_qp.
echo "  python3 quopri, pure Python:       $(timeit python3 -c 'import quopri, sys; quopri.b2a_qp = None; quopri.encode(open(sys.argv[1], "rb"), sys.stdout.buffer, False)' "$work/text.txt")"

echo "== small messages, one connection each"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
count=${COUNT:-1000}
if [ "${PEER:-sink}" = mta ]; then
  chmod 755 "$work"; mkdir "$work/Maildir"; chown nobody "$work/Maildir"
  echo "@ nobody" > "$work/vusers"
  cat > "$work/smtpd.conf" <<CONF
table vusers file:$work/vusers
action "deliver" maildir "$work/Maildir" virtual <vusers>
match from any for any action "deliver"
listen on 127.0.0.1 port $port
CONF
  smtpd -d -f "$work/smtpd.conf" > "$work/smtpd.log" 2>&1 &
  pids+=($!)
  peer="OpenSMTPD"
else
  python3 "$here/sink.py" "$port" &
  pids+=($!)
  peer="Python sink"
fi
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.2; done
echo "  peer: $peer"
echo "  libquillet: $("$bench/mail_send_bench" 127.0.0.1 "$port" "$count")"
echo "  python smtplib: $(python3 "$here/smtplib_loop.py" 127.0.0.1 "$port" "$count")"

echo "== small messages, one connection each, STARTTLS and AUTH"
src=$(cd "$here/../.." && pwd)
mkdir "$work/certs" "$work/out"
sh "$src/tests/mail/make_certs.sh" "$work/certs"
tport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/python3 "$src/tests/mail/smtp_server.py" --port "$tport" --mode starttls \
  --cert "$work/certs/good.pem" --key "$work/certs/good.key" --user bench --password b3nch \
  --out "$work/out" --log /dev/null &
pids+=($!)
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$tport) 2>/dev/null && break; sleep 0.2; done
echo "  peer: aiosmtpd, STARTTLS required"
echo "  libquillet: $("$bench/mail_send_bench" localhost "$tport" "$count" 2 bench b3nch "$work/certs/ca.pem")"
rm -f "$work/out"/*
echo "  python smtplib: $(python3 "$here/smtplib_loop.py" localhost "$tport" "$count" starttls bench b3nch "$work/certs/ca.pem")"
