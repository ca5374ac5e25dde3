# Sourced by scripts/test: a throw-away PostgreSQL cluster for the database tests.
# Starts it in a temporary folder on a free loopback port, exports EXAM_TEST_PGHOST,
# EXAM_TEST_PGPORT, EXAM_TEST_PGUSER and EXAM_TEST_PGPASSWORD, and registers its stop in
# the `cleanup` array. Without the server programs the tests run on SQLite only.
pg_bin=/usr/lib/postgresql/15/bin
if [ -x "$pg_bin/initdb" ] && [ -x "$pg_bin/pg_ctl" ]; then
  pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/exam-pg.XXXXXX")
  pg_as=()
  if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root: run it as the postgres user.
    chown postgres: "$pg_dir"
    pg_as=(runuser -u postgres --)
  fi
  pg_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  if "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U exam --auth=trust -E UTF8 --no-locale \
       >"$pg_dir/initdb.log" 2>&1 &&
     "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
       -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=50" \
       start >/dev/null; then
    export EXAM_TEST_PGHOST=127.0.0.1 EXAM_TEST_PGPORT=$pg_port EXAM_TEST_PGUSER=exam EXAM_TEST_PGPASSWORD=
    cleanup+=("${pg_as[*]} $pg_bin/pg_ctl -D $pg_dir/data -m immediate -w stop >/dev/null 2>&1; rm -rf $pg_dir")
    echo "postgres: throw-away cluster on 127.0.0.1:$pg_port"
  else
    echo "postgres: could not start a throw-away cluster; database tests run on SQLite only" >&2
    cat "$pg_dir/initdb.log" "$pg_dir/server.log" 2>/dev/null >&2 || true
    rm -rf "$pg_dir"
  fi
else
  echo "postgres: server programs not found; database tests run on SQLite only" >&2
fi
