# Writes vibrel-host's keys as location F-curves of the pose bones in one
# action, without per-key operator calls: each curve gets all its points at
# once, only the axes that move get a curve, and the curves are found
# through one index of the action instead of a search per bone. The curves
# a bake writes are marked by their channel group, and a later bake
# replaces those; a curve the user keyed by hand is replaced only on an
# axis the bake keys, and the bake says so.

import array
from collections.abc import Callable
from dataclasses import dataclass, field
from typing import Optional

import bpy

from .hostio.constants import ACTION_NAME
from .hostio.contract import CENTIMETRES_PER_METRE, TICKS_PER_SECOND, master_name
from .hostio.keyfile import BoneKeys

LOCATION_PATH = 'pose.bones["{}"].location'
BAKED_GROUP_PREFIX = "Vibrel "
AXES = "XYZ"


def location_path(bone_name: str) -> str:
    escaped = bone_name.replace("\\", "\\\\").replace('"', '\\"')
    return LOCATION_PATH.format(escaped)


def _spring_of(bone_name: str) -> str:
    # Its spring's master; a bone of no spring stands alone.
    _, sep, number = bone_name.rpartition("_")
    return master_name(int(number)) if sep and number.isdigit() else bone_name


def group_name(bone_name: str) -> str:
    """The channel group of the curves a bake writes for a bone, which also
    marks them as the add-on's, in the file too: a group per spring, so that
    a rig of thousands of bones has few (Blender looks a group up by name
    among all of them), named apart from the groups Blender gives the
    curves a user keys (the bone's name)."""
    return BAKED_GROUP_PREFIX + _spring_of(bone_name)


def _earlier_group_name(bone_name: str) -> str:
    # The group of curves baked before they were marked: the bare master.
    return _spring_of(bone_name)


def is_baked(curve: bpy.types.FCurve, bone_name: str, baked_before: bool) -> bool:
    """Whether `curve` of the bone is one a bake wrote, rather than the
    user's: in the add-on's group, or, for a bone the last bake keyed, in
    the group bakes used before they marked their curves."""
    group = curve.group.name if curve.group is not None else ""
    if group == group_name(bone_name):
        return True
    return baked_before and group == _earlier_group_name(bone_name) \
        and group != bone_name


def uses_layered_actions() -> bool:
    # From 4.4 on, an action's curves live in a channel bag per slot; the
    # action's own curve list is gone in 5.0.
    return bpy.app.version >= (4, 4, 0)


class CurveList:
    """The F-curves of an object's action, for either kind of action, with
    its location curves indexed once by (path, axis)."""

    def __init__(self, obj: bpy.types.Object, action: bpy.types.Action) -> None:
        self.bag = None
        self.action = action
        if uses_layered_actions():
            self.bag = _channelbag(obj, action)
            self.curves = self.bag.fcurves
        else:
            self.curves = action.fcurves
        self.index = {(c.data_path, c.array_index): c for c in self.curves
                      if c.data_path.endswith(".location")}

    def find(self, path: str, axis: int) -> Optional[bpy.types.FCurve]:
        return self.index.get((path, axis))

    def remove(self, path: str, axis: int) -> None:
        curve = self.index.pop((path, axis), None)
        if curve is not None:
            self.curves.remove(curve)

    def new(self, path: str, axis: int, group: str) -> bpy.types.FCurve:
        if self.bag is None:
            curve = self.curves.new(path, index=axis, action_group=group)
        else:
            curve = self.curves.new(path, index=axis)
            # Grouping by bone only tidies the editors: a Blender that will
            # not take it still gets the curve.
            try:
                found = self.bag.groups.get(group) or self.bag.groups.new(group)
                curve.group = found
            except (AttributeError, TypeError, RuntimeError):
                pass
        self.index[(path, axis)] = curve
        return curve


def _channelbag(obj: bpy.types.Object, action: bpy.types.Action) -> "bpy.types.ActionChannelbag":
    anim = obj.animation_data
    slot = anim.action_slot
    if slot is None:
        slot = action.slots.new(id_type="OBJECT", name=obj.name)
        anim.action_slot = slot
    layer = action.layers[0] if len(action.layers) else action.layers.new("Layer")
    strip = layer.strips[0] if len(layer.strips) else layer.strips.new(type="KEYFRAME")
    return strip.channelbag(slot, ensure=True)


def target_action(obj: bpy.types.Object) -> bpy.types.Action:
    """The object's action, or a new one named "Vibrel" when it has none:
    keys of its other bones stay in the action they are in."""
    anim = obj.animation_data or obj.animation_data_create()
    if anim.action is None:
        anim.action = bpy.data.actions.new(ACTION_NAME)
    return anim.action


def _linear() -> int:
    items = bpy.types.Keyframe.bl_rna.properties["interpolation"].enum_items
    return items["LINEAR"].value


def local_rotation(bone: bpy.types.Bone) -> list[list[float]]:
    """Turns an armature-space offset into the bone's rest space, where its
    pose location lives: the transpose of its rest rotation."""
    m = bone.matrix_local.to_3x3().normalized()
    return [[m[r][c] for r in range(3)] for c in range(3)]


def _at_rest(column: array.array) -> bool:
    # All bytes zero is the quick answer; -0.0 is at rest too.
    return not column.tobytes().strip(b"\0") or not any(column)


def _axis_values(row: tuple[float, float, float], columns: tuple[array.array, ...],
                 still: tuple[bool, ...]) -> Optional[array.array]:
    """One axis of the pose locations in metres: the row of the rest
    rotation times the offsets; None when it stays at rest."""
    terms = [(weight, column) for weight, column, at_rest in zip(row, columns, still)
             if weight != 0.0 and not at_rest]
    if not terms:
        return None
    if len(terms) == 1 and abs(terms[0][0]) == 1.0:
        # A bone along an axis: only the unit changes the value.
        weight, column = terms[0]
        if weight > 0.0:
            return array.array("f", [v / CENTIMETRES_PER_METRE for v in column])
        return array.array("f", [0.0 - v / CENTIMETRES_PER_METRE for v in column])
    values = [0.0] * len(columns[0])
    for weight, column in terms:
        values = [acc + weight * (v / CENTIMETRES_PER_METRE) for acc, v in zip(values, column)]
    result = array.array("f", values)
    return None if _at_rest(result) else result


def local_offsets(bone: bpy.types.Bone, keys: BoneKeys) -> list[Optional[array.array]]:
    """The keys as pose locations in metres, one float array per axis or
    None for an axis at rest: host Y-up offsets turned Z-up, then into the
    bone's rest space, the turn worked out once for the bone."""
    # Host (x, y, z) is Blender (x, -z, y); the sign goes into the rotation.
    rot = local_rotation(bone)
    columns = (keys.x, keys.z, keys.y)
    rows = [(r[0], 0.0 - r[1], r[2]) for r in rot]
    still = tuple(_at_rest(column) for column in columns)
    return [_axis_values(row, columns, still) for row in rows]


def fill_curve(curve: bpy.types.FCurve, frames: array.array, values: array.array,
               interpolation: array.array) -> None:
    """Gives `curve` the points (frames, values), both float arrays."""
    points = curve.keyframe_points
    n = len(frames)
    points.add(n)
    co = array.array("f", bytes(8 * n))
    co[0::2] = frames
    co[1::2] = values
    points.foreach_set("co", co)
    points.foreach_set("interpolation", interpolation[:n])
    curve.update()


def key_frames(ticks: array.array, rate: int) -> array.array:
    """Blender frames of the ticks at the whole-number rate the plug-in used."""
    scale = rate / TICKS_PER_SECOND
    return array.array("f", [t * scale for t in ticks])


@dataclass
class Baked:
    action: bpy.types.Action
    curves: int  # the curves written
    first_frame: float
    last_frame: float
    peak_m: float  # the largest offset of any bone, in metres
    warnings: list[str] = field(default_factory=list)


def _clear_axis(curves: CurveList, pose: Optional[bpy.types.PoseBone], path: str,
                axis: int) -> None:
    """Removes the bake's curve of an axis, which goes back to rest."""
    curves.remove(path, axis)
    if pose is not None:
        pose.location[axis] = 0.0


def _replace(obj: bpy.types.Object, curves: CurveList, name: str, baked_before: bool,
             offsets: list[Optional[array.array]]) -> list[str]:
    """Makes room for a bone's new curves: the bake's own go, and so does a
    user's curve on an axis the bake keys; a user's curve on an axis at rest
    stays. The user's curves replaced, as "bone axis"."""
    path = location_path(name)
    pose = obj.pose.bones.get(name)
    replaced = []
    for axis, values in enumerate(offsets):
        curve = curves.find(path, axis)
        if curve is None:
            continue
        if is_baked(curve, name, baked_before):
            _clear_axis(curves, pose, path, axis)
        elif values is not None:
            replaced.append(f"{name} {AXES[axis]}")
            curves.remove(path, axis)
    return replaced


def apply(obj: bpy.types.Object, bone_keys: dict[str, BoneKeys], rate: int,
          progress: Optional[Callable[[int, int], None]] = None) -> Baked:
    """Writes `bone_keys` as location curves of `obj`'s pose bones. Every
    bone must be in the armature (`missing_bones` checks). The curves of
    earlier bakes go, and a bone baked before but not now goes back to rest;
    a user's curve is replaced only on an axis this bake keys, with a
    warning naming it."""
    action = target_action(obj)
    curves = CurveList(obj, action)
    settings = obj.data.vibrel
    before = {name for name in settings.baked_bones.split("\n") if name}
    at_rest: list[Optional[array.array]] = [None, None, None]
    for name in before - bone_keys.keys():
        _replace(obj, curves, name, True, at_rest)
    ticks, frames = None, array.array("f")
    interpolation = array.array("i")
    baked = Baked(action, 0, float("inf"), float("-inf"), 0.0)
    replaced = []
    for done, (name, keys) in enumerate(bone_keys.items()):
        if keys.ticks != ticks:  # the bones of a spring share their ticks
            ticks, frames = keys.ticks, key_frames(keys.ticks, rate)
        if len(interpolation) < len(frames):
            interpolation = array.array("i", [_linear()]) * len(frames)
        offsets = local_offsets(obj.data.bones[name], keys)
        replaced += _replace(obj, curves, name, name in before, offsets)
        path, group = location_path(name), group_name(name)
        for axis, values in enumerate(offsets):
            if values is None:
                continue
            fill_curve(curves.new(path, axis, group), frames, values, interpolation)
            baked.curves += 1
            baked.peak_m = max(baked.peak_m, max(values), -min(values))
        if len(frames):
            baked.first_frame = min(baked.first_frame, frames[0])
            baked.last_frame = max(baked.last_frame, frames[-1])
        if progress is not None:
            progress(done + 1, len(bone_keys))
    if replaced:
        baked.warnings.append("Vibrel replaced location curves keyed by hand on axes the "
                              "bake keys: " + ", ".join(replaced))
    settings.baked_bones = "\n".join(bone_keys)
    return baked


def missing_bones(armature: bpy.types.Armature, bone_keys: dict[str, BoneKeys]) -> list[str]:
    return [name for name in bone_keys if armature.bones.get(name) is None]
