# The same scene gives the same keys in Blender and through vibrel-host on
# Blender's own glTF export of it: a spring rig carried by a head turned
# 30 degrees about X on a torso keyed up 10 cm (and 5 cm along X, which is
# across the spring) over frames 0 to 10. Empties carry it: Blender 3.4's
# exporter leaves out the bones of an armature parented to a bone. The scene is exported with
# Blender's glTF exporter, baked with the add-on, and the add-on's curves
# are compared key for key with what vibrel-host makes of the export.
#   blender -b --factory-startup --python-exit-code 1 --python THIS -- \
#       --host VIBREL_HOST --zip ADDON_ZIP
# Exits 0 when every check holds, 1 with the failed check printed.

import argparse
import array
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile

import addon_utils
import bpy

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
parser = argparse.ArgumentParser(prog="test_carried_export")
parser.add_argument("--host", required=True)
parser.add_argument("--zip", required=True)
ARGS, _ = parser.parse_known_args(argv)

TICKS_PER_SECOND = 135000
RATE = 25
# The keys are rounded to a thousandth of a centimetre; the two ways may
# round a value on a half differently.
KEY_ROUNDING_M = 1e-5 + 1e-7
vibrel = None  # the add-on's module, once installed
OPTIONS = ["--mass", "1", "--spring-constant", "100", "--damping", "2", "--attach", "top",
           "--begin", "0", "--follow-master", "on"]


def f32(value):
    return array.array("f", [value])[0]


def fail(why):
    print(f"carried export: FAILED: {why}", flush=True)
    sys.exit(1)


def check(condition, why):
    if not condition:
        fail(why)


def action_curves(action):
    """An action's curves, in the flat list of older Blenders or in the
    layered channel bags of newer ones, which have no such list."""
    if hasattr(action, "fcurves"):
        return list(action.fcurves)
    return [curve for layer in action.layers for strip in layer.strips
            for bag in strip.channelbags for curve in bag.fcurves]


def linear_key(target, path, index, points):
    for frame, value in points:
        getattr(target, path)[index] = value
        target.keyframe_insert(path, index=index, frame=frame)
    for curve in action_curves(target.id_data.animation_data.action):
        for key in curve.keyframe_points:
            key.interpolation = "LINEAR"


def carried_spring():
    """A spring rig whose parent "Head" (turned 30 degrees about X) is the
    child of "Torso", which is keyed up and sideways."""
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    torso = bpy.data.objects.new("Torso", None)
    head = bpy.data.objects.new("Head", None)
    for obj in (torso, head):
        bpy.context.collection.objects.link(obj)
    head.parent = torso
    head.location = (0.0, 0.0, 0.5)
    head.rotation_euler = (math.radians(30), 0.0, 0.0)
    bpy.ops.object.vibrel_spring_add(springs=1, segments=5, mesh=False)
    rig = bpy.context.active_object
    rig.parent = head
    linear_key(torso, "location", 2, [(0, 0.0), (10, 0.1)])
    linear_key(torso, "location", 0, [(0, 0.0), (10, 0.05)])
    return rig


def blender_keys(rig, bone):
    """The bone's local Y curve as [(frame, metres)], or []."""
    action = rig.animation_data.action if rig.animation_data else None
    if action is None:
        return []
    curves = vibrel.curves.CurveList(rig, action)
    curve = curves.find(vibrel.curves.location_path(bone), 1)
    if curve is None:
        return []
    return [(f32(k.co[0]), f32(k.co[1])) for k in curve.keyframe_points]


def host_keys(model, folder):
    """vibrel-host's keys of the export, {bone: [(frame, metres)]}."""
    keys = os.path.join(folder, "keys.csv")
    cmd = [ARGS.host, "run", model, "--registry", os.path.join(folder, "settings.ini"),
           "--fps", str(RATE), "--keys", keys] + OPTIONS
    done = subprocess.run(cmd, capture_output=True, text=True, check=False)
    check(done.returncode == 0, f"vibrel-host on the export: {done.stderr}")
    table = {}
    with open(keys, newline="") as file:
        for row in csv.DictReader(file):
            frame = f32(int(row["tick"]) * RATE / TICKS_PER_SECOND)
            table.setdefault(row["bone"], []).append((frame, f32(float(row["y"]) / 100.0)))
    return table


def main():
    bpy.ops.preferences.addon_install(filepath=ARGS.zip, overwrite=True)
    addon_utils.enable("vibrel", default_set=True, handle_error=None)
    addon_utils.enable("io_scene_gltf2", default_set=True, handle_error=None)
    global vibrel
    vibrel = sys.modules["vibrel"]
    bpy.context.preferences.addons["vibrel"].preferences.host_path = ARGS.host
    scene = bpy.context.scene
    scene.render.fps, scene.render.fps_base = RATE, 1.0
    rig = carried_spring()
    settings = rig.data.vibrel
    for name, value in dict(mass=1.0, spring_constant=100.0, damping=2.0, attach="TOP",
                            begin_frame=0.0, follow_master=True).items():
        setattr(settings, name, value)

    folder = tempfile.mkdtemp(prefix="vibrel-export-")
    try:
        model = os.path.join(folder, "scene.gltf")
        result = bpy.ops.export_scene.gltf(filepath=model, export_format="GLTF_SEPARATE",
                                           export_animations=True)
        check(result == {"FINISHED"}, f"the glTF export gave {result}")
        check(bpy.ops.vibrel.bake() == {"FINISHED"}, "the add-on's bake did not finish")
        table = host_keys(model, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    spring = [b.name for b in rig.data.bones if not b.name.startswith("FMaster")]
    compared = 0
    for bone in spring:
        mine = blender_keys(rig, bone)
        theirs = [k for k in table.get(bone, [])]
        if not any(v for _, v in theirs):
            check(not mine, f"{bone}: keyed in Blender, at rest through vibrel-host")
            continue
        check(len(mine) == len(theirs), f"{bone}: {len(mine)} keys in Blender, "
                                        f"{len(theirs)} through vibrel-host")
        for (frame, value), (host_frame, host_value) in zip(mine, theirs):
            check(frame == host_frame, f"{bone}: a key at frame {frame} against {host_frame}")
            check(abs(value - host_value) <= KEY_ROUNDING_M,
                  f"{bone} at frame {frame}: {value} m in Blender, {host_value} m through "
                  "vibrel-host")
        compared += len(mine)
    upper = blender_keys(rig, "FAttach_o_1")
    check(len(upper) > 100, f"the upper attach bone has only {len(upper)} keys")
    # The lift along the turned axis answered, not the move across it: the
    # upright lift's -0.936 cm at frame 1, times cos 30 degrees.
    check(abs(upper[1][1] + 0.00936 * math.cos(math.radians(30))) <= 2 * KEY_ROUNDING_M,
          f"frame 1 is {upper[1][1]} m")
    print(f"carried export: passed ({compared} keys alike)", flush=True)


main()
