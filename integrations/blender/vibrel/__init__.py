# Vibrel in Blender: builds spring rigs, runs the Vibrel plug-in on them
# through vibrel-host, and bakes its keys onto the armature.

bl_info = {
    "name": "Vibrel",
    "author": "Vibrel developers",
    "version": (0, 3, 0),
    "blender": (3, 4, 0),
    "location": "View3D > Add > Armature > Vibrel Spring; View3D > Sidebar > Vibrel",
    "description": "Spring motion from physical parameters, baked by the Vibrel plug-in",
    "category": "Animation",
}

if "bpy" in locals():
    # Reloading the add-on (F3 > Reload Scripts) picks up edited modules.
    import importlib

    for _module in (runner, gltf_writer, keys, rig, panel, preferences, bake):  # noqa: F821
        importlib.reload(_module)

import bpy

from . import bake, gltf_writer, keys, panel, preferences, rig, runner

_classes = preferences.classes + panel.classes + bake.classes


def register():
    for cls in _classes:
        bpy.utils.register_class(cls)
    panel.register()
    rig.register()


def unregister():
    rig.unregister()
    panel.unregister()
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
