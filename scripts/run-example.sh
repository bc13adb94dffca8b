#!/usr/bin/env bash
# The main job: sets up, builds and bakes the worked example spring (1 kg on
# 100 N/m, damping 2 kg/s, 25 frames per second) through the replacement
# host, printing the first frames of its keys.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vibrel-demo
./build/release/apps/vibrel-demo "${1:-10}"
