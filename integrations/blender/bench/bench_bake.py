# Benchmark of the Blender bake, as ratios measured in one run:
#  - the bench rig (12 springs of 5 segments, frames 0 to 30000 at 25 fps):
#    the whole Bake against vibrel-host alone on the same rig file and
#    fields writing its key CSV, interleaved, with the median and the spread
#    of the ratio;
#  - large rigs (100 and 200 springs of 47 segments, 5,100 and 10,200
#    bones, a short window), interleaved: the bake time per bone, which
#    must not grow with the rig;
#  - the peak memory a key of the bench rig costs Blender;
#  - Follow Master's sampling in the interface's slices (3,000 frames of a
#    scene of a few milliseconds a frame), the search of the masters' keys
#    included, against a bare scene.frame_set loop over the same frames:
#    with the master keyed on the frames, and keyed at 30 Hz in the 25 fps
#    scene, whose keys off the frames are sampled too.
#   blender -b --factory-startup --python bench_bake.py -- --host VIBREL_HOST \
#       --addon STAGED_PACKAGE_FOLDER [--end FRAMES] [--repeat N] [--follow-only]
# STAGED_PACKAGE_FOLDER holds vibrel/ (build/ci/integrations/blender/stage).

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Optional

import bpy

SPRINGS = 12
SEGMENTS = 5
FPS = 25
LARGE_RIGS = ((100, 47), (200, 47))  # springs, segments
LARGE_END = 250.0
FOLLOW_FRAMES = 3000
FOLLOW_GRID = 200


def arguments() -> argparse.Namespace:
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="bench_bake")
    parser.add_argument("--host", required=True)
    parser.add_argument("--addon", required=True, help="the folder that holds vibrel/")
    parser.add_argument("--end", type=float, default=30000.0,
                        help="end frame of the bench rig's window (default 30000)")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--follow-only", action="store_true",
                        help="only Follow Master's sampling against a bare frame_set loop")
    return parser.parse_args(argv)


ARGS = arguments()
sys.path.insert(0, os.path.abspath(ARGS.addon))
import vibrel  # noqa: E402  (the staged package, not an installed one)


def make_rig(springs: int, segments: int, end: float) -> bpy.types.Object:
    bpy.ops.wm.read_homefile(use_factory_startup=True)
    bpy.context.scene.render.fps = FPS
    bpy.context.scene.render.fps_base = 1.0
    bpy.ops.object.vibrel_spring_add(springs=springs, segments=segments, mesh=False)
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


def bake(rig: bpy.types.Object) -> float:
    seconds, result = timed(lambda: bpy.ops.vibrel.bake())
    assert result == {"FINISHED"}, result
    return seconds


def host_alone(rig: bpy.types.Object, folder: str) -> float:
    """vibrel-host on the same rig file and fields, writing its key CSV."""
    model = os.path.join(folder, "rig.gltf")
    vibrel.gltf_writer.write(model, vibrel.gltf_writer.armature_bones(rig.data), rig.name)
    registry = os.path.join(folder, "alone.ini")
    if os.path.exists(registry):
        os.remove(registry)
    cmd = [ARGS.host, "run", model, "--registry", registry, "--fps", str(FPS),
           "--keys", os.path.join(folder, "alone.csv")]
    cmd += vibrel.runner.field_options(rig.data.vibrel.fields())
    seconds, _ = timed(lambda: subprocess.run(cmd, capture_output=True, check=True))
    return seconds


def keys_of(rig: bpy.types.Object) -> int:
    action = rig.animation_data.action
    # The add-on before its curves module (for figures before a change) keys
    # into the action's own list.
    module = getattr(vibrel, "curves", None)
    curves = module.CurveList(rig, action).curves if module else action.fcurves
    return sum(len(c.keyframe_points) for c in curves)


def spread(values: list) -> str:
    return f"median {statistics.median(values):.3f}, {min(values):.3f} to {max(values):.3f}"


def bench_rig(folder: str) -> None:
    rss_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    bakes, alone = [], []
    for _ in range(ARGS.repeat):
        rig = make_rig(SPRINGS, SEGMENTS, ARGS.end)
        bakes.append(bake(rig))
        if not alone:
            rss_after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
            keys = keys_of(rig)
        alone.append(host_alone(rig, folder))
    ratios = [b / a for b, a in zip(bakes, alone)]
    print(f"bench rig: {SPRINGS} springs of {SEGMENTS} segments, frames 0 to {ARGS.end:g} at "
          f"{FPS} fps, {keys} keys in Blender, {ARGS.repeat} interleaved runs")
    print(f"  Blender bake (s):        {spread(bakes)}")
    print(f"  vibrel-host alone (s):   {spread(alone)}")
    print(f"  bake / vibrel-host:      {spread(ratios)}")
    print(f"  peak memory per key:     {(rss_after - rss_before) / keys:.0f} bytes")


def bench_large() -> None:
    # The two sizes in turn, round after round, so that a change in the
    # machine's load weighs on both alike; the ratio of each round's cost a
    # bone, largest rig against smallest.
    times: dict[int, list[float]] = {springs: [] for springs, _ in LARGE_RIGS}
    bones: dict[int, int] = {}
    for _ in range(ARGS.repeat):
        for springs, segments in LARGE_RIGS:
            rig = make_rig(springs, segments, LARGE_END)
            times[springs].append(bake(rig))
            bones[springs] = len(rig.data.bones)
    for springs, segments in LARGE_RIGS:
        t = statistics.median(times[springs])
        print(f"large rig: {springs} springs of {segments} segments, {bones[springs]} bones, "
              f"frames 0 to {LARGE_END:g}: bake {spread(times[springs])} s, "
              f"{1e3 * t / bones[springs]:.3f} ms a bone")
    (small, _), (large, _) = LARGE_RIGS[0], LARGE_RIGS[-1]
    ratios = [(b / bones[large]) / (a / bones[small])
              for a, b in zip(times[small], times[large])]
    print(f"  cost a bone, largest / smallest rig, {ARGS.repeat} interleaved rounds: "
          f"{spread(ratios)}")


def follow_scene(key_rate: Optional[int] = None) -> bpy.types.Object:
    """A master lifted over the follow bench's frames, beside a wave over a
    grid that costs a few milliseconds a frame, as a character's scene does;
    keyed at `key_rate` keys a second, else at its first and middle frame."""
    rig = make_rig(1, SEGMENTS, LARGE_END)
    bpy.ops.mesh.primitive_grid_add(x_subdivisions=FOLLOW_GRID, y_subdivisions=FOLLOW_GRID)
    bpy.context.active_object.modifiers.new("Wave", "WAVE")
    bpy.context.view_layer.objects.active = rig
    scene = bpy.context.scene
    scene.frame_start, scene.frame_end = 0, FOLLOW_FRAMES - 1
    master = rig.pose.bones["FMaster_1"]
    keys = ((0, 0.0), (FOLLOW_FRAMES // 2, 0.1))
    if key_rate is not None:
        count = FOLLOW_FRAMES * key_rate // FPS
        keys = tuple((k * FPS / key_rate, 0.1 * k / count) for k in range(count))
    for frame, height in keys:
        master.location[1] = height
        master.keyframe_insert("location", index=1, frame=frame)
    rig.data.vibrel.follow_master, rig.data.vibrel.stop_at_end = True, False
    return rig


def sample_in_slices(context: bpy.types.Context, rig: bpy.types.Object) -> int:
    """Samples the masters' motion as the interface does, from the search
    of their keys on; the number of times sampled."""
    sampler = vibrel.bake.sampler_for(context, rig)
    while not sampler.step(context, rig, vibrel.bake.SLICE_SECONDS):
        pass
    return len(sampler.frames)


def bench_follow(key_rate: Optional[int] = None) -> None:
    """Follow Master's sampling in the slices the interface gets, against a
    bare scene.frame_set loop over the frames, interleaved."""
    rig = follow_scene(key_rate)
    context, scene = bpy.context, bpy.context.scene
    bare, sliced = [], []
    for _ in range(ARGS.repeat):
        frames = vibrel.follow.sampled_frames(rig.data.vibrel, scene)
        bare.append(timed(lambda: [scene.frame_set(int(f)) for f in frames])[0])
        scene.frame_set(1)
        seconds, samples = timed(lambda: sample_in_slices(context, rig))
        sliced.append(seconds)
    ratios = [s / b for s, b in zip(sliced, bare)]
    keyed = f"keyed at {key_rate} Hz" if key_rate else "keyed on the frames"
    print(f"follow sampling, {keyed}: {len(frames)} frames, {samples} times sampled, "
          f"{ARGS.repeat} interleaved runs")
    print(f"  bare frame_set loop (s): {spread(bare)}")
    print(f"  sampled in slices (s):   {spread(sliced)}")
    print(f"  sliced / bare:           {spread(ratios)}")


def main() -> None:
    vibrel.register()
    vibrel.preferences.configured_host = lambda context: ARGS.host
    with tempfile.TemporaryDirectory(prefix="vibrel-bench-") as folder:
        if not ARGS.follow_only:
            bench_rig(folder)
            bench_large()
        bench_follow()
        bench_follow(key_rate=30)
    vibrel.unregister()


main()
