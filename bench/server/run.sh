#!/usr/bin/env bash
# Runs the server load generator on SQLite and on a throw-away PostgreSQL
# server (one process, then two processes on one database), on loopback only.
# Usage: bench/server/run.sh [BUILD_DIR] [extra server_load options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
load="$build/bench/server/server_load"
state=$(mktemp /tmp/kantholz-load-pg.XXXXXX)
trap '"$here/../../tests/server/postgres_fixture.sh" stop "$state"; rm -f "$state"' EXIT

echo "== SQLite"
"$load" --db sqlite "$@"
"$here/../../tests/server/postgres_fixture.sh" start "$state" >/dev/null
echo "== PostgreSQL, one process"
"$load" --db "$(cat "$state")" "$@"
echo "== PostgreSQL, two processes on one database"
"$load" --db "$(cat "$state")" --processes 2 "$@"
