# Checks of built programs, shared by InstallTest.sh and PackageTest.sh.
# Sourced; each check reports through the caller's fail function.

# check_hardening PROGRAM...: each is a position-independent executable with
# full RELRO, immediate binding, the stack protector and fortified calls, as
# Debian builds its packages.
check_hardening() {
  local program name symbols
  for program in "$@"; do
    name=${program##*/}
    readelf -h "$program" | grep -q 'Type:[[:space:]]*DYN' || fail "$name ist kein PIE"
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name ohne RELRO"
    readelf -dW "$program" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$name ohne BIND_NOW"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name ohne Stapelschutz"
    grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" ||
      fail "$name ohne gesicherte (_FORTIFY_SOURCE) Aufrufe"
  done
}

# check_no_folder_trace FOLDER PROGRAM...: where the tree was built leaves
# no trace in the programs.
check_no_folder_trace() {
  local folder=$1 program
  shift
  for program in "$@"; do
    if grep -qaF "$folder/" "$program"; then
      fail "${program##*/} enthält den Pfad $folder"
    fi
  done
}
