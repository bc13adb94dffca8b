#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the main job as a newcomer
# runs it, an optimised build with warnings as errors, the Blender add-on's
# tests in a headless Blender, a build under the address and
# undefined-behaviour sanitizers, the libFuzzer targets (clang) for a bounded
# time each, and the Windows build, cross-compiled with mingw-w64 and run
# under Wine on a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --tests
jobs="$(nproc)"

# The main job first, so that on a fresh clone its check sees the whole of a
# newcomer's first build.
bash tests/check_main_job.sh

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs" -E '^blender_addon'

# The Blender add-on, in the Blender that setup.sh installed: here a missing
# Blender fails instead of skipping. Then in the current Blender LTS of
# Debian's development suite, in a chroot the stage makes and removes; it is
# skipped, in one loud line, when the suite cannot be had.
VIBREL_REQUIRE_BLENDER=1 ctest --preset ci -R '^blender_addon$' --output-on-failure
# The chroot needs root: a user with sudo types the password here, once.
if [ "$(id -u)" != 0 ] && command -v sudo >/dev/null; then
  sudo -v || true
fi
VIBREL_BLENDER_CURRENT=1 ctest --preset ci -R '^blender_addon_current$' --output-on-failure
# CTest shows no output of a skipped test: the stage's one loud line, here.
cat build/ci/integrations/blender/current/skipped.txt 2>/dev/null || true

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

# --- Windows, under Wine ---------------------------------------------------

source scripts/wine-session.sh
wine_session_environment windows
trap wine_session_stop EXIT

wine_session_start_xvfb 90 189
echo "Windows tests on Xvfb display $DISPLAY, Wine prefix $WINEPREFIX"

cmake --preset windows
# A fresh prefix every run.
wine_session_fresh_prefix
# One server for the whole run, instead of one per test program. Wine's own
# services start with the first program and live as long as the server: a
# first program of their own keeps them off a test's output, which CTest
# would otherwise wait on until the server ends.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

cmake --build --preset windows -j "$jobs"
# Desktop tests under Wine depend on the timing of a display without a window
# manager; a test that fails runs once more, and only a second failure counts.
ctest --preset windows -j "$jobs" --no-tests=error --repeat until-pass:2
