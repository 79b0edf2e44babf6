#!/usr/bin/env bash
# Checks what the two Debian packages promise, without installing them:
#  - the split: each file of the installation lands in exactly one of the
#    components `clustomat` (the window) and `report` (the console program),
#    the console one holds its program, manual pages and documents and
#    nothing of the window, and its program needs no GUI library;
#  - hardening: every packaged program is a position-independent executable
#    with full RELRO, immediate binding, the stack protector and fortified
#    calls (when the build has CLUSTOMAT_HARDENING on);
#  - no trace of the source or build folder in the programs;
#  - packing twice gives the same bytes (when dpkg-shlibdeps is there and the
#    build folder may be written).
# Usage: PackageTest.sh BUILD_DIR SOURCE_DIR CMAKE CPACK HARDENING
set -uo pipefail

build=$1
source_dir=$2
cmake=$3
cpack=$4
hardening=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FEHLER: $*" >&2
  failures=$((failures + 1))
}

# Installs COMPONENT (empty: everything) into DIR.
install_into() {
  local component=$1 dir=$2 args=()
  if [ -w "$build" ]; then
    [ -z "$component" ] || args=(--component "$component")
    "$cmake" --install "$build" --prefix "$dir" "${args[@]}"
  else
    # No room for install_manifest.txt in another user's build folder; the
    # packaging rules install every file.
    [ -z "$component" ] || args=(-DCMAKE_INSTALL_COMPONENT="$component")
    "$cmake" -DCMAKE_INSTALL_PREFIX="$dir" "${args[@]}" -P "$build/packaging/cmake_install.cmake"
  fi >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "Installation '$component'"; }
}

files_of() {
  (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}

# The split.
install_into "" "$work/all"
install_into clustomat "$work/clustomat"
install_into report "$work/report"
files_of "$work/all" >"$work/all.txt"
files_of "$work/clustomat" >"$work/clustomat.txt"
files_of "$work/report" >"$work/report.txt"
LC_ALL=C sort "$work/clustomat.txt" "$work/report.txt" >"$work/both.txt"
diff "$work/all.txt" "$work/both.txt" >"$work/split.diff" ||
  fail "nicht genau einem Paket zugeordnet (< nur in keinem, > in beiden):
$(cat "$work/split.diff")"

cat >"$work/report-expected.txt" <<'EOF'
bin/clustomat-report
share/doc/clustomat-report/README.md.gz
share/doc/clustomat-report/changelog.Debian.gz
share/doc/clustomat-report/copyright
share/man/de/man1/clustomat-report.1.gz
share/man/man1/clustomat-report.1.gz
EOF
diff "$work/report-expected.txt" "$work/report.txt" >"$work/report.diff" ||
  fail "Konsolenpaket enthält nicht genau das Erwartete:
$(cat "$work/report.diff")"

app_id=example.kelterwerk.clustomat
for file in lib/clustomat/clustomat lib/clustomat/__7303__.com lib/clustomat/hilfe.htm \
            bin/clustomat bin/clustomat-ordner share/man/man1/clustomat.1.gz \
            share/man/man1/clustomat-ordner.1.gz share/doc/clustomat/copyright \
            share/doc/clustomat/changelog.Debian.gz share/doc/clustomat/README.md.gz \
            "share/icons/hicolor/scalable/apps/$app_id.svg" \
            "share/icons/hicolor/22x22/apps/$app_id.png"; do
  grep -qxF "$file" "$work/clustomat.txt" || fail "nicht im Fensterpaket: $file"
done
grep -q "clustomat-report" "$work/clustomat.txt" && fail "Fensterpaket enthält Teile des Konsolenpakets:
$(grep clustomat-report "$work/clustomat.txt")"
svg=$work/clustomat/share/icons/hicolor/scalable/apps/$app_id.svg
grep -q '<svg xmlns="http://www.w3.org/2000/svg"[^>]* viewBox="0 0 16 16"' "$svg" ||
  fail "kein SVG mit Ansichtsrahmen: $svg"
grep -q '<binary>clustomat-report</binary>' "$work/clustomat/share/metainfo/$app_id.metainfo.xml" ||
  fail "Metadaten nennen clustomat-report nicht"

# Every manual page carries the version in its footer and names the others.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for page in "$work"/clustomat/share/man/man1/*.gz "$work"/report/share/man/*/*.gz \
            "$work"/report/share/man/*/*/*.gz; do
  [ -f "$page" ] || continue
  text=$(gzip -dc "$page")
  [[ "$(printf '%s\n' "$text" | grep -m1 '^\.TH')" == *"\"Clustomat $version\""* ]] ||
    fail "Fußzeile ohne Version $version: $page"
  for other in clustomat clustomat\\-ordner clustomat\\-report; do
    name=${page##*/}
    [ "${name%.1.gz}" = "${other//\\/}" ] && continue
    printf '%s\n' "$text" | grep -qxF ".BR $other (1)," ||
      printf '%s\n' "$text" | grep -qxF ".BR $other (1)" || fail "$page verweist nicht auf $other(1)"
  done
done

# The console program needs Qt Core and the C++ runtime, nothing of a GUI.
report=$work/report/bin/clustomat-report
needed=$(readelf -d "$report" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
gui=$(printf '%s\n' "$needed" | grep -E 'Qt6(Gui|Widgets|DBus|OpenGL)|libGL|libEGL|libX|libxcb|libwayland|libfontconfig|libfreetype' || true)
[ -z "$gui" ] || fail "clustomat-report braucht GUI-Bibliotheken: $gui"
printf '%s\n' "$needed" | grep -q '^libQt6Core\.so' || fail "clustomat-report ohne Qt Core? $needed"

programs=("$work/clustomat/lib/clustomat/clustomat" "$work/clustomat/lib/clustomat/__7303__.com" "$report")

# Hardening as Debian builds its packages.
if [ "$hardening" = ON ]; then
  for program in "${programs[@]}"; do
    name=${program##*/}
    readelf -h "$program" | grep -q 'Type:[[:space:]]*DYN' || fail "$name ist kein PIE"
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name ohne RELRO"
    readelf -dW "$program" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$name ohne BIND_NOW"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name ohne Stapelschutz"
    grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" ||
      fail "$name ohne gesicherte (_FORTIFY_SOURCE) Aufrufe"
  done
else
  echo "Härtung nicht geprüft: CLUSTOMAT_HARDENING=$hardening"
fi

# Where the tree was built leaves no trace in its programs.
for program in "${programs[@]}"; do
  for folder in "$source_dir" "$build"; do
    if grep -qaF "$folder/" "$program"; then
      fail "${program##*/} enthält den Pfad $folder"
    fi
  done
done

# Packing twice gives the same bytes.
if ! command -v dpkg-shlibdeps >/dev/null; then
  echo "Wiederholbarkeit nicht geprüft: dpkg-shlibdeps fehlt (Paket dpkg-dev)"
elif [ ! -w "$build" ]; then
  echo "Wiederholbarkeit nicht geprüft: Build-Ordner nicht beschreibbar"
else
  for run in 1 2; do
    (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/deb$run") \
      >"$work/cpack$run.log" 2>&1 || { cat "$work/cpack$run.log" >&2; fail "cpack Lauf $run"; }
    # A second run must not find the first one's staged files.
    rm -rf "$work/deb$run/_CPack_Packages"
  done
  debs=$(cd "$work/deb1" && ls ./*.deb 2>/dev/null | wc -l)
  [ "$debs" -eq 2 ] || fail "cpack gab $debs Pakete statt 2"
  for deb in "$work"/deb1/*.deb; do
    cmp -s "$deb" "$work/deb2/${deb##*/}" || fail "zweimal gepackt, verschieden: ${deb##*/}"
  done
  # Nothing in the archives is newer than SOURCE_DATE_EPOCH, the last
  # commit's time.
  epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null)
  if [ -n "$epoch" ]; then
    for deb in "$work"/deb1/*.deb; do
      newest=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time |
               awk '{print $4 " " $5}' | sort | tail -n 1)
      [ "$(date -u -d "$newest" +%s)" -le "$epoch" ] ||
        fail "${deb##*/}: Datei jünger als der letzte Commit ($newest)"
    done
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures Fehler" >&2
  exit 1
fi
echo "Pakete geprüft"
