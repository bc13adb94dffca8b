# Reads vibrel-host's keys (CSV: bone,tick,x,y,z in host centimetres) and
# writes them as location F-curves of the pose bones in one action, without
# per-key operator calls: each curve gets all its points at once.

import array
import csv
import io
import math

import bpy

TICKS_PER_SECOND = 135000
CENTIMETRES_PER_METRE = 100.0
ACTION_NAME = "Vibrel"
HEADER = "bone,tick,x,y,z"


class KeysError(Exception):
    """The keys file does not read."""


class BoneKeys:
    """One bone's keys: ticks and host offsets in cm, in file order."""

    __slots__ = ("ticks", "x", "y", "z")

    def __init__(self):
        self.ticks = []
        self.x = []
        self.y = []
        self.z = []


def _rows(text):
    """(line number, fields) of each row; csv reads a quoted bone name (one
    holding a comma or a quote)."""
    for number, line in enumerate(text.split("\n")[1:], start=2):
        if not line:
            continue
        fields = next(csv.reader(io.StringIO(line))) if line[0] == '"' else line.split(",")
        if len(fields) != 5:
            raise KeysError(f"line {number} has {len(fields)} fields, not 5")
        yield number, fields


def _read_rows(text):
    bones = {}
    number = 1
    try:
        for number, (name, tick, x, y, z) in _rows(text):
            keys = bones.setdefault(name, BoneKeys())
            keys.ticks.append(int(tick))
            keys.x.append(float(x))
            keys.y.append(float(y))
            keys.z.append(float(z))
    except ValueError as error:
        raise KeysError(f"line {number}: {error}") from error
    return bones


def _block_end(names, start):
    """The end of the run of `names[start]`: a bone's keys come together and
    its name comes back no more, so a binary search finds it."""
    name = names[start]
    lo, hi = start + 1, len(names)
    while lo < hi:
        mid = (lo + hi) // 2
        if names[mid] == name:
            lo = mid + 1
        else:
            hi = mid
    return lo


def _read_columns(text):
    """The quick path for a file without quotes: the numbers are converted
    a column at a time, which is where a long bake spends its reading."""
    body = text[text.index("\n") + 1:] if "\n" in text else ""
    tokens = body.replace("\n", ",").split(",")
    if tokens[-1] == "":
        tokens.pop()
    if len(tokens) % 5:
        raise KeysError("a row does not have 5 fields")
    names = tokens[0::5]
    columns = [tokens[i::5] for i in range(1, 5)]
    bones = {}
    start = end = 0
    ticks_text, ticks = None, None
    try:
        while start < len(names):
            end = _block_end(names, start)
            keys = bones.setdefault(names[start], BoneKeys())
            # The bones of a spring share their ticks: read them once.
            text_ticks = columns[0][start:end]
            if text_ticks != ticks_text:
                ticks_text, ticks = text_ticks, list(map(int, text_ticks))
            keys.ticks += ticks
            for values, column in zip((keys.x, keys.y, keys.z), columns[1:]):
                values += _numbers(column[start:end])
            start = end
    except ValueError as error:
        raise KeysError(f"rows {start + 2} to {end + 1}: {error}") from error
    return bones


def _numbers(texts):
    # Most axes of most bones never move: a column of "0" needs no reading.
    if texts.count("0") == len(texts):
        return [0.0] * len(texts)
    return map(float, texts)


def read(path):
    """{bone name: BoneKeys} in the file's bone order."""
    try:
        with open(path, encoding="utf-8", newline="") as file:
            text = file.read()
    except OSError as error:
        raise KeysError(f"{path}: {error.strerror}") from error
    if not text.startswith(HEADER + "\n"):
        raise KeysError(f"{path} is not a keys file (no {HEADER} header)")
    try:
        bones = _read_rows(text) if '"' in text else _read_columns(text)
        _check_finite(bones)
    except KeysError as error:
        raise KeysError(f"{path}: {error}") from error
    return bones


def _check_finite(bones):
    # No curve gets a NaN or an infinity; one sum per column finds them.
    for name, keys in bones.items():
        for axis, values in zip("xyz", (keys.x, keys.y, keys.z)):
            if not math.isfinite(sum(values)):
                raise KeysError(f"{name}'s {axis} holds a value that is no finite number")


# ---------------------------------------------------------------- F-curves

LOCATION_PATH = 'pose.bones["{}"].location'


def location_path(bone_name):
    escaped = bone_name.replace("\\", "\\\\").replace('"', '\\"')
    return LOCATION_PATH.format(escaped)


def uses_layered_actions():
    # From 4.4 on, an action's curves live in a channel bag per slot; the
    # action's own curve list is gone in 5.0.
    return bpy.app.version >= (4, 4, 0)


class CurveList:
    """The F-curves of an object's action, for either kind of action."""

    def __init__(self, obj, action):
        self.bag = None
        self.action = action
        if uses_layered_actions():
            self.bag = _channelbag(obj, action)
            self.curves = self.bag.fcurves
        else:
            self.curves = action.fcurves

    def find(self, path, index):
        return self.curves.find(path, index=index)

    def remove(self, curve):
        self.curves.remove(curve)

    def new(self, path, index, group):
        if self.bag is None:
            return self.curves.new(path, index=index, action_group=group)
        curve = self.curves.new(path, index=index)
        # Grouping by bone only tidies the editors: a Blender that will not
        # take it still gets the curve.
        try:
            found = self.bag.groups.get(group) or self.bag.groups.new(group)
            curve.group = found
        except (AttributeError, TypeError, RuntimeError):
            pass
        return curve


def _channelbag(obj, action):
    anim = obj.animation_data
    slot = anim.action_slot
    if slot is None:
        slot = action.slots.new(id_type="OBJECT", name=obj.name)
        anim.action_slot = slot
    layer = action.layers[0] if len(action.layers) else action.layers.new("Layer")
    strip = layer.strips[0] if len(layer.strips) else layer.strips.new(type="KEYFRAME")
    return strip.channelbag(slot, ensure=True)


def target_action(obj):
    """The object's action, or a new one named "Vibrel" when it has none:
    keys of its other bones stay in the action they are in."""
    anim = obj.animation_data or obj.animation_data_create()
    if anim.action is None:
        anim.action = bpy.data.actions.new(ACTION_NAME)
    return anim.action


_LINEAR = None


def _linear():
    global _LINEAR
    if _LINEAR is None:
        items = bpy.types.Keyframe.bl_rna.properties["interpolation"].enum_items
        _LINEAR = items["LINEAR"].value
    return _LINEAR


def local_rotation(bone):
    """Turns an armature-space offset into the bone's rest space, where its
    pose location lives: the transpose of its rest rotation."""
    m = bone.matrix_local.to_3x3().normalized()
    return [[m[r][c] for r in range(3)] for c in range(3)]


def _axis_values(row, columns):
    """One axis of the pose locations: the row of the rest rotation times
    the offsets, column by column."""
    n = len(columns[0])
    terms = [(weight, column) for weight, column in zip(row, columns)
             if weight != 0.0 and any(column)]
    if not terms:
        return array.array("f", bytes(4 * n))
    if len(terms) == 1 and abs(terms[0][0]) == 1.0:
        # A bone along an axis: only the unit changes the value.
        weight, column = terms[0]
        if weight > 0.0:
            return array.array("f", [v / CENTIMETRES_PER_METRE for v in column])
        return array.array("f", [0.0 - v / CENTIMETRES_PER_METRE for v in column])
    values = [0.0] * n
    for weight, column in terms:
        values = [acc + weight * (v / CENTIMETRES_PER_METRE) for acc, v in zip(values, column)]
    return array.array("f", values)


def local_offsets(bone, keys):
    """The keys as pose locations in metres, one float array per axis: host
    Y-up offsets turned Z-up, then into the bone's rest space."""
    # Host (x, y, z) is Blender (x, -z, y); the sign goes into the rotation.
    rot = local_rotation(bone)
    columns = (keys.x, keys.z, keys.y)
    rows = [(r[0], 0.0 - r[1], r[2]) for r in rot]
    return [_axis_values(row, columns) for row in rows]


def fill_curve(curve, frames, values):
    """Gives `curve` the points (frames, values), both float arrays."""
    points = curve.keyframe_points
    n = len(frames)
    points.add(n)
    co = array.array("f", bytes(8 * n))
    co[0::2] = frames
    co[1::2] = values
    points.foreach_set("co", co)
    points.foreach_set("interpolation", array.array("i", [_linear()]) * n)
    curve.update()


def key_frames(ticks, rate):
    """Blender frames of the ticks at the whole-number rate the plug-in used."""
    scale = rate / TICKS_PER_SECOND
    return array.array("f", [t * scale for t in ticks])


def remove_locations(curves, bone_name):
    path = location_path(bone_name)
    for index in range(3):
        curve = curves.find(path, index)
        if curve is not None:
            curves.remove(curve)


def apply(obj, bone_keys, rate, progress=None):
    """Writes `bone_keys` ({name: BoneKeys}) as location curves of `obj`'s
    pose bones. Bones baked before but not now lose their curves and go back
    to rest. Every bone must be in the armature (`missing_bones` checks)."""
    action = target_action(obj)
    curves = CurveList(obj, action)
    settings = obj.data.vibrel
    before = [name for name in settings.baked_bones.split("\n") if name]
    for name in before:
        if name not in bone_keys:
            remove_locations(curves, name)
            pose = obj.pose.bones.get(name)
            if pose is not None:
                pose.location = (0.0, 0.0, 0.0)
    ticks, frames = None, None
    for done, (name, keys) in enumerate(bone_keys.items()):
        remove_locations(curves, name)
        if keys.ticks != ticks:  # the bones of a spring share their ticks
            ticks, frames = keys.ticks, key_frames(keys.ticks, rate)
        path = location_path(name)
        for index, values in enumerate(local_offsets(obj.data.bones[name], keys)):
            fill_curve(curves.new(path, index, name), frames, values)
        if progress is not None:
            progress(done + 1, len(bone_keys))
    settings.baked_bones = "\n".join(bone_keys)
    return action


def missing_bones(armature, bone_keys):
    return [name for name in bone_keys if armature.bones.get(name) is None]
