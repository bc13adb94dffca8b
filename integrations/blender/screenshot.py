# Makes the README's picture of the Vibrel panel: Blender with its window
# up (under Xvfb on a machine without a display), a spring rig with its coil
# baked as the worked example, the sidebar's Vibrel tab open, and a
# screenshot of the 3D view.
#   xvfb-run -s "-screen 0 1280x800x24" blender --factory-startup \
#       --enable-event-simulate --python screenshot.py -- \
#       --host VIBREL_HOST --addon STAGED_PACKAGE_FOLDER --out docs/blender-panel.png
# STAGED_PACKAGE_FOLDER holds vibrel/ (build/ci/integrations/blender/stage).

import argparse
import os
import sys

import bpy

FRAME = 5  # the bounce near its top
# Where the Vibrel tab sits on the sidebar's tab strip, in pixels from the
# sidebar's right and top edges (after Item, Tool and View).
TAB_INSET = 12
VIBREL_TAB_DOWN = 160


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="screenshot")
    parser.add_argument("--host", required=True)
    parser.add_argument("--addon", required=True, help="the folder that holds vibrel/")
    parser.add_argument("--out", required=True)
    return parser.parse_args(argv)


ARGS = arguments()
sys.path.insert(0, os.path.abspath(ARGS.addon))
import vibrel  # noqa: E402  (the staged package, not an installed one)


def view3d():
    window = bpy.context.window_manager.windows[0]
    for area in window.screen.areas:
        if area.type == "VIEW_3D":
            region = next(r for r in area.regions if r.type == "WINDOW")
            return window, area, region
    raise RuntimeError("no 3D view")


def set_up():
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        # Loading a scene closes the splash screen.
        bpy.ops.wm.read_homefile(use_factory_startup=True)
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        for name in ("Cube", "Light", "Camera"):
            obj = bpy.data.objects.get(name)
            if obj is not None:
                bpy.data.objects.remove(obj)
        bpy.ops.object.vibrel_spring_add(springs=1, segments=5, height=0.5, mesh=True)
        rig = bpy.context.active_object
        s = rig.data.vibrel
        s.mass, s.spring_constant, s.damping = 1.0, 100.0, 2.0
        s.attach = "TOP"
        bpy.ops.vibrel.bake()
        bpy.context.scene.frame_end = 160
        bpy.context.scene.frame_set(FRAME)
        space = area.spaces.active
        space.show_region_ui = True
        space.overlay.show_overlays = True
        bpy.ops.view3d.view_axis(type="FRONT")
        bpy.ops.object.select_all(action="SELECT")
        bpy.ops.view3d.view_selected()
        bpy.ops.object.select_all(action="DESELECT")
        rig.select_set(True)
        bpy.context.view_layer.objects.active = rig
    bpy.app.timers.register(show_tab, first_interval=1.0)
    return None


def show_tab():
    """Opens the sidebar's Vibrel tab. Blender 3.4 cannot choose a tab from
    Python, so a click on it is simulated (Blender runs with
    --enable-event-simulate); later Blenders set the region's tab."""
    window, area, region = view3d()
    sidebar = next(r for r in area.regions if r.type == "UI")
    if hasattr(sidebar, "active_panel_category"):
        sidebar.active_panel_category = "Vibrel"
    else:
        x = sidebar.x + sidebar.width - TAB_INSET
        y = sidebar.y + sidebar.height - VIBREL_TAB_DOWN
        window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
        window.event_simulate(type="LEFTMOUSE", value="PRESS", x=x, y=y)
        window.event_simulate(type="LEFTMOUSE", value="RELEASE", x=x, y=y)
    area.tag_redraw()
    bpy.app.timers.register(shoot, first_interval=1.5)
    return None


def shoot():
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        # The 3D view alone, where Blender can take just that.
        if hasattr(bpy.ops.screen, "screenshot_area"):
            bpy.ops.screen.screenshot_area(filepath=os.path.abspath(ARGS.out))
        else:
            bpy.ops.screen.screenshot(filepath=os.path.abspath(ARGS.out))
        bpy.ops.wm.quit_blender()
    return None


vibrel.register()
vibrel.preferences.configured_host = lambda context: ARGS.host
bpy.app.timers.register(set_up, first_interval=1.0)
