# What the add-on and vibrel-host share, named once: the program, its
# command line, its exit codes, the fields of its JSON report (--report),
# the layout of its key arrays (--key-arrays, apps/host/key_arrays.h), the
# rig convention its check applies, and the names it gives animations. No
# other module of the add-on spells any of these; a test checks the report's
# names against a report vibrel-host writes.

from typing import Final

# vibrel-host's clock, and its lengths in centimetres, as the build writes
# them from the host's C++.
from .shared_constants import CENTIMETRES_PER_METRE, TICKS_PER_SECOND  # noqa: F401

PROGRAM: Final = "vibrel-host"

# ---------------------------------------------------------------- command line

COMMAND_RUN: Final = "run"
OPTION_LANGUAGE: Final = "--language"
OPTION_REGISTRY: Final = "--registry"  # the settings file
OPTION_FPS: Final = "--fps"
OPTION_TIME_MODE: Final = "--time-mode"
TIME_MODE_FRAMES: Final = "frames"
OPTION_UNITS: Final = "--units"
UNITS_CENTIMETRES: Final = "0"  # the dialog's unit choice: lengths shown in cm
OPTION_MASS: Final = "--mass"
OPTION_WEIGHT_DEFLECTION: Final = "--weight-deflection"
OPTION_SPRING_CONSTANT: Final = "--spring-constant"
OPTION_DAMPING: Final = "--damping"
OPTION_EXTRA_DEFLECTION: Final = "--extra-deflection"
OPTION_CONSIDER_WEIGHT_DEFLECTION: Final = "--consider-weight-deflection"
OPTION_ATTACH: Final = "--attach"
ATTACH_TOP: Final = "top"
ATTACH_BOTTOM: Final = "bottom"
OPTION_FOLLOW_MASTER: Final = "--follow-master"
OPTION_BEGIN: Final = "--begin"
OPTION_STOP_AT_END: Final = "--stop-at-end"
OPTION_END: Final = "--end"
OPTION_ALL_SPRINGS: Final = "--all-springs"
OPTION_SPRING: Final = "--spring"
OPTION_MAX_KEYS: Final = "--max-keys"
OPTION_REPORT: Final = "--report"
OPTION_KEY_ARRAYS: Final = "--key-arrays"
ON: Final = "on"
OFF: Final = "off"
METRES_SUFFIX: Final = " m"  # a length in metres, as "0.05 m"

# What its exit code means.
EXIT_CHANGED: Final = 0
EXIT_NOT_CHANGED: Final = 1
EXIT_UNUSABLE: Final = 2

# ---------------------------------------------------------------- the report

REPORT_MESSAGES: Final = "messages"  # [{"caption", "text", "id", "severity"}]
REPORT_WARNINGS: Final = "warnings"  # [{"text", "id", "severity", ...}]
REPORT_PARAMS: Final = "params"
REPORT_KEYS: Final = "keys"  # {bone: key count}
REPORT_FORESEEN_KEYS: Final = "foreseenKeys"  # what the run stores, or would: a number or null
REPORT_PROBLEMS: Final = "problems"  # vibrel-host's lines on why nothing else was written
MESSAGE_CAPTION: Final = "caption"
MESSAGE_TEXT: Final = "text"
MESSAGE_ID: Final = "id"
MESSAGE_SEVERITY: Final = "severity"
SEVERITY_WARNING: Final = "warning"  # a message the run goes on with
SEVERITY_ERROR: Final = "error"
PARAM_MASS: Final = "massKg"
PARAM_SIGNED_WEIGHT_DEFLECTION: Final = "signedWeightDeflection"  # cm
PARAM_SPRING_CONSTANT: Final = "springConstant"
PARAM_HALF_PERIOD: Final = "halfPeriod"  # ticks
PARAM_SETTLE_TIME: Final = "settleTime"  # ticks
PARAM_MAXIMUM_DEFLECTION: Final = "maximumDeflection"  # cm
READ_PARAMS: Final = (PARAM_MASS, PARAM_SIGNED_WEIGHT_DEFLECTION, PARAM_SPRING_CONSTANT,
                      PARAM_HALF_PERIOD, PARAM_SETTLE_TIME, PARAM_MAXIMUM_DEFLECTION)

# ---------------------------------------------------------------- key arrays
#
#   "VIBRELKA", u32 format (1), u32 bones, then per bone:
#   u32 name bytes, UTF-8 name, u32 keys n, i32 tick[n], f32 x[n], f32 y[n], f32 z[n]
# all little-endian; x, y, z are the host's Y-up offsets in centimetres.

KEY_ARRAYS_MAGIC: Final = b"VIBRELKA"
KEY_ARRAYS_FORMAT: Final = 1
KEY_ARRAYS_WORD: Final = "<I"  # the header's words, a name's length, a key count
KEY_ARRAYS_TICK: Final = "i"  # array typecodes of the columns, four bytes each
KEY_ARRAYS_OFFSET: Final = "f"
KEY_ARRAYS_AXES: Final = "xyz"

# ---------------------------------------------------------------- the rig
#
# The rig's bones as the plug-in's rig check names them: spring n has the
# root FMaster_n, the attach bones FAttach_u_n (lower) and FAttach_o_n
# (upper), the dummy FSDummy_n and the segments FS_0001_n, FS_0002_n, ...
# (four digits: MAX_SEGMENTS).


def master_name(n: int) -> str:
    return f"FMaster_{n}"


def lower_attach_name(n: int) -> str:
    return f"FAttach_u_{n}"


def upper_attach_name(n: int) -> str:
    return f"FAttach_o_{n}"


def dummy_name(n: int) -> str:
    return f"FSDummy_{n}"


def segment_name(k: int, n: int) -> str:
    return f"FS_{k:04d}_{n}"


# vibrel-host takes an animation of this name for an earlier bake, never
# for a master's motion.
BAKED_ANIMATION: Final = "Vibrel"
