# Benchmark of Follow Master's sampling, as a ratio measured in one run: the
# add-on's sampling of the masters' motion over a range against a bare loop
# of scene.frame_set over the same frames, interleaved, with the median and
# the spread of the ratio. The rig: 12 springs of 5 segments with their
# coils, its object lifted 10 cm over the first 10 frames, so that every
# master moves.
#   blender -b --factory-startup --python bench_follow.py -- \
#       --addon STAGED_PACKAGE_FOLDER [--end FRAMES] [--repeat N]
# STAGED_PACKAGE_FOLDER holds vibrel/ (build/ci/integrations/blender/stage).

import argparse
import math
import os
import statistics
import sys
import time

import bpy


def arguments() -> argparse.Namespace:
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="bench_follow")
    parser.add_argument("--addon", required=True, help="the folder that holds vibrel/")
    parser.add_argument("--end", type=float, default=1000.0,
                        help="end frame of the sampled range (default 1000)")
    parser.add_argument("--repeat", type=int, default=7)
    return parser.parse_args(argv)


ARGS = arguments()
sys.path.insert(0, os.path.abspath(ARGS.addon))
import vibrel  # noqa: E402  (the staged package, not an installed one)
from vibrel import follow  # noqa: E402


def make_rig() -> bpy.types.Object:
    bpy.ops.wm.read_homefile(use_factory_startup=True)
    scene = bpy.context.scene
    scene.render.fps, scene.render.fps_base = 25, 1.0
    bpy.ops.object.vibrel_spring_add(springs=12, segments=5, mesh=True)
    rig = bpy.context.active_object
    s = rig.data.vibrel
    s.begin_frame, s.stop_at_end, s.end_frame = 0.0, True, ARGS.end
    s.all_springs, s.follow_master = True, True
    rig.location = (0.0, 0.0, 0.0)
    rig.keyframe_insert("location", frame=0)
    rig.location = (0.0, 0.0, 0.1)
    rig.keyframe_insert("location", frame=10)
    return rig


def bare_loop(scene: bpy.types.Scene, frames: list) -> None:
    for frame in frames:
        whole = math.floor(frame)
        scene.frame_set(whole, subframe=frame - whole)


def timed(f) -> float:
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def spread(values: list) -> str:
    return f"median {statistics.median(values):.3f}, {min(values):.3f} to {max(values):.3f}"


def main() -> None:
    vibrel.register()
    rig = make_rig()
    context = bpy.context
    frames = follow.sampled_frames(rig.data.vibrel, context.scene)
    moved = follow.master_motion(context, rig, frames)
    if len(moved) != 12:
        raise SystemExit(f"expected 12 moving masters, got {len(moved)}")
    sampling, bare = [], []
    for _ in range(ARGS.repeat):
        sampling.append(timed(lambda: follow.master_motion(context, rig, frames)))
        bare.append(timed(lambda: bare_loop(context.scene, frames)))
    ratios = [s / b for s, b in zip(sampling, bare)]
    print(f"follow sampling: 12 springs of 5 segments, {len(frames)} frames, "
          f"{ARGS.repeat} interleaved runs (Blender {bpy.app.version_string})")
    print(f"  sampling (s):            {spread(sampling)}")
    print(f"  bare frame_set loop (s): {spread(bare)}")
    print(f"  sampling / bare loop:    {spread(ratios)}")
    print(f"  ratio of the medians:    {statistics.median(sampling) / statistics.median(bare):.3f}")
    vibrel.unregister()


main()
