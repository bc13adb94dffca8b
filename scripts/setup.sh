#!/usr/bin/env bash
# Installs what building needs, from Debian's packages, when it is missing;
# with --tests also what the test suite needs: clang for the fuzzers, Node.js
# and the Khronos glTF validator, Blender and debootstrap for the add-on's
# tests, lintian for the package's. Safe to run again: it installs nothing
# that is already there.
set -euo pipefail

tests=false
[ "${1:-}" = "--tests" ] && tests=true

# The release build has the benchmarks, and a build by hand with any other
# preset has the tests, so their libraries are always wanted.
# help2man writes the man pages; dpkg-dev and file let CPack work out the
# Debian package's dependencies.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
  libtinygltf-dev nlohmann-json3-dev libcli11-dev help2man dpkg-dev file)
if $tests; then
  # clang for the fuzzers; mingw-w64, Wine and Xvfb for the Windows build and
  # its tests under Wine on a virtual display. Wine's own fonts hold the
  # dialogs' "MS Sans Serif" (the tests copy them into the Wine prefix):
  # without them Wine draws a stand-in from the machine's fonts, and the
  # dialogs look different on every machine.
  packages+=(clang libclang-rt-14-dev
    g++-mingw-w64-x86-64 mingw-w64-tools wine wine64 fonts-wine xvfb)
  # Blender runs the add-on's tests headless (its own glTF exporter, which one
  # of them runs, needs NumPy); debootstrap makes the chroot of Debian's
  # development suite whose current Blender runs them too; lintian checks the
  # Debian package as Debian's archive would.
  packages+=(blender python3 python3-numpy debootstrap lintian)
  # Node.js runs the glTF validator; a machine may have it from elsewhere.
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

if $tests; then
  # The Khronos glTF validator, at the version the lock file names.
  validator="$(dirname "$0")/../tests/gltf-validator"
  if [ ! -d "$validator/node_modules/gltf-validator" ]; then
    npm ci --prefix "$validator" --no-audit --no-fund
  fi
fi
