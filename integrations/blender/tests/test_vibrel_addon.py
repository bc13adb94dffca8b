# Tests of the Vibrel add-on in a headless Blender, each in a fresh factory
# scene. The keys Blender gets are compared with those vibrel-host writes
# for the same rig file and fields, run here by the tests themselves.
#   blender -b --factory-startup --python-exit-code 1 --python THIS -- \
#       --host VIBREL_HOST --zip ADDON_ZIP [--install extension|addon] \
#       [--project-version V --project-author A] [unittest arguments...]

import argparse
import array
import csv
import json
import os
import subprocess
import sys
import tempfile
import time
import types
import unittest
import zipfile

import addon_utils
import bpy
from mathutils import Matrix, Vector

# The independent integration of a carried spring, shared with the tests
# that need no Blender.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "pure"))
import spring_reference  # noqa: E402
from stand_in import write_program  # noqa: E402

PACKAGE = "vibrel"
TICKS_PER_SECOND = 135000


def parse_arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="test_vibrel_addon")
    parser.add_argument("--host", required=True)
    parser.add_argument("--zip", required=True)
    # Blender 4.2 and later install a zip as an extension or as an add-on.
    parser.add_argument("--install", choices=("extension", "addon"), default="addon")
    parser.add_argument("--project-version", default="")
    parser.add_argument("--project-author", default="")
    return parser.parse_known_args(argv)


ARGS, UNITTEST_ARGS = parse_arguments()


def f32(value):
    """The value as a float32 holds it."""
    return array.array("f", [value])[0]


def install_addon():
    """Installs the zip as a user does; the add-on's module name."""
    if ARGS.install == "extension":
        result = bpy.ops.extensions.package_install_files(
            filepath=ARGS.zip, repo="user_default", enable_on_install=True)
        assert result == {"FINISHED"}, result
        return "bl_ext.user_default." + PACKAGE
    bpy.ops.preferences.addon_install(filepath=ARGS.zip, overwrite=True)
    addon_utils.enable(PACKAGE, default_set=True, handle_error=None)
    return PACKAGE


ADDON = install_addon()
vibrel = sys.modules[ADDON]


def run_cli(model, options, folder, rate):
    """vibrel-host on `model` with its own fresh settings file; the keys as
    {bone: [(tick, x, y, z), ...]}, or None when it changed nothing."""
    keys = os.path.join(folder, "cli-keys.csv")
    registry = os.path.join(folder, "cli-settings.ini")
    if os.path.exists(registry):
        os.remove(registry)
    cmd = [ARGS.host, "run", model, "--registry", registry, "--fps", str(rate), "--keys", keys]
    done = subprocess.run(cmd + options, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        return None, done.stderr
    table = {}
    with open(keys, newline="") as file:
        for row in csv.DictReader(file):
            table.setdefault(row["bone"], []).append(
                # Nine digits bring back the float the plug-in keyed.
                (int(row["tick"]), f32(float(row["x"])), f32(float(row["y"])),
                 f32(float(row["z"]))))
    return table, done.stderr


def location_curves(obj, bone):
    """The three location F-curves of a pose bone, or Nones."""
    action = obj.animation_data.action if obj.animation_data else None
    if action is None:
        return [None, None, None]
    curves = vibrel.curves.CurveList(obj, action)
    path = vibrel.curves.location_path(bone)
    return [curves.find(path, i) for i in range(3)]


def curve_points(curve):
    n = len(curve.keyframe_points)
    co = array.array("f", bytes(8 * n))
    curve.keyframe_points.foreach_get("co", co)
    return list(co[0::2]), list(co[1::2])


def keyed_bones(obj):
    return sorted(b.name for b in obj.data.bones if any(location_curves(obj, b.name)))


KINDS = {"Error": "ERROR", "Warning": "WARNING", "Info": "INFO"}


def report_lines(text):
    """(kind, text) of each report line as Blender shows it: "Error: ..."."""
    lines = []
    for line in text.splitlines():
        kind, sep, rest = line.partition(": ")
        if sep and kind in KINDS:
            lines.append((KINDS[kind], rest))
    return lines


def call_and_record(operator, *args):
    """Calls the operator; returns its result and its reports. A headless
    Blender prints reports on stdout and turns errors into RuntimeError."""
    sys.stdout.flush()
    saved = os.dup(1)
    with tempfile.TemporaryFile(mode="w+") as capture:
        os.dup2(capture.fileno(), 1)
        try:
            result = operator(*args)
            raised = ""
        except RuntimeError as error:
            result, raised = {"CANCELLED"}, str(error)
        finally:
            sys.stdout.flush()
            os.dup2(saved, 1)
            os.close(saved)
        capture.seek(0)
        printed = capture.read()
    # An error shows in both.
    lines = report_lines(printed)
    return result, lines + [line for line in report_lines(raised) if line not in lines]


class AddonCase(unittest.TestCase):
    """A fresh factory scene per test; no temporary folder outlives a test."""

    def setUp(self):
        bpy.ops.wm.read_homefile(use_factory_startup=True)
        prefs = bpy.context.preferences.addons[ADDON].preferences
        prefs.host_path = ARGS.host
        self.folder = tempfile.mkdtemp(prefix="vibrel-test-")
        self.temp_before = self.leftovers()

    def tearDown(self):
        self.assertEqual(self.leftovers(), self.temp_before, "a temporary folder was left")
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        os.rmdir(self.folder)

    @staticmethod
    def leftovers():
        # The test runner gives Blender a temporary folder of its own.
        temp = tempfile.gettempdir()
        return sorted(n for n in os.listdir(temp) if not n.startswith("vibrel-test-"))

    def add_rig(self, springs=1, segments=5, height=0.5, spacing=0.3, mesh=False):
        bpy.ops.object.vibrel_spring_add(springs=springs, segments=segments, height=height,
                                         spacing=spacing, mesh=mesh)
        return bpy.context.active_object

    def settle(self, rig, **fields):
        """Types the fields into the panel in the order given."""
        settings = rig.data.vibrel
        for name, value in fields.items():
            setattr(settings, name, value)
        return settings

    def rig_file(self, rig, motion=None):
        path = os.path.join(self.folder, "rig.gltf")
        vibrel.gltf_writer.write(path, vibrel.gltf_writer.armature_bones(rig.data), rig.name,
                                 motion)
        return path

    def set_rate(self, fps, fps_base=1.0):
        bpy.context.scene.render.fps = fps
        bpy.context.scene.render.fps_base = fps_base

    def assert_keys_equal_cli(self, rig, options, rate, motion=None, own=()):
        """Blender's curves hold the CLI's keys to the float: frames from the
        ticks, metres from the centimetres, Y-up offsets as the bone's local
        Y (the rig's bones point up along Z). An axis that stays at rest has
        no curve. With the masters' `motion` in the rig file, the masters'
        keys are that motion, and not compared; nor are the `own` bones,
        which the test keyed itself."""
        table, stderr = run_cli(self.rig_file(rig, motion), options, self.folder, rate)
        self.assertIsNotNone(table, stderr)
        carried = set(motion.offsets if motion is not None else ()) | set(own)
        table = {bone: rows for bone, rows in table.items() if bone not in carried}
        moving = sorted(b for b, rows in table.items() if any(r[1:] != (0, 0, 0) for r in rows))
        self.assertEqual([b for b in keyed_bones(rig) if b not in carried], moving)
        for bone, rows in table.items():
            curves = location_curves(rig, bone)
            frames = [f32(t * rate / TICKS_PER_SECOND) for t, *_ in rows]
            # Host x, y, z are the bone's local x, y, z here.
            for axis, curve in enumerate(curves):
                want = [f32(row[1 + axis] / 100.0) for row in rows]
                if not any(want):
                    self.assertIsNone(curve, f"{bone} axis {axis} stays at rest")
                    continue
                got_frames, got_values = curve_points(curve)
                self.assertEqual(got_frames, frames, f"{bone} axis {axis}")
                self.assertEqual(got_values, want, f"{bone} axis {axis}")
                self.assertTrue(all(k.interpolation == "LINEAR" for k in curve.keyframe_points))
        return table


WORKED_EXAMPLE = dict(mass=1.0, spring_constant=100.0, damping=2.0, attach="TOP", begin_frame=0.0)
WORKED_OPTIONS = ["--mass", "1", "--spring-constant", "100", "--damping", "2", "--attach", "top",
                  "--begin", "0"]


class TestRig(AddonCase):
    def test_rig_passes_the_hosts_check(self):
        rig = self.add_rig(springs=3, segments=5, height=0.5, spacing=0.25, mesh=True)
        names = {b.name for b in rig.data.bones}
        for n in (1, 2, 3):
            self.assertTrue({f"FMaster_{n}", f"FAttach_u_{n}", f"FAttach_o_{n}",
                             f"FSDummy_{n}", f"FS_0001_{n}", f"FS_0005_{n}"} <= names)
            coil = bpy.data.objects[f"Coil_{n}"]
            self.assertIs(coil.parent, rig)
            self.assertIs(coil.modifiers["Armature"].object, rig)
            groups = {g.name for g in coil.vertex_groups}
            self.assertEqual(groups, {f"FS_{k:04d}_{n}" for k in range(1, 6)})
            # Every vertex's weights add up to one.
            for v in coil.data.vertices[:50]:
                self.assertAlmostEqual(sum(g.weight for g in v.groups), 1.0, places=6)
        done = subprocess.run([ARGS.host, "info", self.rig_file(rig)], capture_output=True,
                              text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("rig check: passed", done.stdout)
        self.assertIn("springs: 3", done.stdout)
        self.assertIn("FMaster_2: 5 segments", done.stdout)
        # Z-up metres became Y-up centimetres.
        self.assertIn("FAttach_o_1  (-25, 50, 0) cm", done.stdout)
        self.assertIn("FS_0002_3  (25, 12.5, 0) cm", done.stdout)

    def test_too_many_segments_are_refused(self):
        with self.assertRaises(RuntimeError) as raised:
            bpy.ops.object.vibrel_spring_add(springs=20, segments=9999, mesh=False)
        self.assertIn("springs times segments must be at most 100000", str(raised.exception))
        self.assertEqual([o for o in bpy.data.objects if o.type == "ARMATURE"], [])


class TestBake(AddonCase):
    def test_worked_example_equals_the_command_line(self):
        rig = self.add_rig()
        self.set_rate(25)
        settings = self.settle(rig, **WORKED_EXAMPLE)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        table = self.assert_keys_equal_cli(rig, WORKED_OPTIONS, 25)
        self.assertEqual(rig.animation_data.action.name, "Vibrel")
        # The derived quantity shows in its field, and the results beside.
        self.assertEqual(settings.derived, "weight_deflection")
        self.assertAlmostEqual(settings.weight_deflection, 0.0980665, places=6)
        self.assertTrue(settings.computed)
        self.assertEqual(settings.settle_frame, 158.0)
        # How far the rig lets the end travel, and the bounce's own peak.
        self.assertAlmostEqual(settings.travel_limit, 0.2375, places=6)
        peak = max(abs(v) for rows in table.values() for row in rows for v in row[1:])
        self.assertEqual(settings.peak_offset, f32(peak / 100.0))
        # Playing back puts the bones where the keys say, between keys too.
        moving = table["FAttach_o_1"]
        pose = rig.pose.bones["FAttach_o_1"]
        rest_z = rig.data.bones["FAttach_o_1"].head_local.z
        for frame, subframe in ((0, 0.0), (3, 0.0), (40, 0.0), (3, 0.5)):
            bpy.context.scene.frame_set(frame, subframe=subframe)
            i = frame
            want = moving[i][2] / 100.0
            if subframe:
                want = (moving[i][2] + (moving[i + 1][2] - moving[i][2]) * subframe) / 100.0
            self.assertAlmostEqual(pose.location.y, want, places=6)
            self.assertAlmostEqual(pose.head.z, rest_z + want, places=6)
            self.assertEqual(tuple(rig.pose.bones["FMaster_1"].location), (0.0, 0.0, 0.0))

    def test_three_fields_typed_give_the_command_lines_keys(self):
        # As a user does it: a new rig, mass, spring constant and damping
        # typed, the rest as they come, Blender's own 24 fps.
        rig = self.add_rig()
        self.settle(rig, mass=1.0, spring_constant=100.0, damping=2.0)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        self.assert_keys_equal_cli(rig, ["--mass", "1", "--spring-constant", "100",
                                         "--damping", "2", "--begin", "1"], 24)

    def test_frame_rates_and_a_begin_between_frames(self):
        cases = [  # fps, fps_base, the rate the plug-in gets, begin frame
            (24, 1.0, 24, 0.0), (25, 1.0, 25, 0.0), (30, 1.0, 30, 0.0), (60, 1.0, 60, 0.0),
            (30, 1.001, 30, 0.0), (25, 1.0, 25, 10.5), (60, 1.0, 60, 12.25),
        ]
        rig = self.add_rig()
        for fps, base, rate, begin in cases:
            with self.subTest(fps=fps, fps_base=base, begin=begin):
                self.set_rate(fps, base)
                self.settle(rig, **dict(WORKED_EXAMPLE, begin_frame=begin))
                self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
                options = WORKED_OPTIONS[:-1] + [repr(begin)]
                self.assert_keys_equal_cli(rig, options, rate)
                # The begin lands on the plug-in's nearest tick.
                points = location_curves(rig, "FAttach_o_1")[1].keyframe_points
                self.assertAlmostEqual(points[0].co.x, begin, delta=rate / TICKS_PER_SECOND)
                self.assertAlmostEqual(points[1].co.x - points[0].co.x, 1.0, places=4)

    def test_extra_deflection_downwards_stop_at_end_and_one_of_several_springs(self):
        rig = self.add_rig(springs=3)
        self.set_rate(30)
        self.settle(rig, spring_constant=50.0, weight_deflection=0.02, damping=1.5,
                    extra_deflection=0.05, extra_direction="DOWN",
                    consider_weight_deflection=False, attach="BOTTOM", begin_frame=5.0,
                    stop_at_end=True, end_frame=80.0, all_springs=False, spring="FMaster_2")
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        options = ["--spring-constant", "50", "--weight-deflection", "2 cm", "--damping", "1.5",
                   "--extra-deflection", "-5 cm", "--consider-weight-deflection", "off",
                   "--attach", "bottom", "--begin", "5", "--stop-at-end", "--end", "80",
                   "--spring", "FMaster_2"]
        table = self.assert_keys_equal_cli(rig, options, 30)
        self.assertTrue(all(name.endswith("_2") for name in table))
        self.assertEqual(rig.data.vibrel.derived, "mass")

    def test_the_field_edited_last_wins(self):
        rig = self.add_rig()
        self.set_rate(25)
        # Mass, then deflection, then spring constant: the mass is derived.
        self.settle(rig, damping=2.0, mass=1.0, weight_deflection=0.05, spring_constant=100.0)
        self.assertEqual(bpy.ops.vibrel.calculate(), {"FINISHED"})
        settings = rig.data.vibrel
        self.assertEqual(settings.derived, "mass")
        self.assertAlmostEqual(settings.mass, 100.0 * 0.05 / 9.80665, places=5)
        # Typing the mass again: spring constant and mass give the deflection.
        self.settle(rig, mass=1.0)
        self.assertEqual(bpy.ops.vibrel.calculate(), {"FINISHED"})
        self.assertEqual(settings.derived, "weight_deflection")
        self.assertAlmostEqual(settings.weight_deflection, 9.80665 / 100.0, places=6)
        # Calculating keys nothing.
        self.assertEqual(keyed_bones(rig), [])


# The master lifted 10 cm in 0.4 s from rest at 25 fps: the upper attach
# bone's first ten keys (cm from the master), and the frame of the last.
LIFT_KEYS = [0.0, -0.936, -1.657, -2.072, -2.141, -1.879, -1.352, -0.661, 0.077, 0.747]
# The same master moved 10 cm sideways and 5 cm across with 50 N/m across.
SWAY_X = [0.0, -0.948, -1.751, -2.359]
SWAY_Z = [0.0, -0.474, -0.876, -1.179]


class _Layout:
    """Stands in for a panel's layout: records each field's label and
    whether it is enabled where it is drawn."""

    def __init__(self, fields, enabled=True):
        self.fields = fields
        self._parent_enabled = enabled
        self.enabled = True

    def _child(self):
        return _Layout(self.fields, self._parent_enabled and self.enabled)

    column = row = split = box = lambda self, **_: self._child()

    def label(self, text="", **_):
        self.fields[text] = self._parent_enabled and self.enabled

    def prop(self, *_, **__):
        pass

    def operator(self, *_, **__):
        pass


def drawn_fields(rig):
    """{label: enabled} as the Vibrel panel draws them for `rig`."""
    fields = {}
    panel = types.SimpleNamespace(layout=_Layout(fields))
    bpy.context.view_layer.objects.active = rig
    vibrel.panel.VIBREL_PT_settings.draw(panel, bpy.context)
    return fields
LIFT_LAST_FRAME = 168


class TestFollowMaster(AddonCase):
    @staticmethod
    def lift(target, path, index):
        """Keys `target`'s `path`[index] up by 10 cm from frame 0 to 10, in
        a straight line."""
        for frame, value in ((0, 0.0), (10, 0.1)):
            getattr(target, path)[index] = value
            target.keyframe_insert(path, index=index, frame=frame)
        owner = target.id_data
        for curve in vibrel.curves.CurveList(owner, owner.animation_data.action).curves:
            for key in curve.keyframe_points:
                key.interpolation = "LINEAR"

    def keyed_master(self):
        rig = self.add_rig()
        # The master's local Y is the rig's up.
        self.lift(rig.pose.bones["FMaster_1"], "location", 1)
        return rig

    def carried_by_a_bone(self):
        character = bpy.data.objects.new("Character", bpy.data.armatures.new("Character"))
        bpy.context.collection.objects.link(character)
        bpy.context.view_layer.objects.active = character
        bpy.ops.object.mode_set(mode="EDIT")
        hand = character.data.edit_bones.new("Hand")
        hand.head, hand.tail = (0.0, 0.0, 1.0), (0.0, 0.0, 1.3)
        bpy.ops.object.mode_set(mode="POSE")
        character.data.bones.active = character.data.bones["Hand"]
        rig = self.add_rig()
        self.assertEqual((rig.parent, rig.parent_type, rig.parent_bone),
                         (character, "BONE", "Hand"))
        # It hangs from the hand's tail, pointing along the hand: up.
        self.assertAlmostEqual((rig.matrix_world.translation - Vector((0.0, 0.0, 1.3))).length,
                               0.0, places=6)
        self.assertAlmostEqual(rig.matrix_world.col[2].xyz.dot(Vector((0.0, 0.0, 1.0))), 1.0,
                               places=6)
        self.assertEqual(bpy.context.mode, "OBJECT")
        # The hand's local Y points up.
        self.lift(character.pose.bones["Hand"], "location", 1)
        return rig

    def constrained_to_an_empty(self):
        rig = self.add_rig()
        empty = bpy.data.objects.new("Handle", None)
        bpy.context.collection.objects.link(empty)
        constraint = rig.pose.bones["FMaster_1"].constraints.new("CHILD_OF")
        constraint.target = empty
        self.lift(empty, "location", 2)
        return rig

    def test_the_carried_motion_gives_the_command_lines_keys(self):
        cases = [self.keyed_master, self.carried_by_a_bone, self.constrained_to_an_empty]
        for carrier in cases:
            with self.subTest(carrier.__name__):
                bpy.ops.wm.read_homefile(use_factory_startup=True)
                rig = carrier()
                self.set_rate(25)
                self.settle(rig, **WORKED_EXAMPLE, follow_master=True)
                bpy.context.scene.frame_set(37)
                self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
                self.assertEqual(bpy.context.scene.frame_current, 37)
                motion = vibrel.bake.followed_motion(bpy.context, rig, 25)
                self.assertEqual(list(motion.offsets), ["FMaster_1"])
                lift = motion.offsets["FMaster_1"]
                self.assertEqual(len(lift), 251)  # frames 0 to the scene's 250
                self.assertAlmostEqual(lift[5], 0.05, places=6)
                self.assertAlmostEqual(lift[-1], 0.1, places=6)
                table = self.assert_keys_equal_cli(
                    rig, WORKED_OPTIONS + ["--follow-master", "on"], 25, motion)
                upper = table["FAttach_o_1"]
                self.assertEqual([row[2] for row in upper[:10]], [f32(v) for v in LIFT_KEYS])
                self.assertEqual(upper[-1][0] * 25 / TICKS_PER_SECOND, LIFT_LAST_FRAME)

    def test_a_master_moved_across_sways_the_spring(self):
        """10 cm sideways (the rig's X) and 5 cm across (its -Y, the file's
        z) in ten frames: with a sideways stiffness the spring sways as the
        command line bakes it, key for key, x and z curves only; without,
        nothing sways."""
        rig = self.add_rig()
        master = rig.pose.bones["FMaster_1"]
        for frame, (x, z) in ((0, (0.0, 0.0)), (10, (0.1, 0.05))):
            master.location = (x, 0.0, z)  # the master's local X and Z
            master.keyframe_insert("location", frame=frame)
        for curve in vibrel.curves.CurveList(rig, rig.animation_data.action).curves:
            for key in curve.keyframe_points:
                key.interpolation = "LINEAR"
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE, follow_master=True, sideways_stiffness=50.0)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        motion = vibrel.bake.followed_motion(bpy.context, rig, 25)
        self.assertEqual(motion.offsets, {})
        xs, zs = motion.across["FMaster_1"]
        self.assertAlmostEqual(xs[5], 0.05, places=6)
        self.assertAlmostEqual(zs[-1], 0.05, places=6)
        table = self.assert_keys_equal_cli(
            rig, WORKED_OPTIONS + ["--follow-master", "on", "--sideways-stiffness", "50"], 25,
            motion, own=["FMaster_1"])
        upper = table["FAttach_o_1"]
        self.assertEqual([row[1] for row in upper[:4]], [f32(v) for v in SWAY_X])
        self.assertEqual([row[3] for row in upper[:4]], [f32(v) for v in SWAY_Z])
        self.assertEqual({row[2] for row in upper}, {0.0})
        # No stiffness: the file carries no motion across, and nothing sways.
        self.settle(rig, sideways_stiffness=0.0)
        self.assertEqual(vibrel.bake.followed_motion(bpy.context, rig, 25).across, {})
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        self.assertEqual(location_curves(rig, "FAttach_o_1"), [None, None, None])

    def test_the_panel_offers_the_sideways_stiffness_while_following(self):
        rig = self.add_rig()
        for follow in (False, True):
            with self.subTest(follow=follow):
                self.settle(rig, follow_master=follow)
                fields = drawn_fields(rig)
                self.assertIn("Sideways k (N/m)", fields)
                self.assertEqual(fields["Sideways k (N/m)"], follow)

    def test_the_masters_own_keys_stay_and_off_ignores_them(self):
        rig = self.keyed_master()
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE, follow_master=True)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        points = location_curves(rig, "FMaster_1")[1].keyframe_points
        self.assertEqual([tuple(k.co) for k in points], [(0.0, 0.0), (10.0, f32(0.1))])
        self.assertNotIn("FMaster_1", rig.data.vibrel.baked_bones.split("\n"))
        # Off, the spring is released as if nothing carried it.
        self.settle(rig, follow_master=False)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        self.assert_keys_equal_cli(rig, WORKED_OPTIONS, 25, own=["FMaster_1"])

    # Masters keyed off the frames, as vibrel-host's answer to a master's
    # path: the frames (24 fps), the master's keys (frame, metres) and
    # their interpolation, and the true path (seconds, metres), a jump as
    # two points at one time.
    BETWEEN_FRAMES = [
        ("a lift keyed at 30 Hz", [(0.8 * k, min(max(k - 1, 0), 2) * 0.05) for k in range(8)],
         "LINEAR", [(k / 30, min(max(k - 1, 0), 2) * 0.05) for k in range(8)]),
        ("a held value that jumps", [(0.0, 0.0), (10.0, 0.1)], "CONSTANT",
         [(0.0, 0.0), (10 / 24, 0.0), (10 / 24, 0.1)]),
    ]

    def test_the_master_is_followed_between_frames(self):
        for what, points, interpolation, path in self.BETWEEN_FRAMES:
            with self.subTest(what):
                bpy.ops.wm.read_homefile(use_factory_startup=True)
                rig = self.add_rig()
                self.set_rate(24)
                master = rig.pose.bones["FMaster_1"]
                for frame, value in points:
                    master.location[1] = value
                    master.keyframe_insert("location", index=1, frame=frame)
                for curve in vibrel.curves.CurveList(rig, rig.animation_data.action).curves:
                    for key in curve.keyframe_points:
                        key.interpolation = interpolation
                self.settle(rig, **WORKED_EXAMPLE, follow_master=True, stop_at_end=True,
                            end_frame=72.0)
                self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
                frames, got = curve_points(location_curves(rig, "FAttach_o_1")[1])
                self.assertEqual(frames, [float(f) for f in range(73)])
                want = spring_reference.follow(spring_reference.Path(path), 1.0, 100.0, 2.0,
                                               [f / 24 for f in frames])
                peak = max(abs(w) for w in want)
                worst = max(abs(g - w) for g, w in zip(got, want))
                self.assertLess(worst, 0.01 * peak, f"{worst * 100:.4f} cm off, peak "
                                f"{peak * 100:.4f} cm")

    def test_a_range_too_long_to_evaluate_is_refused(self):
        rig = self.keyed_master()
        bpy.context.scene.frame_end = 200000
        self.settle(rig, **WORKED_EXAMPLE, follow_master=True)
        result, lines = call_and_record(bpy.ops.vibrel.bake)
        self.assertEqual(result, {"CANCELLED"})
        self.assertEqual(len(lines), 1, lines)
        self.assertEqual(lines[0][0], "ERROR")
        self.assertIn("200,001 frames, more than 100,000", lines[0][1])
        self.assertEqual(keyed_bones(rig), ["FMaster_1"])
        self.assertFalse(rig.data.vibrel.computed)


class TestReplace(AddonCase):
    def test_a_second_bake_replaces_and_leaves_the_rest(self):
        rig = self.add_rig(springs=2)
        cube = bpy.data.objects["Cube"]
        cube.keyframe_insert("location", frame=7)
        master = rig.pose.bones["FMaster_1"]
        master.rotation_mode = "XYZ"
        master.rotation_euler = (0.25, 0.0, 0.0)
        master.keyframe_insert("rotation_euler", frame=3)
        other_action = rig.animation_data.action
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE, all_springs=False, spring="FMaster_1")
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        # Now the other spring, hanging the other way: no key of the first
        # bake stays.
        self.settle(rig, attach="BOTTOM", spring="FMaster_2", damping=3.0)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        options = WORKED_OPTIONS + ["--attach", "bottom", "--damping", "3", "--spring",
                                    "FMaster_2"]
        table = self.assert_keys_equal_cli(rig, options, 25)
        self.assertTrue(all(name.endswith("_2") for name in table))
        self.assertEqual(tuple(rig.pose.bones["FAttach_o_1"].location), (0.0, 0.0, 0.0))
        # The rig's own action kept its other curves; the cube kept its keys.
        self.assertIs(rig.animation_data.action, other_action)
        rotation = vibrel.curves.CurveList(rig, other_action).curves.find(
            'pose.bones["FMaster_1"].rotation_euler', index=0)
        self.assertEqual([tuple(k.co) for k in rotation.keyframe_points], [(3.0, f32(0.25))])
        cube_curve = vibrel.curves.CurveList(cube, cube.animation_data.action).curves.find(
            "location", index=0)
        self.assertEqual([k.co.x for k in cube_curve.keyframe_points], [7.0])

    def test_undo_leaves_no_half_action(self):
        # Operators called with undo on, as from the interface; a headless
        # Blender starts its undo steps only when asked.
        bpy.ops.ed.undo_push(message="start")
        bpy.ops.object.vibrel_spring_add("EXEC_DEFAULT", True)
        rig = bpy.context.active_object
        name = rig.name
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE)
        self.assertEqual(bpy.ops.vibrel.bake("EXEC_DEFAULT", True), {"FINISHED"})
        self.assertTrue(bpy.data.actions.get("Vibrel"))
        bpy.ops.ed.undo()
        rig = bpy.data.objects[name]
        self.assertEqual(keyed_bones(rig), [])
        self.assertIsNone(bpy.data.actions.get("Vibrel"))
        self.assertIsNone(rig.animation_data.action if rig.animation_data else None)


class TestMessages(AddonCase):
    CASES = [  # what is wrong, the fields, the plug-in's message
        ("over-damped", dict(WORKED_EXAMPLE, damping=200.0),
         ("ERROR", "Vibrel Error: Damping too large for an oscillation !")),
        ("missing parameters", dict(mass=1.0, weight_deflection=0.0, spring_constant=0.0),
         ("ERROR", "Vibrel Error: More spring parameters needed !")),
    ]

    def bake_and_record(self):
        return call_and_record(bpy.ops.vibrel.bake)

    def assert_nothing_written(self, rig):
        self.assertEqual(len(bpy.data.actions), 0)
        self.assertIsNone(rig.animation_data)

    def test_the_plugins_errors_reach_the_user_and_write_nothing(self):
        for what, fields, message in self.CASES:
            with self.subTest(what):
                bpy.ops.wm.read_homefile(use_factory_startup=True)
                rig = self.add_rig()
                self.settle(rig, **fields)
                result, lines = self.bake_and_record()
                self.assertEqual(result, {"CANCELLED"})
                self.assertIn(message, lines)
                self.assert_nothing_written(rig)

    def test_a_refused_rig(self):
        bpy.ops.object.armature_add()
        rig = bpy.context.active_object
        self.settle(rig, **WORKED_EXAMPLE)
        result, lines = self.bake_and_record()
        self.assertEqual(result, {"CANCELLED"})
        self.assertIn(("ERROR", "Vibrel Error: Bonesetup not correct !"), lines)
        self.assert_nothing_written(rig)

    def test_the_too_large_warning_comes_with_the_keys(self):
        rig = self.add_rig()
        self.settle(rig, **dict(WORKED_EXAMPLE, mass=10.0))
        result, lines = self.bake_and_record()
        self.assertEqual(result, {"FINISHED"})
        self.assertIn(("WARNING", "Vibrel Warning: Weight deflection too large !"), lines)
        self.assertEqual(rig.data.vibrel.warning, "Weight deflection too large !")
        self.assertTrue(keyed_bones(rig))

    def test_a_german_locale_keeps_warnings_warnings(self):
        # vibrel-host follows the locale, and the plug-in speaks German; the
        # add-on knows a warning by the report's severity, not by its words.
        rig = self.add_rig()
        self.settle(rig, **dict(WORKED_EXAMPLE, mass=10.0))
        saved = {name: os.environ.get(name) for name in ("LC_ALL", "LC_MESSAGES", "LANG")}
        os.environ["LC_ALL"] = "de_DE.UTF-8"
        try:
            result, lines = self.bake_and_record()
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value
        self.assertEqual(result, {"FINISHED"})
        self.assertIn(("WARNING", "Vibrel - Warnung: Gewichtsauslenkung zu gro\u00df !"), lines)

    def test_warnings_are_warnings_and_the_bake_finishes(self):
        cases = [  # fields, the warning
            (dict(mass=1.0, spring_constant=10000.0),
             "vibrel-host: warning: the spring swings every 0.0628 s"),
            (dict(mass=1.0, spring_constant=0.01, damping=0.0002),
             "Vibrel Warning: Motion still swinging at 10000 s: the keys end there !"),
        ]
        for fields, warning in cases:
            with self.subTest(warning=warning):
                bpy.ops.wm.read_homefile(use_factory_startup=True)
                rig = self.add_rig()
                self.set_rate(25)
                self.settle(rig, **fields)
                # Called as a script calls it: a warning raises nothing.
                result, lines = call_and_record(bpy.ops.vibrel.bake)
                self.assertEqual(result, {"FINISHED"})
                self.assertFalse([line for line in lines if line[0] == "ERROR"], lines)
                self.assertTrue(any(kind == "WARNING" and text.startswith(warning)
                                    for kind, text in lines), lines)
                self.assertIn(warning.rsplit(": ", 1)[1], rig.data.vibrel.warning)
                self.assertTrue(keyed_bones(rig))

    def test_a_failed_bake_changes_nothing_in_the_panel(self):
        rig = self.add_rig(springs=10)
        self.set_rate(25)
        settings = self.settle(rig, **WORKED_EXAMPLE)
        self.assertEqual(bpy.ops.vibrel.calculate(), {"FINISHED"})
        before = dict(settings.items())
        failures = [  # what goes wrong, the fields
            ("the plug-in refuses", dict(damping=200.0)),
            ("too large for the memory", dict(damping=0.0, stop_at_end=True,
                                              end_frame=9999999.0, all_springs=True)),
        ]
        for what, fields in failures:
            with self.subTest(what):
                self.set_rate(1000)
                self.settle(rig, **fields)
                changed = dict(settings.items())
                memory = vibrel.runner.available_memory
                try:
                    # Whatever this machine has, at most 32 GiB free.
                    vibrel.runner.available_memory = lambda: min(memory() or 0, 32 << 30)
                    result, _ = call_and_record(bpy.ops.vibrel.bake)
                finally:
                    vibrel.runner.available_memory = memory
                self.assertEqual(result, {"CANCELLED"})
                self.assertEqual(dict(settings.items()), changed)
                for name in ("computed", "derived", "half_period_frames", "settle_frame",
                             "travel_limit", "warning", "weight_deflection"):
                    self.assertEqual(settings.get(name), before.get(name), name)
                self.settle(rig, **WORKED_EXAMPLE, stop_at_end=False)

    def test_a_missing_or_unusable_host_names_the_preference(self):
        rig = self.add_rig()
        self.settle(rig, **WORKED_EXAMPLE)
        prefs = bpy.context.preferences.addons[ADDON].preferences
        for path in (os.path.join(self.folder, "no-such-program"), self.folder, "/bin/false"):
            with self.subTest(path=path):
                prefs.host_path = path
                result, lines = self.bake_and_record()
                self.assertEqual(result, {"CANCELLED"})
                self.assertEqual(len(lines), 1, lines)
                kind, text = lines[0]
                self.assertEqual(kind, "ERROR")
                self.assertIn('"vibrel-host program"', text)
                self.assertIn(path, text)
                self.assert_nothing_written(rig)


class TestAddToBone(AddonCase):
    CASES = [  # the character's location, rotation (XYZ) and scale; the bone's head, tail, roll
        ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 1.0, (0.0, 0.0, 1.5), (0.0, 0.0, 1.8), 0.0),
        ((1.0, -2.0, 0.5), (0.0, 0.0, 1.2), 2.0, (0.2, 0.1, 1.0), (0.6, 0.1, 1.2), 0.7),
        ((0.0, 0.0, 0.0), (0.4, 0.0, 0.0), 0.01, (0.0, 0.0, 100.0), (0.0, -30.0, 100.0), 0.0),
    ]

    def test_the_new_rig_hangs_from_the_bones_tail_along_it(self):
        for location, rotation, scale, head, tail, roll in self.CASES:
            with self.subTest(head=head, tail=tail, scale=scale):
                bpy.ops.wm.read_homefile(use_factory_startup=True)
                bpy.context.scene.cursor.location = (5.0, 5.0, 5.0)
                character = bpy.data.objects.new("Character", bpy.data.armatures.new("Character"))
                character.location, character.rotation_euler = location, rotation
                character.scale = (scale, scale, scale)
                bpy.context.collection.objects.link(character)
                bpy.context.view_layer.objects.active = character
                bpy.ops.object.mode_set(mode="EDIT")
                bone = character.data.edit_bones.new("Head")
                bone.head, bone.tail, bone.roll = head, tail, roll
                bpy.ops.object.mode_set(mode="POSE")
                character.data.bones.active = character.data.bones["Head"]
                pose = character.pose.bones["Head"]
                pose.rotation_mode = "XYZ"
                pose.rotation_euler = (0.3, 0.0, 0.0)  # posed away from its rest
                bpy.context.view_layer.update()
                rig = self.add_rig()
                self.assertEqual((rig.parent, rig.parent_bone), (character, "Head"))
                bone_world = character.matrix_world @ pose.matrix
                along = (character.matrix_world @ pose.tail) - (character.matrix_world @ pose.head)
                world = rig.matrix_world
                self.assertLess((world.translation - character.matrix_world @ pose.tail).length,
                                1e-5 * max(1.0, along.length))
                axes = [world.col[i].xyz for i in range(3)]
                self.assertAlmostEqual(axes[2].normalized().dot(along.normalized()), 1.0, places=5)
                self.assertAlmostEqual(axes[0].normalized().dot(bone_world.col[0].xyz.normalized()),
                                       1.0, places=5)
                # The spring keeps its own size in the world.
                for axis in axes:
                    self.assertAlmostEqual(axis.length, 1.0, places=5)


class TestAutoBakeFollows(AddonCase):
    """Auto Bake with Follow Master on a spring carried by a character's
    hand: what changes the masters' motion bakes again, and nothing else
    does."""

    lift = staticmethod(TestFollowMaster.lift)
    carried_by_a_bone = TestFollowMaster.carried_by_a_bone

    def run_timer(self):
        """Calls the timer as Blender would, until it has nothing to do."""
        if bpy.app.timers.is_registered(vibrel.autobake.tick):
            bpy.app.timers.unregister(vibrel.autobake.tick)
        deadline = time.monotonic() + 60
        while vibrel.autobake.busy():
            self.assertLess(time.monotonic(), deadline)
            vibrel.autobake.tick()
            time.sleep(0.01)

    def tearDown(self):
        vibrel.autobake.cancel_all()
        if bpy.app.timers.is_registered(vibrel.autobake.tick):
            bpy.app.timers.unregister(vibrel.autobake.tick)
        super().tearDown()

    @staticmethod
    def tag_curves(rig):
        """Tags the rig's curves with a flag no bake sets; a bake makes new
        curves without it."""
        for curve in vibrel.curves.CurveList(rig, rig.animation_data.action).curves:
            curve.hide = True

    @staticmethod
    def tagged(rig):
        curves = vibrel.curves.CurveList(rig, rig.animation_data.action).curves
        return [c.hide for c in curves]

    def test_what_changes_the_motion_bakes_again_and_nothing_else(self):
        rig = self.carried_by_a_bone()
        character = rig.parent
        empty = bpy.data.objects.new("Handle", None)
        bpy.context.collection.objects.link(empty)
        empty.location = (0.3, 0.0, 2.0)
        constraint = rig.pose.bones["FMaster_1"].constraints.new("COPY_LOCATION")
        constraint.target, constraint.influence = empty, 0.0
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE, follow_master=True, auto_bake=True)
        self.run_timer()
        options = WORKED_OPTIONS + ["--follow-master", "on"]
        self.assert_keys_equal_cli(rig, options, 25, vibrel.bake.followed_motion(
            bpy.context, rig, 25))
        hand_lift = vibrel.curves.CurveList(character, character.animation_data.action).find(
            'pose.bones["Hand"].location', 1)

        def raise_key():
            hand_lift.keyframe_points[1].co.y += 0.05
            hand_lift.update()

        def influence():
            constraint.influence = 0.5

        def move_cube():
            bpy.data.objects["Cube"].location.x += 1.0

        def select_cube():
            bpy.data.objects["Cube"].select_set(True)

        cases = [  # what changes, whether the spring bakes again
            ("the carrier's key raised", raise_key, True),
            ("another object moved", move_cube, False),
            ("the selection", select_cube, False),
            ("the master's constraint", influence, True),
            ("nothing", lambda: None, False),
        ]
        for what, change, bakes in cases:
            with self.subTest(what):
                self.tag_curves(rig)
                bpy.context.view_layer.update()
                self.run_timer()
                change()
                bpy.context.view_layer.update()
                self.run_timer()
                if bakes:
                    self.assertFalse(any(self.tagged(rig)))
                    motion = vibrel.bake.followed_motion(bpy.context, rig, 25)
                    self.assert_keys_equal_cli(rig, options, 25, motion)
                else:
                    self.assertTrue(all(self.tagged(rig)))
                self.assertEqual(rig.data.vibrel.auto_bake_problem, "")


def child_processes():
    """Blender's child processes, running or not yet waited for."""
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as file:
                    fields = file.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == os.getpid():
                children.append((int(entry), fields[0]))
    return children


class TestFileLoad(AddonCase):
    def test_a_file_loaded_during_an_auto_bake_ends_it_and_gets_nothing(self):
        # Another file with a rig of the same name, never baked.
        self.add_rig()
        other = os.path.join(self.folder, "other.blend")
        bpy.ops.wm.save_as_mainfile(filepath=other, copy=True)
        bpy.ops.wm.read_homefile(use_factory_startup=True)
        rig = self.add_rig()
        name = rig.name
        # A vibrel-host slow to start, so that the file loads while it runs.
        prefs = bpy.context.preferences.addons[ADDON].preferences
        prefs.host_path = write_program(self.folder, "slow-host", f'sleep 1\nexec "{ARGS.host}" "$@"')
        self.settle(rig, **WORKED_EXAMPLE, auto_bake=True)
        time.sleep(vibrel.autobake.PAUSE_SECONDS)
        vibrel.autobake.tick()  # the bake starts
        self.assertTrue(child_processes())
        bpy.ops.wm.open_mainfile(filepath=other)
        deadline = time.monotonic() + 10
        # As Blender's timer would, were it still there.
        while vibrel.autobake.tick() is not None and time.monotonic() < deadline:
            time.sleep(0.05)
        rig = bpy.data.objects[name]
        self.assertIsNone(rig.animation_data)
        self.assertEqual((rig.data.vibrel.baked_bones, rig.data.vibrel.peak_offset), ("", 0.0))
        self.assertFalse(rig.data.vibrel.computed)
        self.assertEqual(child_processes(), [])
        self.assertFalse(vibrel.autobake.busy())


    def test_quitting_blender_during_an_auto_bake_ends_it(self):
        # Another Blender, which quits while its Auto Bake's program runs.
        pid_file = os.path.join(self.folder, "pid")
        sleeper = write_program(self.folder, "sleeper", f'echo $$ > "{pid_file}"\nexec sleep 60')
        script = os.path.join(self.folder, "quit.py")
        with open(script, "w") as file:
            file.write(f"""import sys, time
import bpy
sys.path.insert(0, {os.path.dirname(os.path.dirname(vibrel.__file__))!r})
import vibrel
vibrel.register()
vibrel.preferences.configured_host = lambda context: {sleeper!r}
bpy.ops.object.vibrel_spring_add(mesh=False)
bpy.context.active_object.data.vibrel.auto_bake = True
time.sleep(vibrel.autobake.PAUSE_SECONDS)
vibrel.autobake.tick()
deadline = time.monotonic() + 20
while not __import__("os").path.exists({pid_file!r}) and time.monotonic() < deadline:
    time.sleep(0.05)
""")
        done = subprocess.run([bpy.app.binary_path, "-b", "--factory-startup", "--python", script],
                              capture_output=True, text=True, timeout=120, check=False)
        self.assertTrue(os.path.exists(pid_file), done.stdout + done.stderr)
        with open(pid_file) as file:
            pid = int(file.read())
        try:
            os.kill(pid, 0)
            os.kill(pid, 9)
            self.fail("the bake's program outlived Blender")
        except ProcessLookupError:
            pass


class TestHandKeyed(AddonCase):
    # Keyed by hand on all three axes; the bake at the bottom keys the lower
    # attach bone and the segments on Y, and the upper attach bone only at
    # rest.
    HAND_KEYED = ("FAttach_o_1", "FAttach_u_1", "FS_0001_1")
    REPLACED = ("FAttach_u_1 Y", "FS_0001_1 Y")

    def hand_curves(self, rig):
        """{(bone, axis): points} of the curves keyed by hand still there."""
        curves = vibrel.curves.CurveList(rig, rig.animation_data.action)
        found = {}
        for bone in self.HAND_KEYED:
            for axis, curve in enumerate(location_curves(rig, bone)):
                if curve is not None and not vibrel.curves.is_baked(curve, bone, False):
                    found[(bone, axis)] = [tuple(k.co) for k in curve.keyframe_points]
        self.assertIsNotNone(curves)
        return found

    def bake(self, rig, damping):
        self.settle(rig, damping=damping)
        result, lines = call_and_record(bpy.ops.vibrel.bake)
        self.assertEqual(result, {"FINISHED"}, lines)
        options = WORKED_OPTIONS + ["--attach", "bottom", "--damping", f"{damping:g}"]
        table, stderr = run_cli(self.rig_file(rig), options, self.folder, 25)
        self.assertIsNotNone(table, stderr)
        for bone in ("FAttach_u_1", "FS_0001_1"):
            _, values = curve_points(location_curves(rig, bone)[1])
            self.assertEqual(values, [f32(row[2] / 100.0) for row in table[bone]], bone)
        return [text for kind, text in lines if kind == "WARNING"]

    def test_curves_keyed_by_hand_stay_unless_the_bake_keys_their_axis(self):
        rig = self.add_rig()
        self.set_rate(25)
        self.settle(rig, **dict(WORKED_EXAMPLE, attach="BOTTOM"))
        for bone in self.HAND_KEYED:
            pose = rig.pose.bones[bone]
            pose.location = (0.01, 0.02, 0.03)
            pose.keyframe_insert("location", frame=3)
        kept = {(bone, axis): points for (bone, axis), points in self.hand_curves(rig).items()
                if f"{bone} {'XYZ'[axis]}" not in self.REPLACED}
        self.assertEqual(len(kept), 7)
        warnings = self.bake(rig, 2.0)
        self.assertEqual(len(warnings), 1, warnings)
        for replaced in self.REPLACED:
            self.assertIn(replaced, warnings[0])
        self.assertEqual(self.hand_curves(rig), kept)
        # The marks hold in the file: the next bake replaces its own curves
        # without a word.
        path = os.path.join(self.folder, "hand.blend")
        bpy.ops.wm.save_as_mainfile(filepath=path)
        bpy.ops.wm.open_mainfile(filepath=path)
        rig = bpy.data.objects["Vibrel Spring"]
        self.assertEqual(self.bake(rig, 3.0), [])
        self.assertEqual(self.hand_curves(rig), kept)
        # Curves baked before the marks were there (grouped by the bare
        # master) are the add-on's too.
        location_curves(rig, "FS_0002_1")[1].group.name = "FMaster_1"
        self.assertEqual(self.bake(rig, 2.5), [])
        self.assertEqual(self.hand_curves(rig), kept)


def report_of(model, options, folder, rate):
    """vibrel-host's JSON report of a run with a fresh settings file."""
    path = os.path.join(folder, "cli-report.json")
    registry = os.path.join(folder, "cli-report-settings.ini")
    for old in (path, registry):
        if os.path.exists(old):
            os.remove(old)
    cmd = [ARGS.host, "run", model, "--registry", registry, "--fps", str(rate), "--report", path]
    done = subprocess.run(cmd + options, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    with open(path, encoding="utf-8") as file:
        return json.load(file)


class TestPackage(AddonCase):
    def test_version_and_author_are_the_projects(self):
        if not ARGS.project_version:
            self.skipTest("the test command gives no --project-version")
        version = tuple(int(p) for p in ARGS.project_version.split("."))
        manifest_text = f'version = "{ARGS.project_version}.0"'
        maintainer = f'maintainer = "{ARGS.project_author}"'
        with zipfile.ZipFile(ARGS.zip) as archive:
            manifest = archive.read("vibrel/blender_manifest.toml").decode("utf-8")
            init = archive.read("vibrel/__init__.py").decode("utf-8")
        self.assertIn(manifest_text, manifest)
        self.assertIn(maintainer, manifest)
        self.assertIn(f'"author": "{ARGS.project_author}"', init)
        if ARGS.install == "extension":
            # An extension is known by the manifest Blender installed.
            installed = os.path.join(os.path.dirname(vibrel.__file__), "blender_manifest.toml")
            with open(installed, encoding="utf-8") as file:
                self.assertIn(manifest_text, file.read())
        else:
            info = addon_utils.module_bl_info(vibrel)
            self.assertEqual(info["version"][:len(version)], version)
            self.assertEqual(info["author"], ARGS.project_author)
        self.assertIn(ADDON, bpy.context.preferences.addons)

    def test_the_report_has_the_names_the_addon_reads(self):
        rig = self.add_rig()
        report = report_of(self.rig_file(rig), ["--mass", "1", "--spring-constant", "100"],
                           self.folder, 25)
        constants = vibrel.contract
        for section in (constants.REPORT_MESSAGES, constants.REPORT_WARNINGS,
                        constants.REPORT_PARAMS, constants.REPORT_KEYS,
                        constants.REPORT_FORESEEN_KEYS, constants.REPORT_PROBLEMS):
            self.assertIn(section, report)
        for name in constants.READ_PARAMS:
            self.assertIn(name, report[constants.REPORT_PARAMS])



class TestDefaults(AddonCase):
    def test_a_new_rig_starts_from_vibrel_hosts_fresh_settings_and_the_scenes_frames(self):
        bpy.context.scene.frame_start, bpy.context.scene.frame_end = 7, 90
        rig = self.add_rig(springs=3)
        settings = rig.data.vibrel
        params = report_of(self.rig_file(rig), ["--all-springs"], self.folder, 24)["params"]
        self.assertEqual(settings.mass, f32(params["massKg"]))
        self.assertEqual(settings.spring_constant, f32(params["springConstant"]))
        self.assertEqual(settings.weight_deflection,
                         f32(abs(params["signedWeightDeflection"]) / 100.0))
        self.assertEqual(settings.damping, f32(params["damping"]))
        self.assertEqual((settings.begin_frame, settings.end_frame), (7.0, 90.0))
        self.assertTrue(settings.all_springs)
        # The first Bake bakes every spring, from the scene's first frame.
        result, lines = call_and_record(bpy.ops.vibrel.bake)
        self.assertEqual(result, {"FINISHED"}, lines)
        self.assert_keys_equal_cli(rig, ["--all-springs", "--begin", "7"], 24)
        info = [text for kind, text in lines if kind == "INFO"]
        self.assertTrue(info and "frames 7 to " in info[-1], lines)


class TestCurves(AddonCase):
    def test_only_moving_axes_get_curves_and_a_bone_now_at_rest_loses_its_own(self):
        rig = self.add_rig()
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        table = self.assert_keys_equal_cli(rig, WORKED_OPTIONS, 25)
        action = rig.animation_data.action

        def moving(rows_by_bone):
            return {b for b, rows in rows_by_bone.items() if any(r[1:] != (0, 0, 0) for r in rows)}

        # One axis moves: one curve a moving bone, none for the still ones.
        self.assertEqual(len(vibrel.curves.CurveList(rig, action).curves), len(moving(table)))
        self.assertTrue(set(table) - moving(table))
        # Hanging the other way, bones that moved are keyed at rest only:
        # their curves from before go.
        self.settle(rig, attach="BOTTOM")
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        again = self.assert_keys_equal_cli(rig, WORKED_OPTIONS + ["--attach", "bottom"], 25)
        now_still = moving(table) - moving(again)
        self.assertTrue(now_still)
        for bone in now_still:
            self.assertEqual(location_curves(rig, bone), [None, None, None], bone)

    def test_any_name_blender_allows_bakes(self):
        rig = self.add_rig()
        self.set_rate(25)
        # The plug-in keys every child of the dummy, whatever its name.
        odd = 'seg "two",\nnext \\ line \u00e9'
        bpy.ops.object.mode_set(mode="EDIT")
        bone = rig.data.edit_bones.new(odd)
        bone.head, bone.tail = (0.0, 0.0, 0.3), (0.0, 0.0, 0.35)
        bone.parent = rig.data.edit_bones["FSDummy_1"]
        bpy.ops.object.mode_set(mode="OBJECT")
        self.settle(rig, **WORKED_EXAMPLE)
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        table = self.assert_keys_equal_cli(rig, WORKED_OPTIONS, 25)
        self.assertIn(odd, table)
        self.assertIn(odd, keyed_bones(rig))

    def test_large_frame_numbers_bake(self):
        rig = self.add_rig()
        self.set_rate(1000)
        self.settle(rig, **dict(WORKED_EXAMPLE, begin_frame=1e6, stop_at_end=True,
                                end_frame=1000100.0))
        self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        table = self.assert_keys_equal_cli(
            rig, WORKED_OPTIONS[:-1] + ["1000000", "--stop-at-end", "--end", "1000100"], 1000)
        self.assertEqual(len(table["FS_0005_1"]), 101)


class TestLongBakes(AddonCase):
    LONG = dict(mass=1.0, spring_constant=100.0, damping=0.0, stop_at_end=True,
                end_frame=9999999.0, begin_frame=0.0)

    def test_a_bake_too_large_for_the_memory_is_refused_before_it_runs(self):
        # Ten springs at 1000 fps to the panel's last frame: more keys than
        # any machine's memory holds.
        rig = self.add_rig(springs=10)
        self.set_rate(1000)
        self.settle(rig, **self.LONG)
        free = vibrel.runner.available_memory()
        self.assertGreater(free, 0)
        memory = vibrel.runner.available_memory
        try:
            # Whatever this machine has, at most 32 GiB free.
            vibrel.runner.available_memory = lambda: min(free, 32 << 30)
            result, lines = call_and_record(bpy.ops.vibrel.bake)
        finally:
            vibrel.runner.available_memory = memory
        self.assertEqual(result, {"CANCELLED"})
        self.assertEqual(len(lines), 1, lines)
        kind, text = lines[0]
        self.assertEqual(kind, "ERROR")
        # Six bones a frame keyed in each spring, and one still bone's key.
        self.assertIn(f"{10 * (6 * 10000000 + 1):,} keys", text)
        self.assertIn("GiB", text)
        self.assertIsNone(rig.animation_data)
        self.assertFalse(rig.data.vibrel.computed)

    def test_the_limit_is_vibrel_hosts_count_and_goes_to_it_as_max_keys(self):
        rig = self.add_rig(springs=2)
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE)
        options = vibrel.runner.field_options(rig.data.vibrel.fields())
        report = report_of(self.rig_file(rig), options, self.folder, 25)
        keys = sum(report["keys"].values())
        log = os.path.join(self.folder, "args.log")
        prefs = bpy.context.preferences.addons[ADDON].preferences
        prefs.host_path = write_program(self.folder, "logging-host",
                                        f'echo "$@" >> "{log}"\nexec "{ARGS.host}" "$@"')
        per_key = vibrel.runner.BLENDER_BYTES_PER_KEY
        memory = vibrel.runner.available_memory
        try:
            vibrel.runner.available_memory = lambda: keys * per_key - 1
            result, lines = call_and_record(bpy.ops.vibrel.bake)
            self.assertEqual(result, {"CANCELLED"})
            self.assertIn(f"{keys:,} keys", lines[0][1])
            vibrel.runner.available_memory = lambda: keys * per_key
            self.assertEqual(bpy.ops.vibrel.bake(), {"FINISHED"})
        finally:
            vibrel.runner.available_memory = memory
        with open(log) as file:
            runs = file.read().splitlines()
        self.assertEqual(len(runs), 3)  # two asked the count, one baked
        self.assertIn(f"--max-keys {keys} ", runs[2] + " ")
        self.assert_keys_equal_cli(rig, options, 25)


class TestBackground(AddonCase):
    def start(self, rig, program):
        prefs = bpy.context.preferences.addons[ADDON].preferences
        prefs.host_path = program
        return vibrel.bake.start_job(bpy.context, rig, with_keys=True)

    def test_a_program_that_never_ends_blocks_nothing_and_cancels(self):
        rig = self.add_rig()
        self.settle(rig, **WORKED_EXAMPLE)
        before = dict(rig.data.vibrel.items())
        program = write_program(self.folder, "sleeper", "sleep 30")
        started = time.monotonic()
        job = self.start(rig, program)
        self.assertIsNone(job.step())
        self.assertLess(time.monotonic() - started, 2.0)
        process = job.run.process
        job.cancel()
        self.assertIsNotNone(process.poll(), "the program still runs")
        self.assertLess(time.monotonic() - started, 5.0)
        self.assertFalse(os.path.exists(job.folder))
        self.assertEqual(dict(rig.data.vibrel.items()), before)
        self.assertIsNone(rig.animation_data)

    def test_a_job_gives_the_keys_bake_writes(self):
        rig = self.add_rig()
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE)
        job = self.start(rig, ARGS.host)
        try:
            done = None
            deadline = time.monotonic() + 20
            while done is None and time.monotonic() < deadline:
                done = job.step()
                time.sleep(0.01)
            self.assertIsNotNone(done)
            self.assertIsNone(rig.animation_data, "a job writes nothing itself")
            reports, ok = vibrel.bake.finish(rig, job, done)
            self.assertTrue(ok, reports)
        finally:
            job.close()
        self.assert_keys_equal_cli(rig, WORKED_OPTIONS, 25)


class TestAutoBake(AddonCase):
    def tearDown(self):
        if bpy.app.timers.is_registered(vibrel.autobake.tick):
            bpy.app.timers.unregister(vibrel.autobake.tick)
        super().tearDown()

    def run_timer(self):
        """Calls the timer as Blender would, until it has nothing to do."""
        self.assertTrue(bpy.app.timers.is_registered(vibrel.autobake.tick))
        bpy.app.timers.unregister(vibrel.autobake.tick)
        deadline = time.monotonic() + 30
        while vibrel.autobake.tick() is not None:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.01)

    def test_a_change_bakes_again_as_bake_does(self):
        rig = self.add_rig()
        self.set_rate(25)
        self.settle(rig, **WORKED_EXAMPLE)
        self.assertFalse(bpy.app.timers.is_registered(vibrel.autobake.tick))
        settings = self.settle(rig, auto_bake=True)
        self.run_timer()
        self.assert_keys_equal_cli(rig, WORKED_OPTIONS, 25)
        # A change while a bake runs cancels it and bakes the new fields.
        settings.damping = 3.0
        vibrel.autobake.tick()  # still in its pause
        time.sleep(vibrel.autobake.PAUSE_SECONDS)
        vibrel.autobake.tick()  # the bake starts
        settings.damping = 4.0
        self.run_timer()
        self.assert_keys_equal_cli(rig, WORKED_OPTIONS + ["--damping", "4"], 25)
        self.assertEqual(settings.auto_bake_problem, "")

    def test_off_it_bakes_nothing(self):
        rig = self.add_rig()
        self.settle(rig, **WORKED_EXAMPLE)
        self.assertFalse(bpy.app.timers.is_registered(vibrel.autobake.tick))
        self.assertIsNone(rig.animation_data)


def main():
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    if UNITTEST_ARGS:
        suite = unittest.defaultTestLoader.loadTestsFromNames(UNITTEST_ARGS,
                                                              sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    print(f"blender add-on: {result.testsRun - failed} passed, {failed} failed")
    sys.exit(0 if result.wasSuccessful() else 1)


main()
