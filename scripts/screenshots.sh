#!/usr/bin/env bash
# Regenerates the pictures of the Windows dialogs in docs/: the settings
# dialog at a fresh start and after a calculation, and the About box. The
# Windows test host takes them while it works the real dialogs under Wine,
# on a virtual X display of its own and in a Wine prefix of its own; then
# ImageMagick turns them into PNG files.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the Windows tests need (the cross compiler, Wine and Wine's own fonts),
# and ImageMagick for the PNG files.
bash scripts/setup.sh --tests
if ! dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends imagemagick
fi

cmake --preset windows
cmake --build --preset windows --target test_windows_host

shots="$(mktemp -d)"
source scripts/wine-session.sh
wine_session_environment windows
# A prefix of its own, beside the tests' one.
export WINEPREFIX="$PWD/build/windows/screenshot-prefix"
finish() {
  wine_session_stop
  rm -rf "$shots"
}
trap finish EXIT

wine_session_start_xvfb 190 289

# A fresh prefix, readied as CTest readies it for the test host.
wine_session_fresh_prefix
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
