#!/usr/bin/env bash
# Checks the Debian package as dpkg would install it: its file name, that
# it depends on the runtime libraries' packages, and, unpacked with
# dpkg-deb -x into a folder of its own, the same installed tree that
# check_installed.sh checks.
#
# check_deb.sh PACKAGE_DIR VERSION BINDIR PLUGINDIR DOCDIR MANDIR SCRATCH
set -euo pipefail
[ $# -eq 7 ] || { echo "usage: $0 PACKAGE_DIR VERSION BINDIR PLUGINDIR DOCDIR MANDIR SCRATCH" >&2; exit 2; }
packages=$1 version=$2 scratch=$7

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

deb="$packages/vibrel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb (found: $(ls "$packages"))"
[ "$(dpkg-deb -f "$deb" Package)" = vibrel ] || fail "package name is not vibrel"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6; do
  [[ ", $depends" == *", $library ("* ]] || fail "Depends lacks $library: $depends"
done

rm -rf "$scratch" && mkdir -p "$scratch"
dpkg-deb -x "$deb" "$scratch/root"
bash "$(dirname "$0")/check_installed.sh" "$scratch/root/usr" "$version" "${@:3:4}" "$scratch/run"
