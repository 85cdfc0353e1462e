#!/usr/bin/env bash
# Starts and stops a throw-away PostgreSQL (Unix socket only) with private ODBC data sources.
#
#   postgresql-sandbox.sh start DIR [--durable] [--setting NAME=VALUE]...
#                                       fresh cluster under DIR; writes DIR/odbcinst.ini, DIR/odbc.ini,
#                                       DIR/password and DIR/sandbox.env; --durable keeps the server's
#                                       default of a synced commit (fsync, synchronous_commit) instead
#                                       of none; --setting starts the server with NAME set to VALUE
#                                       (standard_conforming_strings=off: a server whose administrator
#                                       left it so)
#   postgresql-sandbox.sh stop DIR      stops the server started under DIR and removes its data
#   postgresql-sandbox.sh run DIR CMD...
#                                       start, run CMD with the sandbox's environment, stop whatever happens
#
# Data sources written to DIR/odbc.ini (point ODBCSYSINI at DIR and ODBCINI at DIR/odbc.ini; the drivers
# are named by path, so the file also serves as the user's data sources beside other ones):
#   VESKAR_POSTGRESQL          the server through psqlODBC, database "veskar", user "veskar" with the
#                              password in DIR/password; the driver's default statement-level rollback
#   VESKAR_POSTGRESQL_NOROLLBACK  the same, the driver undoing nothing after a refused statement
#                              (Protocol=7.4-0: the loader sets its own savepoints)
#   VESKAR_POSTGRESQL_TXROLLBACK  the same, the driver rolling the whole transaction back
#                              (Protocol=7.4-1: the loader keeps autocommit)
#   VESKAR_POSTGRESQL_STOPPED  the same driver aimed at a socket folder where no server listens
#
# The cluster runs as the calling user, or as "postgres" when called by root (PostgreSQL refuses root).
#
# When the server packages are missing, start writes DIR/UNAVAILABLE and succeeds on a developer
# machine, so the tests skip; with CI=true it fails.
set -euo pipefail

SANDBOX_NAME=postgresql-sandbox
# shellcheck source=scripts/sandbox-common.sh
. "$(dirname "$0")/sandbox-common.sh"

usage() {
  sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'
}

# The newest installed server's programs (Debian keeps them under /usr/lib/postgresql/VERSION/bin).
find_server_bin() {
  local dir
  for dir in $(printf "%s\n" /usr/lib/postgresql/*/bin | sort -V -r); do
    [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && [ -x "$dir/psql" ] && { echo "$dir"; return 0; }
  done
  return 1
}

# Runs a server program as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

socket_dir_of() {
  local dir=$1
  if [ -f "$dir/socket-dir" ]; then cat "$dir/socket-dir"; else echo "$dir/socket"; fi
}

stop_server() {
  local dir=$1 bin
  if [ -f "$dir/data/postmaster.pid" ] && bin=$(find_server_bin); then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -f "$dir/password" "$dir/sandbox.env" "$dir/admin-password"
  rm -rf "$dir/data"
  rm -rf "$(socket_dir_of "$dir")"
  rm -f "$dir/socket-dir"
}

write_ini_files() {
  local dir=$1 driver=$2 socket_dir=$3
  printf '[ODBC]\nTrace=No\n' >"$dir/odbcinst.ini"
  : >"$dir/odbc.ini"
  [ -n "$driver" ] || return 0
  local name protocol
  for name in VESKAR_POSTGRESQL VESKAR_POSTGRESQL_NOROLLBACK VESKAR_POSTGRESQL_TXROLLBACK; do
    case "$name" in
      VESKAR_POSTGRESQL_NOROLLBACK) protocol="Protocol=7.4-0" ;;
      VESKAR_POSTGRESQL_TXROLLBACK) protocol="Protocol=7.4-1" ;;
      *) protocol="" ;;
    esac
    cat >>"$dir/odbc.ini" <<EOF
[$name]
Description=Throw-away PostgreSQL
Driver=$driver
Servername=$socket_dir
Port=5432
Database=veskar
$protocol

EOF
  done
  cat >>"$dir/odbc.ini" <<EOF
[VESKAR_POSTGRESQL_STOPPED]
Description=A PostgreSQL that is not running
Driver=$driver
Servername=$dir/no-server
Port=5432
Database=veskar

EOF
}

start_server() {
  local dir=$1 durable=${2:-} settings=${3:-}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  stop_server "$dir"
  rm -f "$dir/UNAVAILABLE"

  local bin driver missing=()
  bin=$(find_server_bin) || missing+=("initdb, pg_ctl, psql (postgresql)")
  driver=$(find_driver psqlodbcw.so) || missing+=("psqlodbcw.so (odbc-postgresql)")
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then missing+=("the user postgres (postgresql)"); fi

  if [ ${#missing[@]} -gt 0 ]; then
    write_ini_files "$dir" "" ""
    mark_unavailable "$dir" "${missing[@]}"
    return 0
  fi

  # A Unix socket path must fit in 108 bytes; a deep build tree gets its socket folder under /tmp.
  local socket_dir="$dir/socket"
  if [ $((${#socket_dir} + 16)) -gt 100 ]; then
    socket_dir=$(mktemp -d /tmp/veskar-postgresql.XXXXXX)
    echo "$socket_dir" >"$dir/socket-dir"
  fi
  mkdir -p "$socket_dir" "$dir/data"
  local admin_password password
  admin_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  password="Pw;{$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')}="
  (umask 077 && printf '%s' "$password" >"$dir/password")
  (umask 077 && printf '%s\n' "$admin_password" >"$dir/admin-password")
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$dir/data" "$socket_dir" "$dir/admin-password"
    chmod 755 "$dir"
  fi

  if ! as_owner "$bin/initdb" -D "$dir/data" -U admin --pwfile="$dir/admin-password" -E UTF8 --locale=C.UTF-8 \
      --auth=scram-sha-256 >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    die "initdb failed"
  fi
  rm -f "$dir/admin-password"

  # The tests' server syncs nothing to disk; --durable keeps the server's defaults.
  local options="-c listen_addresses='' -c unix_socket_directories='$socket_dir' -c port=5432"
  [ "$durable" = --durable ] || options="$options -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  options="$options$settings"
  if ! as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -o "$options" -w -t 60 start \
      >"$dir/pg_ctl.log" 2>&1; then
    tail -n 30 "$dir/data/server.log" >&2 2>/dev/null || true
    die "the server did not start (log: $dir/data/server.log)"
  fi

  local quoted=${password//\'/\'\'}
  PGPASSWORD=$admin_password "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$socket_dir" -p 5432 -U admin -d postgres \
    >/dev/null <<EOF || die "creating the user and the database failed"
CREATE ROLE veskar LOGIN PASSWORD '$quoted';
CREATE DATABASE veskar OWNER veskar ENCODING 'UTF8' TEMPLATE template0;
EOF

  write_ini_files "$dir" "$driver" "$socket_dir"
  cat >"$dir/sandbox.env" <<EOF
export ODBCSYSINI='$dir'
export ODBCINI='$dir/odbc.ini'
export VESKAR_POSTGRESQL_SANDBOX='$dir'
EOF
  echo "postgresql-sandbox: PostgreSQL running under $dir (socket folder $socket_dir)"
}

# start takes --setting beside --durable; the rest is the sandboxes' common part.
if [ "${1:-}" = start ]; then
  [ $# -ge 2 ] || { usage; exit 2; }
  dir=$2 durable="" settings=""
  shift 2
  while [ $# -gt 0 ]; do
    case "$1" in
      --durable) durable=--durable; shift ;;
      --setting)
        [ $# -ge 2 ] && [[ "$2" =~ ^[a-z_]+=[A-Za-z0-9_.]+$ ]] || { usage; exit 2; }
        settings="$settings -c $2"
        shift 2
        ;;
      *) usage; exit 2 ;;
    esac
  done
  start_server "$dir" "$durable" "$settings"
  exit 0
fi
sandbox_main "$@"
