# The add-on's preferences: where vibrel-host is. Empty means the installed
# program, or the one on PATH.

import bpy

from .hostio.constants import INSTALLED_PATH, PREFERENCE_NAME


class VibrelPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    host_path: bpy.props.StringProperty(
        name=PREFERENCE_NAME,
        description="The vibrel-host program that runs the plug-in; empty for "
        f"{INSTALLED_PATH} or the one on PATH",
        subtype="FILE_PATH",
        default="",
    )

    def draw(self, context: bpy.types.Context) -> None:
        self.layout.prop(self, "host_path")


def configured_host(context: bpy.types.Context) -> str:
    """The configured path, or "" when the add-on has no preferences (run
    from a folder instead of installed)."""
    addon = context.preferences.addons.get(__package__)
    return addon.preferences.host_path if addon is not None else ""


classes = (VibrelPreferences,)
