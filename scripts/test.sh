#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: an optimised build with
# warnings as errors, a build under the address and undefined-behaviour
# sanitizers, the libFuzzer targets (clang) for a bounded time each, and the
# Windows build, cross-compiled with mingw-w64 and run under Wine on a
# virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --tests
jobs="$(nproc)"

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

# --- Windows, under Wine ---------------------------------------------------

xvfb_pid=""
export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all
# No menu entries in the user's desktop for the prefix's programs, and no
# offer to install Wine's .NET or HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
stop_windows_session() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop_windows_session EXIT

# The first display from :90 on that no X server holds. Another program may
# take it between the look and the start, so a server that does not come up
# moves on to the next.
start_xvfb() {
  local n
  for n in $(seq 90 189); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        # Still running once its socket is there: the display is ours.
        sleep 0.2
        kill -0 "$xvfb_pid" 2>/dev/null || break
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "No free X display for Xvfb between :90 and :189" >&2
  return 1
}
start_xvfb
echo "Windows tests on Xvfb display $DISPLAY, Wine prefix $WINEPREFIX"

cmake --preset windows
# A fresh prefix every run: nothing from an earlier run (registry values,
# registered handlers) can make a test pass.
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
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
