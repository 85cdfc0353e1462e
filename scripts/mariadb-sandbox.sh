#!/usr/bin/env bash
# Starts and stops a throw-away MariaDB in Oracle mode (Unix socket only) with private ODBC data sources.
#
#   mariadb-sandbox.sh start DIR [--durable] [--sql-mode MODE]
#                                       fresh server under DIR; writes DIR/odbcinst.ini, DIR/odbc.ini,
#                                       DIR/client.cnf, DIR/password and DIR/sandbox.env; --durable keeps
#                                       the server's default of a log flush per commit
#                                       (innodb_flush_log_at_trx_commit=1) instead of one a second;
#                                       --sql-mode starts the server in MODE instead of
#                                       ORACLE,STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES
#   mariadb-sandbox.sh stop DIR         stops the server started under DIR and removes its data
#   mariadb-sandbox.sh run DIR CMD...   start, run CMD with the sandbox's environment, stop whatever happens
#
# Data sources written to DIR/odbc.ini (point ODBCSYSINI at DIR and ODBCINI at DIR/odbc.ini):
#   VESKAR_MARIADB  the server, database "veskar", user "veskar" with the password in DIR/password
#   VESKAR_MARIADB_PLAIN  the same server, each session started in sql_mode '' (not Oracle mode)
#   VESKAR_STOPPED  the same driver aimed at a socket where no server listens
#   VESKAR_SQLITE   the SQLite ODBC driver (registered in DIR/odbcinst.ini) on DIR/sqlite/veskar.sqlite
#   VESKAR_SQLITE_NOWAIT  the same file, waiting only 100 ms for another connection's lock
#
# Table names are kept in lower case and compared without case (lower_case_table_names=1), as
# the loader's existence test compares them upper-cased.
#
# When the server packages are missing, start writes DIR/UNAVAILABLE and succeeds on a developer
# machine, so the tests skip; with CI=true it fails.
set -euo pipefail

SANDBOX_NAME=mariadb-sandbox
# shellcheck source=scripts/sandbox-common.sh
. "$(dirname "$0")/sandbox-common.sh"

usage() {
  sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'
}

find_program() {
  local name=$1 dir
  if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
  for dir in /usr/sbin /usr/local/sbin /sbin; do
    [ -x "$dir/$name" ] && { echo "$dir/$name"; return 0; }
  done
  return 1
}

# A process id recorded under DIR that is still a mariadbd of this DIR.
sandbox_pid() {
  local dir=$1 pid
  [ -f "$dir/mariadbd.pid" ] || return 1
  pid=$(cat "$dir/mariadbd.pid")
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "--datadir=$dir/data" || return 1
  echo "$pid"
}

stop_server() {
  local dir=$1 pid waited=0
  if pid=$(sandbox_pid "$dir"); then
    kill -TERM "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 300 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/mariadbd.pid" "$dir/password" "$dir/client.cnf" "$dir/sandbox.env" "$dir/init.sql"
  rm -rf "$dir/data" "$dir/tmp"
  if [ -f "$dir/socket-dir" ]; then
    rm -rf "$(cat "$dir/socket-dir")"
    rm -f "$dir/socket-dir"
  fi
}

write_ini_files() {
  local dir=$1 mariadb_driver=$2 sqlite_driver=$3 socket=$4
  {
    echo "[ODBC]"
    echo "Trace=No"
    echo
    if [ -n "$sqlite_driver" ]; then
      # Kept loaded after the last connection, so the sanitizer build's leak
      # report can name the driver (tests/odbc/lsan.supp).
      echo "[VESKAR SQLite3]"
      echo "Driver=$sqlite_driver"
      echo "DontDLClose=1"
    fi
  } >"$dir/odbcinst.ini"
  : >"$dir/odbc.ini"
  if [ -n "$mariadb_driver" ]; then
    cat >>"$dir/odbc.ini" <<EOF
[VESKAR_MARIADB]
Description=Throw-away MariaDB in Oracle mode
Driver=$mariadb_driver
SOCKET=$socket
DATABASE=veskar
CHARSET=utf8mb4

[VESKAR_MARIADB_PLAIN]
Description=The same server, the session started without Oracle mode
Driver=$mariadb_driver
SOCKET=$socket
DATABASE=veskar
CHARSET=utf8mb4
INITSTMT=SET SESSION sql_mode=''

[VESKAR_STOPPED]
Description=A MariaDB that is not running
Driver=$mariadb_driver
SOCKET=$dir/no-server.sock
DATABASE=veskar
CHARSET=utf8mb4

EOF
  fi
  if [ -n "$sqlite_driver" ]; then
    mkdir -p "$dir/sqlite"
    cat >>"$dir/odbc.ini" <<EOF
[VESKAR_SQLITE]
Description=SQLite file through ODBC
Driver=VESKAR SQLite3
Database=$dir/sqlite/veskar.sqlite
Timeout=60000

[VESKAR_SQLITE_NOWAIT]
Description=SQLite file through ODBC, giving up quickly on a locked file
Driver=VESKAR SQLite3
Database=$dir/sqlite/veskar.sqlite
Timeout=100

EOF
  fi
}

start_server() {
  local dir=$1 durable=${2:-} sql_mode=${3:-ORACLE,STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  stop_server "$dir"
  rm -f "$dir/UNAVAILABLE" "$dir/sandbox.env" "$dir/password" "$dir/client.cnf"
  rm -rf "$dir/sqlite"

  local sqlite_driver mariadb_driver="" missing=() mariadbd install_db client
  sqlite_driver=$(find_driver libsqlite3odbc.so) || sqlite_driver=""
  mariadbd=$(find_program mariadbd) || missing+=("mariadbd (mariadb-server-core)")
  install_db=$(find_program mariadb-install-db) || missing+=("mariadb-install-db (mariadb-server-core)")
  client=$(find_program mariadb) || missing+=("mariadb (mariadb-client-core)")
  mariadb_driver=$(find_driver libmaodbc.so) || missing+=("libmaodbc.so (odbc-mariadb)")
  [ -n "$sqlite_driver" ] || missing+=("libsqlite3odbc.so (libsqliteodbc)")

  if [ ${#missing[@]} -gt 0 ]; then
    write_ini_files "$dir" "" "$sqlite_driver" ""
    mark_unavailable "$dir" "${missing[@]}"
    return 0
  fi

  # A Unix socket path must fit in 108 bytes; a deep build tree gets one under /tmp.
  local socket="$dir/mariadbd.sock"
  if [ ${#socket} -gt 100 ]; then
    local socket_dir
    socket_dir=$(mktemp -d /tmp/veskar-mariadb.XXXXXX)
    echo "$socket_dir" >"$dir/socket-dir"
    socket="$socket_dir/mariadbd.sock"
  fi

  local password
  password="Pw;{$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')}="
  (umask 077 && printf '%s' "$password" >"$dir/password")
  (umask 077 && printf '[client]\nuser=veskar\npassword="%s"\nsocket=%s\ndatabase=veskar\ndefault-character-set=utf8mb4\n' \
    "$password" "$socket" >"$dir/client.cnf")

  # mariadbd refuses to run as root unless told to.
  local as_user=()
  [ "$(id -u)" -eq 0 ] && as_user=(--user=root)

  # One log flush a second spares the tests a disk sync per commit; --durable syncs every commit.
  local flush_at_commit=2
  [ "$durable" = --durable ] && flush_at_commit=1
  local server_options=(
    --datadir="$dir/data" --tmpdir="$dir/tmp"
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-use-native-aio=0
    --innodb-flush-log-at-trx-commit="$flush_at_commit"
    --lower-case-table-names=1
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci
  )
  mkdir -p "$dir/data" "$dir/tmp"
  if ! "$install_db" --no-defaults "${as_user[@]}" --auth-root-authentication-method=socket \
      --skip-test-db --skip-name-resolve "${server_options[@]}" >"$dir/install.log" 2>&1; then
    cat "$dir/install.log" >&2
    die "mariadb-install-db failed"
  fi

  local quoted=${password//\'/\'\'}
  cat >"$dir/init.sql" <<EOF
CREATE DATABASE IF NOT EXISTS veskar CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'veskar'@'localhost' IDENTIFIED BY '$quoted';
GRANT ALL ON veskar.* TO 'veskar'@'localhost';
CREATE OR REPLACE SQL SECURITY INVOKER VIEW veskar.TAB AS SELECT UPPER(TABLE_NAME) AS TNAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'veskar' AND TABLE_TYPE = 'BASE TABLE';
EOF
  chmod 600 "$dir/init.sql"

  "$mariadbd" --no-defaults "${as_user[@]}" "${server_options[@]}" \
    --skip-networking --socket="$socket" --pid-file="$dir/mariadbd.pid" \
    --log-error="$dir/error.log" --init-file="$dir/init.sql" \
    --sql-mode="$sql_mode" \
    </dev/null >"$dir/server.out" 2>&1 &
  local server=$!

  local tries=0
  until "$client" --defaults-file="$dir/client.cnf" -e 'SELECT 1' >/dev/null 2>&1; do
    if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 600 ]; then
      tail -n 30 "$dir/error.log" >&2 2>/dev/null || true
      kill -TERM "$server" 2>/dev/null || true
      die "the server did not start (log: $dir/error.log)"
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
  rm -f "$dir/init.sql"
  [ -f "$dir/mariadbd.pid" ] || echo "$server" >"$dir/mariadbd.pid"

  write_ini_files "$dir" "$mariadb_driver" "$sqlite_driver" "$socket"
  cat >"$dir/sandbox.env" <<EOF
export ODBCSYSINI='$dir'
export ODBCINI='$dir/odbc.ini'
export VESKAR_ODBC_SANDBOX='$dir'
EOF
  echo "mariadb-sandbox: MariaDB running under $dir (socket $socket)"
}

# start takes MariaDB's own --sql-mode beside --durable; the rest is the sandboxes' common part.
if [ "${1:-}" = start ]; then
  [ $# -ge 2 ] || { usage; exit 2; }
  dir=$2 durable="" sql_mode=""
  shift 2
  while [ $# -gt 0 ]; do
    case "$1" in
      --durable) durable=--durable; shift ;;
      --sql-mode) [ $# -ge 2 ] || { usage; exit 2; }; sql_mode=$2; shift 2 ;;
      *) usage; exit 2 ;;
    esac
  done
  start_server "$dir" "$durable" "$sql_mode"
  exit 0
fi
sandbox_main "$@"
