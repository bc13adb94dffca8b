# The facts the add-on's modules share: vibrel-host's time and length
# units, the rig's naming, the action's name and the program's name.

from typing import Final

# vibrel-host's clock, and its lengths in centimetres, as the build writes
# them from the host's C++.
from .shared_constants import CENTIMETRES_PER_METRE, TICKS_PER_SECOND

PROGRAM: Final = "vibrel-host"
# Where the Debian package installs it.
INSTALLED_PATH: Final = "/usr/bin/vibrel-host"

# The action a bake writes into when the rig has none.
ACTION_NAME: Final = "Vibrel"

# The rig's bones as the plug-in's rig check names them: spring n has the
# root FMaster_n, the attach bones FAttach_u_n (lower) and FAttach_o_n
# (upper), the dummy FSDummy_n and the segments FS_0001_n, FS_0002_n, ...
# (four digits: rig.py's MAX_SEGMENTS).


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


# The names the add-on reads from vibrel-host's JSON report (--report); a
# test checks them against a report vibrel-host writes.
REPORT_MESSAGES: Final = "messages"  # [{"caption", "text", "id", "severity"}]
REPORT_WARNINGS: Final = "warnings"  # [{"text", "id", "severity", ...}]
REPORT_PARAMS: Final = "params"
REPORT_KEYS: Final = "keys"  # {bone: key count}
REPORT_FORESEEN_KEYS: Final = "foreseenKeys"  # what the run stores, or would: a number or null
REPORT_PROBLEMS: Final = "problems"  # vibrel-host's lines on why nothing else was written
SEVERITY_WARNING: Final = "warning"  # a message the run goes on with
PARAM_MASS: Final = "massKg"
PARAM_SIGNED_WEIGHT_DEFLECTION: Final = "signedWeightDeflection"  # cm
PARAM_SPRING_CONSTANT: Final = "springConstant"
PARAM_HALF_PERIOD: Final = "halfPeriod"  # ticks
PARAM_SETTLE_TIME: Final = "settleTime"  # ticks
PARAM_MAXIMUM_DEFLECTION: Final = "maximumDeflection"  # cm
READ_PARAMS: Final = (PARAM_MASS, PARAM_SIGNED_WEIGHT_DEFLECTION, PARAM_SPRING_CONSTANT,
                      PARAM_HALF_PERIOD, PARAM_SETTLE_TIME, PARAM_MAXIMUM_DEFLECTION)
