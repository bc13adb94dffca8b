#!/usr/bin/env bash
# The current-LTS stage's way to root, with stand-ins for `id` and `sudo` on
# PATH (nothing is made, nothing runs as root): a user whose sudo asks for a
# password is skipped with the one loud line, which is also left in
# WORK/skipped.txt for the test command to print; a user with sudo gets
# every root command through `sudo -n`.
#   test_current_privileges.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

stubs="$scratch/bin"
mkdir -p "$stubs"
printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n' >"$stubs/id"
printf '#!/bin/sh\nexit 1\n' >"$stubs/debootstrap"
chmod +x "$stubs/id" "$stubs/debootstrap"
touch "$scratch/vibrel-host" "$scratch/vibrel-blender.zip"
mkdir -p "$scratch/stage"

run_stage() {
  local status=0
  PATH="$stubs:$PATH" VIBREL_BLENDER_CURRENT=1 VIBREL_BLENDER_CHROOT= \
    bash "$here/run-in-current.sh" "$scratch/work" "$scratch/vibrel-host" \
    "$scratch/vibrel-blender.zip" "$scratch/stage" >"$scratch/out" 2>&1 || status=$?
  echo "$status"
}

cases=(  # sudo's stand-in, what the skip line must say
  'exit 1|needs root, or sudo without a password prompt'
  'printf "%s\\n" "$*" >> "'"$scratch"'/sudo.log"; [ "$2" = true ]|debootstrap --variant=minbase sid failed'
)
for case in "${cases[@]}"; do
  printf '#!/bin/sh\n%s\n' "${case%%|*}" >"$stubs/sudo"
  chmod +x "$stubs/sudo"
  status="$(run_stage)"
  [ "$status" = 77 ] || fail "the stage gave $status, not 77 (skipped): $(cat "$scratch/out")"
  grep -q "^\*\*\* SKIPPED: .*${case#*|}" "$scratch/out" || fail "no loud line: $(cat "$scratch/out")"
  cmp -s <(grep '^\*\*\* SKIPPED' "$scratch/out") "$scratch/work/skipped.txt" ||
    fail "skipped.txt does not hold the line"
done
# The user with sudo: debootstrap went through it, without a prompt.
grep -q -- '^-n timeout 600 debootstrap --variant=minbase sid ' "$scratch/sudo.log" ||
  fail "debootstrap did not go through sudo -n: $(cat "$scratch/sudo.log")"
echo "current-LTS stage privileges: passed"
