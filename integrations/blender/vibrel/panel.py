# The "Vibrel" tab of the 3D view's sidebar: a rig's settings, the buttons,
# and what the plug-in computed. Labels stand in a column of their own, in
# words short enough for the sidebar's default width.

from typing import Optional

import bpy

from .settings import VibrelSettings, master_names

# Short, for the narrow results box.
QUANTITY_LABELS = {
    "mass": "Mass",
    "weight_deflection": "Deflection",
    "spring_constant": "k",
}


def vibrel_armature(context: bpy.types.Context) -> Optional[bpy.types.Object]:
    obj = context.active_object
    return obj if obj is not None and obj.type == "ARMATURE" else None


def _field(layout: bpy.types.UILayout, settings: VibrelSettings, name: str, label: str,
           enabled: bool = True) -> None:
    split = layout.split(factor=0.45, align=True)
    split.enabled = enabled
    split.label(text=label)
    split.prop(settings, name, text="")


class VIBREL_PT_settings(bpy.types.Panel):
    bl_label = "Vibrel Spring"
    bl_idname = "VIBREL_PT_settings"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Vibrel"

    @classmethod
    def poll(cls, context: bpy.types.Context) -> bool:
        return vibrel_armature(context) is not None

    def draw(self, context: bpy.types.Context) -> None:
        layout = self.layout
        settings = vibrel_armature(context).data.vibrel
        col = layout.column(align=True)
        _field(col, settings, "mass", "Mass (kg)")
        _field(col, settings, "weight_deflection", "Deflection")
        _field(col, settings, "spring_constant", "k (N/m)")
        _field(col, settings, "damping", "Damping")
        col = layout.column(align=True)
        _field(col, settings, "extra_deflection", "Extra")
        col.row().prop(settings, "extra_direction", expand=True)
        row = layout.row()
        row.enabled = settings.extra_deflection != 0.0
        row.prop(settings, "consider_weight_deflection", text="Add Weight Deflection")
        layout.row().prop(settings, "attach", expand=True)
        layout.prop(settings, "follow_master")
        _field(layout, settings, "sideways_stiffness", "Sideways k (N/m)",
               enabled=settings.follow_master)
        col = layout.column(align=True)
        _field(col, settings, "begin_frame", "Begin")
        col.prop(settings, "stop_at_end")
        _field(col, settings, "end_frame", "End", enabled=settings.stop_at_end)
        if len(master_names(settings.id_data)) > 1:
            col = layout.column(align=True)
            col.prop(settings, "all_springs", text="All Springs")
            row = col.row()
            row.enabled = not settings.all_springs
            row.prop(settings, "spring", text="")
        row = layout.row(align=True)
        row.operator("vibrel.calculate", icon="PLAY")
        row.operator("vibrel.bake", icon="KEYFRAME_HLT")
        layout.prop(settings, "auto_bake")
        if settings.auto_bake and settings.auto_bake_problem:
            layout.label(text=settings.auto_bake_problem, icon="ERROR")
        draw_results(layout, settings)


def draw_results(layout: bpy.types.UILayout, settings: VibrelSettings) -> None:
    if not settings.computed:
        return
    box = layout.box()
    rows = [
        ("Derived", QUANTITY_LABELS.get(settings.derived, "")),
        ("Half Period", f"{settings.half_period_frames:.6g} frames"),
        ("Settles", f"frame {settings.settle_frame:.6g}"),
        ("Peak", f"{settings.peak_offset * 100.0:.4g} cm" if settings.peak_offset else "-"),
        ("Travel Limit", f"{settings.travel_limit * 100.0:.6g} cm"),
    ]
    col = box.column(align=True)
    for name, value in rows:
        split = col.split(factor=0.45)
        split.label(text=name)
        split.label(text=value)
    if settings.warning:
        for text in settings.warning.split("; "):
            col.label(text=text, icon="ERROR")


classes = (VIBREL_PT_settings,)
