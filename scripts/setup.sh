#!/usr/bin/env bash
# Installs the Debian packages the build needs (when any is missing), then
# configures and builds into build/. Sourced by run.sh (`source setup.sh run`:
# only what starting the program needs), test.sh (`source setup.sh test`:
# everything, tests and benchmark included) and package.sh (`source setup.sh
# package`: only installs the packaging tools and the Build-Depends of
# debian/control); `source setup.sh deps` only installs, for scripts that
# build elsewhere (tsan.sh).
#
# CLUSTOMAT_SKIP_DEPS=1 skips the package check, for those who installed the
# tools another way. CLUSTOMAT_BUILD_DIR puts the build elsewhere.
set -euo pipefail

SETUP_FOR="${1:-test}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
BUILD="${CLUSTOMAT_BUILD_DIR:-$ROOT/build}"

# What building and running the program needs, one package a line.
# qt6-base-dev brings the OpenGL headers and Qt's platform plugins itself.
PACKAGES=(
  cmake
  ninja-build
  g++
  pkg-config
  qt6-base-dev
  fonts-dejavu-core
  qt6-translations-l10n
  xdg-utils
)
# What the tests need on top.
TEST_PACKAGES=(
  libgtest-dev
  desktop-file-utils
  appstream
  squashfs-tools
  libfuse3-dev
  btrfs-progs
  exfatprogs
  exfat-fuse
  dosfstools
  fusefat
  ntfs-3g
  mtools
  python3-fusepy
  fuse3
  dpkg-dev
  file
  build-essential
  debhelper
  xvfb
  xauth
  xdotool
  dbus-daemon
  dbus-bin
  at-spi2-core
)
# What building the Debian packages needs before debian/control can say the
# rest (its Build-Depends).
PACKAGE_PACKAGES=(
  dpkg-dev
  build-essential
  debhelper
)

# The command prefix that runs apt-get: nothing as root, sudo otherwise.
# Without either, says what to run (given as arguments) and stops.
apt_prefix() {
  apt=()
  [ "$(id -u)" -ne 0 ] || return 0
  if command -v sudo >/dev/null 2>&1; then
    apt=(sudo)
    return 0
  fi
  {
    echo "setup: install the missing Debian packages as root with:"
    echo "    $*"
    echo "setup: or, if you installed the tools another way, run again with CLUSTOMAT_SKIP_DEPS=1"
  } >&2
  exit 1
}

# apt-get update, then apt-get with the given arguments (install or
# build-dep); on failure says what to run and stops.
apt_run() {
  apt_prefix "apt-get $*"
  if ! { "${apt[@]}" apt-get update &&
         DEBIAN_FRONTEND=noninteractive "${apt[@]}" apt-get "$@" -y --no-install-recommends; }; then
    {
      echo "setup: could not run: apt-get $*"
      echo "setup: run it as root, or run again with CLUSTOMAT_SKIP_DEPS=1 if you have the tools another way"
    } >&2
    exit 1
  fi
}

# Installs what is missing of the given packages, as root or through sudo;
# without either, says what to install and how, and stops.
install_missing_packages() {
  if [ -n "${CLUSTOMAT_SKIP_DEPS:-}" ]; then return 0; fi
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup: no dpkg here, so the packages are not checked; install the tools README.md lists yourself." >&2
    return 0
  fi
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  apt_run install "${missing[@]}"
}

# Installs the Build-Depends of debian/control that are not met.
install_build_depends() {
  if [ -n "${CLUSTOMAT_SKIP_DEPS:-}" ]; then return 0; fi
  (cd "$ROOT" && dpkg-checkbuilddeps) 2>/dev/null && return 0
  echo "Installing the Build-Depends of debian/control"
  apt_run build-dep "$ROOT"
}

cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt" 2>/dev/null
}

# True when $BUILD holds a finished configuration of this very checkout: a
# configure that was interrupted leaves a cache without build files, and a
# moved or copied checkout carries a cache that names the old tree.
build_is_complete() {
  [ -f "$BUILD/CMakeCache.txt" ] || return 1
  local home
  home="$(cache_value CMAKE_HOME_DIRECTORY)"
  [ -n "$home" ] && [ -d "$home" ] && [ "$(cd "$home" && pwd -P)" = "$ROOT" ] || return 1
  case "$(cache_value CMAKE_GENERATOR)" in
    Ninja) [ -f "$BUILD/build.ninja" ] ;;
    "Unix Makefiles") [ -f "$BUILD/Makefile" ] ;;
    *) return 1 ;;
  esac
}

# Configures $BUILD afresh unless it is complete; a complete build whose
# options differ from `wanted` (NAME=VALUE ...) is configured again with them.
configure() {
  local wanted=("$@") options=() option
  for option in "${wanted[@]}"; do options+=("-D$option"); done
  if ! build_is_complete; then
    # Test lists of another checkout would run that checkout's programs; a
    # configure without tests does not write them anew.
    if [ -d "$BUILD" ]; then find "$BUILD" -name CTestTestfile.cmake -delete; fi
    local generator=()
    if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
    cmake --fresh -S "$ROOT" -B "$BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
    return
  fi
  for option in "${wanted[@]}"; do
    if [ "$(cache_value "${option%%=*}")" != "${option#*=}" ]; then
      cmake -S "$ROOT" -B "$BUILD" "${options[@]}"
      return
    fi
  done
}

case "$SETUP_FOR" in
  run)
    install_missing_packages "${PACKAGES[@]}"
    # A fresh build for running alone leaves out the tests and their
    # framework; a complete one is kept as it is. Either builds the program,
    # its helper and its help page only.
    build_is_complete || configure CLUSTOMAT_BUILD_TESTS=OFF CLUSTOMAT_BUILD_BENCH=OFF
    cmake --build "$BUILD" --parallel "$(nproc)" --target clustomat
    ;;
  test)
    install_missing_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure CLUSTOMAT_BUILD_TESTS=ON CLUSTOMAT_BUILD_BENCH=ON
    cmake --build "$BUILD" --parallel "$(nproc)"
    ;;
  package)
    install_missing_packages "${PACKAGE_PACKAGES[@]}"
    install_build_depends
    ;;
  deps)
    # What building the tests needs, without configuring or building build/.
    install_missing_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    ;;
  *)
    echo "setup: unknown purpose '$SETUP_FOR' (run, test, package or deps)" >&2
    exit 2
    ;;
esac
