# A person's first day with Kantholz, on the real program against a real
# server: opens a project file with the program before having an account,
# registers, confirms the mail, signs in (the file then lands in the
# library), makes a new plate through the template picker, changes its
# width, arranges it automatically and finds the arrangement again after
# reopening it, exports a 3MF, and works on while the server is away.
source "$(dirname "$0")/driver.sh"

email="erster.tag@example.org"
password="Werkbank-2026!"

start_server
fach="$work/Fach.kantholz"
printf '%s\n' '{"format":"kantholz-projekt","version":1,"template":"sorter","values":{"cols":5}}' >"$fach"

# --- a launch file waits for an account -----------------------------------------------
start_app "$fach"
settle
shot 01-anmelden-mit-datei

# --- register and confirm ------------------------------------------------------------------
# The link "Konto erstellen"; the form then has the focus on "Name".
click_at 452 306
settle 2
type_text "Erster Tag"
key Tab
type_text "$email"
key Tab
type_text "$password"
key Tab
type_text "$password"
shot 02-registrieren
key Return
wait_until 60 "Bestätigungsmail" mail_link "$email"
settle
shot 03-mail-bestaetigen
curl -sf -o /dev/null "$(mail_link "$email")" || fail "Bestätigungslink"

# --- sign in: the waiting file is imported into the library --------------------------
key Tab
key space
settle
type_text "$password"
key Return
wait_until 90 "Fach nach der Anmeldung geöffnet" title_is "Fach · Kantholz"
api_login "$email" "$password"
wait_until 60 "Fach auf dem Server" server_has_file Fach
fach_id=$(server_file_id Fach)
[ "$(server_project "$fach_id" | jq -r '.data.values.cols')" = 5 ] || fail "Fach mit seinen Werten"
settle
shot 04-fach-importiert

# --- a new plate through the picker -------------------------------------------------------
key ctrl+o
settle 2
shot 05-projekte
click_at 1227 45  # "Neue Datei"
settle 2
type_text "Schild"
settle
shot 06-vorlagenauswahl
key Return
wait_until 60 "neue Platte offen" title_is "Platte / Schild · Kantholz"
wait_until 60 "Platte auf dem Server" server_has_file "Platte / Schild"
plate_id=$(server_file_id "Platte / Schild")
first=$(server_project "$plate_id")
settle 2
shot 07-neue-platte

# Where things are in the window (1360 × 860 at its first start).
form_field="1178 537"      # the plate's "Form", the last field in sight under the note on the Wi-Fi password
auto_layout="1093 302"     # "Automatisch anordnen", below that note
export_3mf="1152 784"      # "Als 3MF speichern", above "Im Slicer öffnen"
first_card="406 218"       # the newest file on the home screen
second_card="650 218"
inspector_top="1147 160"
text_row="1147 250"        # "Gast-WLAN" in the element list of the reopened plate  # the element list, where the wheel scrolls the inspector

# --- a value changed, then arranged automatically ----------------------------------------
# The plate's width in the form: 86 mm become 130 mm; the elements move with it.
# "Breite" lies below the panel's fold: the keyboard goes there from "Form"
# (its list closed again), past "Format" and the width's slider.
click_at $form_field
settle
key Escape
key Tab Tab Tab
key ctrl+a
type_text "130"
key Return
wait_until 60 "Breite gespeichert" plate_value_is width 130
scaled=$(server_project "$plate_id")
scroll_up_at $inspector_top
click_at $auto_layout
wait_until 60 "Anordnung gespeichert" plate_revision_above "$(jq -r .revision <<<"$scaled")"
arranged=$(server_project "$plate_id")
[ "$(elements_of "$arranged")" != "$(elements_of "$scaled")" ] || fail "Automatisch anordnen hat nichts verändert"
settle 2
shot 08-angeordnet
# No echo of the own save: the arrangement stays on the server.
settle 4
[ "$(elements_of "$(server_project "$plate_id")")" = "$(elements_of "$arranged")" ] ||
  fail "die Anordnung wurde zurückgesetzt"

# --- reopened from "Projekte", the arrangement is there ----------------------------------
key ctrl+o
settle 2
shot 09-projekte-mit-platte
click_at $second_card
wait_until 60 "Fach wieder offen" title_is "Fach · Kantholz"
key ctrl+o
settle 2
click_at $first_card
wait_until 60 "Platte wieder offen" title_is "Platte / Schild · Kantholz"
settle 3
shot 10-platte-wieder-offen
[ "$(elements_of "$(server_project "$plate_id")")" = "$(elements_of "$arranged")" ] ||
  fail "nach dem Öffnen eine andere Anordnung"

# --- a 3MF exported ------------------------------------------------------------------------
click_at $export_3mf
settle 3
shot 11-speichern-unter
# The save dialog has the focus in its file name: a full path is typed.
key ctrl+a
type_text "$work/Schild.3mf"
key Return
wait_until 60 "3MF geschrieben" test -s "$work/Schild.3mf"
unzip -tq "$work/Schild.3mf" >/dev/null || fail "3MF ist kein gültiges Zip"
grep -q '3D/3dmodel.model' <(unzip -l "$work/Schild.3mf") || fail "3MF ohne Modell"

# --- the server goes away and comes back ------------------------------------------------
listen=${server_url#http://}
before=$(server_project "$plate_id" | jq -r .revision)
stop_server
# The text moved 2 mm to the right with the arrow keys while the server is away
# (its row is a little lower now: the note on the Wi-Fi password stands above).
click_at $text_row
key Right Right Right Right
settle 3
shot 12-ohne-server
start_server "$listen"
api_login "$email" "$password"
wait_until 120 "Änderung nach der Rückkehr des Servers angekommen" plate_revision_above "$before"
moved=$(server_project "$plate_id")
awk -v a="$(text_x "$arranged")" -v b="$(text_x "$moved")" 'BEGIN { exit !(b - a > 1.99 && b - a < 2.01) }' ||
  fail "der Text steht nach der Rückkehr nicht 2 mm weiter rechts"
shot 13-server-zurueck
echo "Erster Tag: alles wie erwartet"
