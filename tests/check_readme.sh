#!/usr/bin/env bash
# Checks the README as a newcomer reads it: the two commands first, exactly
# as they stand; a page of about 250 lines; a table that names every
# option answering the dialog beside the dialog's and Blender's names; and
# every link of the README and the pages in docs/ leading to a file that
# exists, or to a heading of the README.
#
# check_readme.sh SOURCE_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
cd "$1"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The first two shell blocks, each a single command.
mapfile -t blocks < <(awk '/^```sh$/ { inside = 1; text = ""; next }
  inside && /^```$/ { print text; inside = 0; if (++n == 2) exit; next }
  inside { text = text (text == "" ? "" : ";") $0 }' README.md)
[ "${blocks[0]:-}" = "bash scripts/run-example.sh" ] ||
  fail "the README's first command is \"${blocks[0]:-}\", not bash scripts/run-example.sh"
[ "${blocks[1]:-}" = "bash scripts/test.sh" ] ||
  fail "the README's second command is \"${blocks[1]:-}\", not bash scripts/test.sh"
first_heading="$(grep -m 1 -n '^## ' README.md)"
[ "$first_heading" = "$(grep -n '^## The two commands$' README.md)" ] ||
  fail "the README does not open with the two commands: $first_heading"

lines="$(wc -l <README.md)"
[ "$lines" -le 260 ] || fail "the README has $lines lines; building and internals go into docs/"

for option in --mass --weight-deflection --spring-constant --damping --extra-deflection \
  --begin --end --attach --consider-weight-deflection --stop-at-end --all-springs --spring \
  --calculate; do
  grep -q "^| .* | [^|]*\`$option[\` ]" README.md || fail "the README's table of fields lacks $option"
done

# Links: relative ones to files, "#..." ones to the README's headings.
anchors="$(sed -n 's/^#\{1,6\} //p' README.md | tr '[:upper:]' '[:lower:]' |
  sed 's/[^a-z0-9 _-]//g; s/ /-/g')"
for page in README.md docs/*.md; do
  folder="$(dirname "$page")"
  while IFS= read -r target; do
    case "$target" in
      http://* | https://* | mailto:*) continue ;;
    esac
    file="${target%%#*}"
    anchor="${target#*#}"
    [ "$anchor" = "$target" ] && anchor=""
    if [ -n "$file" ]; then
      [ -e "$folder/$file" ] || fail "$page links $target, which does not exist"
    fi
    if [ -n "$anchor" ] && { [ -z "$file" ] && [ "$page" = README.md ] ||
      [ "$(cd "$folder" && realpath -m "$file")" = "$PWD/README.md" ]; }; then
      grep -qx -- "$anchor" <<<"$anchors" || fail "$page links $target: the README has no such heading"
    fi
  done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//')
done
echo "README: the two commands first, $lines lines, the fields table and every link: ok"
