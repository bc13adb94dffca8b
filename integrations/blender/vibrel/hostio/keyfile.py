# Reads the key arrays vibrel-host writes with --key-arrays: for each keyed
# bone its name and four little-endian columns (ticks, then x, y, z in host
# centimetres; contract.py gives the layout). The columns go into arrays in
# one copy each, without parsing text. Knows nothing of bpy.

import array
import math
import struct
import sys
from dataclasses import dataclass, field

from .contract import (KEY_ARRAYS_AXES, KEY_ARRAYS_FORMAT, KEY_ARRAYS_MAGIC, KEY_ARRAYS_OFFSET,
                       KEY_ARRAYS_TICK, KEY_ARRAYS_WORD)

_WORD = struct.Struct(KEY_ARRAYS_WORD)


class KeysError(Exception):
    """The key file does not read."""


@dataclass
class BoneKeys:
    """One bone's keys: ticks and host offsets in cm, in tick order."""

    ticks: array.array = field(default_factory=lambda: array.array(KEY_ARRAYS_TICK))
    x: array.array = field(default_factory=lambda: array.array(KEY_ARRAYS_OFFSET))
    y: array.array = field(default_factory=lambda: array.array(KEY_ARRAYS_OFFSET))
    z: array.array = field(default_factory=lambda: array.array(KEY_ARRAYS_OFFSET))


class _Cursor:
    def __init__(self, data: bytes) -> None:
        self.view = memoryview(data)
        self.at = 0

    def take(self, count: int, what: str) -> memoryview:
        if count > len(self.view) - self.at:
            raise KeysError(f"it ends inside {what}")
        part = self.view[self.at:self.at + count]
        self.at += count
        return part

    def word(self, what: str) -> int:
        return _WORD.unpack(self.take(4, what))[0]


def _column(cursor: _Cursor, typecode: str, n: int, what: str) -> array.array:
    values = array.array(typecode)
    values.frombytes(cursor.take(4 * n, what))
    if sys.byteorder != "little":
        values.byteswap()
    return values


def _bone(cursor: _Cursor, number: int) -> tuple[str, BoneKeys]:
    raw = cursor.take(cursor.word(f"bone {number}'s name"), f"bone {number}'s name")
    try:
        name = bytes(raw).decode("utf-8")
    except UnicodeDecodeError as error:
        raise KeysError(f"bone {number}'s name is not UTF-8") from error
    n = cursor.word(f"{name}'s key count")
    x, y, z = KEY_ARRAYS_AXES
    keys = BoneKeys(_column(cursor, KEY_ARRAYS_TICK, n, f"{name}'s ticks"),
                    _column(cursor, KEY_ARRAYS_OFFSET, n, f"{name}'s {x}"),
                    _column(cursor, KEY_ARRAYS_OFFSET, n, f"{name}'s {y}"),
                    _column(cursor, KEY_ARRAYS_OFFSET, n, f"{name}'s {z}"))
    for axis, values in zip(KEY_ARRAYS_AXES, (keys.x, keys.y, keys.z)):
        # One sum finds a NaN or an infinity: no curve gets one.
        if not math.isfinite(sum(values)):
            raise KeysError(f"{name}'s {axis} holds a value that is no finite number")
    return name, keys


def parse(data: bytes) -> dict[str, BoneKeys]:
    """{bone name: BoneKeys} in the file's bone order."""
    assert array.array(KEY_ARRAYS_TICK).itemsize == 4
    assert array.array(KEY_ARRAYS_OFFSET).itemsize == 4
    cursor = _Cursor(data)
    magic = KEY_ARRAYS_MAGIC
    if bytes(cursor.take(min(len(magic), len(data)), "the header")) != magic:
        raise KeysError("it is not a key file of vibrel-host")
    if cursor.word("the header") != KEY_ARRAYS_FORMAT:
        raise KeysError(f"its format is not {KEY_ARRAYS_FORMAT}")
    bones: dict[str, BoneKeys] = {}
    for number in range(1, cursor.word("the header") + 1):
        name, keys = _bone(cursor, number)
        if name in bones:
            raise KeysError(f"{name} comes twice")
        bones[name] = keys
    if cursor.at != len(data):
        raise KeysError("it goes on after the last bone")
    return bones


def read(path: str) -> dict[str, BoneKeys]:
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise KeysError(f"{path}: {error.strerror}") from error
    try:
        return parse(data)
    except KeysError as error:
        raise KeysError(f"{path}: {error}") from error


def key_count(bones: dict[str, BoneKeys]) -> int:
    return sum(len(keys.ticks) for keys in bones.values())
