# Shared steps of the system tests: a real kantholz-server on a free
# loopback port, the kantholz program started as a person starts it, and
# the means to drive it (xdotool) and to look at what it did (the server's
# API with curl, screenshots). Sourced by the test scripts, which run inside
# with_keyring.sh (private D-Bus session, unlocked keyring, throw-away home)
# and xvfb-run.
set -euo pipefail

: "${KANTHOLZ:?path of the kantholz program}"
: "${KANTHOLZ_SERVER:?path of kantholz-server}"
work=$(mktemp -d "${TMPDIR:-/tmp}/kantholz-system.XXXXXX")
shots=${KANTHOLZ_SHOTS:-$work/shots}
mkdir -p "$shots"
server_pid=""
app_pid=""
server_url=""
server_db="$work/server.db"
server_log="$work/server.log"

cleanup() {
  local rc=$?
  if [ $rc -ne 0 ]; then
    shot failure || true
    echo "--- server log"; tail -n 40 "$server_log" 2>/dev/null || true
    echo "--- program log"; tail -n 40 "$work/app.log" 2>/dev/null || true
    echo "Bildschirmfotos: $shots"
  fi
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ $rc -eq 0 ] && [ -z "${KANTHOLZ_SHOTS:-}" ] && rm -rf "$work"
  exit $rc
}
trap cleanup EXIT

fail() {
  echo "FEHLER: $*" >&2
  exit 1
}

# Waits until the command succeeds, polling; fails with the description
# after the limit (seconds, generous: the machine is shared).
wait_until() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "nach ${limit}s nicht erreicht: $what"
    sleep 0.2
  done
}

shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }

# --- the server ----------------------------------------------------------------

start_server() {
  local listen=${1:-127.0.0.1:0}
  : >"$server_log.run"
  "$KANTHOLZ_SERVER" --listen "$listen" --db "sqlite:$server_db" --secret-file "$server_db.secret" --mail log \
    >>"$server_log.run" 2>&1 &
  server_pid=$!
  wait_until 60 "Server gestartet" grep -q "hört auf" "$server_log.run"
  cat "$server_log.run" >>"$server_log"
  server_url=$(grep -m1 -o 'hört auf [^ ]*' "$server_log.run" | cut -d' ' -f3)
  ( tail -f -n +1 "$server_log.run" >>"$server_log" 2>/dev/null & echo $! >"$work/tail.pid" )
}

stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  kill "$(cat "$work/tail.pid")" 2>/dev/null || true
  sleep 0.2
  cat "$server_log.run" >>"$server_log" 2>/dev/null || true
}

server_up() { curl -s -o /dev/null "$server_url/api/me"; }

# The newest confirmation link mailed to an address (the server's mail log).
mail_link() {
  awk -v to="$1" '$0 ~ "--- Mail an " to " ---" {m=1} m && /https?:\/\// {l=$0} /--- Ende der Mail ---/ {m=0} END {print l}' \
    "$server_log.run" | grep -o 'https\?://[^ ]*' | tail -n1
}

# --- the server's view: the account's library through the API ---------------------

token=""
api_login() {
  token=$(curl -sf -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\",\"password\":\"$2\",\"device\":\"Prüfung\"}" "$server_url/api/auth/login" | jq -r .token)
  [ -n "$token" ] && [ "$token" != null ] || fail "Anmeldung über die API"
}
api() { curl -sf -H "Authorization: Bearer $token" "$server_url$1"; }
# The library's live files: "id<TAB>name<TAB>revision" per line.
server_files() { api "/api/projects?since=0" | jq -r '.projects[] | select(.deleted|not) | select(.kind=="file") | [.id,.name,.revision] | @tsv'; }
# (Filters read their whole input: an early exit would fail the pipe.)
server_has_file() { server_files | cut -f2 | grep -x "$1" >/dev/null; }
server_file_id() { server_files | awk -F'\t' -v n="$1" '$2==n {print $1; exit}'; }
server_project() { api "/api/projects/$1"; }

# --- the program ------------------------------------------------------------------

start_app() {
  KANTHOLZ_API_BASE="$server_url" "$KANTHOLZ" "$@" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_until 120 "Fenster sichtbar" window_id
}

stop_app() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

window_id() { xdotool search --onlyvisible --name ' · Kantholz$' | sed -n 1p | grep .; }
window_title() { xdotool getwindowname "$(window_id)"; }
title_is() { [ "$(window_title)" = "$1" ]; }

# Window geometry: X Y W H of the main window.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# A click at a point given relative to the main window.
click_at() {
  local x y w h
  read -r x y w h < <(geometry)
  xdotool mousemove --sync $((x + $1)) $((y + $2)) click 1
}
# The wheel turned up at a point of the window, far enough to reach the top.
scroll_up_at() {
  local x y w h
  read -r x y w h < <(geometry)
  xdotool mousemove --sync $((x + $1)) $((y + $2)) click --repeat 15 --delay 20 4
  settle
}
key() { xdotool key --clearmodifiers "$@"; }
type_text() { xdotool type --delay 30 --clearmodifiers "$1"; }

# Lets the program draw what the last input caused (no state to wait for).
settle() { sleep "${1:-1}"; }

# The plate file's record on the server, read by the tests below.
plate_value_is() { [ "$(server_project "$plate_id" | jq -r ".data.values.$1")" = "$2" ]; }
plate_revision_above() { [ "$(server_project "$plate_id" | jq -r .revision)" -gt "$1" ]; }
text_x() { jq -r '.data.elements[] | select(.kind=="text") | .x' <<<"$1"; }
elements_of() { jq -c '[.data.elements[] | {id, x, y, size}]' <<<"$1"; }
