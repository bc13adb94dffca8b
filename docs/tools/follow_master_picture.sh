#!/usr/bin/env bash
# Draws the plot of a spring that follows its master: a master lifted 10 cm
# in 0.4 s, 1 kg on 100 N/m with damping 2, the model at the top, as
# vibrel-host plots it. Writes docs/follow-master-lift.svg, or OUT.
#
# follow_master_picture.sh VIBREL_RIG VIBREL_HOST [OUT]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 VIBREL_RIG VIBREL_HOST [OUT]" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
rig=$1 host=$2
out=${3:-$here/../follow-master-lift.svg}

# A settings file of its own keeps the user's stored settings out of it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$rig" --springs 1 --segments 5 --height 50 --lift 10 --lift-time 0.4 -o "$scratch/lifted.gltf"
"$host" run "$scratch/lifted.gltf" --registry "$scratch/registry.ini" --mass 1 \
  --spring-constant 100 --damping 2 --attach top --follow-master on --plot "$out" >/dev/null
