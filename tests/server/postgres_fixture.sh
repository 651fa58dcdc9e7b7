#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server for the server tests.
#   postgres_fixture.sh start STATEFILE   writes the connection URL to STATEFILE
#   postgres_fixture.sh stop STATEFILE    stops the server and removes its folder
# The cluster lives in a fresh folder under /tmp and listens only on a unix
# socket there (no TCP port, so parallel runs never collide). PostgreSQL
# refuses to run as root; as root the server runs as the "postgres" user (or
# "nobody" when there is none).
set -euo pipefail

action=${1:?start or stop}
state=${2:?state file}
pgbin=${KANTHOLZ_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "postgres_fixture: no PostgreSQL server found (install the Debian package postgresql)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    local user=postgres
    id -u postgres >/dev/null 2>&1 || user=nobody
    runuser -u "$user" -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  local dir=$1
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$action" in
  start)
    # A cluster left behind by an interrupted run goes first.
    if [ -f "$state.dir" ]; then stop_cluster "$(cat "$state.dir")"; fi
    rm -f "$state" "$state.dir"
    dir=$(mktemp -d /tmp/kantholz-pg.XXXXXX)
    echo "$dir" > "$state.dir"
    trap 'stop_cluster "$dir"; rm -f "$state.dir"' ERR
    if [ "$(id -u)" -eq 0 ]; then
      owner=postgres
      id -u postgres >/dev/null 2>&1 || owner=nobody
      chown "$owner" "$dir"
    fi
    chmod 700 "$dir"
    as_owner "$pgbin/initdb" -D "$dir/data" -U kantholz -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; false; }
    as_owner "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=54329 -c fsync=on -c max_connections=200" \
      start >/dev/null || { cat "$dir/server.log" >&2; false; }
    as_owner "$pgbin/createdb" -h "$dir" -p 54329 -U kantholz kantholz
    echo "postgresql:///kantholz?host=$dir&port=54329&user=kantholz" > "$state"
    echo "PostgreSQL ready in $dir"
    ;;
  stop)
    if [ -f "$state.dir" ]; then stop_cluster "$(cat "$state.dir")"; fi
    rm -f "$state" "$state.dir"
    ;;
  *)
    echo "usage: $0 start|stop STATEFILE" >&2
    exit 2
    ;;
esac
