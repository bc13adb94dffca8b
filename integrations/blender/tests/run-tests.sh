#!/usr/bin/env bash
# Runs the Blender add-on's tests in a headless Blender, with the add-on
# installed from its zip into a throw-away scripts folder so that the user's
# own Blender settings are never touched.
#   run-tests.sh VIBREL_HOST ADDON_ZIP [--install extension|addon]
#       [--project-version V --project-author A] [unittest arguments...]
# Without Blender it prints why and exits 77, which CTest counts as skipped;
# with VIBREL_REQUIRE_BLENDER=1 a missing Blender is a failure instead.
set -euo pipefail

host="$1"
zip="$2"
shift 2

blender="${BLENDER:-$(command -v blender || true)}"
if [ -z "$blender" ]; then
  if [ "${VIBREL_REQUIRE_BLENDER:-0}" = 1 ]; then
    echo "blender not found, and these tests need it (bash scripts/setup.sh --tests installs it)"
    exit 1
  fi
  echo "blender not found: the Blender add-on tests are skipped (bash scripts/setup.sh --tests installs it)"
  exit 77
fi

scripts="$(mktemp -d)"
trap 'rm -rf "$scripts"' EXIT
mkdir -p "$scripts/addons" "$scripts/config" "$scripts/extensions" "$scripts/tmp"

# A temporary folder of their own, so that the tests see every folder the
# add-on leaves and nobody else's.
TMPDIR="$scripts/tmp" BLENDER_USER_SCRIPTS="$scripts" BLENDER_USER_CONFIG="$scripts/config" \
  BLENDER_USER_EXTENSIONS="$scripts/extensions" \
  "$blender" -b --factory-startup --python-exit-code 1 \
  --python "$(dirname "$0")/test_vibrel_addon.py" -- --host "$host" --zip "$zip" "$@"

# The same scene through Blender's own glTF exporter and vibrel-host, against
# the add-on's bake of it, with the zip installed as an add-on afresh.
rm -rf "$scripts/addons"/* "$scripts/config"/*
TMPDIR="$scripts/tmp" BLENDER_USER_SCRIPTS="$scripts" BLENDER_USER_CONFIG="$scripts/config" \
  BLENDER_USER_EXTENSIONS="$scripts/extensions" \
  "$blender" -b --factory-startup --python-exit-code 1 \
  --python "$(dirname "$0")/test_carried_export.py" -- --host "$host" --zip "$zip"

# Bake from the button, in Blender with its window up on a virtual display
# (Xvfb), where the operator runs in the background and Esc cancels it.
if [ "${VIBREL_BLENDER_WINDOW:-1}" = 1 ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run not found: the test of Bake from the button is skipped (bash scripts/setup.sh --tests installs it)"
    exit 0
  fi
  rm -rf "$scripts/addons"/* "$scripts/config"/*
  TMPDIR="$scripts/tmp" BLENDER_USER_SCRIPTS="$scripts" BLENDER_USER_CONFIG="$scripts/config" \
    BLENDER_USER_EXTENSIONS="$scripts/extensions" \
    timeout 300 xvfb-run -a -s "-screen 0 1280x800x24" "$blender" --factory-startup \
    --enable-event-simulate --python-exit-code 1 --python "$(dirname "$0")/test_modal_bake.py" -- \
    --host "$host" --zip "$zip"
fi
