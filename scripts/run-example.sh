#!/usr/bin/env bash
# The main job: sets up, builds and runs vibrel-host on the one-spring example
# as an animator would: 1 kg on 100 N/m, damping 2 kg/s, the model hanging at
# the top, 25 frames per second. Writes the animated glTF, the keys, a report
# and a plot of the bounce into out/spring-1/ of the repository, or into the
# folder given, which is taken from where the command is run.
set -euo pipefail

if [ $# -gt 1 ] || { [ $# -eq 1 ] && [ -z "$1" ]; }; then
  echo "usage: bash scripts/run-example.sh [FOLDER]" >&2
  exit 2
fi
out="out/spring-1"
if [ $# -eq 1 ]; then
  out="$1"
  [[ "$out" = /* ]] || out="$PWD/$out"
fi
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vibrel-host vibrel-rig vibrel_plugin

mkdir -p -- "$out"
# A settings file of the run's own, so stored settings of earlier runs play
# no part in it; it lives only as long as the run.
settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
./build/release/bin/vibrel-host run examples/spring-1.gltf \
  --registry "$settings/registry.ini" \
  --mass 1 --spring-constant 100 --damping 2 --attach top \
  -o "$out/spring-1-animated.gltf" \
  --keys "$out/keys.csv" \
  --report "$out/report.json" \
  --plot "$out/bounce.svg"
echo
echo "First keys of the moving attach bone (cm):"
# grep stops by itself: a reader that closes the pipe early (head) would end
# grep with SIGPIPE, which pipefail turns into a failure of the whole job.
grep -m 6 '^FAttach_o_1,' "$out/keys.csv"
