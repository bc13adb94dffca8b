#!/usr/bin/env bash
# Checks that the production sources stay readable: no file over 600 lines
# and no function over 80. A function is a line that opens a body after a
# parameter list (not an if, for, while, switch or catch), counted to the
# brace that closes it. The tests, the benchmarks and the fuzz targets are
# not production code.
#
# check_source_sizes.sh SOURCE_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
cd "$1"
max_file=600
max_function=80

mapfile -t files < <(find apps dialog dynamics host platform resources rig shell simhost \
  testsupport ui integrations -name build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
  sort)
[ ${#files[@]} -gt 100 ] || { echo "FAIL: only ${#files[@]} sources found" >&2; exit 1; }

failed=0
for file in "${files[@]}"; do
  lines=$(wc -l <"$file")
  if [ "$lines" -gt "$max_file" ]; then
    echo "FAIL: $file has $lines lines, more than $max_file" >&2
    failed=1
  fi
done
awk -v max="$max_function" '
  FNR == 1 { depth = 0; start = 0 }
  {
    line = $0
    if (start == 0 && line ~ /\)[ a-z&>:<_]*\{[ \t]*$/ &&
        line !~ /^[ \t]*(if|for|while|switch|catch|else|do|namespace|struct|class|enum)[ (]/ &&
        line !~ /^[ \t]*[}]/ && line !~ /[=,][ \t]*\[/ && line !~ /\[[^]]*\][ \t]*\(/) {
      start = FNR; name = line; depth = 0
    }
    if (start > 0) {
      opened = gsub(/\{/, "{", line); closed = gsub(/\}/, "}", line)
      depth += opened - closed
      if (depth <= 0 && FNR > start) {
        if (FNR - start + 1 > max) {
          printf "FAIL: %s:%d: a function of %d lines, more than %d:%s\n", FILENAME, start,
                 FNR - start + 1, max, name > "/dev/stderr"
          bad = 1
        }
        start = 0
      }
    }
  }
  END { exit bad }' "${files[@]}" || failed=1
[ "$failed" = 0 ] && echo "${#files[@]} sources within $max_file lines a file and $max_function a function"
exit "$failed"
