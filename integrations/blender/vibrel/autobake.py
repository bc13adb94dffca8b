# Auto Bake: while a rig's switch is on, each change of one of its fields
# bakes again after a short pause, in the background as Bake does from the
# interface, so that the viewport plays the motion as it is tuned. With
# Follow Master it also follows the animation: after any change of the
# scene (keys, drivers, constraints, parents, objects; not selection), once
# the same pause is over, the masters' motion is sampled again in slices,
# and the rig bakes again when that motion differs from the one its last
# bake followed. A change during a bake cancels that bake and starts the
# pause again. Loading a file, or quitting Blender, ends every pending bake,
# its program and its folder. The keys are those Bake writes: the same job,
# finished the same way, on the very object it was started for.

import atexit
import time
from dataclasses import dataclass
from typing import Optional

import bpy
from bpy.app.handlers import persistent

from . import bake, follow, settings
from .hostio import jobs, runner, sampling
from .target import Target, file_loading

PAUSE_SECONDS = 0.4
POLL_SECONDS = 0.05

# Scene updates of these kinds never change what a rig follows.
_UNRELATED = (bpy.types.WindowManager, bpy.types.Screen, bpy.types.WorkSpace)


@dataclass
class _Pending:
    """An armature's next Auto Bake: its pause, then the sampling of the
    masters' motion, then the run."""

    changed_at: float
    # A field changed: it bakes whatever the motion; else only a changed
    # motion bakes.
    fields: bool
    target: Optional[Target] = None
    sampler: Optional[follow.Sampler] = None
    job: Optional[jobs.Job] = None

    def cancel(self) -> None:
        if self.job is not None:
            self.job.cancel()
            self.job = None
        self.sampler = None


_pending: dict[str, _Pending] = {}  # armature name: its next bake


def _wait(armature: str, fields: bool) -> None:
    """Starts the pause again for `armature`, cancelling what it was doing."""
    old = _pending.pop(armature, None)
    if old is not None:
        old.cancel()
        fields = fields or old.fields
    _pending[armature] = _Pending(time.monotonic(), fields)
    if not bpy.app.timers.is_registered(tick):
        bpy.app.timers.register(tick, first_interval=POLL_SECONDS)


def on_edit(changed: settings.VibrelSettings) -> None:
    if changed.auto_bake:
        _wait(changed.id_data.name, fields=True)


def _relevant(depsgraph: bpy.types.Depsgraph) -> bool:
    """Whether an update may have changed a master's motion: anything but
    the selection and the interface."""
    for update in depsgraph.updates:
        changed = update.id
        if isinstance(changed, _UNRELATED):
            continue
        if isinstance(changed, bpy.types.Scene) and not (update.is_updated_transform
                                                         or update.is_updated_geometry):
            continue  # selection, the active object
        return True
    return False


@persistent
def on_scene_update(scene: bpy.types.Scene, depsgraph: bpy.types.Depsgraph) -> None:
    if follow.making_own_changes() or not _relevant(depsgraph):
        return
    for armature in bpy.data.armatures:
        s = armature.vibrel
        if s.auto_bake and s.follow_master:
            _wait(armature.name, fields=False)


@persistent
def on_file_load(*_args) -> None:
    """Before a file loads: no job of the old file goes on, nor lands."""
    file_loading()
    cancel_all()


def _object_of(armature: str) -> Optional[bpy.types.Object]:
    context = bpy.context
    active = getattr(context, "active_object", None)
    if active is not None and active.type == "ARMATURE" and active.data.name == armature:
        return active
    return next((o for o in bpy.data.objects
                 if o.type == "ARMATURE" and o.data.name == armature), None)


def _playing() -> bool:
    # Sampling sets the scene's frame, which would fight the playback.
    wm = getattr(bpy.context, "window_manager", None)
    return wm is not None and any(w.screen is not None and w.screen.is_animation_playing
                                  for w in wm.windows)


def _begin(armature: str, pending: _Pending) -> bool:
    """Starts the sampling or the run after the pause; False when there is
    nothing to do."""
    obj = _object_of(armature)
    if obj is None or not obj.data.vibrel.auto_bake:
        return False
    pending.target = Target.of(obj)
    try:
        pending.sampler = bake.sampler_for(bpy.context, obj)
        if pending.sampler is None:
            pending.job = bake.start_job(bpy.context, obj, with_keys=True)
    except (runner.HostError, jobs.JobFailed, OSError) as error:
        _problem(obj, str(error))
        return False
    return True


def _problem(obj: bpy.types.Object, text: str) -> None:
    with follow.own_changes():
        obj.data.vibrel.auto_bake_problem = text
        bpy.context.view_layer.update()


def _sample(pending: _Pending) -> bool:
    """The next slice; when the motion is sampled, the run starts if it is
    to bake. False when there is nothing more to do."""
    obj = pending.target.find()
    if obj is None:
        return False
    if not pending.sampler.step(bpy.context, obj, bake.SLICE_SECONDS):
        return True
    sampler, pending.sampler = pending.sampler, None
    unchanged = sampling.fingerprint(sampler.frames, sampler.motion()) == \
        obj.data.vibrel.followed_motion
    if unchanged and not pending.fields:
        return False
    try:
        pending.job = bake.start_job(bpy.context, obj, with_keys=True, sampler=sampler)
    except (runner.HostError, jobs.JobFailed, OSError) as error:
        _problem(obj, str(error))
        return False
    return True


def _finish(pending: _Pending) -> bool:
    """Writes a finished run; False once it is over."""
    job = pending.job
    try:
        done = job.step()
        if done is None:
            return True
        obj = pending.target.find()
        if obj is not None:
            reports, ok = bake.finish(obj, job, done)
            _problem(obj, "" if ok else "; ".join(
                text for kind, text in reports if "INFO" not in kind))
            if ok:
                _undo_step()
    except (jobs.JobFailed, runner.HostError) as error:
        obj = pending.target.find()
        if obj is not None:
            _problem(obj, str(error))
    job.close()
    pending.job = None
    return False


def _undo_step() -> None:
    # A bake of its own on the undo stack, as Bake makes; a Blender without
    # a window (a script) keeps none.
    try:
        bpy.ops.ed.undo_push(message="Vibrel Auto Bake")
    except RuntimeError:
        pass


def _advance(armature: str, pending: _Pending, now: float) -> bool:
    """One tick of an armature's bake; False once it is over."""
    if pending.job is not None:
        return _finish(pending)
    if pending.sampler is not None:
        return _sample(pending)
    if now - pending.changed_at < PAUSE_SECONDS or _playing():
        return True
    return _begin(armature, pending)


def tick() -> Optional[float]:
    """The timer: starts the bakes whose pause is over, samples and
    finishes those under way. Returns when to come again, None when
    nothing waits."""
    now = time.monotonic()
    for armature, pending in list(_pending.items()):
        going_on = _advance(armature, pending, now)
        if _pending.get(armature) is not pending:
            pending.cancel()  # a change came in the middle of its step
        elif not going_on:
            del _pending[armature]
    if any(p.sampler is not None for p in _pending.values()):
        return bake.SLICE_POLL_SECONDS
    return POLL_SECONDS if _pending else None


def busy() -> bool:
    """Whether a bake waits, samples or runs."""
    return bool(_pending)


def cancel_all() -> None:
    """Ends every pending bake: its program is stopped and its folder goes."""
    for pending in _pending.values():
        pending.cancel()
    _pending.clear()


def register() -> None:
    settings.on_edit = on_edit
    bpy.app.handlers.depsgraph_update_post.append(on_scene_update)
    bpy.app.handlers.load_pre.append(on_file_load)
    # Quitting Blender ends the pending bakes too.
    atexit.register(cancel_all)


def unregister() -> None:
    settings.on_edit = None
    for handlers, handler in ((bpy.app.handlers.depsgraph_update_post, on_scene_update),
                              (bpy.app.handlers.load_pre, on_file_load)):
        if handler in handlers:
            handlers.remove(handler)
    if bpy.app.timers.is_registered(tick):
        bpy.app.timers.unregister(tick)
    atexit.unregister(cancel_all)
    cancel_all()
