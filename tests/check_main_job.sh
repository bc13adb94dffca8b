#!/usr/bin/env bash
# Runs the main job (scripts/run-example.sh) as a newcomer does: from a folder
# of their own, into a folder named relative to it, with its output to a
# file, to a pipe and to a terminal. Every run must exit 0 and write the
# results into that folder. The first run's output must hold no warning: on a
# fresh clone that run is the whole first build.
set -euo pipefail
job="$(cd "$(dirname "$0")/.." && pwd)/scripts/run-example.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "main job: $1" >&2
  [ -f "${2:-}" ] && tail -n 30 "$2" >&2
  exit 1
}

# The results in FOLDER, and the six keys that LOG ends with.
expect_results() {
  local folder="$1" log="$2"
  for file in spring-1-animated.gltf keys.csv report.json bounce.svg; do
    [ -s "$folder/$file" ] || fail "$folder/$file was not written" "$log"
  done
  [ "$(grep -c '^FAttach_o_1,' "$log")" -eq 6 ] || fail "$log does not show six keys" "$log"
}

status=0
bash "$job" to-file >file.log 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status with its output to a file" file.log
expect_results to-file file.log
# With the lines before each warning, which name the file and the function.
if grep -n -i -B8 'warning' file.log >&2; then
  fail "the build printed the warnings above"
fi

if bash "$job" to-pipe 2>&1 | cat >pipe.log; then status=0; else status="${PIPESTATUS[0]}"; fi
[ "$status" -eq 0 ] || fail "exit status $status with its output to a pipe" pipe.log
expect_results to-pipe pipe.log

# script(1) gives the job a terminal of its own and returns its exit status.
status=0
script -qec "bash $(printf '%q' "$job") to-terminal" terminal.log </dev/null >/dev/null ||
  status=$?
[ "$status" -eq 0 ] || fail "exit status $status with its output to a terminal" terminal.log
expect_results to-terminal terminal.log

echo "main job: exit 0 with its output to a file, a pipe and a terminal; no warning"
