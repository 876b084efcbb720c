#!/usr/bin/env bash
# Logon checks through the ODBC plug-in against a private PostgreSQL server,
# side by side with isql (unixODBC) and psql doing a logon and "select 1"
# each. Root: the server runs as the postgres user. Usage: [build dir] [N]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/release}
n=${2:-200}
pgbin=/usr/lib/postgresql/15/bin
work=$(mktemp -d); chmod 755 "$work"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
as_pg() { runuser -u postgres -- "$@"; }
cleanup() { as_pg "$pgbin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/pg"; echo admin >"$work/pg/pw"; chown -R postgres: "$work/pg"
as_pg "$pgbin/initdb" -D "$work/pg/data" -U wdladmin --pwfile="$work/pg/pw" \
  --auth-local=trust --auth-host=scram-sha-256 >/dev/null
as_pg "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $work/pg -c fsync=off" start >/dev/null
as_pg psql -h "$work/pg" -p "$port" -U wdladmin -d postgres -qc "create role wdl login password 'pw'"
printf '[PostgreSQL Unicode]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n' >"$work/odbcinst.ini"
printf '[pg]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=postgres\n' "$port" >"$work/odbc.ini"
export ODBCSYSINI=$work ODBCINI=$work/odbc.ini PGPASSWORD=pw

t() { local s; s=$(date +%s.%N); "$@" >/dev/null; echo "$(date +%s.%N) - $s" | bc; }
ours=$(t "$build/bench/database_check_loop" "$n" pg wdl pw "$build/bin")
"$build/bench/database_check_loop" "$n" pg wdl pw "$build/bin"
isql_loop() { for _ in $(seq "$n"); do echo "select 1" | isql -b pg wdl pw >/dev/null; done; }
psql_loop() { for _ in $(seq "$n"); do psql -h 127.0.0.1 -p "$port" -U wdl -d postgres -qc 'select 1' >/dev/null; done; }
isql=$(t isql_loop); psql=$(t psql_loop)
printf '%d logons: plug-in %.2f s, isql %.2f s, psql %.2f s; plug-in/isql %.2f, plug-in/psql %.2f\n' \
  "$n" "$ours" "$isql" "$psql" "$(echo "$ours / $isql" | bc -l)" "$(echo "$ours / $psql" | bc -l)"
