# The Bake button as a user presses it, in Blender with its window up (under
# Xvfb, events simulated). Each step waits for events, never for the clock:
#  - with a vibrel-host that never ends, Bake returns at once, the
#    interface's own timer keeps firing while the program runs, and Esc kills
#    the program and leaves the scene, the panel and the temporary folder as
#    they were;
#  - the same with a file loaded during the run instead of Esc;
#  - a Follow Master bake of 3,000 frames in a scene that costs a few
#    milliseconds a frame samples in slices: the longest the interface
#    stands still is measured and must stay far below the sampling's whole
#    time, and Esc during the sampling ends it at once (no frame is
#    evaluated after it);
#  - a real bake from the button finishes in the background and writes its
#    keys.
#   blender --factory-startup --enable-event-simulate --python THIS -- \
#       --host VIBREL_HOST --zip ADDON_ZIP
# Exits 0 when every check holds, 1 with the failed check printed.

import argparse
import os
import shutil
import sys
import tempfile
import time
import traceback

import addon_utils
import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "pure"))
import stand_in  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
parser = argparse.ArgumentParser(prog="test_modal_bake")
parser.add_argument("--host", required=True)
parser.add_argument("--zip", required=True)
ARGS = parser.parse_args(argv)

TIMER_SECONDS = 0.02
# Interface timer calls while the program runs before Esc is pressed.
CALLS_BEFORE_ESC = 5
# Calls after Esc in which nothing more may happen.
CALLS_AFTER_ESC = 10
FOLLOW_FRAMES = 3000
# A wave over a grid of this many squares a side: a few milliseconds a frame.
GRID = 200
# The longest stall allowed while 3,000 frames are sampled: generous, for a
# loaded machine; sampled in one go they stand still for several seconds.
LONGEST_STALL_SECONDS = 1.5
state = {}


def finish(code, why=""):
    if "folder" in state:
        shutil.rmtree(state["folder"], ignore_errors=True)
    print(f"modal bake: {'passed' if code == 0 else 'FAILED: ' + why}", flush=True)
    sys.stdout.flush()
    os._exit(code)


def check(condition, why):
    if not condition:
        finish(1, why)


def view3d():
    window = bpy.context.window_manager.windows[0]
    area = next(a for a in window.screen.areas if a.type == "VIEW_3D")
    region = next(r for r in area.regions if r.type == "WINDOW")
    return window, area, region


def leftovers():
    temp = tempfile.gettempdir()
    return sorted(n for n in os.listdir(temp) if n.startswith("vibrel-"))


def guarded(step):
    def run():
        try:
            return step()
        except Exception:  # noqa: BLE001  (any failure ends the test)
            traceback.print_exc()
            finish(1, f"{step.__name__} raised")
    return run


def preferences():
    return bpy.context.preferences.addons["vibrel"].preferences


def write_program(name, body):
    return stand_in.write_program(state["folder"], name, body)


def alive(pid):
    # A child that was killed but never waited for would still be found.
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def press_bake():
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        return bpy.ops.vibrel.bake("INVOKE_DEFAULT")


def new_rig(follow=False):
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        bpy.ops.object.vibrel_spring_add(springs=1, segments=5, mesh=False)
    rig = bpy.context.view_layer.objects.active
    s = rig.data.vibrel
    s.mass, s.spring_constant, s.damping, s.attach = 1.0, 100.0, 2.0, "TOP"
    s.begin_frame, s.follow_master = 0.0, follow
    state["rig"] = rig.name
    return rig


def every_call(step):
    """Runs `step(calls)` on each call of an interface timer until it
    returns False."""
    state["calls"] = 0

    @guarded
    def run():
        state["calls"] += 1
        return TIMER_SECONDS if step(state["calls"]) is not False else None
    bpy.app.timers.register(run, first_interval=TIMER_SECONDS)


def then(step):
    bpy.app.timers.register(guarded(step), first_interval=TIMER_SECONDS)


def snapshot():
    rig = bpy.data.objects[state["rig"]]
    return dict(rig.data.vibrel.items()), rig.animation_data is None, leftovers()


@guarded
def set_up():
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        bpy.ops.preferences.addon_install(filepath=ARGS.zip, overwrite=True)
        addon_utils.enable("vibrel", default_set=True, handle_error=None)
    state["folder"] = tempfile.mkdtemp(prefix="modal-test-")
    state["pid_file"] = os.path.join(state["folder"], "pid")
    state["sleeper"] = write_program("sleeper", f'echo $$ > "{state["pid_file"]}"\nexec sleep 30')
    # The real program, saying when it starts.
    state["logged"] = write_program("logged-host",
                                    f'echo $$ >> "{state["pid_file"]}"\nexec "{ARGS.host}" "$@"')
    new_rig()
    start_sleeper(after_esc, by_esc=True)
    return None


def start_sleeper(next_step, by_esc):
    """Bake with the program that never ends; once the interface timer has
    fired a few times while it runs, Esc or a file load ends it."""
    preferences().host_path = state["sleeper"]
    if os.path.exists(state["pid_file"]):
        os.remove(state["pid_file"])
    state["before"] = snapshot()
    result = press_bake()
    check(result == {"RUNNING_MODAL"}, f"Bake from the button gave {result}")

    def running(calls):
        if calls < CALLS_BEFORE_ESC or not os.path.exists(state["pid_file"]):
            return True
        with open(state["pid_file"]) as file:
            state["pid"] = int(file.read())
        check(alive(state["pid"]), "vibrel-host was not running")
        if by_esc:
            window, _, _ = view3d()
            window.event_simulate(type="ESC", value="PRESS")
            window.event_simulate(type="ESC", value="RELEASE")
        else:
            window, area, region = view3d()
            with bpy.context.temp_override(window=window, area=area, region=region):
                bpy.ops.wm.read_homefile(use_factory_startup=True)
        then(next_step)
        return False
    every_call(running)


@guarded
def after_esc():
    check(not alive(state["pid"]), "Esc left vibrel-host running")
    check(snapshot() == state["before"], "a cancelled bake changed the scene, the panel or "
          "left its temporary folder")
    start_sleeper(after_load, by_esc=False)
    return None


@guarded
def after_load():
    check(not alive(state["pid"]), "a file load left vibrel-host running")
    check(leftovers() == state["before"][2], "a file load left the bake's temporary folder")
    follow_scene()
    return None


def follow_scene():
    """A master lifted in the first ten of 3,000 frames, and a wave over a
    grid that makes each frame cost what a character's scene does."""
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        bpy.ops.wm.read_homefile(use_factory_startup=True)
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        bpy.ops.mesh.primitive_grid_add(x_subdivisions=GRID, y_subdivisions=GRID, size=2.0)
        bpy.context.active_object.modifiers.new("Wave", "WAVE")
    scene = bpy.context.scene
    # Frames 0 to the end, the frames Follow Master samples.
    scene.render.fps, scene.frame_start, scene.frame_end = 25, 0, FOLLOW_FRAMES - 1
    rig = new_rig(follow=True)
    master = rig.pose.bones["FMaster_1"]
    for frame, height in ((0, 0.0), (10, 0.1)):
        master.location[1] = height
        master.keyframe_insert("location", index=1, frame=frame)
    scene.frame_set(7)
    state["frames"] = 0
    bpy.app.handlers.frame_change_post.append(count_frames)
    preferences().host_path = state["logged"]
    if os.path.exists(state["pid_file"]):
        os.remove(state["pid_file"])
    state["before"] = snapshot()
    # The interface stands still from the press on.
    state["last"], state["stall"] = time.perf_counter(), 0.0
    result = press_bake()
    check(result == {"RUNNING_MODAL"}, f"the Follow Master Bake gave {result}")

    def sampling(calls):
        now = time.perf_counter()
        state["stall"] = max(state["stall"], now - state["last"])
        state["last"] = now
        if not os.path.exists(state["pid_file"]):
            return True
        print(f"modal bake: the longest stall while {FOLLOW_FRAMES} frames were sampled: "
              f"{state['stall']:.3f} s", flush=True)
        check(state["stall"] < LONGEST_STALL_SECONDS,
              f"the interface stood still for {state['stall']:.2f} s")
        check(state["frames"] >= FOLLOW_FRAMES, "fewer frames sampled than the range has")
        state["first_bake"] = state["frames"]
        then(wait_for_keys)
        return False
    every_call(sampling)


def count_frames(*_args):
    state["frames"] += 1


@guarded
def wait_for_keys():
    rig = bpy.data.objects[state["rig"]]
    if rig.animation_data is None or not rig.data.vibrel.computed:
        return TIMER_SECONDS
    check(rig.data.vibrel.peak_offset > 0.0, "the lifted spring was baked at rest")
    check(bpy.context.scene.frame_current == 7, "the bake left the scene at another frame")
    check(leftovers() == state["before"][2], "a finished bake left its temporary folder")
    rig.animation_data_clear()
    rig.data.vibrel.computed = False
    esc_while_sampling()
    return None


def esc_while_sampling():
    os.remove(state["pid_file"])
    state["before"] = snapshot()
    result = press_bake()
    check(result == {"RUNNING_MODAL"}, f"the second Follow Master Bake gave {result}")

    def sampling(calls):
        if state["frames"] < state["first_bake"] + 100:  # the first slices are in
            return True
        window, _, _ = view3d()
        window.event_simulate(type="ESC", value="PRESS")
        window.event_simulate(type="ESC", value="RELEASE")
        state["at_esc"] = state["frames"]
        then(after_esc_while_sampling)
        return False
    every_call(sampling)


@guarded
def after_esc_while_sampling():
    state["after_esc"] = state["frames"]

    def quiet(calls):
        if calls < CALLS_AFTER_ESC:
            return True
        # Blender may finish the slice it is in when Esc comes.
        check(state["frames"] == state["after_esc"],
              f"the sampling went on after Esc ({state['frames'] - state['after_esc']} frames)")
        check(not os.path.exists(state["pid_file"]), "vibrel-host started after Esc")
        check(bpy.context.scene.frame_current == 7, "Esc left the scene at another frame")
        check(snapshot() == state["before"], "Esc during the sampling changed the scene")
        bpy.app.handlers.frame_change_post.remove(count_frames)
        finish(0)
        return False
    every_call(quiet)


bpy.app.timers.register(guarded(set_up), first_interval=1.0)
