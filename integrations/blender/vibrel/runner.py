# Runs vibrel-host on a rig file: finds the program, turns the panel's fields
# into its command line in the order the settings dialog needs them, and
# reads back what the plug-in said and computed. Knows nothing of bpy, so
# that the command line can be built and checked on its own.

import json
import os
import shutil
import struct
import subprocess
from dataclasses import dataclass, field

PROGRAM = "vibrel-host"
# Where the Debian package installs it.
INSTALLED_PATH = "/usr/bin/vibrel-host"

# What vibrel-host's exit code means.
EXIT_CHANGED = 0
EXIT_NOT_CHANGED = 1
EXIT_UNUSABLE = 2

# The name of the preference a user fixes when the program is not found.
PREFERENCE_NAME = "vibrel-host program"


class HostError(Exception):
    """vibrel-host could not be started or gave no usable answer."""


@dataclass
class Fields:
    """The settings dialog's fields, in SI units and scene frames."""

    mass_kg: float = 0.0
    weight_deflection_m: float = 0.0
    spring_constant: float = 0.0
    damping: float = 0.0
    extra_deflection_m: float = 0.0  # signed: negative is downwards
    attach_top: bool = False
    consider_weight_deflection: bool = True
    begin_frame: float = 0.0
    end_frame: float = 0.0
    stop_at_end: bool = False
    all_springs: bool = False
    spring: str = ""  # the chosen spring's master, when the rig has several
    multiple_springs: bool = False
    # "mass", "weight_deflection", "spring_constant", oldest edit first.
    edit_order: tuple = ("mass", "weight_deflection", "spring_constant")


@dataclass
class Message:
    caption: str
    text: str

    @property
    def is_error(self):
        return not self.caption.endswith("Warning")

    def __str__(self):
        return f"{self.caption}: {self.text}"


@dataclass
class Outcome:
    """What one run of vibrel-host gave."""

    changed: bool
    messages: list = field(default_factory=list)  # Message
    problems: list = field(default_factory=list)  # vibrel-host's own lines
    params: dict = field(default_factory=dict)  # the report's "params"
    keys_path: str = ""
    rate: int = 0  # the frame rate the plug-in worked at


def find_program(configured):
    """The path of vibrel-host: the configured one, else the installed one,
    else the one on PATH. Raises HostError naming the preference to fix."""
    if configured:
        path = os.path.abspath(os.path.expanduser(configured))
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
        raise HostError(
            f'{PROGRAM} is not a program at "{configured}": set "{PREFERENCE_NAME}" '
            "in the Vibrel add-on's preferences"
        )
    for candidate in (INSTALLED_PATH, shutil.which(PROGRAM)):
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    raise HostError(
        f'{PROGRAM} is not installed or not on PATH: set "{PREFERENCE_NAME}" '
        "in the Vibrel add-on's preferences"
    )


def number_text(value):
    """The shortest text that reads back as the same single-precision
    float: Blender keeps its fields in those, so this is what the user
    typed (0.1, not 0.10000000149011612)."""
    value = float(value)
    if value == 0.0:
        return "0"  # never "-0"
    single = struct.unpack("f", struct.pack("f", value))[0]
    if single != value:
        return repr(value)  # not from a Blender field: keep every digit
    for digits in range(6, 10):
        text = f"{value:.{digits}g}"
        if struct.unpack("f", struct.pack("f", float(text)))[0] == single:
            return text
    return repr(value)


def length_text(metres):
    return number_text(metres) + " m"


def frame_text(frame):
    return number_text(frame)


def field_options(f):
    """The dialog steps as options, in the order they must be typed.

    The fields of mass, weight deflection and spring constant go last, the
    one edited last at the very end: the dialog derives the third from the
    last two it was given. Check boxes that enable a field come before it.
    """
    options = ["--damping", number_text(f.damping)]
    options += ["--extra-deflection", length_text(f.extra_deflection_m)]
    if f.extra_deflection_m != 0.0:
        # The check box is enabled only while there is an extra deflection.
        on = "on" if f.consider_weight_deflection else "off"
        options += ["--consider-weight-deflection", on]
    options += ["--attach", "top" if f.attach_top else "bottom"]
    options += ["--begin", frame_text(f.begin_frame)]
    if f.stop_at_end:
        options += ["--stop-at-end", "--end", frame_text(f.end_frame)]
    if f.multiple_springs:
        if f.all_springs:
            options += ["--all-springs"]
        elif f.spring:
            options += ["--spring", f.spring]
    static = {
        "mass": ["--mass", number_text(f.mass_kg)],
        "weight_deflection": ["--weight-deflection", length_text(f.weight_deflection_m)],
        "spring_constant": ["--spring-constant", number_text(f.spring_constant)],
    }
    for name in f.edit_order:
        options += static[name]
    return options


def project_rate(fps, fps_base):
    """The scene's frame rate as the whole number the plug-in works with."""
    rate = fps / fps_base
    return max(1, int(rate + 0.5))


def command_line(program, model, folder, f, rate, keys):
    """The whole command: a settings file of its own in `folder`, so that
    no stored settings play a part, and the report (and keys) there too."""
    cmd = [program, "run", model, "--registry", os.path.join(folder, "settings.ini")]
    cmd += ["--fps", str(rate), "--time-mode", "frames", "--units", "0"]
    cmd += field_options(f)
    cmd += ["--report", os.path.join(folder, "report.json")]
    if keys:
        cmd += ["--keys", os.path.join(folder, "keys.csv")]
    return cmd


def split_messages(stderr):
    """The plug-in's message boxes ("Caption: text") and vibrel-host's own
    lines ("vibrel-host: ...") from what it wrote to stderr."""
    messages, problems = [], []
    prefix = PROGRAM + ": "
    for line in stderr.splitlines():
        line = line.strip()
        if not line:
            continue
        if line.startswith(prefix):
            problems.append(line[len(prefix):])
            continue
        caption, sep, text = line.partition(": ")
        if sep and caption.startswith("Vibrel"):
            messages.append(Message(caption, text))
        else:
            problems.append(line)
    return messages, problems


def _unusable(program, why):
    return HostError(
        f'{PROGRAM} at "{program}" {why}: check "{PREFERENCE_NAME}" in the Vibrel add-on\'s '
        "preferences"
    )


def read_report(program, path):
    try:
        with open(path, encoding="utf-8") as file:
            report = json.load(file)
    except (OSError, ValueError) as error:
        raise _unusable(program, f"wrote no readable report ({error})") from error
    messages = [Message(m.get("caption", ""), m.get("text", ""))
                for m in report.get("messages", [])]
    return messages, report.get("params", {})


def run(cmd):
    """Runs the command; raises HostError when the program cannot run or
    gives no answer that vibrel-host would give."""
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, errors="replace", check=False)
    except OSError as error:
        raise _unusable(cmd[0], f"cannot be run ({error.strerror})") from error
    messages, problems = split_messages(done.stderr)
    if done.returncode == EXIT_CHANGED:
        folder = os.path.dirname(cmd[cmd.index("--report") + 1])
        messages, params = read_report(cmd[0], os.path.join(folder, "report.json"))
        keys = os.path.join(folder, "keys.csv") if "--keys" in cmd else ""
        return Outcome(True, messages, problems, params, keys)
    if done.returncode == EXIT_NOT_CHANGED and (messages or problems):
        return Outcome(False, messages, problems)
    text = "; ".join(problems) or f"exit code {done.returncode}"
    raise _unusable(cmd[0], f"did not run the command ({text})")
