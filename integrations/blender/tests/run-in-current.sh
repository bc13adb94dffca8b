#!/usr/bin/env bash
# Runs the Blender add-on's tests in the current Blender LTS of Debian's
# development suite: makes a chroot of it with debootstrap in WORK (in the
# build tree), installs its Blender there, copies in vibrel-host from the
# build with the shared libraries the chroot lacks, runs the tests once with
# the zip installed as an extension and once as an add-on, and removes the
# chroot again.
#   run-in-current.sh WORK VIBREL_HOST ADDON_ZIP [test arguments...]
# It runs only with VIBREL_BLENDER_CURRENT=1 (scripts/test.sh sets it). A
# development suite can break for a while: when the chroot cannot be made or
# its Blender cannot start, one loud line says so and it exits 77, which
# CTest counts as skipped. When the tests run, they must pass.
set -uo pipefail

work="$1"
host="$(realpath "$2")"
zip="$(realpath "$3")"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
suite="${VIBREL_DEBIAN_SUITE:-sid}"
mirror="${VIBREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
# The suite's Release file may be past its Valid-Until date.
apt=(apt-get -o Acquire::Check-Valid-Until=false -o Dpkg::Use-Pty=0)
# Blender's extension system needs these, which Debian's package may not pull in.
packages=(blender python3-cattr python3-requests)
# Blender's own glTF exporter, which a test runs, needs NumPy.
packages+=(python3-numpy)
# A virtual display with software OpenGL, for the test of Bake from the button.
packages+=(xvfb xauth libgl1-mesa-dri)

skip() {
  echo "*** SKIPPED: the Blender add-on's tests in Debian $suite's Blender: $* ***"
  exit 77
}

[ "${VIBREL_BLENDER_CURRENT:-0}" = 1 ] ||
  skip "not asked for (VIBREL_BLENDER_CURRENT=1 runs them, as scripts/test.sh does)"
[ "$(id -u)" = 0 ] || skip "making a chroot needs root"
command -v debootstrap >/dev/null || skip "debootstrap is missing (bash scripts/setup.sh --tests)"

root="$work/root"
log="$work/chroot.log"
mkdir -p "$work"
# The chroot goes again however the stage ends; --one-file-system keeps the
# removal out of the /proc mounted inside.
remove_root() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
remove_root
trap remove_root EXIT

echo "Making a $suite chroot in $root (log: $log)"
timeout 600 debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$log" 2>&1 ||
  skip "debootstrap --variant=minbase $suite failed (see $log)"
timeout 900 chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
  "${apt[*]} update && ${apt[*]} install -y --no-install-recommends ${packages[*]}" \
  >>"$log" 2>&1 || skip "installing ${packages[*]} failed (see $log)"
version="$(timeout 120 chroot "$root" blender -b --factory-startup \
  --python-expr 'import bpy; print("VERSION", bpy.app.version_string)' 2>>"$log" |
  sed -n 's/^VERSION //p')"
[ -n "$version" ] || skip "its Blender does not start (see $log)"
echo "Blender $version in the chroot"

# vibrel-host finds the plug-in beside itself through /proc/self/exe.
mount -t proc proc "$root/proc" || skip "cannot mount /proc in the chroot"

# vibrel-host and the plug-in at the same paths inside, with each shared
# library that the chroot does not have.
copy_in() {
  [ -e "$root$1" ] || cp --parents -L "$1" "$root"
}
plugin="$(dirname "$host")/Vibrel.hxt"
for program in "$host" "$plugin"; do
  copy_in "$program"
  for lib in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'); do
    copy_in "$lib"
  done
done
copy_in "$zip"
for file in run-tests.sh test_vibrel_addon.py test_modal_bake.py test_carried_export.py; do
  copy_in "$here/$file"
done

status=0
for install in extension addon; do
  echo "Tests with the zip installed as an $install"
  # Bake from the button once, with the add-on.
  window=0
  [ "$install" = addon ] && window=1
  chroot "$root" /usr/bin/env HOME=/root VIBREL_REQUIRE_BLENDER=1 VIBREL_BLENDER_WINDOW="$window" \
    bash "$here/run-tests.sh" "$host" "$zip" --install "$install" "$@" || status=1
done
exit "$status"
