#!/usr/bin/env bash
# Builds the two Debian packages from the source package in debian/, the way
# Debian builds them: `dpkg-buildpackage -us -uc -b` on a copy of this
# checkout's files in OUT/clustomat-<version>/ (default OUT: build/deb). The
# packages land in OUT: clustomat_<version>_<arch>.deb (the window) and
# clustomat-report_<version>_<arch>.deb (the console program, Qt Core only),
# with their debug symbols (-dbgsym) and the .changes. Installs the packaging
# tools and the Build-Depends first.
# Usage: scripts/package.sh [OUT]
# Install the packages with `sudo apt install ./build/deb/clustomat*.deb`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" package

out=${1:-$BUILD/deb}
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
version=$(cd "$ROOT" && dpkg-parsechangelog -S Version)
upstream=${version%-*}
source_copy=$out/clustomat-$upstream

# What an earlier run left: its copy and its packages.
rm -rf "$source_copy"
rm -f "$out"/clustomat_* "$out"/clustomat-report_* "$out"/clustomat-dbgsym_* \
      "$out"/clustomat-report-dbgsym_*

# The files a fresh clone would have, as they are in the checkout now
# (uncommitted changes included); without git, everything but the builds.
# Dated now, as a clone is: dpkg-deb dates the packed files no later than
# the changelog's entry, and a file older than that would keep its own date.
mkdir -p "$source_copy"
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do
       if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
     done | tar --null -T - -cf -) | tar -x -m -f - -C "$source_copy"
else
  (cd "$ROOT" && tar --exclude='./build*' --exclude=./.git --exclude=./debian/build -cf - .) |
    tar -x -m -f - -C "$source_copy"
fi

# As many compilers as processors, unless the caller says otherwise.
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
(cd "$source_copy" && dpkg-buildpackage -us -uc -b)
ls -1 "$out"/clustomat_*.deb "$out"/clustomat-report_*.deb
