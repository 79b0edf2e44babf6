#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user of the
# installed program relies on: the layout, the helper writing its record,
# the program finding its help page through the bin/ link, the folder
# launcher choosing its drive, and the exit codes of a refused start.
# The programs are hardened as Debian builds its packages (when the build has
# CLUSTOMAT_HARDENING on) and carry no trace of the source or build folder.
# Usage: InstallTest.sh BUILD_DIR DRIVER_LIBRARY CMAKE SOURCE_DIR HARDENING
set -uo pipefail

build=$1
driver=$2
cmake=$3
source_dir=$4
hardening=$5
source "$(dirname "${BASH_SOURCE[0]}")/ProgramChecks.sh"
app_id=example.kelterwerk.clustomat

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0

fail() {
  echo "FEHLER: $*" >&2
  failures=$((failures + 1))
}

expect_file() {
  [ -f "$prefix/$1" ] || fail "nicht installiert: $1"
}

# A build folder owned by someone else (the suite run by another user) has no
# room for install_manifest.txt; its packaging rules install the same files.
if [ -w "$build" ]; then
  "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
else
  "$cmake" -DCMAKE_INSTALL_PREFIX="$prefix" -P "$build/packaging/cmake_install.cmake" \
    >"$work/install.log" 2>&1
fi || { cat "$work/install.log" >&2; echo "FEHLER: Installation gescheitert" >&2; exit 1; }

# Layout.
for program in lib/clustomat/clustomat lib/clustomat/__7303__.com bin/clustomat-ordner; do
  [ -x "$prefix/$program" ] || fail "kein ausführbares $program"
done
expect_file share/clustomat/hilfe.htm
[ "$(readlink "$prefix/lib/clustomat/hilfe.htm")" = ../../share/clustomat/hilfe.htm ] ||
  fail "lib/clustomat/hilfe.htm ist keine Verknüpfung auf share/clustomat/hilfe.htm"
[ -L "$prefix/bin/clustomat" ] || fail "bin/clustomat ist keine Verknüpfung"
link=$(readlink "$prefix/bin/clustomat")
[ "$link" = ../lib/clustomat/clustomat ] || fail "bin/clustomat zeigt auf '$link'"
for file in "share/applications/$app_id.desktop" "share/applications/$app_id.ordner.desktop" \
            "share/metainfo/$app_id.metainfo.xml"; do
  expect_file "$file"
done
for size in 16 32 48 64 128 256; do
  expect_file "share/icons/hicolor/${size}x$size/apps/$app_id.png"
done
for page in clustomat clustomat-ordner clustomat-report; do
  expect_file "share/man/man1/$page.1"
  expect_file "share/man/de/man1/$page.1"
done
if command -v desktop-file-validate >/dev/null; then
  for desktop in "$prefix"/share/applications/*.desktop; do
    desktop-file-validate --no-hints "$desktop" || fail "desktop-file-validate: $desktop"
  done
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log" >&2; fail "appstreamcli validate"; }
fi

# The helper writes the record of a real folder into drive C:.
drive=$work/laufwerk
mkdir -p "$drive/ordner" "$work/home"
printf 'Inhalt' >"$drive/ordner/datei.txt"
CLUSTOMAT_DRIVES="C=$drive" "$prefix/lib/clustomat/__7303__.com" C: ||
  fail "Hilfsprogramm endet mit $?"
record=$drive/__7303__.tmp
if [ -f "$record" ]; then
  [ "$(head -c 2 "$record" | tr -d '\0')" != QZ ] || fail "Hilfsprogramm meldet Fehler: $(cat "$record")"
  sectors=$(od -An -tu4 -j4 -N4 "$record" | tr -d ' ')
  [ "${sectors:-0}" -gt 0 ] || fail "keine Sektoren je Cluster im Datensatz"
else
  fail "Hilfsprogramm hat $record nicht geschrieben"
fi

# The installed program, started through bin/, works from its own folder.
run_program() {
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work/home" \
     LD_PRELOAD="$driver" "$@" 2>&1)
}
log=$work/geoeffnet.txt
out=$(CLUSTOMAT_TEST_DRIVER=hilfe CLUSTOMAT_SHELL_LOG="$log" CLUSTOMAT_DRIVES="C=$drive;D=$prefix" \
      run_program timeout 60 "$prefix/bin/clustomat")
status=$?
[ "$status" -eq 0 ] || fail "Programm endet mit $status: $out"
[[ "$out" == *"Hilfe geklickt"* ]] || fail "Hilfe nicht geklickt: $out"
[[ "$out" != *Meldung* ]] || fail "unerwartete Meldung: $out"
opened=$(cat "$log" 2>/dev/null)
[ "$opened" = 'D:\lib\clustomat\hilfe.htm' ] || fail "geöffnet statt der Hilfeseite: '$opened'"

# The folder launcher maps the folder as D: beside the home folder and the
# drive list has D: chosen.
out=$(CLUSTOMAT_TEST_DRIVER=laufwerk run_program timeout 60 "$prefix/bin/clustomat-ordner" "$drive/ordner")
status=$?
[ "$status" -eq 0 ] || fail "clustomat-ordner endet mit $status: $out"
[[ "$out" == *"Laufwerk: d: "* ]] || fail "clustomat-ordner hat nicht D: gewählt: $out"
# A folder whose name is not UTF-8 (Latin-1 "é") is mapped and chosen too.
latin1=$drive/caf$'\xe9'
mkdir -p "$latin1"
out=$(CLUSTOMAT_TEST_DRIVER=laufwerk run_program timeout 60 "$prefix/bin/clustomat-ordner" "$latin1")
status=$?
[ "$status" -eq 0 ] || fail "clustomat-ordner mit Latin-1-Namen endet mit $status: $out"
[[ "$out" == *"Laufwerk: d: "* ]] || fail "clustomat-ordner hat bei Latin-1-Namen nicht D: gewählt: $out"
# Folders the drive map cannot name are refused, not swapped for another:
# "ordner<LF>" is not its sibling "ordner". A name's control characters
# reach the terminal quoted.
mkdir -p "$drive/a;b" "$drive/leer " "$drive/ordner"$'\n' "$drive/zeilen"$'\n'"umbruch"
for folder in "$drive/fehlt" "$drive/a;b" "$drive/leer " "$drive/ordner"$'\n' "" \
              "$drive/fehlt"$'\e[31m\nfalsch'; do
  out=$(CLUSTOMAT_TEST_DRIVER=laufwerk run_program timeout 60 "$prefix/bin/clustomat-ordner" "$folder")
  status=$?
  [ "$status" -eq 2 ] || fail "clustomat-ordner '$folder' endet mit $status: $out"
  [[ "$out" != *[$'\e\n']* ]] || fail "clustomat-ordner gibt Steuerzeichen aus: $out"
done
# A line feed inside a name is carried exactly.
out=$(CLUSTOMAT_TEST_DRIVER=laufwerk run_program timeout 60 "$prefix/bin/clustomat-ordner" \
      "$drive/zeilen"$'\n'"umbruch")
status=$?
[ "$status" -eq 0 ] || fail "clustomat-ordner mit Zeilenumbruch im Namen endet mit $status: $out"
# The drive list shows the name on one line, in the shell's quoting.
[[ "$out" == *"Laufwerk: d: ['$drive/zeilen'\$'\\n''umbruch']"* ]] ||
  fail "clustomat-ordner hat nicht genau den Ordner mit Zeilenumbruch gewählt: $out"
out=$(run_program timeout 60 "$prefix/bin/clustomat-ordner" --help)
status=$?
[ "$status" -eq 0 ] && [[ "$out" == "Aufruf: clustomat-ordner"* ]] ||
  fail "clustomat-ordner --help endet mit $status: $out"

# A refused Windows version ends with a failure code after its message.
out=$(CLUSTOMAT_TEST_DRIVER=laufwerk CLUSTOMAT_WINVER=5.0.2195 CLUSTOMAT_DRIVES="C=$drive" \
      run_program timeout 60 "$prefix/bin/clustomat")
status=$?
[ "$status" -eq 1 ] || fail "abgelehnte Windows-Version endet mit $status: $out"
[[ "$out" == *"nur für Windows 95/98 und ME"* ]] || fail "keine Ablehnung gemeldet: $out"

# Without any display, and with a display that cannot be opened: the
# program's own line alone (none of Qt's) and code 1, no abort.
for display in "" :987; do
  out=$(cd "$work" && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
        XAUTHORITY=/nonexistent "$prefix/bin/clustomat" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "mit Anzeige '$display' endet das Programm mit $status: $out"
  [[ "$out" == "clustomat: "*"grafische Oberfläche"*"clustomat-report"* ]] ||
    fail "mit Anzeige '$display' keine klare Zeile: $out"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "mit Anzeige '$display' mehr als eine Zeile: $out"
done

programs=("$prefix/lib/clustomat/clustomat" "$prefix/lib/clustomat/__7303__.com" "$prefix/bin/clustomat-report")
if [ "$hardening" = ON ]; then
  check_hardening "${programs[@]}"
else
  echo "Härtung nicht geprüft: CLUSTOMAT_HARDENING=$hardening"
fi
check_no_folder_trace "$source_dir" "${programs[@]}"
check_no_folder_trace "$build" "${programs[@]}"

if [ "$failures" -gt 0 ]; then
  echo "$failures Fehler" >&2
  exit 1
fi
echo "Installation in $prefix geprüft"
