# Auto Bake: while a rig's switch is on, each change of one of its fields
# bakes again after a short pause, in the background as Bake does from the
# interface, so that the viewport plays the motion as it is tuned. A change
# during a bake cancels that bake and starts the pause again. The keys are
# those Bake writes: the same job, finished the same way.

import time
from typing import Optional

import bpy

from . import bake, jobs, runner, settings

PAUSE_SECONDS = 0.4
POLL_SECONDS = 0.05

_changed_at: dict[str, float] = {}  # armature name: when its fields last changed
_running: dict[str, tuple[str, jobs.Job]] = {}  # armature name: (object name, job)


def on_edit(changed: settings.VibrelSettings) -> None:
    if not changed.auto_bake:
        return
    armature = changed.id_data.name
    _changed_at[armature] = time.monotonic()
    if armature in _running:
        _running.pop(armature)[1].cancel()
    if not bpy.app.timers.is_registered(tick):
        bpy.app.timers.register(tick, first_interval=POLL_SECONDS)


def _object_of(armature: str) -> Optional[bpy.types.Object]:
    context = bpy.context
    active = getattr(context, "active_object", None)
    if active is not None and active.type == "ARMATURE" and active.data.name == armature:
        return active
    return next((o for o in bpy.data.objects
                 if o.type == "ARMATURE" and o.data.name == armature), None)


def _start(armature: str) -> None:
    obj = _object_of(armature)
    if obj is None or not obj.data.vibrel.auto_bake:
        return
    try:
        _running[armature] = (obj.name, bake.start_job(bpy.context, obj, with_keys=True))
    except (runner.HostError, jobs.JobFailed, OSError) as error:
        obj.data.vibrel.auto_bake_problem = str(error)


def _finish(armature: str) -> None:
    name, job = _running[armature]
    try:
        done = job.step()
        if done is None:
            return
        obj = bpy.data.objects.get(name)
        if obj is not None:
            reports, ok = bake.finish(obj, job, done)
            obj.data.vibrel.auto_bake_problem = "" if ok else "; ".join(
                text for kind, text in reports if "INFO" not in kind)
            if ok:
                _undo_step()
    except (jobs.JobFailed, runner.HostError) as error:
        obj = bpy.data.objects.get(name)
        if obj is not None:
            obj.data.vibrel.auto_bake_problem = str(error)
    del _running[armature]
    job.close()


def _undo_step() -> None:
    # A bake of its own on the undo stack, as Bake makes; a Blender without
    # a window (a script) keeps none.
    try:
        bpy.ops.ed.undo_push(message="Vibrel Auto Bake")
    except RuntimeError:
        pass


def tick() -> Optional[float]:
    """The timer: starts the bakes whose pause is over and finishes those
    that are done. Returns when to come again, None when nothing waits."""
    now = time.monotonic()
    for armature in [a for a, at in _changed_at.items() if now - at >= PAUSE_SECONDS]:
        del _changed_at[armature]
        _start(armature)
    for armature in list(_running):
        _finish(armature)
    return POLL_SECONDS if _changed_at or _running else None


def register() -> None:
    settings.on_edit = on_edit


def unregister() -> None:
    settings.on_edit = None
    if bpy.app.timers.is_registered(tick):
        bpy.app.timers.unregister(tick)
    for _, job in _running.values():
        job.cancel()
    _running.clear()
    _changed_at.clear()
