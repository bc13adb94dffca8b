# Benchmark: a Blender bake of 12 springs over a long window, whole and by
# stage (writing the glTF, running vibrel-host, reading the keys, filling the
# F-curves), beside vibrel-host alone on the same rig file with the same
# fields. Prints keys per second for each.
#   blender -b --factory-startup --python bench_bake.py -- --host VIBREL_HOST \
#       [--end FRAMES] [--repeat N]

import argparse
import os
import subprocess
import sys
import tempfile
import time

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import vibrel  # noqa: E402  (from the source folder, not installed)

SPRINGS = 12
SEGMENTS = 5
FPS = 25


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="bench_bake")
    parser.add_argument("--host", required=True)
    parser.add_argument("--end", type=float, default=30000.0,
                        help="end frame of the window (default 30000: 20 minutes at 25 fps)")
    parser.add_argument("--repeat", type=int, default=3)
    return parser.parse_args(argv)


def make_rig(end):
    bpy.ops.wm.read_homefile(use_factory_startup=True)
    bpy.context.scene.render.fps = FPS
    bpy.context.scene.render.fps_base = 1.0
    bpy.ops.object.vibrel_spring_add(springs=SPRINGS, segments=SEGMENTS, mesh=False)
    rig = bpy.context.active_object
    s = rig.data.vibrel
    # Light damping keeps the springs moving over the whole window.
    s.mass, s.spring_constant, s.damping = 1.0, 100.0, 0.001
    s.attach, s.begin_frame, s.stop_at_end, s.end_frame = "TOP", 0.0, True, end
    s.all_springs = True
    return rig


def timed(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def best(runs):
    return min(runs)


def stages(rig, host, folder):
    """One bake by stage, as the Bake operator does it."""
    model = os.path.join(folder, "rig.gltf")
    t_gltf, _ = timed(lambda: vibrel.gltf_writer.write(
        model, vibrel.gltf_writer.armature_bones(rig.data), rig.name))
    cmd = vibrel.runner.command_line(host, model, folder, rig.data.vibrel.fields(), FPS, True)
    t_host, outcome = timed(lambda: vibrel.runner.run(cmd))
    t_read, bone_keys = timed(lambda: vibrel.keys.read(outcome.keys_path))
    t_fill, _ = timed(lambda: vibrel.keys.apply(rig, bone_keys, FPS))
    count = sum(len(k.ticks) for k in bone_keys.values())
    return count, {"write glTF": t_gltf, "run vibrel-host": t_host, "read keys": t_read,
                   "fill F-curves": t_fill}


def host_alone(host, model, folder, options):
    registry = os.path.join(folder, "alone.ini")
    if os.path.exists(registry):
        os.remove(registry)
    cmd = [host, "run", model, "--registry", registry, "--fps", str(FPS),
           "--keys", os.path.join(folder, "alone.csv")] + options
    seconds, done = timed(lambda: subprocess.run(cmd, capture_output=True, check=True))
    return seconds


def main():
    args = arguments()
    vibrel.register()
    vibrel.preferences.configured_host = lambda context: args.host
    with tempfile.TemporaryDirectory(prefix="vibrel-bench-") as folder:
        bakes, by_stage, alone = [], [], []
        for _ in range(args.repeat):
            rig = make_rig(args.end)
            seconds, result = timed(lambda: bpy.ops.vibrel.bake())
            assert result == {"FINISHED"}, result
            bakes.append(seconds)
            rig = make_rig(args.end)
            count, parts = stages(rig, args.host, folder)
            by_stage.append(parts)
            model = os.path.join(folder, "rig.gltf")
            options = vibrel.runner.field_options(rig.data.vibrel.fields())
            alone.append(host_alone(args.host, model, folder, options))
    bake, host = best(bakes), best(alone)
    print(f"{SPRINGS} springs of {SEGMENTS} segments, frames 0 to {args.end:g} at {FPS} fps: "
          f"{count} keys")
    print(f"Blender bake (whole):  {bake:8.3f} s  {count / bake:12.0f} keys/s")
    print(f"vibrel-host alone:     {host:8.3f} s  {count / host:12.0f} keys/s")
    print(f"bake / vibrel-host:    {bake / host:8.2f}x")
    for name in by_stage[0]:
        t = min(parts[name] for parts in by_stage)
        print(f"  {name:18s} {t:8.3f} s")
    vibrel.unregister()


main()
