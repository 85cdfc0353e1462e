#!/usr/bin/env bash
# Starts and stops a throw-away 3-node MariaDB Galera cluster on this machine, with a data source per node.
#
#   galera-sandbox.sh start DIR         a fresh cluster under DIR (DIR/node1..3): node 1 bootstraps it,
#                                       nodes 2 and 3 join by a state transfer through mariabackup;
#                                       writes DIR/odbc.ini, DIR/password and DIR/sandbox.env
#   galera-sandbox.sh kill DIR N        kills node N at once (kill -9), as a crashed machine
#   galera-sandbox.sh rejoin DIR N      starts node N again; it rejoins by a state transfer
#   galera-sandbox.sh stop DIR          stops every node started under DIR and removes their data
#   galera-sandbox.sh run DIR CMD...    start, run CMD with the sandbox's environment, stop whatever happens
#
# The nodes speak to each other on loopback ports (group communication, incremental and full state
# transfer); clients reach each node through its Unix socket only. Each session reads causally
# (the loader sets wsrep_sync_wait itself; the data sources set it for every other client).
#
# Data sources written to DIR/odbc.ini (point ODBCINI at it):
#   VESKAR_GALERA_1, VESKAR_GALERA_2, VESKAR_GALERA_3   node N, database "veskar", user "veskar" with
#                                                      the password in DIR/password, in Oracle mode
#
# When the packages are missing (galera-4, mariadb-backup, mariadb-server for the transfer script),
# start writes DIR/UNAVAILABLE and succeeds on a developer machine, so the tests skip; with CI=true it fails.
set -euo pipefail

SANDBOX_NAME=galera-sandbox
# shellcheck source=scripts/sandbox-common.sh
. "$(dirname "$0")/sandbox-common.sh"

NODES=3

usage() {
  sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
}

find_program() {
  local name=$1 dir
  if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
  for dir in /usr/sbin /usr/local/sbin /sbin /usr/bin; do
    [ -x "$dir/$name" ] && { echo "$dir/$name"; return 0; }
  done
  return 1
}

# The process id of node N of DIR while it runs.
node_pid() {
  local dir=$1 node=$2 pid
  [ -f "$dir/node$node/mariadbd.pid" ] || return 1
  pid=$(cat "$dir/node$node/mariadbd.pid")
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$dir/node$node/my.cnf" || return 1
  echo "$pid"
}

kill_node() {
  local dir=$1 node=$2 pid
  pid=$(node_pid "$dir" "$node") || return 0
  kill -KILL "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
}

stop_server() {
  local dir=$1 node pid waited
  # The joiners first, the first node last: no node waits for a quorum that is gone.
  for node in $(seq "$NODES" -1 1); do
    pid=$(node_pid "$dir" "$node") || continue
    kill -TERM "$pid" 2>/dev/null || true
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 300 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  done
  rm -f "$dir/password" "$dir/sandbox.env" "$dir/odbc.ini" "$dir/client.cnf"
  for node in $(seq 1 "$NODES"); do rm -rf "$dir/node$node"; done
  if [ -f "$dir/socket-dir" ]; then
    rm -rf "$(cat "$dir/socket-dir")"
    rm -f "$dir/socket-dir"
  fi
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A base from which 3 ports per node are free on loopback.
free_ports_base() {
  local tries=0 base port ok
  while [ $tries -lt 50 ]; do
    base=$((20000 + RANDOM % 30000))
    ok=1
    for port in $(seq "$base" $((base + 3 * NODES - 1))); do port_free "$port" || { ok=0; break; }; done
    [ $ok -eq 1 ] && { echo "$base"; return 0; }
    tries=$((tries + 1))
  done
  return 1
}

# The my.cnf of node N: its files, its ports, the cluster's addresses.
write_node_config() {
  local dir=$1 node=$2 base=$3 socket=$4 sst_password=$5 user_line=$6
  local gcomm="" each
  for each in $(seq 1 "$NODES"); do
    gcomm+="${gcomm:+,}127.0.0.1:$((base + 3 * (each - 1)))"
  done
  local group=$((base + 3 * (node - 1))) ist=$((base + 3 * (node - 1) + 1)) sst=$((base + 3 * (node - 1) + 2))
  local home="$dir/node$node"
  cat >"$home/my.cnf" <<CNF
[mysqld]
$user_line
datadir=$home/data
tmpdir=$home/tmp
socket=$socket
pid-file=$home/mariadbd.pid
log-error=$home/error.log
skip-networking
innodb-buffer-pool-size=48M
innodb-log-file-size=16M
innodb-use-native-aio=0
innodb-flush-log-at-trx-commit=2
lower-case-table-names=1
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
sql-mode=ORACLE,STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES
binlog-format=ROW
default-storage-engine=InnoDB
innodb-autoinc-lock-mode=2
wsrep-on=ON
wsrep-provider=$GALERA_PROVIDER
wsrep-cluster-name=veskar-sandbox
wsrep-cluster-address=gcomm://$gcomm
wsrep-node-name=node$node
wsrep-node-address=127.0.0.1:$group
wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:$group;ist.recv_addr=127.0.0.1:$ist;gcache.size=32M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT6S
wsrep-sst-method=mariabackup
wsrep-sst-auth=sst:$sst_password
wsrep-sst-receive-address=127.0.0.1:$sst
wsrep-slave-threads=2

[mariabackup]
socket=$socket
CNF
}

# Waits until node N runs and is a synced member of the cluster.
wait_synced() {
  local dir=$1 node=$2 socket=$3 server=$4 tries=0 state
  until state=$("$CLIENT" --no-defaults --user="$ADMIN" --socket="$socket" -N -B \
      -e "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME='WSREP_LOCAL_STATE_COMMENT'" \
      2>/dev/null) && [ "$state" = Synced ]; do
    if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 1200 ]; then
      tail -n 40 "$dir/node$node/error.log" >&2 2>/dev/null || true
      die "node $node did not join the cluster (log: $dir/node$node/error.log)"
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
}

start_server() {
  local dir=$1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  stop_server "$dir"
  rm -f "$dir/UNAVAILABLE"

  local missing=() mariadbd install_db mariadb_driver
  mariadbd=$(find_program mariadbd) || missing+=("mariadbd (mariadb-server-core)")
  install_db=$(find_program mariadb-install-db) || missing+=("mariadb-install-db (mariadb-server-core)")
  CLIENT=$(find_program mariadb) || missing+=("mariadb (mariadb-client-core)")
  find_program mariabackup >/dev/null || missing+=("mariabackup (mariadb-backup)")
  find_program wsrep_sst_mariabackup >/dev/null || missing+=("wsrep_sst_mariabackup (mariadb-server)")
  find_program socat >/dev/null || missing+=("socat (socat)")
  GALERA_PROVIDER=""
  for each in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so /usr/lib64/galera-4/libgalera_smm.so; do
    [ -f "$each" ] && { GALERA_PROVIDER=$each; break; }
  done
  [ -n "$GALERA_PROVIDER" ] || missing+=("libgalera_smm.so (galera-4)")
  mariadb_driver=$(find_driver libmaodbc.so) || missing+=("libmaodbc.so (odbc-mariadb)")
  if [ ${#missing[@]} -gt 0 ]; then
    mark_unavailable "$dir" "${missing[@]}"
    return 0
  fi

  # Unix socket paths must fit in 108 bytes; a deep build tree gets them under /tmp.
  local socket_root="$dir"
  if [ ${#dir} -gt 80 ]; then
    socket_root=$(mktemp -d /tmp/veskar-galera.XXXXXX)
    echo "$socket_root" >"$dir/socket-dir"
  fi

  local base
  base=$(free_ports_base) || die "no free loopback ports for the cluster"

  local password sst_password
  password="Pw;{$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')}="
  sst_password=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && printf '%s' "$password" >"$dir/password")

  # mariadbd refuses to run as root unless told to; the administrator is the user running this.
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user=root"
  ADMIN=$(id -un)

  local node socket server
  for node in $(seq 1 "$NODES"); do
    mkdir -p "$dir/node$node/data" "$dir/node$node/tmp"
    write_node_config "$dir" "$node" "$base" "$socket_root/node$node.sock" "$sst_password" "$user_line"
  done

  if ! "$install_db" --defaults-file="$dir/node1/my.cnf" --auth-root-authentication-method=socket \
      --skip-test-db --skip-name-resolve --wsrep-on=OFF >"$dir/node1/install.log" 2>&1; then
    cat "$dir/node1/install.log" >&2
    die "mariadb-install-db failed"
  fi

  for node in $(seq 1 "$NODES"); do
    socket="$socket_root/node$node.sock"
    local first=()
    [ "$node" -eq 1 ] && first=(--wsrep-new-cluster)
    "$mariadbd" --defaults-file="$dir/node$node/my.cnf" "${first[@]}" </dev/null >"$dir/node$node/server.out" 2>&1 &
    server=$!
    wait_synced "$dir" "$node" "$socket" "$server"
    [ -f "$dir/node$node/mariadbd.pid" ] || echo "$server" >"$dir/node$node/mariadbd.pid"
    if [ "$node" -eq 1 ]; then
      local quoted=${password//\'/\'\'}
      "$CLIENT" --no-defaults --user="$ADMIN" --socket="$socket" <<SQL
CREATE USER 'sst'@'localhost' IDENTIFIED BY '$sst_password';
GRANT RELOAD, PROCESS, LOCK TABLES, BINLOG MONITOR, REPLICA MONITOR ON *.* TO 'sst'@'localhost';
CREATE DATABASE veskar CHARACTER SET utf8mb4;
CREATE USER 'veskar'@'localhost' IDENTIFIED BY '$quoted';
GRANT ALL ON veskar.* TO 'veskar'@'localhost';
CREATE SQL SECURITY INVOKER VIEW veskar.TAB AS SELECT UPPER(TABLE_NAME) AS TNAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'veskar' AND TABLE_TYPE = 'BASE TABLE';
SQL
    fi
  done

  : >"$dir/odbc.ini"
  for node in $(seq 1 "$NODES"); do
    cat >>"$dir/odbc.ini" <<INI
[VESKAR_GALERA_$node]
Description=Node $node of the throw-away Galera cluster
Driver=$mariadb_driver
SOCKET=$socket_root/node$node.sock
DATABASE=veskar
CHARSET=utf8mb4
INITSTMT=SET SESSION wsrep_sync_wait=1

INI
  done
  cat >"$dir/sandbox.env" <<ENV
export ODBCINI='$dir/odbc.ini'
export VESKAR_GALERA_SANDBOX='$dir'
ENV
  echo "galera-sandbox: 3 nodes running under $dir (sockets under $socket_root, loopback ports from $base)"
}

# Node N of a running sandbox started again, as a repaired machine rejoining.
rejoin_node() {
  local dir=$1 node=$2 socket server
  node_pid "$dir" "$node" >/dev/null && return 0
  CLIENT=$(find_program mariadb) || die "mariadb (mariadb-client-core) is missing"
  ADMIN=$(id -un)
  socket=$(sed -n 's/^socket=//p' "$dir/node$node/my.cnf" | head -n 1)
  rm -f "$dir/node$node/mariadbd.pid"
  "$(find_program mariadbd)" --defaults-file="$dir/node$node/my.cnf" </dev/null >>"$dir/node$node/server.out" 2>&1 &
  server=$!
  wait_synced "$dir" "$node" "$socket" "$server"
  [ -f "$dir/node$node/mariadbd.pid" ] || echo "$server" >"$dir/node$node/mariadbd.pid"
}

case "${1:-}" in
  kill | rejoin)
    [ $# -eq 3 ] && [[ "$3" =~ ^[1-3]$ ]] || { usage; exit 2; }
    [ -d "$2" ] || exit 0
    "${1}_node" "$(cd "$2" && pwd)" "$3"
    exit 0
    ;;
esac
sandbox_main "$@"
