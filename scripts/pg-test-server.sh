#!/usr/bin/env bash
# A throwaway PostgreSQL server for the test run, reached only through a Unix socket in its own folder.
#   pg-test-server.sh start STATE_DIR   writes STATE_DIR/uri when the server runs
#   pg-test-server.sh stop STATE_DIR    stops it and removes its files
# Start never fails: a machine without the server binaries (or where it cannot start) gets no uri file,
# and the tests that need a server skip with the reason found in STATE_DIR/reason.
set -uo pipefail

action=${1:-}
state=${2:-}
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
fi

find_bin() {
  local name=$1 dir
  if command -v "$name" >/dev/null 2>&1; then
    command -v "$name"
    return 0
  fi
  for dir in /usr/lib/postgresql/*/bin; do
    if [ -x "$dir/$name" ]; then
      echo "$dir/$name"
      return 0
    fi
  done
  return 1
}

# The server refuses to run as root: run it as an unprivileged user that owns its folder.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

give_up() {
  echo "PostgreSQL test server not started: $1; the tests that need it will skip"
  echo "$1" >"$state/reason"
  exit 0
}

stop_server() {
  if [ -f "$state/folder" ]; then
    local folder pg_ctl
    folder=$(cat "$state/folder")
    pg_ctl=$(find_bin pg_ctl) && [ -d "$folder/data" ] &&
      as_owner "$pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$folder"
  fi
  rm -f "$state/uri" "$state/folder" "$state/reason"
}

case "$action" in
start)
  mkdir -p "$state"
  stop_server # a server left over from an interrupted run
  initdb=$(find_bin initdb) || give_up "initdb not found"
  pg_ctl=$(find_bin pg_ctl) || give_up "pg_ctl not found"
  folder=$(mktemp -d /tmp/kalvera-pg.XXXXXX) || give_up "no temporary folder"
  echo "$folder" >"$state/folder"
  chmod 700 "$folder"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$folder" || give_up "cannot hand the folder to an unprivileged user"
  fi
  user=$(as_owner id -un)
  as_owner "$initdb" -D "$folder/data" -U "$user" --auth=trust -E UTF8 --locale=C.UTF-8 \
    >"$folder/initdb.log" 2>&1 || give_up "initdb failed: $(tail -n 1 "$folder/initdb.log")"
  # One role must give a password, so that the tests see a refusal rather than a prompt or a hang.
  printf 'local all kv_password_user scram-sha-256\nlocal all all trust\n' >"$folder/data/pg_hba.conf"
  port=54329
  as_owner "$pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
    -o "-c listen_addresses='' -k $folder -p $port -c fsync=off" start >/dev/null 2>&1 ||
    give_up "the server did not start: $(tail -n 1 "$folder/server.log" 2>/dev/null)"
  psql=$(find_bin psql) || give_up "psql not found"
  # Its password is known to nobody: the tests only check that a connection without one is refused.
  secret=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  # Given on standard input, so that no process list shows it.
  echo "CREATE ROLE kv_password_user LOGIN PASSWORD '$secret'" |
    as_owner "$psql" -X -q -h "$folder" -p "$port" -U "$user" -d postgres -v ON_ERROR_STOP=1 -f - >/dev/null 2>&1 ||
    give_up "the test roles could not be made"
  unset secret
  # The socket folder must be reachable by the test programs, which may run as another user.
  chmod 711 "$folder"
  echo "postgresql:///postgres?host=$folder&port=$port&user=$user" >"$state/uri"
  echo "PostgreSQL test server at $(cat "$state/uri")"
  ;;
stop)
  stop_server
  echo "PostgreSQL test server stopped"
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
