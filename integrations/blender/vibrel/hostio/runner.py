# Runs vibrel-host on a rig file: finds the program, turns the panel's fields
# into its command line in the order the settings dialog needs them, runs it
# in the background, and reads back from its report what the plug-in said
# and computed: messages by their ids and severities, the keys a run would
# store, and vibrel-host's own lines on why nothing was written. Knows
# nothing of bpy, so that the command line can be built and checked on its
# own.

import decimal
import json
import os
import shutil
import struct
import subprocess
from dataclasses import dataclass, field
from typing import Optional

from . import contract as c
from .constants import INSTALLED_PATH, PREFERENCE_NAME
from .contract import PROGRAM


# How long a cancelled run has to end by SIGTERM, putting back the settings
# its plug-in stored, before it is killed: vibrel-host stops at once in a
# write and at its next safe point otherwise, well within this; a program
# that ignores the signal holds the interface no longer than this.
CANCEL_GRACE_SECONDS = 2.0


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
    follow_master: bool = False  # the rig file carries the masters' motion
    # "mass", "weight_deflection", "spring_constant", oldest edit first.
    edit_order: tuple[str, ...] = ("mass", "weight_deflection", "spring_constant")


@dataclass
class Message:
    caption: str
    text: str
    severity: str = c.SEVERITY_ERROR  # as the report names it
    id: int = 0  # the plug-in's string id, the same in every language

    @property
    def is_error(self) -> bool:
        return self.severity != c.SEVERITY_WARNING

    def __str__(self) -> str:
        return f"{self.caption}: {self.text}"


@dataclass
class Outputs:
    """Where one run writes what the add-on reads back."""

    report: str
    key_arrays: str = ""  # empty: no keys wanted
    errors: str = ""  # the program's standard error, shown when it wrote no report


@dataclass
class Outcome:
    """What one run of vibrel-host gave."""

    changed: bool
    messages: list[Message] = field(default_factory=list)
    problems: list[str] = field(default_factory=list)  # vibrel-host's own lines
    warnings: list[str] = field(default_factory=list)  # vibrel-host's own warnings
    params: dict = field(default_factory=dict)  # the report's "params"
    key_counts: dict[str, int] = field(default_factory=dict)  # the report's "keys"
    keys_path: str = ""
    foreseen_keys: Optional[int] = None  # a run refused above --max-keys: what it would store


def find_program(configured: str) -> str:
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


def _positional(text: str) -> str:
    # vibrel-host reads digits and a point, never an exponent.
    out = format(decimal.Decimal(text), "f")
    if "." in out:
        out = out.rstrip("0").rstrip(".")
    return out


def number_text(value: float) -> str:
    """The shortest text that reads back as the same single-precision
    float, without an exponent: Blender keeps its fields in those, so this
    is what the user typed (0.1, not 0.10000000149011612; 1000000, not
    1e+06)."""
    value = float(value)
    if value == 0.0:
        return "0"  # never "-0"
    single = struct.unpack("f", struct.pack("f", value))[0]
    if single != value:
        return _positional(repr(value))  # not from a Blender field: keep every digit
    for digits in range(6, 10):
        text = f"{value:.{digits}g}"
        if struct.unpack("f", struct.pack("f", float(text)))[0] == single:
            return _positional(text)
    return _positional(repr(value))


def length_text(metres: float) -> str:
    return number_text(metres) + c.METRES_SUFFIX


def field_options(f: Fields) -> list[str]:
    """The dialog steps as options, in the order they must be typed.

    The fields of mass, weight deflection and spring constant go last, the
    one edited last at the very end: the dialog derives the third from the
    last two it was given. Check boxes that enable a field come before it.
    """
    options = [c.OPTION_DAMPING, number_text(f.damping)]
    options += [c.OPTION_EXTRA_DEFLECTION, length_text(f.extra_deflection_m)]
    if f.extra_deflection_m != 0.0:
        # The check box is enabled only while there is an extra deflection.
        on = c.ON if f.consider_weight_deflection else c.OFF
        options += [c.OPTION_CONSIDER_WEIGHT_DEFLECTION, on]
    options += [c.OPTION_ATTACH, c.ATTACH_TOP if f.attach_top else c.ATTACH_BOTTOM]
    if f.follow_master:
        options += [c.OPTION_FOLLOW_MASTER, c.ON]
    options += [c.OPTION_BEGIN, number_text(f.begin_frame)]
    if f.stop_at_end:
        options += [c.OPTION_STOP_AT_END, c.OPTION_END, number_text(f.end_frame)]
    if f.multiple_springs:
        if f.all_springs:
            options += [c.OPTION_ALL_SPRINGS]
        elif f.spring:
            options += [c.OPTION_SPRING, f.spring]
    static = {
        "mass": [c.OPTION_MASS, number_text(f.mass_kg)],
        "weight_deflection": [c.OPTION_WEIGHT_DEFLECTION, length_text(f.weight_deflection_m)],
        "spring_constant": [c.OPTION_SPRING_CONSTANT, number_text(f.spring_constant)],
    }
    for name in f.edit_order:
        options += static[name]
    return options


def project_rate(fps: float, fps_base: float) -> int:
    """The scene's frame rate as the whole number the plug-in works with."""
    rate = fps / fps_base
    return max(1, int(rate + 0.5))


def command_line(program: str, model: str, folder: str, f: Fields, rate: int,
                 keys: bool, max_keys: Optional[int] = None,
                 probe: bool = False, language: Optional[str] = None) -> tuple[list[str], Outputs]:
    """The whole command and where it writes: a settings file of its own in
    `folder`, so that no stored settings play a part, and its outputs there
    too. A run with `max_keys` stores no more keys than that; a probe, run
    only for the count of keys, has files of its own. The plug-in speaks
    `language` ("en", "de"), else the one the locale asks for."""
    run = "probe" if probe else "run"
    outputs = Outputs(report=os.path.join(folder, f"{run}-report.json"),
                      errors=os.path.join(folder, f"{run}-errors.txt"))
    cmd = [program, c.COMMAND_RUN, model,
           c.OPTION_REGISTRY, os.path.join(folder, f"{run}-settings.ini")]
    if language:
        cmd[1:1] = [c.OPTION_LANGUAGE, language]
    cmd += [c.OPTION_FPS, str(rate), c.OPTION_TIME_MODE, c.TIME_MODE_FRAMES,
            c.OPTION_UNITS, c.UNITS_CENTIMETRES]
    cmd += field_options(f)
    if max_keys is not None:
        cmd += [c.OPTION_MAX_KEYS, str(max_keys)]
    cmd += [c.OPTION_REPORT, outputs.report]
    if keys:
        outputs.key_arrays = os.path.join(folder, "keys.bin")
        cmd += [c.OPTION_KEY_ARRAYS, outputs.key_arrays]
    return cmd, outputs


def _unusable(program: str, why: str) -> HostError:
    return HostError(
        f'{PROGRAM} at "{program}" {why}: check "{PREFERENCE_NAME}" in the Vibrel add-on\'s '
        "preferences"
    )


def read_report(program: str, path: str) -> dict:
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError) as error:
        raise _unusable(program, f"wrote no readable report ({error})") from error


def _messages(report: dict) -> list[Message]:
    return [Message(m.get(c.MESSAGE_CAPTION, ""), m.get(c.MESSAGE_TEXT, ""),
                    m.get(c.MESSAGE_SEVERITY, c.SEVERITY_ERROR), m.get(c.MESSAGE_ID, 0))
            for m in report.get(c.REPORT_MESSAGES, [])]


class HostRun:
    """One run of vibrel-host in the background: started at once, asked
    now and then whether it is done, stopped on cancel."""

    def __init__(self, cmd: list[str], outputs: Outputs) -> None:
        self.cmd = cmd
        self.outputs = outputs
        # A report is read only when this run wrote it.
        if os.path.exists(outputs.report):
            os.remove(outputs.report)
        try:
            with open(outputs.errors, "wb") as errors:
                # Standard error into a file: a pipe nobody reads while the
                # run goes on could fill and stop it.
                self.process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.DEVNULL, stderr=errors)
        except OSError as error:
            raise _unusable(cmd[0], f"cannot be run ({error.strerror})") from error

    def poll(self) -> Optional[Outcome]:
        """None while it runs; then its outcome. Raises HostError when it
        gave no answer that vibrel-host would give."""
        code = self.process.poll()
        return None if code is None else self._outcome(code)

    def wait(self) -> Outcome:
        return self._outcome(self.process.wait())

    def cancel(self, grace: float = CANCEL_GRACE_SECONDS) -> None:
        """Stops the run: asked with SIGTERM, so that vibrel-host puts back
        the settings its plug-in stored (SIGKILL cannot be caught, and
        would leave them), and killed only when it has not ended within
        `grace` seconds."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.process.wait()

    def _outcome(self, code: int) -> Outcome:
        if code not in (c.EXIT_CHANGED, c.EXIT_NOT_CHANGED, c.EXIT_UNUSABLE) or (
                code != c.EXIT_CHANGED and not os.path.exists(self.outputs.report)):
            # It never got to the plug-in (a usage error, a model it cannot
            # read): its lines for a person are all there is to show.
            raise _unusable(self.cmd[0], f"did not run the command ({self._errors(code)})")
        report = read_report(self.cmd[0], self.outputs.report)
        messages = _messages(report)
        problems = [str(p) for p in report.get(c.REPORT_PROBLEMS, [])]
        warnings = [w.get(c.MESSAGE_TEXT, "") for w in report.get(c.REPORT_WARNINGS, [])]
        if code == c.EXIT_CHANGED:
            return Outcome(True, messages, problems, warnings, report.get(c.REPORT_PARAMS, {}),
                           report.get(c.REPORT_KEYS, {}), self.outputs.key_arrays)
        foreseen = report.get(c.REPORT_FORESEEN_KEYS)
        if code == c.EXIT_UNUSABLE and isinstance(foreseen, int):
            return Outcome(False, messages, problems, warnings, foreseen_keys=foreseen)
        if code == c.EXIT_NOT_CHANGED and (messages or problems):
            return Outcome(False, messages, problems, warnings)
        text = "; ".join(problems) or f"exit code {code}"
        raise _unusable(self.cmd[0], f"did not run the command ({text})")

    def _errors(self, code: int) -> str:
        """What the program wrote to stderr, one line, for a person."""
        try:
            with open(self.outputs.errors, encoding="utf-8", errors="replace") as file:
                lines = [line.strip() for line in file if line.strip()]
        except OSError:
            lines = []
        prefix = PROGRAM + ": "
        text = "; ".join(line[len(prefix):] if line.startswith(prefix) else line
                         for line in lines)
        return text or f"exit code {code}"


def run(cmd: list[str], outputs: Outputs) -> Outcome:
    """Runs the command to its end."""
    return HostRun(cmd, outputs).wait()


# ---------------------------------------------------------------- memory

# What a key of vibrel-host's count costs Blender at the peak of a bake: the
# keyframe, the arrays it is filled from and the undo step's copy; 190 bytes
# measured, with a margin (docs/performance.md).
BLENDER_BYTES_PER_KEY = 250


def available_memory() -> Optional[int]:
    """Bytes the machine can give without swapping, when it tells."""
    try:
        with open("/proc/meminfo", encoding="ascii") as file:
            for line in file:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    try:
        return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (AttributeError, ValueError, OSError):
        return None


def memory_problem(keys: int, available: Optional[int]) -> Optional[str]:
    """Why a bake of `keys` keys does not fit, or None."""
    need = keys * BLENDER_BYTES_PER_KEY
    if available is None or need <= available:
        return None
    return (f"the bake would make {keys:,} keys, about {need / 2**30:.1f} GiB in Blender, "
            f"but only {available / 2**30:.1f} GiB of memory is free: shorten the window "
            "(Stop at End) or bake fewer springs")
