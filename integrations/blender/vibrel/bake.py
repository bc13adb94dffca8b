# "Calculate" and "Bake": write the active armature as a glTF into a
# temporary folder, run the plug-in on it through vibrel-host with the
# panel's fields, tell the user what the plug-in said, and on a bake write
# the keys it made. Nothing in the scene changes unless the run succeeded.

import os
import shutil
import tempfile

import bpy

from . import gltf_writer, keys, panel, preferences, runner

RIG_FILE = "rig.gltf"


class RunFailed(Exception):
    """The run gave nothing to use; the user has been told why."""


class _VibrelRun:
    """What Calculate and Bake share."""

    @classmethod
    def poll(cls, context):
        obj = panel.vibrel_armature(context)
        if obj is not None and obj.mode == "EDIT":
            # Edit bones reach the armature's bones only when edit mode ends.
            cls.poll_message_set("Leave Edit Mode first")
            return False
        return obj is not None

    def tell(self, messages, problems):
        for message in messages:
            self.report({"ERROR"} if message.is_error else {"WARNING"}, str(message))
        for problem in problems:
            self.report({"ERROR"}, f"{runner.PROGRAM}: {problem}")

    def run_host(self, context, folder, with_keys):
        """Runs vibrel-host on the active armature; returns the outcome of a
        run that changed something, or raises RunFailed."""
        obj = panel.vibrel_armature(context)
        settings = obj.data.vibrel
        try:
            program = runner.find_program(preferences.configured_host(context))
            model = os.path.join(folder, RIG_FILE)
            gltf_writer.write(model, gltf_writer.armature_bones(obj.data), obj.name)
            render = context.scene.render
            rate = runner.project_rate(render.fps, render.fps_base)
            cmd = runner.command_line(program, model, folder, settings.fields(), rate, with_keys)
            outcome = runner.run(cmd)
        except (runner.HostError, OSError) as error:
            self.report({"ERROR"}, str(error))
            raise RunFailed() from error
        self.tell(outcome.messages, outcome.problems)
        if not outcome.changed:
            if not outcome.messages and not outcome.problems:
                self.report({"ERROR"}, f"{runner.PROGRAM}: nothing computed")
            raise RunFailed()
        settings.show_results(outcome.params, rate, outcome.messages)
        outcome.rate = rate
        return outcome


class VIBREL_OT_calculate(_VibrelRun, bpy.types.Operator):
    """Compute the spring's motion without keying it: the derived quantity, the period, """ \
        """the settle time and the maximum deflection"""

    bl_idname = "vibrel.calculate"
    bl_label = "Calculate"
    bl_options = {"REGISTER", "UNDO"}

    def execute(self, context):
        folder = tempfile.mkdtemp(prefix="vibrel-")
        try:
            self.run_host(context, folder, with_keys=False)
        except RunFailed:
            return {"CANCELLED"}
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        return {"FINISHED"}


class VIBREL_OT_bake(_VibrelRun, bpy.types.Operator):
    """Bake the spring's motion into location keys of its moving bones"""

    bl_idname = "vibrel.bake"
    bl_label = "Bake"
    bl_options = {"REGISTER", "UNDO"}

    def execute(self, context):
        wm = context.window_manager
        wm.progress_begin(0, 100)
        folder = tempfile.mkdtemp(prefix="vibrel-")
        try:
            wm.progress_update(5)
            outcome = self.run_host(context, folder, with_keys=True)
            wm.progress_update(50)
            return self.write_keys(context, outcome)
        except RunFailed:
            return {"CANCELLED"}
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            wm.progress_end()

    def write_keys(self, context, outcome):
        obj = panel.vibrel_armature(context)
        wm = context.window_manager
        try:
            bone_keys = keys.read(outcome.keys_path)
        except keys.KeysError as error:
            self.report({"ERROR"}, f"{runner.PROGRAM}'s keys do not read: {error}")
            return {"CANCELLED"}
        missing = keys.missing_bones(obj.data, bone_keys)
        if missing:
            self.report({"ERROR"}, f"{runner.PROGRAM} keyed bones the armature lacks: "
                        + ", ".join(missing))
            return {"CANCELLED"}
        wm.progress_update(60)

        def progress(done, total):
            wm.progress_update(60 + 40 * done // max(total, 1))

        action = keys.apply(obj, bone_keys, outcome.rate, progress)
        count = sum(len(k.ticks) for k in bone_keys.values())
        self.report({"INFO"}, f"Vibrel: {count} keys in {len(bone_keys)} bones of action "
                    f'"{action.name}"')
        return {"FINISHED"}


classes = (VIBREL_OT_calculate, VIBREL_OT_bake)
