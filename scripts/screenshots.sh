#!/usr/bin/env bash
# Regenerates the pictures of the Windows dialogs in docs/: the settings
# dialog at a fresh start and after a calculation, and the About box. The
# Windows test host takes them while it works the real dialogs under Wine,
# on a virtual X display of its own and in a Wine prefix of its own; then
# ImageMagick turns them into PNG files.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
if ! dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends imagemagick
fi

cmake --preset windows
cmake --build --preset windows --target test_windows_host -j "$(nproc)"

shots="$(mktemp -d)"
xvfb_pid=""
export WINEPREFIX="$PWD/build/windows/screenshot-prefix"
export WINEDEBUG=-all
finish() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$shots"
}
trap finish EXIT

# The first display from :190 on that no X server holds; a server that does
# not come up (another took the display meanwhile) moves on to the next.
start_xvfb() {
  local n
  for n in $(seq 190 289); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "No free X display for Xvfb between :190 and :289" >&2
  return 1
}
start_xvfb

# A fresh prefix, readied as CTest readies it for the test host.
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
cmake -DEMULATOR=wine -DTEST_PROGRAM=test_windows_host.exe -P tests/win32/prepare_desktop.cmake

VIBREL_SCREENSHOT_DIR="$(winepath -w "$shots")" wine build/windows/bin/test_windows_host.exe \
  --gtest_filter='WindowsHost.FreshStartShowsTheDefaults:WindowsHost.WorkedExampleKeysToTheBit:WindowsHost.AboutBoxOverTheSettings'

mkdir -p docs
for name in settings-fresh settings-calculated about; do
  # Without the time stamps ImageMagick would write, so that an unchanged
  # picture gives an unchanged file.
  convert "$shots/$name.bmp" -strip "docs/windows-$name.png"
  echo "docs/windows-$name.png"
done
