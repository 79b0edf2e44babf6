#!/usr/bin/env bash
# Builds the Debian package build/clustomat_<version>_<arch>.deb: installs
# what is missing (the packaging tools too), builds the program, and runs
# CPack. Install it with `sudo apt install ./build/clustomat_*.deb`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" run
install_missing_packages dpkg-dev file
cmake --build "$BUILD" --parallel "$(nproc)"
(cd "$BUILD" && cpack -G DEB)
