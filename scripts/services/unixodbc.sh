# Sourced by scripts/test after postgres.sh: a private unixODBC set-up for the database
# tests, so that nothing outside the temporary folder is read or written. It writes an
# odbcinst.ini with the PostgreSQL and SQLite ODBC drivers and an odbc.ini with the data
# source "Exam" on the throw-away PostgreSQL cluster (database "exam") and "ExamSQLite" on
# a SQLite file, points ODBCSYSINI and ODBCINI at them and exports EXAM_TEST_ODBC_PG and
# EXAM_TEST_ODBC_SQLITE with the names of the data sources whose driver is installed.
# A test adds ";Database=..." to a name to use a database of its own through the source.
odbc_driver() { # the installed file of an ODBC driver, or nothing
  local d
  for d in /usr/lib/*-linux-gnu/odbc /usr/lib64/odbc /usr/lib/odbc /usr/local/lib/odbc; do
    [ -e "$d/$1" ] && { echo "$d/$1"; return; }
  done
}
if ! command -v odbcinst >/dev/null 2>&1 && [ ! -e /usr/lib/x86_64-linux-gnu/libodbc.so.2 ]; then
  echo "unixodbc: driver manager not found; ODBC cases are skipped" >&2
else
  odbc_dir=$(mktemp -d "${TMPDIR:-/tmp}/exam-odbc.XXXXXX")
  cleanup+=("rm -rf $odbc_dir")
  export ODBCSYSINI=$odbc_dir ODBCINI=$odbc_dir/odbc.ini
  : >"$odbc_dir/odbcinst.ini"
  : >"$odbc_dir/odbc.ini"
  odbc_pg=$(odbc_driver psqlodbcw.so)
  odbc_sqlite=$(odbc_driver libsqlite3odbc.so)
  if [ -n "$odbc_pg" ] && [ -n "${EXAM_TEST_PGHOST:-}" ]; then
    cat >>"$odbc_dir/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description = PostgreSQL ODBC driver (Unicode)
Driver = $odbc_pg

EOF
    cat >>"$odbc_dir/odbc.ini" <<EOF
[Exam]
Description = exam database on the throw-away PostgreSQL cluster
Driver = PostgreSQL Unicode
Servername = $EXAM_TEST_PGHOST
Port = $EXAM_TEST_PGPORT
Database = exam

EOF
    if "${pg_as[@]}" "$pg_bin/createdb" -h "$EXAM_TEST_PGHOST" -p "$EXAM_TEST_PGPORT" -U "$EXAM_TEST_PGUSER" \
         -E UTF8 -T template0 exam; then
      export EXAM_TEST_ODBC_PG=Exam
      echo "unixodbc: data source Exam -> PostgreSQL on $EXAM_TEST_PGHOST:$EXAM_TEST_PGPORT"
    else
      echo "unixodbc: could not create the database of the data source Exam; its cases are skipped" >&2
    fi
  else
    echo "unixodbc: no PostgreSQL ODBC driver or no PostgreSQL cluster; QODBC->PostgreSQL cases are skipped" >&2
  fi
  if [ -n "$odbc_sqlite" ]; then
    cat >>"$odbc_dir/odbcinst.ini" <<EOF
[SQLite3]
Description = SQLite3 ODBC driver
Driver = $odbc_sqlite

EOF
    cat >>"$odbc_dir/odbc.ini" <<EOF
[ExamSQLite]
Description = exam database in a SQLite file
Driver = SQLite3
Database = $odbc_dir/Exam.db
Timeout = 5000

EOF
    export EXAM_TEST_ODBC_SQLITE=ExamSQLite
    echo "unixodbc: data source ExamSQLite -> SQLite file $odbc_dir/Exam.db"
  else
    echo "unixodbc: no SQLite ODBC driver; QODBC->SQLite cases are skipped" >&2
  fi
fi
