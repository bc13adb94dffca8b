# Writes an armature's bones as a small glTF 2.0 file for vibrel-host: one
# node per bone, with the bone's name, its parent and its rest head. Only
# positions matter to the plug-in, so the nodes carry translations alone.
#
# Blender's armature space is Z-up in metres; glTF is Y-up in metres, and
# vibrel-host reads it into its own Y-up centimetres.

import json
import os
from typing import Any, Optional

Vector = tuple[float, float, float]
# (name, parent name or None, rest head in armature space)
Bone = tuple[str, Optional[str], Vector]

GENERATOR = "Vibrel for Blender"


def to_gltf(v: Vector) -> Vector:
    """A Blender (Z-up) vector as a glTF (Y-up) one."""
    x, y, z = v
    return (x, z, 0.0 - y)  # 0.0 - y: no -0 for a y of 0


def document(bones: list[Bone], scene_name: str = "Rig") -> dict:
    """The glTF document of `bones`: (name, parent name or None, rest head
    in armature space) in any order with every parent listed."""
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
    return {
        "asset": {"version": "2.0", "generator": GENERATOR},
        "scene": 0,
        "scenes": [{"name": scene_name, "nodes": roots}],
        "nodes": nodes,
    }


def write(path: str, bones: list[Bone], scene_name: str = "Rig") -> None:
    """Writes the document to `path`, complete or not at all."""
    # Compact: a rig of ten thousand bones is written on every run.
    text = json.dumps(document(bones, scene_name), separators=(",", ":"))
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
