#!/usr/bin/env bash
# Runs the Blender add-on's tests in the current Blender LTS of Debian's
# development suite: makes a chroot of it with debootstrap in WORK (in the
# build tree), installs its Blender there, copies in vibrel-host from the
# build with the shared libraries the chroot lacks, checks the zip with
# Blender's own `extension validate` and against the package `extension
# build` makes of the staged folder, runs the tests once with the zip
# installed as an extension and once as an add-on, and removes the chroot
# again.
#   run-in-current.sh WORK VIBREL_HOST ADDON_ZIP STAGED_FOLDER [test arguments...]
# It runs only with VIBREL_BLENDER_CURRENT=1 (scripts/test.sh sets it). The
# chroot needs root: it runs as root, or through `sudo -n` for a user who
# has sudo (scripts/test.sh asks for the password before). A development
# suite can break for a while: when the chroot cannot be made or its Blender
# cannot start, one loud line says so, also in WORK/skipped.txt since CTest
# does not show a skipped test's output, and it exits 77, which CTest counts
# as skipped. When the tests run, they must pass.
# VIBREL_BLENDER_CHROOT=DIR keeps the chroot in DIR between runs, for a
# developer who runs the stage again and again: made there when it is
# missing, used as it is when it has Blender, and never removed.
set -uo pipefail

work="$1"
host="$(realpath "$2")"
zip="$(realpath "$3")"
stage="$(realpath "$4")"
shift 4
here="$(cd "$(dirname "$0")" && pwd)"
# debootstrap and chroot live there, off a user's PATH.
PATH="$PATH:/usr/sbin:/sbin"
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

mkdir -p "$work"
skipped="$work/skipped.txt"
rm -f "$skipped"
skip() {
  echo "*** SKIPPED: the Blender add-on's tests in Debian $suite's Blender: $* ***" |
    tee "$skipped"
  exit 77
}

[ "${VIBREL_BLENDER_CURRENT:-0}" = 1 ] ||
  skip "not asked for (VIBREL_BLENDER_CURRENT=1 runs them, as scripts/test.sh does)"
# Root's commands, as root or through sudo, which must not wait for a
# password nobody can type here.
root_prefix=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null || skip "making a chroot needs root or sudo"
  sudo -n true 2>/dev/null ||
    skip "making a chroot needs root, or sudo without a password prompt (run sudo -v first)"
  root_prefix=(sudo -n)
fi
as_root() {
  "${root_prefix[@]}" "$@"
}
command -v debootstrap >/dev/null || skip "debootstrap is missing (bash scripts/setup.sh --tests)"

root="${VIBREL_BLENDER_CHROOT:-$work/root}"
log="$work/chroot.log"
# The chroot goes again however the stage ends, unless it is kept;
# --one-file-system keeps the removal out of the /proc mounted inside.
remove_root() {
  as_root umount "$root/proc" 2>/dev/null || true
  [ -n "${VIBREL_BLENDER_CHROOT:-}" ] || as_root rm -rf --one-file-system "$root"
}
remove_root
trap remove_root EXIT

if [ -n "${VIBREL_BLENDER_CHROOT:-}" ] && [ -x "$root/usr/bin/blender" ]; then
  echo "Using the $suite chroot kept in $root"
  : >"$log"
else
  [ -z "${VIBREL_BLENDER_CHROOT:-}" ] || as_root rm -rf --one-file-system "$root"
  echo "Making a $suite chroot in $root (log: $log)"
  as_root timeout 600 debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$log" 2>&1 ||
    skip "debootstrap --variant=minbase $suite failed (see $log)"
  as_root timeout 900 chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
    "${apt[*]} update && ${apt[*]} install -y --no-install-recommends ${packages[*]}" \
    >>"$log" 2>&1 || skip "installing ${packages[*]} failed (see $log)"
fi
version="$(as_root timeout 120 chroot "$root" blender -b --factory-startup \
  --python-expr 'import bpy; print("VERSION", bpy.app.version_string)' 2>>"$log" |
  sed -n 's/^VERSION //p')"
[ -n "$version" ] || skip "its Blender does not start (see $log)"
echo "Blender $version in the chroot"

# vibrel-host finds the plug-in beside itself through /proc/self/exe.
as_root mount -t proc proc "$root/proc" || skip "cannot mount /proc in the chroot"

# vibrel-host and the plug-in at the same paths inside, with each shared
# library that the chroot does not have; the build's own files always anew,
# since a kept chroot has those of an earlier build.
copy_in() {
  [ -e "$root$1" ] || as_root cp --parents -L "$1" "$root"
}
copy_anew() {
  as_root rm -rf --one-file-system "$root$1"
  as_root cp --parents -LR "$1" "$root"
}
plugin="$(dirname "$host")/Vibrel.hxt"
# The build's own libraries (the replacement host's, the dialogs') lie in
# the build tree beside the programs' folder.
build="$(dirname "$(dirname "$host")")"
for program in "$host" "$plugin"; do
  copy_anew "$program"
  for lib in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'); do
    case "$(realpath "$lib")" in
      "$build"/*) copy_anew "$lib" ;;
      *) copy_in "$lib" ;;
    esac
  done
done
# The German library beside the plug-in: the add-on passes the user's locale.
if [ -d "$(dirname "$plugin")/lang" ]; then
  copy_anew "$(dirname "$plugin")/lang"
fi
copy_anew "$zip"
copy_anew "$stage"
for file in run-tests.sh test_vibrel_addon.py test_modal_bake.py test_carried_export.py same_package.py \
  pure/spring_reference.py pure/stand_in.py; do
  copy_anew "$here/$file"
done

status=0
# The zip as the extensions platform checks it, and as Blender's own build of
# the staged folder packs it.
echo "Blender's extension validate on $zip"
as_root chroot "$root" blender --factory-startup --command extension validate "$zip" || status=1
built="/tmp/vibrel-extension-build/vibrel.zip"
as_root rm -rf --one-file-system "$root$(dirname "$built")"
as_root mkdir -p "$root$(dirname "$built")"
if as_root chroot "$root" blender --factory-startup --command extension build \
  --source-dir "$stage" --output-filepath "$built"; then
  as_root chroot "$root" python3 "$here/same_package.py" "$zip" "$built" || status=1
else
  status=1
fi
for install in extension addon; do
  echo "Tests with the zip installed as an $install"
  # Bake from the button once, with the add-on.
  window=0
  [ "$install" = addon ] && window=1
  as_root chroot "$root" /usr/bin/env HOME=/root VIBREL_REQUIRE_BLENDER=1 VIBREL_BLENDER_WINDOW="$window" \
    bash "$here/run-tests.sh" "$host" "$zip" --install "$install" "$@" || status=1
done
exit "$status"
