#!/usr/bin/env bash
# Builds the Debian packages once, with scripts/package.sh (dpkg-buildpackage
# on a copy of the checkout), and checks what they promise without
# installing them:
#  - the split: the console package holds its program, manual pages and
#    documents and nothing of the window, no file is in both, and its
#    program needs no GUI library;
#  - the layout: help page under share/ with a link beside the program,
#    English manual pages in man1 and German ones in de/man1, the metadata
#    names only the window package's programs, one main menu category,
#    section non-free/utils, the changelog's version is the build's;
#  - the programs: hardened by dpkg-buildflags, stripped without .comment
#    sections, no trace of the folder they were built in;
#  - packing again under another umask, time zone and locale gives the same
#    bytes (the compiled tree is reused: a second build folder is what the
#    file prefix maps of the compiler and dpkg-buildflags take care of);
#  - the autopkgtest scripts of debian/tests pass against the packages'
#    files.
# Usage: PackageTest.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

build=$1
source_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/ProgramChecks.sh"

if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null; then
  echo "Pakete nicht geprüft: dpkg-buildpackage oder debhelper fehlt (Pakete dpkg-dev, debhelper)"
  exit 0
fi
if ! (cd "$source_dir" && dpkg-checkbuilddeps); then
  echo "Pakete nicht geprüft: Build-Depends von debian/control fehlen"
  exit 0
fi

# In the build folder, kept after the run: the packages can be looked at
# (lintian, autopkgtest), and a compiler cache finds the same paths again.
# Another user's build folder has no room for it.
if [ -w "$build" ]; then
  work=$build/package-test
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
failures=0

fail() {
  echo "FEHLER: $*" >&2
  failures=$((failures + 1))
}

out=$work/out
if ! (umask 022 && TZ=UTC LC_ALL=C CLUSTOMAT_SKIP_DEPS=1 \
        bash "$source_dir/scripts/package.sh" "$out") >"$work/package.log" 2>&1; then
  tail -n 60 "$work/package.log" >&2
  echo "FEHLER: scripts/package.sh gescheitert" >&2
  exit 1
fi
copy=$(echo "$out"/clustomat-*/)
copy=${copy%/}

deb_of() {
  local debs=("$out"/"$1"_*.deb)
  [ -f "${debs[0]}" ] || { echo "FEHLER: kein Paket $1" >&2; exit 1; }
  echo "${debs[0]}"
}
window_deb=$(deb_of clustomat)
report_deb=$(deb_of clustomat-report)

# Packing again under another umask, time zone and locale.
mkdir -p "$work/first"
cp "$out"/*.deb "$out"/*.ddeb "$work/first/" 2>/dev/null
# dh keeps the debug packages' trees in debian/.debhelper between runs; a
# build from scratch has none.
rm -rf "$copy/debian/.debhelper"
if (cd "$copy" && umask 002 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 LANG=de_DE.UTF-8 \
      dpkg-buildpackage -us -uc -b -nc) >"$work/again.log" 2>&1; then
  for deb in "$work"/first/*; do
    cmp -s "$deb" "$out/${deb##*/}" || fail "noch einmal gepackt, verschieden: ${deb##*/}"
  done
else
  tail -n 40 "$work/again.log" >&2
  fail "zweites Packen gescheitert"
fi

files_of() {
  dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort
}
files_of "$window_deb" >"$work/clustomat.txt"
files_of "$report_deb" >"$work/report.txt"
root=$work/root
mkdir -p "$root"
dpkg-deb -x "$window_deb" "$root"
dpkg-deb -x "$report_deb" "$root"

# The split.
cat >"$work/report-expected.txt" <<'EOF'
usr/bin/clustomat-report
usr/share/doc/clustomat-report/NEWS.gz
usr/share/doc/clustomat-report/README
usr/share/doc/clustomat-report/changelog.Debian.gz
usr/share/doc/clustomat-report/copyright
usr/share/man/de/man1/clustomat-report.1.gz
usr/share/man/man1/clustomat-report.1.gz
EOF
diff "$work/report-expected.txt" "$work/report.txt" >"$work/report.diff" ||
  fail "Konsolenpaket enthält nicht genau das Erwartete:
$(cat "$work/report.diff")"
both=$(LC_ALL=C comm -12 "$work/clustomat.txt" "$work/report.txt")
[ -z "$both" ] || fail "in beiden Paketen: $both"

app_id=example.kelterwerk.clustomat
for file in usr/lib/clustomat/clustomat usr/lib/clustomat/__7303__.com usr/lib/clustomat/hilfe.htm \
            usr/share/clustomat/hilfe.htm usr/bin/clustomat usr/bin/clustomat-ordner \
            usr/share/man/man1/clustomat.1.gz usr/share/man/man1/clustomat-ordner.1.gz \
            usr/share/man/de/man1/clustomat.1.gz usr/share/man/de/man1/clustomat-ordner.1.gz \
            usr/share/doc/clustomat/copyright usr/share/doc/clustomat/changelog.Debian.gz \
            usr/share/doc/clustomat/README usr/share/doc/clustomat/NEWS.gz \
            "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
            "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
            "usr/share/icons/hicolor/22x22/apps/$app_id.png"; do
  grep -qxF "$file" "$work/clustomat.txt" || fail "nicht im Fensterpaket: $file"
done

# The program finds its help page beside itself; the page lives under share/.
[ -L "$root/usr/lib/clustomat/hilfe.htm" ] || fail "usr/lib/clustomat/hilfe.htm ist keine Verknüpfung"
[ "$(realpath -m "$root/usr/lib/clustomat/hilfe.htm")" = "$root/usr/share/clustomat/hilfe.htm" ] &&
  [ -f "$root/usr/share/clustomat/hilfe.htm" ] ||
  fail "usr/lib/clustomat/hilfe.htm führt nicht zu usr/share/clustomat/hilfe.htm"

# The metadata names the window package's programs, and only them.
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
binaries=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
[ -n "$binaries" ] || fail "Metadaten nennen kein Programm"
for binary in $binaries; do
  grep -qxF "usr/bin/$binary" "$work/clustomat.txt" || fail "Metadaten nennen $binary, das nicht im Fensterpaket liegt"
done

# One main category of the menu specification per menu entry.
main_categories='AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility'
for desktop in "$root"/usr/share/applications/*.desktop; do
  categories=$(sed -n 's/^Categories=//p' "$desktop")
  [ -n "$categories" ] || continue
  count=$(tr ';' '\n' <<<"$categories" | grep -cxE "$main_categories")
  [ "$count" -eq 1 ] || fail "${desktop##*/}: $count Hauptkategorien in '$categories'"
done

# Section, and the changelog's upstream version is the one the build has.
for deb in "$window_deb" "$report_deb"; do
  section=$(dpkg-deb -f "$deb" Section)
  [ "$section" = non-free/utils ] || fail "${deb##*/}: Section '$section'"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package_version=$(dpkg-deb -f "$window_deb" Version)
[ "${package_version%-*}" = "$version" ] ||
  fail "debian/changelog hat Version $package_version, der Build $version"

# Manual pages: English in man1, German in de/man1, the version in every
# footer, and each names the other two.
for page in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/man/de/man1/*.gz; do
  text=$(gzip -dc "$page")
  title=$(printf '%s\n' "$text" | grep -m1 '^\.TH')
  case "$page" in
    */de/man1/*) [[ "$title" == *'"Benutzerbefehle"' ]] || fail "nicht deutsch: $page ($title)" ;;
    *) [[ "$title" == *'"User Commands"' ]] && grep -qx '\.SH DESCRIPTION' <<<"$text" ||
         fail "nicht englisch: $page ($title)" ;;
  esac
  [[ "$title" == *"\"Clustomat $version\""* ]] || fail "Fußzeile ohne Version $version: $page"
  name=${page##*/}
  for other in clustomat clustomat\\-ordner clustomat\\-report; do
    [ "${name%.1.gz}" = "${other//\\/}" ] && continue
    # A here-string, not a pipe: grep -q leaves at the first match, and the
    # writer of a pipe it left would fail under pipefail.
    grep -qxF -e ".BR $other (1)," -e ".BR $other (1)" <<<"$text" ||
      fail "$page verweist nicht auf $other(1)"
  done
done

# The console program needs Qt Core and the C++ runtime, nothing of a GUI.
report=$root/usr/bin/clustomat-report
gui_libraries='Qt6(Gui|Widgets|DBus|OpenGL)|libGL|libEGL|libX|libxcb|libwayland|libfontconfig|libfreetype'
needed=$(readelf -d "$report" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
gui=$(printf '%s\n' "$needed" | grep -E "$gui_libraries" || true)
[ -z "$gui" ] || fail "clustomat-report braucht GUI-Bibliotheken: $gui"
grep -q '^libQt6Core\.so' <<<"$needed" || fail "clustomat-report ohne Qt Core? $needed"
depends=$(dpkg-deb -f "$report_deb" Depends)
! grep -qiE 'libqt6(gui|widgets)|qt6-qpa' <<<"$depends" || fail "clustomat-report hängt von GUI-Paketen ab: $depends"

programs=("$root/usr/lib/clustomat/clustomat" "$root/usr/lib/clustomat/__7303__.com" "$report")
check_hardening "${programs[@]}"
check_no_folder_trace "$copy" "${programs[@]}"
for program in "${programs[@]}"; do
  sections=$(readelf -SW "$program")
  for section in .comment .symtab .debug_info; do
    ! grep -qF " $section " <<<"$sections" || fail "${program##*/} behält den Abschnitt $section"
  done
done

# The autopkgtest scripts, run against the packages' files.
tests_dir=$source_dir/debian/tests
for test in $(sed -n 's/^Tests: *//p' "$tests_dir/control"); do
  if [ "$test" = window-ende ] && ! { command -v xvfb-run && command -v xdotool; } >/dev/null; then
    echo "$test nicht geprüft: xvfb-run oder xdotool fehlt (Pakete xvfb, xdotool)"
    continue
  fi
  mkdir -p "$work/autopkgtest-$test"
  PATH=$root/usr/bin:$PATH AUTOPKGTEST_TMP=$work/autopkgtest-$test "$tests_dir/$test" \
    >"$work/$test.log" 2>&1 || { cat "$work/$test.log" >&2; fail "debian/tests/$test"; }
done

if [ "$failures" -gt 0 ]; then
  echo "$failures Fehler" >&2
  exit 1
fi
echo "Pakete geprüft"
