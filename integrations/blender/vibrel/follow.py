# Follow Master: the motion that carries each spring, as the scene plays it.
# The scene is evaluated at every frame the plug-in reads (the frame before
# Begin to the end of the range), and between frames where the masters' keys
# bend or break their path (hostio/sampling.py, master_keys.py), so keys,
# drivers, parents and constraints such as Child Of all count; each master's
# head is measured along its spring's axis as it stands at Begin, in the
# rig's own metres. vibrel-host gets it as a translation animation of the
# master node (hostio/gltf_writer.py).
# From the interface the frames are sampled in slices (Sampler), so that the
# interface goes on between them and Esc ends the sampling at once.

import math
import time
from collections.abc import Iterator
from contextlib import contextmanager

import bpy
from mathutils import Vector

from .hostio import sampling
from .settings import VibrelSettings, master_names


def sampled_frames(settings: VibrelSettings, scene: bpy.types.Scene) -> list[float]:
    """The frames the plug-in reads the masters at: Begin + i from the frame
    before Begin (none before frame 0) to the end of the range, which is End
    with Stop at End, else the scene's last frame."""
    last = settings.end_frame if settings.stop_at_end else float(scene.frame_end)
    return sampling.frames(settings.begin_frame, last)


def _carried(obj: bpy.types.Object, name: str) -> tuple[Vector, Vector]:
    """The master's head in the world, and the spring's axis there: the
    rig's up (armature Z) as the master carries it, its length the rig's
    scale along it."""
    pose = obj.pose.bones[name]
    carry = obj.matrix_world @ pose.matrix @ obj.data.bones[name].matrix_local.inverted()
    return (obj.matrix_world @ pose.matrix).translation, carry.to_3x3() @ Vector((0.0, 0.0, 1.0))


class Sampler:
    """The masters' motion, sampled a slice of frames at a time so that the
    interface never waits long: each `step` evaluates the scene at the next
    frames for about `budget` seconds and puts the scene's frame back, so
    that between steps the viewport and the user see the frame they are
    at."""

    def __init__(self, context: bpy.types.Context, obj: bpy.types.Object,
                 frames: list[float]) -> None:
        self.frames = frames
        self.names = master_names(obj.data)
        self.start = obj.data.vibrel.begin_frame
        self.heads: dict[str, list[Vector]] = {name: [] for name in self.names}
        self.axes: dict[str, Vector] = {}

    @property
    def done(self) -> bool:
        return len(self.heads[self.names[0]]) == len(self.frames) if self.names else True

    @property
    def fraction(self) -> float:
        return len(self.heads[self.names[0]]) / len(self.frames) if self.names else 1.0

    def step(self, context: bpy.types.Context, obj: bpy.types.Object,
             budget: float = float("inf")) -> bool:
        """Samples frames for about `budget` seconds (all of them without
        one); True when every frame is sampled."""
        scene = context.scene
        names, heads = self.names, self.heads
        at = len(heads[names[0]]) if names else len(self.frames)
        deadline = time.perf_counter() + budget
        # The user may have gone to another frame since the last slice.
        current = scene.frame_current, scene.frame_subframe
        # The scene's updates that come while it is evaluated here are of
        # changes made before, which the frames sampled now include.
        with own_changes():
            self._slice(context, obj, at, deadline, current)
        return self.done

    def _slice(self, context: bpy.types.Context, obj: bpy.types.Object, at: int,
               deadline: float, current: tuple[int, float]) -> None:
        scene = context.scene
        names, heads = self.names, self.heads
        try:
            for frame in self.frames[at:]:
                whole = math.floor(frame)
                scene.frame_set(whole, subframe=frame - whole)
                evaluated = obj.evaluated_get(context.evaluated_depsgraph_get())
                for name in names:
                    head, axis = _carried(evaluated, name)
                    heads[name].append(head)
                    if frame == self.start:
                        self.axes[name] = axis
                if time.perf_counter() >= deadline:
                    break
        finally:
            if (scene.frame_current, scene.frame_subframe) != current:
                scene.frame_set(current[0], subframe=current[1])

    def motion(self) -> dict[str, list[float]]:
        """{master name: its offset along the axis at each frame, from
        where it is at Begin, in metres}; masters that do not move are left
        out. Every frame must be sampled."""
        result = {}
        at_begin = self.frames.index(self.start)
        for name in self.names:
            axis = self.axes[name]
            scale = axis.length_squared
            if scale == 0.0:
                continue  # a master scaled to nothing carries no axis
            origin = self.heads[name][at_begin]
            offsets = [(head - origin).dot(axis) / scale for head in self.heads[name]]
            if any(offsets):
                result[name] = offsets
        return result


def master_motion(context: bpy.types.Context, obj: bpy.types.Object,
                  frames: list[float]) -> dict[str, list[float]]:
    """The masters' motion at `frames` in one go (Sampler.motion); the
    scene's frame is put back afterwards."""
    sampler = Sampler(context, obj, frames)
    sampler.step(context, obj)
    return sampler.motion()


_own_changes = 0


@contextmanager
def own_changes() -> Iterator[None]:
    """Marks the add-on's own changes of the scene (the curves of a bake,
    the panel's results), which change nothing a rig follows: Auto Bake
    ignores the scene updates made inside."""
    global _own_changes
    _own_changes += 1
    try:
        yield
    finally:
        _own_changes -= 1


def making_own_changes() -> bool:
    return _own_changes > 0
