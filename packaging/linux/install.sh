#!/bin/sh
# Installs this Kantholz package for the current user, without root:
#   the program into ~/.local/opt/kantholz/<version>/ with the link
#   ~/.local/opt/kantholz/current to it (updates switch that link), a desktop
#   entry, the icons and the file type for .kantholz projects.
#
#   ./install.sh              install or replace
#   ./install.sh --uninstall  remove program and desktop entry (the library
#                             in ~/.local/share/com.norrbo.kantholz stays)
#
# KANTHOLZ_INSTALL_DIR chooses another installation folder.
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
root=${KANTHOLZ_INSTALL_DIR:-$HOME/.local/opt/kantholz}
data=${XDG_DATA_HOME:-$HOME/.local/share}

refresh_desktop() {
  if command -v update-mime-database >/dev/null 2>&1; then update-mime-database "$data/mime" >/dev/null 2>&1 || true; fi
  if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database "$data/applications" >/dev/null 2>&1 || true; fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1; then gtk-update-icon-cache -q -t "$data/icons/hicolor" >/dev/null 2>&1 || true; fi
}

if [ "${1:-}" = "--uninstall" ]; then
  # Only what an installation holds: its versions, the link and leftovers.
  if [ -L "$root/current" ]; then
    for old in "$root"/* "$root"/.neu-* "$root"/.current-*; do
      if [ -L "$old" ]; then rm -f "$old"
      elif [ -d "$old" ] && { [ -x "$old/bin/kantholz" ] || [ "${old#"$root"/.neu-}" != "$old" ]; }; then rm -rf "$old"
      fi
    done
    rmdir "$root" 2>/dev/null || true
  fi
  rm -f "$data/applications/kantholz.desktop" "$data/mime/packages/kantholz.xml" \
        "$data/icons/hicolor/scalable/apps/kantholz.svg" \
        "$data/icons/hicolor/scalable/mimetypes/application-x-kantholz.svg"
  # The file type's association that the installation made (other entries stay).
  associations=${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list
  if [ -f "$associations" ]; then
    sed -i '/^application\/x-kantholz=kantholz\.desktop;\{0,1\}$/d' "$associations" || true
  fi
  refresh_desktop
  echo "Kantholz ist entfernt. Die Bibliothek in $data/com.norrbo.kantholz bleibt erhalten."
  exit 0
fi

# The program must start here; a missing system library shows up now.
if ! said=$("$here/bin/kantholz" --version 2>&1); then
  echo "Kantholz startet auf diesem System nicht:" >&2
  echo "$said" >&2
  ldd "$here/bin/kantholz" 2>/dev/null | grep "not found" >&2 || true
  echo "Die Pakete dafür stehen in der README unter „Kantholz installieren“." >&2
  exit 1
fi
version=${said#Kantholz }

mkdir -p "$root"
previous=""
if [ -L "$root/current" ]; then previous=$(readlink "$root/current"); fi
name=$version
n=2
while [ -e "$root/$name" ] || [ -L "$root/$name" ]; do
  name="$version~$n"
  n=$((n + 1))
done
staging=$(mktemp -d "$root/.neu-XXXXXX")
cp -R "$here/." "$staging/"
chmod 755 "$staging"
mv "$staging" "$root/$name"
# One rename turns the link over: a running Kantholz keeps its own folder.
ln -s "$name" "$root/.current-$name"
mv -T "$root/.current-$name" "$root/current"
for old in "$root"/*; do
  base=$(basename "$old")
  case "$base" in current|"$name"|"$previous") continue ;; esac
  if [ -d "$old" ] && [ ! -L "$old" ] && [ -x "$old/bin/kantholz" ]; then rm -rf "$old"; fi
done

program="$root/current/bin/kantholz"
mkdir -p "$data/applications" "$data/mime/packages" "$data/icons/hicolor/scalable/apps" \
         "$data/icons/hicolor/scalable/mimetypes"
# The program's path as a desktop entry keeps it: in TryExec a plain string
# (a backslash doubled), in Exec a quoted argument (\, ", ` and $ escaped
# with a backslash, itself doubled as a string, and % doubled as it would
# start a field code). Then both made safe for the replacement by sed.
for_sed() { sed 's/[&|\\]/\\&/g'; }
try_exec=$(printf '%s' "$program" | sed 's/\\/\\\\/g' | for_sed)
exec_arg=$(printf '%s' "$program" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g' | for_sed)
sed -e "s|@KANTHOLZ_EXEC@|$exec_arg|g" -e "s|@KANTHOLZ@|$try_exec|g" \
  "$here/share/applications/kantholz.desktop" > "$data/applications/kantholz.desktop"
cp "$here/share/mime/packages/kantholz.xml" "$data/mime/packages/kantholz.xml"
cp "$here/share/icons/hicolor/scalable/apps/kantholz.svg" "$data/icons/hicolor/scalable/apps/kantholz.svg"
cp "$here/share/icons/hicolor/scalable/mimetypes/application-x-kantholz.svg" \
   "$data/icons/hicolor/scalable/mimetypes/application-x-kantholz.svg"
refresh_desktop
# Kantholz opens .kantholz files on a double-click.
if command -v gio >/dev/null 2>&1; then
  gio mime application/x-kantholz kantholz.desktop >/dev/null 2>&1 || true
elif command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default kantholz.desktop application/x-kantholz >/dev/null 2>&1 || true
fi

echo "Kantholz $version ist installiert: $program"
