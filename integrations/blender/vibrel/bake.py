# "Calculate" and "Bake": run the plug-in on the active armature through
# vibrel-host with the panel's fields, tell the user what the plug-in said,
# and on a bake write the keys it made. From the interface both run in the
# background with Blender's progress shown, and Esc cancels; from a script
# they finish before they return. Nothing in the scene or the panel changes
# unless the run succeeded, and then only on the object it was started for.

from typing import Optional

import bpy

from . import curves, follow, master_keys, preferences
from .hostio import gltf_writer, jobs, runner, sampling
from .hostio.contract import PROGRAM
from .panel import vibrel_armature
from .settings import master_names
from .target import Target

POLL_SECONDS = 0.05
# While the masters' motion is sampled: a slice of frames lasts about this
# long, and the next comes as soon as the interface has had its turn, so the
# interface never stands still for longer than about 0.1 s.
SLICE_SECONDS = 0.09
SLICE_POLL_SECONDS = 0.005


def sampler_for(context: bpy.types.Context,
                obj: bpy.types.Object) -> Optional[follow.Sampler]:
    """What samples the masters' motion of a rig that follows them, else
    None: at the frames the plug-in reads, and between them where the
    masters' keys bend or break their path. Raises jobs.JobFailed for a
    range too long to evaluate."""
    settings = obj.data.vibrel
    if not settings.follow_master:
        return None
    frames = follow.sampled_frames(settings, context.scene)
    problem = sampling.range_problem(frames)
    if problem:
        raise jobs.JobFailed(problem)
    keys = master_keys.chain_keys(obj, master_names(obj.data))
    return follow.Sampler(context, obj, sampling.with_keys(frames, keys, _rate(context)))


def _rate(context: bpy.types.Context) -> int:
    render = context.scene.render
    return runner.project_rate(render.fps, render.fps_base)


def followed_motion(context: bpy.types.Context, obj: bpy.types.Object,
                    rate: int) -> Optional[gltf_writer.Motion]:
    """The masters' motion for a rig that follows them, sampled in one go,
    else None. Raises jobs.JobFailed for a range too long to evaluate."""
    sampler = sampler_for(context, obj)
    if sampler is None:
        return None
    sampler.step(context, obj)
    return gltf_writer.Motion([frame / rate for frame in sampler.frames], sampler.motion())


def start_job(context: bpy.types.Context, obj: bpy.types.Object, with_keys: bool,
              sampler: Optional[follow.Sampler] = None) -> jobs.Job:
    """Starts a run on `obj` with its panel's fields, and with the masters'
    motion from `sampler` (every frame sampled), else sampled here in one
    go. Raises runner.HostError, jobs.JobFailed or OSError."""
    program = runner.find_program(preferences.configured_host(context))
    rate = _rate(context)
    if sampler is None:
        sampler = sampler_for(context, obj)
        if sampler is not None:
            sampler.step(context, obj)
    motion, fingerprint = None, ""
    if sampler is not None:
        offsets = sampler.motion()
        motion = gltf_writer.Motion([frame / rate for frame in sampler.frames], offsets)
        fingerprint = sampling.fingerprint(sampler.frames, offsets)
    return jobs.Job(program, gltf_writer.armature_bones(obj.data), obj.name,
                    obj.data.vibrel.fields(), rate, with_keys, motion, fingerprint)


def finish(obj: bpy.types.Object, job: jobs.Job, done: jobs.Done) -> tuple[list, bool]:
    """Writes what a finished job gave into the scene and the panel: the
    reports to make, as (kind, text), and whether it succeeded."""
    with follow.own_changes():
        result = _write(obj, job, done)
        # The updates of these changes come now, while they are marked.
        bpy.context.view_layer.update()
    return result


def _write(obj: bpy.types.Object, job: jobs.Job, done: jobs.Done) -> tuple[list, bool]:
    outcome = done.outcome
    reports = [({"ERROR"} if m.is_error else {"WARNING"}, str(m)) for m in outcome.messages]
    reports += [({"WARNING"}, f"{PROGRAM}: warning: {w}") for w in outcome.warnings]
    reports += [({"ERROR"}, f"{PROGRAM}: {p}") for p in outcome.problems]
    if not outcome.changed:
        if not reports:
            reports.append(({"ERROR"}, f"{PROGRAM}: nothing computed"))
        return reports, False
    settings = obj.data.vibrel
    if done.bone_keys is None:
        settings.show_results(outcome, job.rate)
        return reports, True
    missing = curves.missing_bones(obj.data, done.bone_keys)
    if missing:
        reports.append(({"ERROR"}, f"{PROGRAM} keyed bones the armature lacks: "
                        + ", ".join(missing)))
        return reports, False
    baked = curves.apply(obj, done.bone_keys, job.rate)
    settings.show_results(outcome, job.rate, baked.peak_m)
    settings.followed_motion = job.fingerprint
    count = sum(len(k.ticks) for k in done.bone_keys.values())
    frames = (f", frames {baked.first_frame:g} to {baked.last_frame:g}"
              if baked.curves else ", all at rest")
    reports += [({"WARNING"}, text) for text in baked.warnings]
    reports.append(({"INFO"}, f"Vibrel: {count} keys of {len(done.bone_keys)} bones in "
                    f'{baked.curves} curves of action "{baked.action.name}"{frames}'))
    return reports, True


class _VibrelRun:
    """What Calculate and Bake share. From the interface a run goes in
    steps of a modal operator: the masters' motion sampled a slice at a
    time, then vibrel-host in the background."""

    with_keys = False

    @classmethod
    def poll(cls, context: bpy.types.Context) -> bool:
        obj = vibrel_armature(context)
        if obj is not None and obj.mode == "EDIT":
            # Edit bones reach the armature's bones only when edit mode ends.
            cls.poll_message_set("Leave Edit Mode first")
            return False
        return obj is not None

    def _end(self, context: bpy.types.Context, job: Optional[jobs.Job],
             done: Optional[jobs.Done], failure: Optional[str]) -> set:
        try:
            obj = self._target.find()
            if failure is None and obj is None:
                failure = f"Vibrel: the rig was deleted during the {self.bl_label}"
            if failure is not None:
                self.report({"ERROR"}, failure)
                return {"CANCELLED"}
            reports, ok = finish(obj, job, done)
            for kind, text in reports:
                self.report(kind, text)
            return {"FINISHED"} if ok else {"CANCELLED"}
        finally:
            if job is not None:
                job.close()

    def execute(self, context: bpy.types.Context) -> set:
        obj = vibrel_armature(context)
        self._target = Target.of(obj)
        try:
            job = start_job(context, obj, self.with_keys)
        except (runner.HostError, jobs.JobFailed, OSError) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        try:
            done, failure = job.wait(), None
        except (jobs.JobFailed, runner.HostError) as error:
            done, failure = None, str(error)
        return self._end(context, job, done, failure)

    def invoke(self, context: bpy.types.Context, event: bpy.types.Event) -> set:
        if context.window is None:
            return self.execute(context)
        obj = vibrel_armature(context)
        self._target = Target.of(obj)
        self._job: Optional[jobs.Job] = None
        try:
            # A missing program is said at once, not after the sampling.
            runner.find_program(preferences.configured_host(context))
            self._sampler = sampler_for(context, obj)
            self._sampled = self._sampler is not None
            if self._sampler is None:
                self._job = start_job(context, obj, self.with_keys)
        except (runner.HostError, jobs.JobFailed, OSError) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        wm = context.window_manager
        self._timer = None
        self._set_timer(context)
        wm.modal_handler_add(self)
        wm.progress_begin(0, 100)
        return {"RUNNING_MODAL"}

    def _set_timer(self, context: bpy.types.Context) -> None:
        wm = context.window_manager
        if self._timer is not None:
            wm.event_timer_remove(self._timer)
        sampling = self._sampler is not None
        self._timer = wm.event_timer_add(SLICE_POLL_SECONDS if sampling else POLL_SECONDS,
                                         window=context.window)
        what = "sampling the masters' motion" if sampling else "running"
        context.workspace.status_text_set(f"Vibrel: {self.bl_label} {what}, Esc cancels")

    def _stop_modal(self, context: bpy.types.Context) -> None:
        wm = context.window_manager
        wm.event_timer_remove(self._timer)
        wm.progress_end()
        context.workspace.status_text_set(None)

    def _sample(self, context: bpy.types.Context) -> Optional[str]:
        """The next slice of the sampling; when it is done, starts the job.
        What went wrong, or None."""
        obj = self._target.find()
        if obj is None:
            return f"Vibrel: the rig was deleted during the {self.bl_label}"
        if not self._sampler.step(context, obj, SLICE_SECONDS):
            context.window_manager.progress_update(int(50 * self._sampler.fraction))
            return None
        sampler, self._sampler = self._sampler, None
        try:
            self._job = start_job(context, obj, self.with_keys, sampler)
        except (runner.HostError, jobs.JobFailed, OSError) as error:
            return str(error)
        self._set_timer(context)
        return None

    def modal(self, context: bpy.types.Context, event: bpy.types.Event) -> set:
        if event.type == "ESC":
            if self._job is not None:
                self._job.cancel()
            self._stop_modal(context)
            self.report({"INFO"}, f"Vibrel: {self.bl_label} cancelled, nothing changed")
            return {"CANCELLED"}
        if event.type != "TIMER":
            return {"PASS_THROUGH"}
        if self._sampler is not None:
            failure = self._sample(context)
            if failure is None:
                return {"RUNNING_MODAL"}
            self._stop_modal(context)
            return self._end(context, self._job, None, failure)
        try:
            done, failure = self._job.step(), None
        except (jobs.JobFailed, runner.HostError) as error:
            done, failure = None, str(error)
        if done is None and failure is None:
            stage = self._job.stage
            if self._sampled:
                stage = 0.5 + 0.5 * stage
            context.window_manager.progress_update(int(100 * stage))
            return {"RUNNING_MODAL"}
        self._stop_modal(context)
        return self._end(context, self._job, done, failure)

    def cancel(self, context: bpy.types.Context) -> None:
        # Blender ends the operator (a file is loaded, Blender quits): the
        # program is stopped and its folder goes, and nothing is written.
        if self._job is not None:
            self._job.cancel()
        try:
            self._stop_modal(context)
        except (AttributeError, ReferenceError, RuntimeError):
            pass


class VIBREL_OT_calculate(_VibrelRun, bpy.types.Operator):
    """Compute the spring's motion without keying it: the derived quantity, the period, """ \
        """the settle time and how far the moving end may travel"""

    bl_idname = "vibrel.calculate"
    bl_label = "Calculate"
    bl_options = {"REGISTER", "UNDO"}


class VIBREL_OT_bake(_VibrelRun, bpy.types.Operator):
    """Bake the spring's motion into location keys of its moving bones"""

    bl_idname = "vibrel.bake"
    bl_label = "Bake"
    bl_options = {"REGISTER", "UNDO"}
    with_keys = True


classes = (VIBREL_OT_calculate, VIBREL_OT_bake)
