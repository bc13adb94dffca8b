#!/usr/bin/env bash
# Checks the Debian package as dpkg would install it: its file name, that
# it depends on the runtime libraries' packages and has no maintainer
# scripts, that lintian finds neither errors nor warnings in it, and,
# unpacked with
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
for library in libc6 libstdc++6 libtinygltf2d; do
  [[ ", $depends" == *", $library ("* ]] || fail "Depends lacks $library: $depends"
done

scripts="$(dpkg-deb -I "$deb" | grep -E '^ +[0-9]+ bytes, +[0-9]+ lines +\*? +(preinst|postinst|prerm|postrm|triggers)' || true)"
[ -z "$scripts" ] || fail "the package runs scripts on install or removal: $scripts"

# lintian as Debian's archive runs it; its informational tags are shown
# too, but only errors and warnings fail the test.
command -v lintian >/dev/null || fail "lintian is not installed: run scripts/setup.sh --tests"
status=0
tags="$(lintian --display-info --fail-on error,warning "$deb" 2>&1)" || status=$?
grep -v 'running with root privileges' <<<"$tags" || true
[ $status -eq 0 ] || fail "lintian finds errors or warnings in $deb"

rm -rf "$scratch" && mkdir -p "$scratch"
dpkg-deb -x "$deb" "$scratch/root"
bash "$(dirname "$0")/check_installed.sh" "$scratch/root/usr" "$version" "${@:3:4}" "$scratch/run"
