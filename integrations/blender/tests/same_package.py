# Checks that the add-on's zip and the package `blender --command extension
# build` makes of the staged folder hold the same files with the same bytes.
# The zip keeps them in one folder, vibrel/, which Blender 3.4's add-on
# install needs and every extension install takes; the built package has
# them at its root.
#   python3 same_package.py ADDON_ZIP BUILT_ZIP
# Exits 0 when they match, 1 naming each difference.

import sys
import zipfile

FOLDER = "vibrel/"


def contents(path: str, prefix: str) -> dict[str, bytes]:
    with zipfile.ZipFile(path) as archive:
        files = [info for info in archive.infolist() if not info.is_dir()]
        outside = [info.filename for info in files if not info.filename.startswith(prefix)]
        if outside:
            raise SystemExit(f"{path}: outside {prefix or 'the root'}: {', '.join(outside)}")
        return {info.filename[len(prefix):]: archive.read(info) for info in files}


def main() -> int:
    ours, built = contents(sys.argv[1], FOLDER), contents(sys.argv[2], "")
    problems = [f"only in {sys.argv[1]}: {name}" for name in sorted(ours.keys() - built.keys())]
    problems += [f"only in {sys.argv[2]}: {name}" for name in sorted(built.keys() - ours.keys())]
    problems += [f"differs: {name}" for name in sorted(ours.keys() & built.keys())
                 if ours[name] != built[name]]
    for problem in problems:
        print(problem)
    print(f"same package: {'no' if problems else 'yes'} ({len(ours)} files)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
