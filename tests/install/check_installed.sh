#!/usr/bin/env bash
# Checks an installed Vibrel tree as a user meets it: it holds exactly the
# programs, the plug-in with its libraries, the docs, the examples and the
# man pages (nothing of the tests or benchmarks); both programs tell the
# build's version; and the installed vibrel-host, run from another folder
# with no --plugin, bakes an installed example with the plug-in of its tree
# in the language the locale or --language asks for; the man pages hold
# none of help2man's misreadings; and the examples of --help run from an
# empty folder.
#
# check_installed.sh ROOT VERSION BINDIR PLUGINDIR DOCDIR MANDIR SCRATCH
# (the folders relative to ROOT, as the build installs them)
set -euo pipefail
[ $# -eq 7 ] || { echo "usage: $0 ROOT VERSION BINDIR PLUGINDIR DOCDIR MANDIR SCRATCH" >&2; exit 2; }
root="$(cd "$1" && pwd)" version=$2 bindir=$3 plugindir=$4 docdir=$5 mandir=$6 scratch=$7

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expected=(
  "$bindir/vibrel-host"
  "$bindir/vibrel-rig"
  "$plugindir/Vibrel.hxt"
  "$plugindir/lang/de/Vibrel.lng"
  "$plugindir/libPlugin.so"
  "$plugindir/libFileIO.so"
  "$plugindir/libVibrelUI.so"
  "$docdir/README.md"
  "$docdir/LICENSE"
  "$docdir/copyright"
  "$docdir/changelog.gz"
  "$docdir/CHANGELOG.md"
  "$docdir/CONTRIBUTING.md"
  "$docdir/docs/architecture.md"
  "$docdir/docs/blender.md"
  "$docdir/docs/blender-panel.png"
  "$docdir/docs/building.md"
  "$docdir/docs/follow-master.md"
  "$docdir/docs/follow-master-lift.svg"
  "$docdir/docs/follow-master-sway.svg"
  "$docdir/docs/plugin.md"
  "$docdir/docs/windows.md"
  "$docdir/docs/performance.md"
  "$docdir/docs/rig-naming.svg"
  "$docdir/docs/spring-1-bounce.svg"
  "$docdir/docs/vibrel-host.md"
  "$docdir/docs/windows-about.png"
  "$docdir/docs/windows-settings-calculated.png"
  "$docdir/docs/windows-settings-fresh.png"
  "$docdir/examples/README.md"
  "$docdir/examples/spring-1.gltf"
  "$docdir/examples/spring-3.gltf"
  "$docdir/examples/spring-12.gltf"
  "${docdir%/doc/vibrel}/vibrel/vibrel-blender.zip"
  "$mandir/man1/vibrel-host.1.gz"
  "$mandir/man1/vibrel-rig.1.gz"
)
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
  <(cd "$root" && find . ! -type d | sed 's|^\./||' | sort); then
  fail "the installed files (+) are not the ones an installation holds (-)"
fi

host="$root/$bindir/vibrel-host"
for program in vibrel-host vibrel-rig; do
  said="$("$root/$bindir/$program" --version)"
  [ "$said" = "$program $version" ] || fail "$program --version says \"$said\", not \"$program $version\""
  zgrep -q "$program $version" "$root/$mandir/man1/$program.1.gz" ||
    fail "the man page of $program does not name version $version"
done

# No variable of the build's environment may lead the loader to the build
# tree, and no stored settings of the user's play a part.
rm -rf "$scratch" && mkdir -p "$scratch/config"
cd "$scratch"
export XDG_CONFIG_HOME="$scratch/config"
unset LD_LIBRARY_PATH VIBREL_REGISTRY
example="$root/$docdir/examples/spring-1.gltf"
"$host" run "$example" --mass 1 --spring-constant 100 --damping 2 --attach top \
  -o animated.gltf --keys keys.csv >run.txt 2>&1 || fail "vibrel-host run failed: $(cat run.txt)"
grep -q "^spring-1: .* keys in 7 bones of 1 spring(s), attached at the top$" run.txt ||
  fail "unexpected summary: $(cat run.txt)"
[ -s animated.gltf ] || fail "no animated glTF written"
[ "$(grep -c '^FAttach_o_1,' keys.csv)" -gt 100 ] || fail "too few keys of the upper attach bone"

# The plug-in speaks the locale's language, German with the library in
# lang/de/ beside it, unless --language says otherwise.
while read -r locale option menu; do
  [ "$option" = - ] && option=""
  # shellcheck disable=SC2086
  env -u LC_ALL -u LC_MESSAGES LANG="$locale" "$host" info "$example" $option >info.txt 2>&1 ||
    fail "vibrel-host info failed: $(cat info.txt)"
  grep -q "^rig check: passed (menu \"$menu\")\$" info.txt ||
    fail "LANG=$locale vibrel-host info $option: not the menu \"$menu\": $(grep '^rig check' info.txt)"
done <<'CASES'
de_DE.UTF-8 - Vibrel (Feder)
C.UTF-8 - Vibrel
de_AT.UTF-8 --language=en Vibrel
en_GB.UTF-8 --language=de Vibrel (Feder)
CASES

# The man pages read as pages: none of the help's layout help2man misreads.
for program in vibrel-host vibrel-rig; do
  page="$(zcat "$root/$mandir/man1/$program.1.gz")"
  for artefact in 'Positionals:' ':{' 'SUBCOMMAND'; do
    [[ "$page" != *"$artefact"* ]] || fail "the man page of $program shows \"$artefact\""
  done
done
zgrep -q '^\.SH EXAMPLES' "$root/$mandir/man1/vibrel-host.1.gz" ||
  fail "the man page of vibrel-host has no EXAMPLES section"

# The examples of --help run as printed, from an empty folder, on the
# installed example rigs.
mkdir "$scratch/examples" && cd "$scratch/examples"
"$host" --help | sed -n 's/^  \(vibrel-host .*\)$/\1/p' >examples.sh
[ "$(wc -l <examples.sh)" -eq 3 ] || fail "--help shows not the three examples: $(cat examples.sh)"
PATH="$root/$bindir:$PATH" bash -e examples.sh >examples.txt 2>&1 ||
  fail "an example of --help fails: $(cat examples.txt)"
for result in spring-1.gltf keys.csv report.json bounce.svg spring-3.glb; do
  [ -s "$result" ] || fail "the examples of --help wrote no $result"
done
echo "installed tree in $root: ok"
