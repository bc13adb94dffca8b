#!/usr/bin/env bash
# Draws the spring rig's naming convention as SVG from a real rig: the bones
# of the one-spring example at their heights, as `vibrel-host info` lists
# them, with the hierarchy beside. Writes docs/rig-naming.svg, or OUT.
#
# rig_picture.sh VIBREL_HOST [OUT]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 VIBREL_HOST [OUT]" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
host=$1
out=${2:-$here/../rig-naming.svg}

# info opens the settings dialog and cancels it: a settings file of its own
# keeps the user's stored settings out of it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
VIBREL_REGISTRY="$scratch/registry.ini" "$host" info "$here/../../examples/spring-1.gltf" | awk '
# Bone lines are "  <indent>NAME  (x, y, z) cm"; the rest is not drawn.
/^  .*\) cm$/ {
  match($0, /^ */); depth = (RLENGTH - 2) / 2
  name = $1; y = $3; sub(/,$/, "", y)
  if (name ~ /^Coil_/) next
  n++; names[n] = name; depths[n] = depth; heights[n] = y + 0
}
function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); return s }
function py(cm) { return 330 - cm * 5 }
# A caption line at y; the script fails rather than draw one wider than the
# canvas, at the widest a 13 px sans-serif letter takes on average.
function caption(y, text) {
  if (20 + length(text) * 7.5 > 620) {
    print "caption line too wide for the 640 px canvas: " text > "/dev/stderr"
    failed = 1
  }
  print "<text x=\"20\" y=\"" y "\" fill=\"#555\">" text "</text>"
}
END {
  print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"400\" viewBox=\"0 0 640 400\" font-family=\"sans-serif\" font-size=\"13\">"
  print "<rect width=\"640\" height=\"400\" fill=\"#fff\"/>"
  print "<text x=\"20\" y=\"28\" font-size=\"15\" font-weight=\"bold\">A spring rig: the bones of examples/spring-1.gltf</text>"
  # The coil: a zigzag from the lower attach bone to the upper one.
  top = 0; for (i = 1; i <= n; i++) if (heights[i] > top) top = heights[i]
  path = "M 240 " py(0)
  turns = 10
  for (k = 1; k < 2 * turns; k++) path = path " L " (k % 2 ? 222 : 258) " " py(top * k / (2 * turns))
  path = path " L 240 " py(top)
  print "<path d=\"" path "\" fill=\"none\" stroke=\"#b0b8c8\" stroke-width=\"3\"/>"
  # Each bone at its height: segments to the right, the others to the left,
  # stacked where they share a height.
  for (i = 1; i <= n; i++) {
    h = heights[i]; y = py(h)
    if (names[i] ~ /^FS_[0-9]/) {
      print "<circle cx=\"240\" cy=\"" y "\" r=\"4\" fill=\"#2a6fdb\"/>"
      print "<line x1=\"246\" y1=\"" y "\" x2=\"290\" y2=\"" y "\" stroke=\"#2a6fdb\" stroke-dasharray=\"2,2\"/>"
      print "<text x=\"296\" y=\"" y "\" dy=\"0.35em\" fill=\"#2a6fdb\">" esc(names[i]) "  " h " cm</text>"
    } else {
      row = left[h]++; ty = y - row * 17
      print "<circle cx=\"240\" cy=\"" y "\" r=\"6\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\"2\"/>"
      print "<line x1=\"200\" y1=\"" ty "\" x2=\"232\" y2=\"" y "\" stroke=\"#c0392b\" stroke-dasharray=\"2,2\"/>"
      print "<text x=\"194\" y=\"" ty "\" dy=\"0.35em\" text-anchor=\"end\" fill=\"#c0392b\">" esc(names[i]) "  " h " cm</text>"
    }
  }
  # The hierarchy, as the convention asks for it.
  print "<text x=\"440\" y=\"70\" font-weight=\"bold\">Hierarchy</text>"
  for (i = 1; i <= n; i++)
    print "<text x=\"" 440 + depths[i] * 18 "\" y=\"" 70 + i * 20 "\" font-family=\"monospace\">" esc(names[i]) "</text>"
  caption(354, "Spring n: the master FMaster_n; the attach bones FAttach_u_n (lower)")
  caption(372, "and FAttach_o_n (upper); the dummy FSDummy_n, whose children are")
  caption(390, "the segments FS_0001_n, FS_0002_n, ... from the lower end to the upper.")
  print "</svg>"
  exit failed
}' >"$out.tmp"
mv "$out.tmp" "$out"
