#!/usr/bin/env bash
# Builds the two Debian packages with CPack: build/clustomat_<version>_<arch>.deb
# (the window) and build/clustomat-report_<version>_<arch>.deb (the console
# program, Qt Core only). Installs what is missing first (the packaging tools
# too). Install them with `sudo apt install ./build/clustomat*.deb`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" package
# Packages of an earlier version would stand beside the new ones.
rm -f "$BUILD"/clustomat_*.deb "$BUILD"/clustomat-report_*.deb
(cd "$BUILD" && cpack -G DEB)
ls -1 "$BUILD"/clustomat_*.deb "$BUILD"/clustomat-report_*.deb
