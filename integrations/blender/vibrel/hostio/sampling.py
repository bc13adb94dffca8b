# Which times Follow Master samples the scene at, and what makes one
# sampled motion the same as another. The frames the plug-in reads the
# masters at run from the frame before Begin (none before frame 0) to the
# end of the range; each evaluates the whole scene, so a range too long is
# refused. vibrel-host answers the straight line between two samples
# exactly, so where the masters' keys bend the path between frames (a key
# off the frames) or make it jump (the key after a held one), the scene is
# sampled there too: at the key, and for a jump just before it. Keys on the
# frames add nothing. Knows nothing of bpy: follow.py finds the keys and
# evaluates the scene at these times.

import array
import hashlib
import math
from dataclasses import dataclass
from typing import Optional

from .contract import TICKS_PER_SECOND

# Each sampled frame evaluates the whole scene: a range longer than this is
# refused rather than left to run for long.
MAX_FRAMES = 100000


def frames(begin: float, last: float) -> list[float]:
    """Begin + i from the frame before Begin (none before frame 0) to the
    first frame at or after `last`."""
    count = max(0, math.ceil(last - begin))
    first = -1 if begin >= 1.0 else 0
    return [begin + i for i in range(first, count + 1)]


@dataclass(frozen=True)
class Key:
    """A key of a curve that moves a master, in scene frames; `jump` when
    the curve holds its value up to it (the key before is CONSTANT), so
    that the value jumps there."""

    frame: float
    jump: bool = False


# How far before a jump the value before it is sampled, at the least, in
# frames: Blender takes a time within 0.0001 frames of a key for the key.
_BEFORE_JUMP_FRAMES = 0.001


def _tick(frame: float, rate: int) -> int:
    """The tick vibrel-host reads for a sample at `frame`: its time in
    seconds as the rig file holds it (single precision), on its clock."""
    seconds = array.array("f", [frame / rate])[0]
    return round(seconds * TICKS_PER_SECOND)


def _float32_step(value: float) -> float:
    """The spacing of single-precision numbers near `value`."""
    m, e = math.frexp(abs(value) or 1.0)
    return math.ldexp(1.0, e - 24)


def _before_jump(frame: float, rate: int) -> int:
    """How many ticks before a jump at `frame` the value before it is
    sampled: far enough that Blender's single-precision scene time and the
    rig file's single-precision seconds still tell the two apart."""
    frames = max(_BEFORE_JUMP_FRAMES, 8 * _float32_step(frame))
    seconds = 8 * _float32_step(frame / rate)
    return max(1, math.ceil(max(frames / rate, seconds) * TICKS_PER_SECOND))


def with_keys(frames: list[float], keys: list[Key], rate: int) -> list[float]:
    """`frames` (rising) and the times between them that the masters' keys
    need: each key off the frames, and a tick or so before each jump, on
    vibrel-host's ticks at the whole-number `rate`; a time that would fall
    on a tick already sampled is left out, so that the rig file's times
    rise from tick to tick. Keys outside the frames' range add nothing."""
    if not frames or not keys:
        return frames
    taken = {_tick(f, rate) for f in frames}
    first, last = _tick(frames[0], rate), _tick(frames[-1], rate)
    extra: dict[int, float] = {}
    for key in keys:
        # Worked out as a frame's tick is, so that a key on a frame finds
        # that frame's tick at any rate.
        at = _tick(key.frame, rate)
        wanted = [at]
        if key.jump:
            wanted.append(at - _before_jump(key.frame, rate))
        for tick in wanted:
            # The time as the rig file holds it, so that the scene is
            # sampled where vibrel-host reads the value.
            seconds = array.array("f", [tick / TICKS_PER_SECOND])[0]
            frame = seconds * rate
            held = _tick(frame, rate)
            if first < held <= last and held not in taken:
                extra[held] = frame
    if not extra:
        return frames
    return sorted(frames + list(extra.values()))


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
