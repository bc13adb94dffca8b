#!/usr/bin/env bash
# Draws the plot of a spring that sways: a master moved 10 cm sideways and
# 5 cm across in 0.4 s, 1 kg on 100 N/m with damping 2 and a sideways
# stiffness of 50 N/m, the model at the top, as vibrel-host plots it. Writes
# docs/follow-master-sway.svg, or OUT.
#
# sway_picture.sh VIBREL_RIG VIBREL_HOST [OUT]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 VIBREL_RIG VIBREL_HOST [OUT]" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
rig=$1 host=$2
out=${3:-$here/../follow-master-sway.svg}

# A settings file of its own keeps the user's stored settings out of it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$rig" --springs 1 --segments 5 --height 50 --sideways 10 --across 5 --lift-time 0.4 \
  -o "$scratch/swayed.gltf"
"$host" run "$scratch/swayed.gltf" --registry "$scratch/registry.ini" --mass 1 \
  --spring-constant 100 --damping 2 --attach top --follow-master on \
  --sideways-stiffness 50 --plot "$out" >/dev/null
