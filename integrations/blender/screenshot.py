# Makes the README's picture of the Vibrel panel: Blender with its window
# up (under Xvfb on a machine without a display), a spring rig with its coil
# baked as the worked example, the sidebar's Vibrel tab open, and a
# screenshot of the 3D view.
#   xvfb-run -s "-screen 0 1280x800x24 -fbdir DIR" blender --factory-startup \
#       --enable-event-simulate --python screenshot.py -- \
#       --host VIBREL_HOST --addon STAGED_PACKAGE_FOLDER --out docs/blender-panel.png \
#       [--x-framebuffer DIR/Xvfb_screen0]
# STAGED_PACKAGE_FOLDER holds vibrel/ (build/ci/integrations/blender/stage).
# Blender 3.4 reads back its own drawing; Blender 5 under Xvfb's software
# OpenGL gets a black picture, and then the display's screen file is read.

import argparse
import os
import struct
import sys
import zlib

import bpy

FRAME = 5  # the bounce near its top
# Where the Vibrel tab sits on the sidebar's tab strip, in pixels from the
# sidebar's right and top edges (after Item, Tool and View).
TAB_INSET = 12
VIBREL_TAB_DOWN = 160
MAX_TAB_TRIES = 20


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="screenshot")
    parser.add_argument("--host", required=True)
    parser.add_argument("--addon", required=True, help="the folder that holds vibrel/")
    parser.add_argument("--out", required=True)
    parser.add_argument("--x-framebuffer", default="",
                        help="the virtual display's screen file (Xvfb -fbdir DIR: "
                        "DIR/Xvfb_screen0), for a Blender that cannot read back its drawing")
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


def _select_tab(sidebar: bpy.types.Region) -> bool:
    """Makes Vibrel the sidebar's tab where Blender lets Python choose it;
    False where it does not (the property is read-only, or missing)."""
    try:
        sidebar.active_panel_category = "Vibrel"
        return True
    except (AttributeError, TypeError):
        return False


def _cycle_to_tab(window: bpy.types.Window, sidebar: bpy.types.Region) -> None:
    """Where the tab can be read but not set: Ctrl + wheel over the tab
    strip (over a field it would change the field), as a user switches tabs,
    one tab a turn until Vibrel's is the one shown."""
    x = sidebar.x + sidebar.width - TAB_INSET
    y = sidebar.y + sidebar.height - 4 * TAB_INSET
    window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
    window.event_simulate(type="WHEELDOWNMOUSE", value="PRESS", x=x, y=y, ctrl=True)


def _click_tab(window: bpy.types.Window, sidebar: bpy.types.Region) -> None:
    """Blender 3.4 neither shows nor sets the tab from Python: a click on
    Vibrel's, where it sits on the tab strip."""
    x = sidebar.x + sidebar.width - TAB_INSET
    y = sidebar.y + sidebar.height - VIBREL_TAB_DOWN
    window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
    window.event_simulate(type="LEFTMOUSE", value="PRESS", x=x, y=y)
    window.event_simulate(type="LEFTMOUSE", value="RELEASE", x=x, y=y)


def show_tab(tries: int = 0) -> None:
    """Opens the sidebar's Vibrel tab (Blender runs with
    --enable-event-simulate), then takes the picture."""
    window, area, region = view3d()
    sidebar = next(r for r in area.regions if r.type == "UI")
    readable = hasattr(sidebar, "active_panel_category")
    if not readable:
        _click_tab(window, sidebar)
    elif not _select_tab(sidebar) and sidebar.active_panel_category != "Vibrel":
        if tries >= MAX_TAB_TRIES:
            raise RuntimeError("the sidebar never showed the Vibrel tab")
        _cycle_to_tab(window, sidebar)
        area.tag_redraw()
        # The event is handled, and the tab read again, on the next turn.
        bpy.app.timers.register(lambda: show_tab(tries + 1), first_interval=0.3)
        return None
    area.tag_redraw()
    bpy.app.timers.register(shoot, first_interval=1.5)
    return None


def shoot():
    window, area, region = view3d()
    out = os.path.abspath(ARGS.out)
    with bpy.context.temp_override(window=window, area=area, region=region):
        # The 3D view alone, where Blender can take just that.
        if hasattr(bpy.ops.screen, "screenshot_area"):
            bpy.ops.screen.screenshot_area(filepath=out)
        else:
            bpy.ops.screen.screenshot(filepath=out)
        if ARGS.x_framebuffer and _blank(out):
            _from_x_framebuffer(ARGS.x_framebuffer, window, area, out)
        bpy.ops.wm.quit_blender()
    return None


def _blank(path: str) -> bool:
    """Whether Blender's own picture came out empty, as where it cannot
    read back what software OpenGL drew (Blender 5 under Xvfb)."""
    image = bpy.data.images.load(path)
    try:
        width, height = image.size
        pixels = image.pixels[:4 * width * min(height, 64)]
        # Colour, not alpha, which is opaque even in a black picture.
        return width * height <= 1 or not any(v for i, v in enumerate(pixels) if i % 4 != 3)
    finally:
        bpy.data.images.remove(image)


def _from_x_framebuffer(xwd: str, window: bpy.types.Window, area: bpy.types.Area,
                        out: str) -> None:
    """The 3D view's part of the virtual display's screen (Xvfb -fbdir
    writes it as an XWD file: a header of big-endian 32-bit fields, a colour
    map, then rows of 32-bit pixels, blue first), written as a PNG."""
    with open(xwd, "rb") as file:
        data = file.read()
    header = struct.unpack(">25I", data[:100])
    header_size, bits, row_bytes, colours = header[0], header[11], header[12], header[19]
    if bits != 32 or header[7] != 0:
        raise RuntimeError(f"{xwd}: not 32-bit pixels with the low byte first")
    start = header_size + 12 * colours
    # Blender counts from the window's bottom left; the screen from its top.
    top = window.height - (area.y + area.height)
    rows = []
    for y in range(top, top + area.height):
        first = start + y * row_bytes + 4 * area.x
        pixels = data[first:first + 4 * area.width]
        rgb = bytearray(3 * area.width)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
        rows.append(b"\0" + bytes(rgb))  # each row without a filter

    def chunk(kind: bytes, body: bytes) -> bytes:
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", area.width, area.height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    partial = out + ".part"
    with open(partial, "wb") as file:
        file.write(png)
    os.replace(partial, out)


vibrel.register()
vibrel.preferences.configured_host = lambda context: ARGS.host
bpy.app.timers.register(set_up, first_interval=1.0)
