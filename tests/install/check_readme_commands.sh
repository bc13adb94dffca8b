#!/usr/bin/env bash
# Runs the worked commands of the README against an installed tree and
# checks that they print what the README says. A worked command is a line
# "$ COMMAND" in a ```console block; the lines after it, up to the next
# command or the block's end, are what it prints (standard output and error
# together), and it must exit 0. The commands run one after another in one
# shell, in a fresh HOME that holds only an empty .config, with the tree's programs
# first on PATH and /usr/ in a command standing for the tree's root.
#
# check_readme_commands.sh README ROOT SCRATCH
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 README ROOT SCRATCH" >&2; exit 2; }
readme=$1 root="$(cd "$2" && pwd)" scratch=$3

commands=()
expected=()
in_block=false
while IFS= read -r line || [ -n "$line" ]; do
  if ! $in_block; then
    [ "$line" = '```console' ] && in_block=true
    continue
  fi
  if [ "$line" = '```' ]; then
    in_block=false
  elif [[ "$line" == '$ '* ]]; then
    commands+=("${line#\$ }")
    expected+=("")
  elif [ ${#commands[@]} -gt 0 ]; then
    expected[-1]+="$line"$'\n'
  fi
done <"$readme"
[ ${#commands[@]} -gt 0 ] || { echo "FAIL: no worked commands in $readme" >&2; exit 1; }

# A home as a user has it: with its config folder, where the settings go.
rm -rf "$scratch" && mkdir -p "$scratch/home/.config" "$scratch/output"
script="$scratch/commands.sh"
: >"$script"
for i in "${!commands[@]}"; do
  command="${commands[$i]//\/usr\//$root/}"
  printf '{ %s ; } >%q 2>&1\necho $? >%q\n' "$command" \
    "$scratch/output/$i.txt" "$scratch/output/$i.status" >>"$script"
done
(
  cd "$scratch/home"
  unset LD_LIBRARY_PATH VIBREL_REGISTRY XDG_CONFIG_HOME
  HOME="$scratch/home" PATH="$root/bin:$PATH" bash "$script"
)

failures=0
for i in "${!commands[@]}"; do
  status="$(cat "$scratch/output/$i.status" 2>/dev/null || echo "not run")"
  if [ "$status" != 0 ]; then
    echo "FAIL: \$ ${commands[$i]}: exit status $status" >&2
    failures=$((failures + 1))
  fi
  if ! diff -u --label "README" --label "printed" <(printf '%s' "${expected[$i]}") \
    "$scratch/output/$i.txt"; then
    echo "FAIL: \$ ${commands[$i]} prints other than the README shows" >&2
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || exit 1
echo "${#commands[@]} README commands: ok"
