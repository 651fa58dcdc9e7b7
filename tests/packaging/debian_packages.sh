#!/usr/bin/env bash
# The Debian packages kantholz and kantholz-server, as a user gets them:
# built from the build folder's programs, checked by lintian, their contents
# and unit checked, installed into this machine, run from their installed
# places, removed and purged, and nothing of theirs left behind.
#   debian_packages.sh SOURCE_DIR BUILD_DIR
# Installing needs root or sudo without a password; without either the
# installation part is skipped (exit 77). Packages named kantholz that were
# installed before (not by an earlier run of this test) are left alone.
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")

if [ "$(id -u)" -eq 0 ]; then root=()
elif sudo -n true 2>/dev/null; then root=(sudo -n)
else root=(false)
fi
as_root() { "${root[@]}" "$@"; }

work=$(mktemp -d)
# Marks an installation made by this test, so a run that was killed is
# cleaned up by the next one.
stamp=/var/lib/kantholz-packaging-test.stamp
server_pid=""
fail() { echo "FEHLER: $*" >&2; exit 1; }

installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^.[^n]'; }
purge_ours() {
  if [ -e "$stamp" ]; then
    as_root dpkg --purge kantholz kantholz-server >/dev/null 2>&1 || true
    as_root rm -f "$stamp"
  fi
}
cleanup() {
  if [ -n "$server_pid" ]; then as_root kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  purge_ours
  rm -rf "$work"
}
trap cleanup EXIT

# --- build ---------------------------------------------------------------
KANTHOLZ_BUILD_DIR="$build" "$src/scripts/debs" "$work/debs" >/dev/null
app_deb=$(ls "$work"/debs/kantholz_*.deb)
server_deb=$(ls "$work"/debs/kantholz-server_*.deb)

# --- lintian: no errors, no warnings (justified ones are overridden in debian/) --
lintian --fail-on error,warning --tag-display-limit 0 "$app_deb" "$server_deb" || fail "lintian"

# --- contents ------------------------------------------------------------
version=$(sed -n 's/^project(Kantholz VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
for deb in "$app_deb" "$server_deb"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: Version $(dpkg-deb -f "$deb" Version), Projekt $version"
  # Everything belongs to root, nothing is writable by others.
  dpkg-deb -c "$deb" | awk '$2 != "root/root" || substr($1, 9, 1) == "w" { print; bad = 1 } END { exit bad }' ||
    fail "$deb: Besitzer oder Rechte"
done
expect() {  # DEB MODE PATH: the package holds PATH with exactly this mode
  dpkg-deb -c "$1" | awk -v m="$2" -v p="./$3" '$6 == p && $1 == m { found = 1 } END { exit !found }' ||
    fail "$(basename "$1") enthält nicht $2 $3"
}
expect "$app_deb" -rwxr-xr-x usr/bin/kantholz
expect "$app_deb" -rwxr-xr-x usr/bin/kantholz-cli
expect "$app_deb" -rw-r--r-- usr/share/kantholz/fonts/Inter-Bold.woff2
expect "$app_deb" -rw-r--r-- usr/share/applications/kantholz.desktop
expect "$app_deb" -rw-r--r-- usr/share/mime/packages/kantholz.xml
expect "$app_deb" -rw-r--r-- usr/share/metainfo/com.norrbo.kantholz.metainfo.xml
expect "$app_deb" -rw-r--r-- usr/share/icons/hicolor/scalable/apps/kantholz.svg
expect "$app_deb" -rw-r--r-- usr/share/icons/hicolor/scalable/mimetypes/application-x-kantholz.svg
for size in 16 24 32 48 64 128 256 512; do
  expect "$app_deb" -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/kantholz.png"
done
expect "$app_deb" -rw-r--r-- usr/share/man/man1/kantholz-cli.1.gz
expect "$app_deb" -rw-r--r-- usr/share/man/man1/kantholz.1.gz
expect "$server_deb" -rwxr-xr-x usr/bin/kantholz-server
expect "$server_deb" -rw-r--r-- lib/systemd/system/kantholz-server.service
expect "$server_deb" -rw-r--r-- etc/kantholz-server/kantholz-server.conf
expect "$server_deb" -rw-r--r-- usr/share/man/man8/kantholz-server.8.gz
# The server does not come with the program, nor the program with the server.
! dpkg-deb -c "$app_deb" | grep -q 'kantholz-server' || fail "kantholz enthält den Server"
! dpkg-deb -c "$server_deb" | grep -q 'bin/kantholz$\|bin/kantholz-cli' || fail "kantholz-server enthält das Programm"
dpkg-deb -I "$server_deb" conffiles | grep -qx /etc/kantholz-server/kantholz-server.conf || fail "Konfiguration ist keine conffile"
# Dependencies come from the binaries' libraries.
dpkg-deb -f "$app_deb" Depends | grep -q 'libqt6widgets6' || fail "kantholz hängt nicht von Qt ab"
dpkg-deb -f "$server_deb" Depends | grep -q 'libsqlite3-0' || fail "kantholz-server hängt nicht von SQLite ab"
! dpkg-deb -f "$server_deb" Depends | grep -q 'libqt6' || fail "kantholz-server hängt von Qt ab"

mkdir "$work/app" "$work/server"
dpkg-deb -x "$app_deb" "$work/app"
dpkg-deb -x "$server_deb" "$work/server"
desktop-file-validate "$work/app/usr/share/applications/kantholz.desktop"
grep -qx 'Exec="kantholz" %f' "$work/app/usr/share/applications/kantholz.desktop" || fail "Exec im Desktop-Eintrag"
appstreamcli validate --no-net --pedantic "$work/app/usr/share/metainfo/com.norrbo.kantholz.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
for size in 16 48 256; do
  [ "$(identify -format '%wx%h' "$work/app/usr/share/icons/hicolor/${size}x${size}/apps/kantholz.png")" = "${size}x${size}" ] ||
    fail "Symbol ${size}x${size} hat eine andere Größe"
done
unit=$work/server/lib/systemd/system/kantholz-server.service
echo "systemd-analyze security:"
systemd-analyze security --offline=true --no-pager "$unit" | tail -n 1

# --- install -------------------------------------------------------------
purge_ours
for p in kantholz kantholz-server; do
  if installed "$p"; then echo "$p ist auf diesem Rechner schon installiert; Installation übersprungen"; exit 77; fi
done
# A service can only start when its port is free: another server on the
# configured port (a developer's own) makes the service fail on install, and the
# test then checks the unit's command line on a free port instead.
default_port=$(sed -n 's/^listen *= *.*:\([0-9]*\)$/\1/p' "$src/packaging/linux/kantholz-server.conf")
port_taken=""
if ss -Htln "sport = :$default_port" 2>/dev/null | grep -q .; then port_taken=1; fi
as_root touch "$stamp" || { echo "Installieren braucht root oder sudo ohne Passwort; übersprungen"; exit 77; }
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$app_deb" "$server_deb" \
  >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install"; }
for f in /usr/bin/kantholz /usr/bin/kantholz-cli /usr/bin/kantholz-server /etc/kantholz-server/kantholz-server.conf; do
  [ -e "$f" ] || fail "$f fehlt nach der Installation"
done
# The unit as systemd reads it, with its programs in place.
systemd-analyze verify --man=no /lib/systemd/system/kantholz-server.service

# --- the CLI from its installed place, with the installed font only ------
# The build folder's copy of the font is hidden in a mount namespace of its
# own; without any font the plate would lose its lettering, so the file must
# match the build folder's program's byte for byte.
fonts="$build/resources/fonts"
as_root unshare -m sh -c 'mount -t tmpfs tmpfs "$1" && exec /usr/bin/kantholz-cli build plate --out "$2"' \
  sh "$fonts" "$work/installed.stl" >"$work/cli.log" 2>&1 || { cat "$work/cli.log"; fail "kantholz-cli build"; }
"$build/src/cli/kantholz-cli" build plate --out "$work/built.stl" >/dev/null
cmp -s "$work/installed.stl" "$work/built.stl" || fail "das installierte kantholz-cli baut die Platte anders (Schrift?)"
[ "$(/usr/bin/kantholz --version)" = "Kantholz $version" ] || fail "kantholz --version"

# --- the server: as the service, or as the unit's command line ---------------
conf_port=$(sed -n 's/^listen *= *.*:\([0-9]*\)$/\1/p' /etc/kantholz-server/kantholz-server.conf)
if [ -d /run/systemd/system ] && [ -z "$port_taken" ]; then
  for _ in $(seq 50); do curl -fsS "http://127.0.0.1:$conf_port/healthz" >/dev/null 2>&1 && break; sleep 0.2; done
  systemctl is-active --quiet kantholz-server || fail "der Dienst läuft nicht"
  curl -fsS "http://127.0.0.1:$conf_port/healthz" >/dev/null || fail "/healthz des Dienstes"
  as_root systemctl reload kantholz-server
  systemctl is-active --quiet kantholz-server || fail "der Dienst läuft nach reload nicht"
  db=/var/lib/kantholz-server/kantholz-server.db
else
  if [ -n "$port_taken" ]; then
    echo "Port $default_port ist schon belegt: der Server startet als Befehlszeile der Unit auf einem freien Port"
  else
    echo "systemd läuft hier nicht (PID 1: $(ps -p 1 -o comm=)): der Server startet als Befehlszeile der Unit"
  fi
  exec_start=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/kantholz-server.service)
  state=$(sed -n 's/^WorkingDirectory=//p' /lib/systemd/system/kantholz-server.service)
  # What systemd gives the service: its state folder, its own user, umask 0077.
  as_root install -d -m 0700 -o nobody -g nogroup "$state"
  # A free port instead of the configured one, which another server may hold.
  (cd "$state" && exec "${root[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
    sh -c 'umask 077; exec "$@"' sh $exec_start --listen 127.0.0.1:0 >"$work/server.log" 2>&1) &
  server_pid=$!
  for _ in $(seq 100); do grep -q 'hört auf' "$work/server.log" && break; sleep 0.1; done
  url=$(sed -n 's/.* hört auf \(http[^ ]*\) .*/\1/p' "$work/server.log")
  [ -n "$url" ] || { cat "$work/server.log"; fail "kantholz-server startete nicht"; }
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/healthz")" = 200 ] || fail "/healthz"
  db=$state/kantholz-server.db
fi
[ "$(as_root stat -c %a "$db")" = 600 ] || fail "$db hat nicht die Rechte 0600"
as_root /usr/bin/kantholz-server backup "$work/sicherung.db" --config /etc/kantholz-server/kantholz-server.conf >/dev/null
[ "$(stat -c %a "$work/sicherung.db")" = 600 ] || fail "die Sicherung hat nicht die Rechte 0600"
[ "$(sqlite3 "$work/sicherung.db" 'PRAGMA integrity_check')" = ok ] || fail "die Sicherung ist keine gesunde Datenbank"
if [ -n "$server_pid" ]; then
  as_root kill -TERM "$server_pid"
  wait "$server_pid" || fail "kantholz-server endete nicht sauber auf SIGTERM"
  server_pid=""
fi

# --- remove keeps the data and the configuration, purge takes everything ---------
files=$( (dpkg -L kantholz; dpkg -L kantholz-server) | sort -u)
as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kantholz kantholz-server >/dev/null 2>&1 || fail "apt-get remove"
[ ! -e /usr/bin/kantholz ] && [ ! -e /usr/bin/kantholz-server ] || fail "die Programme blieben nach remove"
[ -e /etc/kantholz-server/kantholz-server.conf ] || fail "remove nahm die Konfiguration mit"
as_root test -e "$db" || fail "remove nahm die Daten mit"
# (dpkg: apt no longer knows kantholz, which left nothing behind to purge.)
as_root dpkg --purge kantholz kantholz-server >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge"; }
as_root rm -f "$stamp"
for p in kantholz kantholz-server; do ! installed "$p" || fail "$p ist nach purge noch bekannt"; done
left=""
for f in $files /etc/kantholz-server /var/lib/kantholz-server /var/lib/private/kantholz-server; do
  # Folders shared with other packages (/usr/bin, the icon theme …) stay.
  if [ "$f" != /. ] && [ -e "$f" ] && ! { [ -d "$f" ] && dpkg -S "$f" >/dev/null 2>&1; }; then left="$left $f"; fi
done
[ -z "$left" ] || fail "nach purge blieb:$left"
echo "Pakete gebaut, geprüft, installiert, gestartet und restlos entfernt"
