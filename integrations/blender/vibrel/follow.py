# Follow Master: the motion that carries each spring, as the scene plays it.
# The scene is evaluated at every frame the plug-in reads (the frame before
# Begin to the end of the range), so keys, drivers, parents and constraints
# such as Child Of all count; each master's head is measured along its
# spring's axis as it stands at Begin, in the rig's own metres. vibrel-host
# gets it as a translation animation of the master node (gltf_writer.py).

import math
from typing import Optional

import bpy
from mathutils import Vector

from .settings import VibrelSettings, master_names

# Each sampled frame evaluates the whole scene, and the interface waits for
# it: a range longer than this is refused rather than left to run for long.
MAX_FRAMES = 100000


def sampled_frames(settings: VibrelSettings, scene: bpy.types.Scene) -> list[float]:
    """The frames the plug-in reads the masters at: Begin + i from the frame
    before Begin (none before frame 0) to the end of the range, which is End
    with Stop at End, else the scene's last frame."""
    begin = settings.begin_frame
    last = settings.end_frame if settings.stop_at_end else float(scene.frame_end)
    count = max(0, math.ceil(last - begin))
    first = -1 if begin >= 1.0 else 0
    return [begin + i for i in range(first, count + 1)]


def range_problem(frames: list[float]) -> Optional[str]:
    if len(frames) <= MAX_FRAMES:
        return None
    return (f"Follow Master evaluates the scene at each of {len(frames):,} frames, more than "
            f"{MAX_FRAMES:,}: shorten the range (Stop at End, or the scene's end frame)")


def _carried(obj: bpy.types.Object, name: str) -> tuple[Vector, Vector]:
    """The master's head in the world, and the spring's axis there: the
    rig's up (armature Z) as the master carries it, its length the rig's
    scale along it."""
    pose = obj.pose.bones[name]
    carry = obj.matrix_world @ pose.matrix @ obj.data.bones[name].matrix_local.inverted()
    return (obj.matrix_world @ pose.matrix).translation, carry.to_3x3() @ Vector((0.0, 0.0, 1.0))


def master_motion(context: bpy.types.Context, obj: bpy.types.Object,
                  frames: list[float]) -> dict[str, list[float]]:
    """{master name: its offset along the axis at each of `frames`, from
    where it is at Begin, in metres}; masters that do not move are left out.
    The scene's frame is put back afterwards."""
    scene = context.scene
    names = master_names(obj.data)
    current = scene.frame_current, scene.frame_subframe
    heads: dict[str, list[Vector]] = {name: [] for name in names}
    axes: dict[str, Vector] = {}
    start = obj.data.vibrel.begin_frame
    try:
        for frame in frames:
            whole = math.floor(frame)
            scene.frame_set(whole, subframe=frame - whole)
            evaluated = obj.evaluated_get(context.evaluated_depsgraph_get())
            for name in names:
                head, axis = _carried(evaluated, name)
                heads[name].append(head)
                if frame == start:
                    axes[name] = axis
    finally:
        scene.frame_set(current[0], subframe=current[1])
    motion = {}
    at_begin = frames.index(start)
    for name in names:
        axis = axes[name]
        scale = axis.length_squared
        if scale == 0.0:
            continue  # a master scaled to nothing carries no axis
        origin = heads[name][at_begin]
        offsets = [(head - origin).dot(axis) / scale for head in heads[name]]
        if any(offsets):
            motion[name] = offsets
    return motion
