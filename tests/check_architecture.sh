#!/usr/bin/env bash
# Checks that the architecture page names only rooms that exist: every path
# it gives in backticks (a folder, a file, or a pattern such as
# `ui/headless/rc_*.cpp`) is in the source tree, and every file it names by
# its bare name (`cli.cpp`) is somewhere in it. Names with a placeholder
# (`registry_<name>.cpp`) and files the build makes are not rooms.
#
# check_architecture.sh SOURCE_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
cd "$1"
page=docs/architecture.md
# What the build writes, by name: never in the source tree.
made='^(vibrel_version\.h|shared_constants\.py|vibrel-blender\.zip|libPlugin\.so|libFileIO\.so|libVibrelUI\.so|Plugin\.dll|FileIO\.dll|VibrelUI\.dll|Vibrel\.hxt|Vibrel\.lng)$'

missing=()
checked=0
while IFS= read -r token; do
  case "$token" in
    *'<'*|*' '*|*'('*|'') continue ;;
  esac
  if [[ "$token" == */* ]]; then
    checked=$((checked + 1))
    # A pattern or a path, from the root of the tree.
    compgen -G "${token%/}" >/dev/null || missing+=("$token")
  elif [[ "$token" =~ \.(cpp|h|py|md|rc|sh|cmake|in)$ ]]; then
    [[ "$token" =~ $made ]] && continue
    checked=$((checked + 1))
    find . -path ./build -prune -o -name "$token" -print -quit | grep -q . || missing+=("$token")
  fi
done < <(grep -o '`[^`]*`' "$page" | tr -d '`' | sort -u)

if [ ${#missing[@]} -gt 0 ]; then
  echo "FAIL: $page names rooms that do not exist: ${missing[*]}" >&2
  exit 1
fi
[ "$checked" -gt 50 ] || { echo "FAIL: only $checked names found in $page" >&2; exit 1; }
echo "$page: $checked names, every one in the tree"
