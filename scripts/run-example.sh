#!/usr/bin/env bash
# The main job: sets up, builds and runs vibrel-host on the one-spring example
# as an animator would: 1 kg on 100 N/m, damping 2 kg/s, the model hanging at
# the top, 25 frames per second. Writes the animated glTF, the keys, a report
# and a plot of the bounce into out/spring-1/ (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-out/spring-1}"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vibrel-host vibrel-rig vibrel_plugin

mkdir -p "$out"
# A settings file of the run's own, so stored settings of earlier runs play
# no part in it.
rm -f "$out/registry.ini"
./build/release/bin/vibrel-host run examples/spring-1.gltf \
  --registry "$out/registry.ini" \
  --mass 1 --spring-constant 100 --damping 2 --attach top \
  -o "$out/spring-1-animated.gltf" \
  --keys "$out/keys.csv" \
  --report "$out/report.json" \
  --plot "$out/bounce.svg"
echo
echo "First keys of the moving attach bone (cm):"
grep '^FAttach_o_1,' "$out/keys.csv" | head -n 6
