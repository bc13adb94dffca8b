# Reads vibrel-host's keys (CSV: bone,tick,x,y,z in host centimetres) and
# writes them as location F-curves of the pose bones in one action, without
# per-key operator calls: each curve gets all its points at once.

import array
import csv
import io

import bpy

from . import gltf_writer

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
    # The quick path splits on commas; a quoted bone name (one holding a
    # comma or a quote) goes through the csv module.
    for number, line in enumerate(text.split("\n")[1:], start=2):
        if not line:
            continue
        if line[0] == '"':
            fields = next(csv.reader(io.StringIO(line)))
        else:
            fields = line.split(",")
        if len(fields) != 5:
            raise KeysError(f"line {number} has {len(fields)} fields, not 5")
        yield number, fields


def read(path):
    """{bone name: BoneKeys} in the file's bone order."""
    try:
        with open(path, encoding="utf-8", newline="") as file:
            text = file.read()
    except OSError as error:
        raise KeysError(f"{path}: {error.strerror}") from error
    if not text.startswith(HEADER):
        raise KeysError(f"{path} is not a keys file (no {HEADER} header)")
    bones = {}
    current_name, current = None, None
    try:
        for number, (name, tick, x, y, z) in _rows(text):
            if name != current_name:
                current_name = name
                current = bones.setdefault(name, BoneKeys())
            current.ticks.append(int(tick))
            current.x.append(float(x))
            current.y.append(float(y))
            current.z.append(float(z))
    except ValueError as error:
        raise KeysError(f"{path} line {number}: {error}") from error
    return bones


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
        found = self.bag.groups.get(group) if hasattr(self.bag, "groups") else None
        if found is None and hasattr(self.bag, "groups"):
            found = self.bag.groups.new(group)
        if found is not None:
            curve.group = found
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


def local_offsets(bone, keys):
    """The keys as three lists of pose locations in metres, one per axis."""
    rot = local_rotation(bone)
    per_metre = 1.0 / CENTIMETRES_PER_METRE
    axes = ([], [], [])
    for hx, hy, hz in zip(keys.x, keys.y, keys.z):
        d = gltf_writer.from_host((hx * per_metre, hy * per_metre, hz * per_metre))
        for a in range(3):
            r = rot[a]
            # For a bone along an axis the rows hold one 1 and two 0s, so
            # nothing but the unit changes the value.
            axes[a].append(r[0] * d[0] + r[1] * d[1] + r[2] * d[2])
    return axes


def fill_curve(curve, frames, values):
    points = curve.keyframe_points
    n = len(frames)
    points.add(n)
    co = array.array("f", bytes(8 * n))
    co[0::2] = array.array("f", frames)
    co[1::2] = array.array("f", values)
    points.foreach_set("co", co)
    points.foreach_set("interpolation", array.array("i", [_linear()]) * n)
    curve.update()


def key_frames(ticks, rate):
    """Blender frames of the ticks at the whole-number rate the plug-in used."""
    scale = rate / TICKS_PER_SECOND
    return [t * scale for t in ticks]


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
    for done, (name, keys) in enumerate(bone_keys.items()):
        remove_locations(curves, name)
        frames = key_frames(keys.ticks, rate)
        path = location_path(name)
        for index, values in enumerate(local_offsets(obj.data.bones[name], keys)):
            fill_curve(curves.new(path, index, name), frames, values)
        if progress is not None:
            progress(done + 1, len(bone_keys))
    settings.baked_bones = "\n".join(bone_keys)
    return action


def missing_bones(armature, bone_keys):
    return [name for name in bone_keys if armature.bones.get(name) is None]
