# The Bake button as a user presses it, in Blender with its window up (under
# Xvfb, events simulated): with a vibrel-host that never ends, the interface
# keeps running, Esc kills the program, and the scene, the panel and the
# temporary folder are as they were before. Then a real bake from the
# button finishes in the background and writes its keys.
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

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
parser = argparse.ArgumentParser(prog="test_modal_bake")
parser.add_argument("--host", required=True)
parser.add_argument("--zip", required=True)
ARGS = parser.parse_args(argv)

STEP_SECONDS = 0.5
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


@guarded
def set_up():
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        bpy.ops.preferences.addon_install(filepath=ARGS.zip, overwrite=True)
        addon_utils.enable("vibrel", default_set=True, handle_error=None)
        bpy.ops.object.vibrel_spring_add(springs=1, segments=5, mesh=False)
    rig = bpy.context.active_object
    s = rig.data.vibrel
    s.mass, s.spring_constant, s.damping, s.attach = 1.0, 100.0, 2.0, "TOP"
    folder = tempfile.mkdtemp(prefix="modal-test-")
    state.update(rig=rig.name, folder=folder, pid_file=os.path.join(folder, "pid"))
    sleeper = os.path.join(folder, "sleeper")
    with open(sleeper, "w") as file:
        file.write(f'#!/bin/sh\necho $$ > "{state["pid_file"]}"\nexec sleep 30\n')
    os.chmod(sleeper, 0o755)
    bpy.context.preferences.addons["vibrel"].preferences.host_path = sleeper
    state["settings"] = dict(s.items())
    state["temp"] = leftovers()
    started = time.monotonic()
    with bpy.context.temp_override(window=window, area=area, region=region):
        result = bpy.ops.vibrel.bake("INVOKE_DEFAULT")
    check(result == {"RUNNING_MODAL"}, f"Bake from the button gave {result}")
    check(time.monotonic() - started < 2.0, "Bake blocked the interface")
    state["ticks"] = 0
    bpy.app.timers.register(interface_runs, first_interval=0.05)
    bpy.app.timers.register(press_esc, first_interval=2.0)
    return None


@guarded
def interface_runs():
    # A timer that keeps firing: Blender's event loop goes on while it bakes.
    state["ticks"] += 1
    return 0.05 if "esc" not in state else None


@guarded
def press_esc():
    check(os.path.exists(state["pid_file"]), "vibrel-host was not started")
    with open(state["pid_file"]) as file:
        state["pid"] = int(file.read())
    os.kill(state["pid"], 0)  # it runs
    check(state["ticks"] >= 10, f"the interface stood still ({state['ticks']} timer calls)")
    window, _, _ = view3d()
    state["esc"] = True
    window.event_simulate(type="ESC", value="PRESS")
    window.event_simulate(type="ESC", value="RELEASE")
    bpy.app.timers.register(after_esc, first_interval=STEP_SECONDS)
    return None


@guarded
def after_esc():
    try:
        os.kill(state["pid"], 0)
        finish(1, "Esc left vibrel-host running")
    except ProcessLookupError:
        pass
    rig = bpy.data.objects[state["rig"]]
    check(rig.animation_data is None, "a cancelled bake keyed the rig")
    check(dict(rig.data.vibrel.items()) == state["settings"], "a cancelled bake changed the panel")
    check(leftovers() == state["temp"], "a cancelled bake left its temporary folder")
    bpy.context.preferences.addons["vibrel"].preferences.host_path = ARGS.host
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        result = bpy.ops.vibrel.bake("INVOKE_DEFAULT")
    check(result == {"RUNNING_MODAL"}, f"the second Bake gave {result}")
    state["deadline"] = time.monotonic() + 30
    bpy.app.timers.register(wait_for_keys, first_interval=STEP_SECONDS)
    return None


@guarded
def wait_for_keys():
    rig = bpy.data.objects[state["rig"]]
    if rig.animation_data is None or rig.animation_data.action is None:
        check(time.monotonic() < state["deadline"], "the bake from the button never finished")
        return STEP_SECONDS
    check(rig.data.vibrel.computed, "the finished bake showed no results")
    check(leftovers() == state["temp"], "a finished bake left its temporary folder")
    finish(0)
    return None


bpy.app.timers.register(set_up, first_interval=1.0)
