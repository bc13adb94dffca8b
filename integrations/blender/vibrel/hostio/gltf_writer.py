# Writes an armature's bones as a small glTF 2.0 file for vibrel-host: one
# node per bone, with the bone's name, its parent and its rest head. Only
# positions matter to the plug-in, so the nodes carry translations alone.
# For Follow Master the masters' motion goes with them, as a translation
# animation along the spring's axis (glTF Y), one LINEAR key per sample
# (each frame, and the times between frames that the masters' keys need).
#
# Blender's armature space is Z-up in metres; glTF is Y-up in metres, and
# vibrel-host reads it into its own Y-up centimetres.

import array
import base64
import json
import os
import sys
from dataclasses import dataclass
from typing import Any, Optional

from .contract import BAKED_ANIMATION

Vector = tuple[float, float, float]
# (name, parent name or None, rest head in armature space)
Bone = tuple[str, Optional[str], Vector]

GENERATOR = "Vibrel for Blender"
# Not vibrel-host's name for an earlier bake, which it never takes for motion.
MOTION_NAME = "Master Motion"
assert MOTION_NAME != BAKED_ANIMATION
_FLOAT = 5126  # accessor.componentType
_BUFFER_URI = "data:application/octet-stream;base64,"


@dataclass
class Motion:
    """The masters' offsets along the spring's axis at the same times."""

    seconds: list[float]
    offsets: dict[str, list[float]]  # master name: metres, one per time

    def key_count(self) -> int:
        return len(self.seconds) * len(self.offsets)


def to_gltf(v: Vector) -> Vector:
    """A Blender (Z-up) vector as a glTF (Y-up) one."""
    x, y, z = v
    return (x, z, 0.0 - y)  # 0.0 - y: no -0 for a y of 0


def _floats(values: list[float]) -> bytes:
    data = array.array("f", values)
    if sys.byteorder != "little":
        data.byteswap()
    return data.tobytes()


def _add_motion(doc: dict, index: dict[str, int], motion: Motion) -> None:
    """The animation of `motion` and the one buffer it reads, embedded."""
    data = bytearray()
    views, accessors = [], []

    def accessor(values: list[float], kind: str, count: int, bounds: bool) -> int:
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": 4 * len(values)})
        data.extend(_floats(values))
        entry = {"bufferView": len(views) - 1, "componentType": _FLOAT, "count": count,
                 "type": kind}
        if bounds:  # an animation's times must say their range
            single = array.array("f", values)
            entry.update(min=[min(single)], max=[max(single)])
        accessors.append(entry)
        return len(accessors) - 1

    times = accessor(motion.seconds, "SCALAR", len(motion.seconds), True)
    samplers, channels = [], []
    for name, offsets in motion.offsets.items():
        node = doc["nodes"][index[name]]
        x, y, z = node["translation"]
        values = [v for u in offsets for v in (x, y + u, z)]
        channels.append({"sampler": len(samplers),
                         "target": {"node": index[name], "path": "translation"}})
        samplers.append({"input": times, "output": accessor(values, "VEC3", len(offsets), False),
                         "interpolation": "LINEAR"})
    doc["animations"] = [{"name": MOTION_NAME, "samplers": samplers, "channels": channels}]
    doc["accessors"] = accessors
    doc["bufferViews"] = views
    doc["buffers"] = [{"byteLength": len(data),
                       "uri": _BUFFER_URI + base64.b64encode(bytes(data)).decode("ascii")}]


def document(bones: list[Bone], scene_name: str = "Rig", motion: Optional[Motion] = None) -> dict:
    """The glTF document of `bones`: (name, parent name or None, rest head
    in armature space) in any order with every parent listed; with the
    masters' `motion` when it moves any."""
    index = {name: i for i, (name, _, _) in enumerate(bones)}
    heads = {name: to_gltf(head) for name, _, head in bones}
    nodes = []
    roots = []
    children = {name: [] for name, _, _ in bones}
    for name, parent, _ in bones:
        if parent is None:
            roots.append(index[name])
        else:
            children[parent].append(index[name])
    for name, parent, _ in bones:
        head = heads[name]
        base = heads[parent] if parent is not None else (0.0, 0.0, 0.0)
        node = {"name": name, "translation": [h - b for h, b in zip(head, base)]}
        if children[name]:
            node["children"] = children[name]
        nodes.append(node)
    doc = {
        "asset": {"version": "2.0", "generator": GENERATOR},
        "scene": 0,
        "scenes": [{"name": scene_name, "nodes": roots}],
        "nodes": nodes,
    }
    if motion is not None and motion.offsets:
        _add_motion(doc, index, motion)
    return doc


def write(path: str, bones: list[Bone], scene_name: str = "Rig",
          motion: Optional[Motion] = None) -> None:
    """Writes the document to `path`, complete or not at all."""
    # Compact: a rig of ten thousand bones is written on every run.
    text = json.dumps(document(bones, scene_name, motion), separators=(",", ":"))
    partial = path + ".part"
    with open(partial, "w", encoding="utf-8") as file:
        file.write(text)
        file.write("\n")
    os.replace(partial, path)


def armature_bones(armature: Any) -> list[Bone]:
    """The bones of a bpy Armature (this module needs no bpy) as `document`
    takes them."""
    return [
        (bone.name, bone.parent.name if bone.parent else None, tuple(bone.head_local))
        for bone in armature.bones
    ]
