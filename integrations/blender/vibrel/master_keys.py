# The keys that move a rig's masters, for Follow Master's sampling between
# frames (hostio/sampling.py): the keys of every curve of the masters'
# chain, which is each master bone and the bones above it, the objects that
# carry the rig (its parents, through a parent bone to that bone's chain),
# and the targets of their constraints (Child Of an empty, Copy Location of
# a character's hand), followed in turn. Read with one array copy a curve;
# nothing in the scene changes. Motion that no key of the chain makes
# (drivers, curve modifiers, time remapped by NLA strips) is sampled at the
# frames only.

import array
from collections.abc import Iterator
from typing import Optional

import bpy

from .curves import uses_layered_actions
from .hostio.sampling import Key

# (object, bone name or None for the object itself)
_Link = tuple[bpy.types.Object, Optional[str]]
_BONE_PATH = 'pose.bones["'


def _bone_prefix(bone: str) -> str:
    return _BONE_PATH + bone.replace("\\", "\\\\").replace('"', '\\"') + '"]'


def _curves(obj: bpy.types.Object) -> list[bpy.types.FCurve]:
    """The curves of the action that animates `obj`, read only."""
    anim = obj.animation_data
    action = anim.action if anim is not None else None
    if action is None:
        return []
    if not uses_layered_actions():
        return list(action.fcurves)
    slot = anim.action_slot
    if slot is None:
        return []
    found = []
    for layer in action.layers:
        for strip in layer.strips:
            bag = strip.channelbag(slot)
            if bag is not None:
                found.extend(bag.fcurves)
    return found


def _targets(constraints) -> Iterator[_Link]:
    for constraint in constraints:
        if constraint.mute:
            continue
        pairs = [(getattr(constraint, "target", None), getattr(constraint, "subtarget", ""))]
        pairs += [(t.target, t.subtarget) for t in getattr(constraint, "targets", ())]
        for target, bone in pairs:
            if isinstance(target, bpy.types.Object):
                yield target, bone if target.type == "ARMATURE" and bone else None


def _next_links(obj: bpy.types.Object, bone: Optional[str]) -> Iterator[_Link]:
    """What moves the link: a bone's parent bone, its constraints' targets
    and its object; an object's parent and its constraints' targets."""
    if bone is not None:
        pose = obj.pose.bones.get(bone) if obj.pose is not None else None
        if pose is None:
            return
        if pose.parent is not None:
            yield obj, pose.parent.name
        yield from _targets(pose.constraints)
        yield obj, None
        return
    if obj.parent is not None:
        by_bone = obj.parent_type == "BONE" and obj.parent_bone
        yield obj.parent, obj.parent_bone if by_bone else None
    yield from _targets(obj.constraints)


def _keys_of(curve: bpy.types.FCurve, constant: int) -> Iterator[Key]:
    points = curve.keyframe_points
    n = len(points)
    if n == 0:
        return
    co = array.array("f", bytes(8 * n))
    points.foreach_get("co", co)
    kinds = array.array("i", bytes(4 * n))
    points.foreach_get("interpolation", kinds)
    for i in range(n):
        yield Key(co[2 * i], i > 0 and kinds[i - 1] == constant)


def _link_keys(obj: bpy.types.Object, bone: Optional[str], constant: int) -> Iterator[Key]:
    prefix = _bone_prefix(bone) if bone is not None else None
    for curve in _curves(obj):
        path = curve.data_path
        mine = path.startswith(prefix) if prefix else not path.startswith(_BONE_PATH)
        if mine and not curve.mute:
            yield from _keys_of(curve, constant)


def chain_keys(obj: bpy.types.Object, masters: list[str]) -> list[Key]:
    """The keys of every curve that moves one of `masters` of the rig
    `obj`, as far as keys tell it."""
    constant = bpy.types.Keyframe.bl_rna.properties["interpolation"].enum_items["CONSTANT"].value
    todo: list[_Link] = [(obj, name) for name in masters]
    seen: set[tuple[int, Optional[str]]] = set()
    keys: list[Key] = []
    while todo:
        link = todo.pop()
        mark = (link[0].as_pointer(), link[1])
        if mark in seen:
            continue
        seen.add(mark)
        keys.extend(_link_keys(link[0], link[1], constant))
        todo.extend(_next_links(*link))
    return keys
