# "Calculate" and "Bake": run the plug-in on the active armature through
# vibrel-host with the panel's fields, tell the user what the plug-in said,
# and on a bake write the keys it made. From the interface both run in the
# background with Blender's progress shown, and Esc cancels; from a script
# they finish before they return. Nothing in the scene or the panel changes
# unless the run succeeded.

from typing import Optional

import bpy

from . import curves, follow, gltf_writer, jobs, preferences, runner
from .constants import PROGRAM
from .panel import vibrel_armature

POLL_SECONDS = 0.05


def followed_motion(context: bpy.types.Context, obj: bpy.types.Object,
                    rate: int) -> Optional[gltf_writer.Motion]:
    """The masters' motion for a rig that follows them, else None. Raises
    jobs.JobFailed for a range too long to evaluate."""
    settings = obj.data.vibrel
    if not settings.follow_master:
        return None
    frames = follow.sampled_frames(settings, context.scene)
    problem = follow.range_problem(frames)
    if problem:
        raise jobs.JobFailed(problem)
    return gltf_writer.Motion([frame / rate for frame in frames],
                              follow.master_motion(context, obj, frames))


def start_job(context: bpy.types.Context, obj: bpy.types.Object, with_keys: bool) -> jobs.Job:
    """Starts a run on `obj` with its panel's fields. Raises runner.HostError,
    jobs.JobFailed or OSError."""
    program = runner.find_program(preferences.configured_host(context))
    render = context.scene.render
    rate = runner.project_rate(render.fps, render.fps_base)
    motion = followed_motion(context, obj, rate)
    return jobs.Job(program, gltf_writer.armature_bones(obj.data), obj.name,
                    obj.data.vibrel.fields(), rate, with_keys, motion)


def finish(obj: bpy.types.Object, job: jobs.Job, done: jobs.Done) -> tuple[list, bool]:
    """Writes what a finished job gave into the scene and the panel: the
    reports to make, as (kind, text), and whether it succeeded."""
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
    count = sum(len(k.ticks) for k in done.bone_keys.values())
    frames = (f", frames {baked.first_frame:g} to {baked.last_frame:g}"
              if baked.curves else ", all at rest")
    reports.append(({"INFO"}, f"Vibrel: {count} keys of {len(done.bone_keys)} bones in "
                    f'{baked.curves} curves of action "{baked.action.name}"{frames}'))
    return reports, True


def _alive(obj: bpy.types.Object) -> bool:
    # A run in the background may outlive the object it was started on.
    try:
        return obj.name in bpy.data.objects
    except ReferenceError:
        return False


class _VibrelRun:
    """What Calculate and Bake share."""

    with_keys = False

    @classmethod
    def poll(cls, context: bpy.types.Context) -> bool:
        obj = vibrel_armature(context)
        if obj is not None and obj.mode == "EDIT":
            # Edit bones reach the armature's bones only when edit mode ends.
            cls.poll_message_set("Leave Edit Mode first")
            return False
        return obj is not None

    def _start(self, context: bpy.types.Context) -> Optional[jobs.Job]:
        try:
            return start_job(context, vibrel_armature(context), self.with_keys)
        except (runner.HostError, jobs.JobFailed, OSError) as error:
            self.report({"ERROR"}, str(error))
            return None

    def _end(self, context: bpy.types.Context, obj: bpy.types.Object, job: jobs.Job,
             done: Optional[jobs.Done], failure: Optional[str]) -> set:
        try:
            if failure is None and not _alive(obj):
                failure = f"Vibrel: the rig was deleted during the {self.bl_label}"
            if failure is not None:
                self.report({"ERROR"}, failure)
                return {"CANCELLED"}
            reports, ok = finish(obj, job, done)
            for kind, text in reports:
                self.report(kind, text)
            return {"FINISHED"} if ok else {"CANCELLED"}
        finally:
            job.close()

    def execute(self, context: bpy.types.Context) -> set:
        obj = vibrel_armature(context)
        job = self._start(context)
        if job is None:
            return {"CANCELLED"}
        try:
            done, failure = job.wait(), None
        except (jobs.JobFailed, runner.HostError) as error:
            done, failure = None, str(error)
        return self._end(context, obj, job, done, failure)

    def invoke(self, context: bpy.types.Context, event: bpy.types.Event) -> set:
        if context.window is None:
            return self.execute(context)
        self._job = self._start(context)
        if self._job is None:
            return {"CANCELLED"}
        self._object = vibrel_armature(context)
        wm = context.window_manager
        self._timer = wm.event_timer_add(POLL_SECONDS, window=context.window)
        wm.modal_handler_add(self)
        wm.progress_begin(0, 100)
        context.workspace.status_text_set(f"Vibrel: {self.bl_label} running, Esc cancels")
        return {"RUNNING_MODAL"}

    def _stop_modal(self, context: bpy.types.Context) -> None:
        wm = context.window_manager
        wm.event_timer_remove(self._timer)
        wm.progress_end()
        context.workspace.status_text_set(None)

    def modal(self, context: bpy.types.Context, event: bpy.types.Event) -> set:
        if event.type == "ESC":
            self._job.cancel()
            self._stop_modal(context)
            self.report({"INFO"}, f"Vibrel: {self.bl_label} cancelled, nothing changed")
            return {"CANCELLED"}
        if event.type != "TIMER":
            return {"PASS_THROUGH"}
        try:
            done, failure = self._job.step(), None
        except (jobs.JobFailed, runner.HostError) as error:
            done, failure = None, str(error)
        if done is None and failure is None:
            context.window_manager.progress_update(int(100 * self._job.stage))
            return {"RUNNING_MODAL"}
        self._stop_modal(context)
        return self._end(context, self._object, self._job, done, failure)

    def cancel(self, context: bpy.types.Context) -> None:
        # Blender ends the operator (the file closes, Blender quits).
        self._job.cancel()
        self._stop_modal(context)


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
