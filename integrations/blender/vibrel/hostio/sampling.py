# Which times Follow Master samples the scene at, and what makes one
# sampled motion the same as another. The frames the plug-in reads the
# masters at run from the frame before Begin (none before frame 0) to the
# end of the range; each evaluates the whole scene, so a range too long is
# refused. Knows nothing of bpy: follow.py evaluates the scene at these
# times.

import array
import hashlib
import math
from typing import Optional

# Each sampled frame evaluates the whole scene: a range longer than this is
# refused rather than left to run for long.
MAX_FRAMES = 100000


def frames(begin: float, last: float) -> list[float]:
    """Begin + i from the frame before Begin (none before frame 0) to the
    first frame at or after `last`."""
    count = max(0, math.ceil(last - begin))
    first = -1 if begin >= 1.0 else 0
    return [begin + i for i in range(first, count + 1)]


def range_problem(frames: list[float]) -> Optional[str]:
    if len(frames) <= MAX_FRAMES:
        return None
    return (f"Follow Master evaluates the scene at each of {len(frames):,} frames, more than "
            f"{MAX_FRAMES:,}: shorten the range (Stop at End, or the scene's end frame)")


def fingerprint(frames: list[float], motion: dict[str, list[float]]) -> str:
    """A digest of the sampled motion: equal exactly when the frames and
    every master's offsets as the rig file holds them (single precision)
    are, so that Auto Bake can tell a motion that changed from one that did
    not."""
    digest = hashlib.sha256(array.array("d", frames).tobytes())
    for name in sorted(motion):
        digest.update(name.encode("utf-8") + b"\0")
        digest.update(array.array("f", motion[name]).tobytes())
    return digest.hexdigest()
