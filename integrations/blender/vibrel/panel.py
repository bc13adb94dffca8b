# The settings of a rig, kept on its armature (and so in the .blend file),
# and the "Vibrel" tab of the 3D view's sidebar that shows them with what the
# plug-in computed.

import bpy

from . import runner

STATIC_QUANTITIES = ("mass", "weight_deflection", "spring_constant")
# Short, for the narrow results box.
QUANTITY_LABELS = {
    "mass": "Mass",
    "weight_deflection": "Deflection",
    "spring_constant": "Spring Const.",
}
MAX_ENTRY = 1.0e9
MAX_LENGTH = 1.0e4  # m
MAX_FRAME = 1.0e7

# Set while the add-on writes a derived value back, which is no user's edit.
_writing_back = False


def _edited(quantity):
    def update(self, context):
        if _writing_back:
            return
        latest = max(getattr(self, q + "_edit") for q in STATIC_QUANTITIES)
        setattr(self, quantity + "_edit", latest + 1)

    return update


def master_names(armature):
    """The rig's springs by the naming convention, in ascending number."""
    names = []
    while armature.bones.get(f"FMaster_{len(names) + 1}") is not None:
        names.append(f"FMaster_{len(names) + 1}")
    return names


_spring_items = []  # Blender needs the items' strings kept alive


def _springs(self, context):
    global _spring_items
    armature = self.id_data
    names = master_names(armature) if isinstance(armature, bpy.types.Armature) else []
    _spring_items = [(name, name, f"Animate {name}'s spring") for name in names] or [
        ("NONE", "No springs", "The armature has no FMaster_1")
    ]
    return _spring_items


class VibrelSettings(bpy.types.PropertyGroup):
    mass: bpy.props.FloatProperty(name="Mass", description="Mass in kg", min=0.0,
                                  max=MAX_ENTRY, precision=4, update=_edited("mass"))
    weight_deflection: bpy.props.FloatProperty(
        name="Weight Deflection", description="Static deflection under the mass", min=0.0,
        max=MAX_LENGTH, precision=4, subtype="DISTANCE", unit="LENGTH",
        update=_edited("weight_deflection"))
    spring_constant: bpy.props.FloatProperty(
        name="Spring Constant", description="Spring constant in N/m", min=0.0, max=MAX_ENTRY,
        precision=4, update=_edited("spring_constant"))
    damping: bpy.props.FloatProperty(name="Damping", description="Damping constant in kg/s",
                                     default=2.0, min=0.0, max=MAX_ENTRY, precision=4)
    extra_deflection: bpy.props.FloatProperty(
        name="Extra Deflection", description="Extra deflection the motion starts with",
        min=0.0, max=MAX_LENGTH, precision=4, subtype="DISTANCE", unit="LENGTH")
    extra_direction: bpy.props.EnumProperty(
        name="Direction", items=[("UP", "Up", "The motion starts above rest"),
                                 ("DOWN", "Down", "The motion starts below rest")])
    attach: bpy.props.EnumProperty(
        name="Attach", description="Where the model hangs",
        items=[("TOP", "Top", "The model hangs at the top"),
               ("BOTTOM", "Bottom", "The model stands at the bottom")], default="BOTTOM")
    consider_weight_deflection: bpy.props.BoolProperty(
        name="Consider Weight Deflection", default=True,
        description="The motion starts from the deflection under the weight as well")
    # Frame 0, as the plug-in starts: the same fields give the same keys here
    # as on vibrel-host's command line.
    begin_frame: bpy.props.FloatProperty(name="Begin at Frame", default=0.0, min=0.0,
                                         max=MAX_FRAME)
    end_frame: bpy.props.FloatProperty(name="End at Frame", default=250.0, min=0.0,
                                       max=MAX_FRAME)
    stop_at_end: bpy.props.BoolProperty(name="Stop at End", description="Keys end at the end "
                                        "frame")
    all_springs: bpy.props.BoolProperty(name="All Springs the Same",
                                        description="Animate every spring of the rig")
    spring: bpy.props.EnumProperty(name="Spring", items=_springs,
                                   description="The spring to animate")

    # When each of mass, weight deflection and spring constant was last
    # edited (0: never): the last two edited give the third.
    mass_edit: bpy.props.IntProperty(options={"HIDDEN"})
    weight_deflection_edit: bpy.props.IntProperty(options={"HIDDEN"})
    spring_constant_edit: bpy.props.IntProperty(options={"HIDDEN"})

    # What the plug-in computed last.
    computed: bpy.props.BoolProperty(options={"HIDDEN"})
    derived: bpy.props.StringProperty(options={"HIDDEN"})
    half_period_frames: bpy.props.FloatProperty(options={"HIDDEN"})
    settle_frame: bpy.props.FloatProperty(options={"HIDDEN"})
    maximum_deflection: bpy.props.FloatProperty(options={"HIDDEN"}, subtype="DISTANCE",
                                                unit="LENGTH")
    warning: bpy.props.StringProperty(options={"HIDDEN"})
    # The bones the last bake keyed, one name a line.
    baked_bones: bpy.props.StringProperty(options={"HIDDEN"})

    def edit_order(self):
        return tuple(sorted(STATIC_QUANTITIES, key=lambda q: getattr(self, q + "_edit")))

    def fields(self):
        names = master_names(self.id_data)
        spring = self.spring if self.spring in names else ""
        return runner.Fields(
            mass_kg=self.mass,
            weight_deflection_m=self.weight_deflection,
            spring_constant=self.spring_constant,
            damping=self.damping,
            extra_deflection_m=self.extra_deflection * (-1.0 if self.extra_direction == "DOWN"
                                                        else 1.0),
            attach_top=self.attach == "TOP",
            consider_weight_deflection=self.consider_weight_deflection,
            begin_frame=self.begin_frame,
            end_frame=self.end_frame,
            stop_at_end=self.stop_at_end,
            all_springs=self.all_springs,
            spring=spring,
            multiple_springs=len(names) > 1,
            edit_order=self.edit_order(),
        )

    def show_results(self, params, rate, messages):
        """Takes what the plug-in computed: the derived quantity goes into
        its field, as the dialog shows it."""
        global _writing_back
        derived = self.edit_order()[0]
        value = {
            "mass": params.get("massKg", 0.0),
            # As the dialog shows it: OK signs the stored one.
            "weight_deflection": abs(params.get("signedWeightDeflection", 0.0)) / 100.0,
            "spring_constant": params.get("springConstant", 0.0),
        }[derived]
        _writing_back = True
        try:
            setattr(self, derived, value)
        finally:
            _writing_back = False
        frames_per_tick = rate / 135000.0
        self.computed = True
        self.derived = derived
        self.half_period_frames = params.get("halfPeriod", 0) * frames_per_tick
        self.settle_frame = params.get("settleTime", 0) * frames_per_tick
        self.maximum_deflection = params.get("maximumDeflection", 0.0) / 100.0
        self.warning = "; ".join(m.text for m in messages)


def vibrel_armature(context):
    obj = context.active_object
    return obj if obj is not None and obj.type == "ARMATURE" else None


class VIBREL_PT_settings(bpy.types.Panel):
    bl_label = "Vibrel Spring"
    bl_idname = "VIBREL_PT_settings"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Vibrel"

    @classmethod
    def poll(cls, context):
        return vibrel_armature(context) is not None

    def draw(self, context):
        layout = self.layout
        # Labels inside the fields: the sidebar is narrow.
        layout.use_property_split = False
        settings = vibrel_armature(context).data.vibrel
        col = layout.column(align=True)
        col.prop(settings, "mass", text="Mass (kg)")
        col.prop(settings, "weight_deflection")
        col.prop(settings, "spring_constant", text="Spring Constant (N/m)")
        col.prop(settings, "damping", text="Damping (kg/s)")
        col = layout.column(align=True)
        col.prop(settings, "extra_deflection")
        col.row().prop(settings, "extra_direction", expand=True)
        row = layout.row()
        row.enabled = settings.extra_deflection != 0.0
        row.prop(settings, "consider_weight_deflection")
        layout.row().prop(settings, "attach", expand=True)
        col = layout.column(align=True)
        col.prop(settings, "begin_frame")
        col.prop(settings, "stop_at_end")
        row = col.row()
        row.enabled = settings.stop_at_end
        row.prop(settings, "end_frame")
        if len(master_names(settings.id_data)) > 1:
            col = layout.column(align=True)
            col.prop(settings, "all_springs")
            row = col.row()
            row.enabled = not settings.all_springs
            row.prop(settings, "spring")
        row = layout.row(align=True)
        row.operator("vibrel.calculate", icon="PLAY")
        row.operator("vibrel.bake", icon="KEYFRAME_HLT")
        draw_results(layout, settings)


def draw_results(layout, settings):
    if not settings.computed:
        return
    box = layout.box()
    rows = [
        ("Derived", QUANTITY_LABELS.get(settings.derived, "")),
        ("Half Period", f"{settings.half_period_frames:.6g} frames"),
        ("Settles At", f"frame {settings.settle_frame:.6g}"),
        ("Max. Defl.", f"{settings.maximum_deflection * 100.0:.6g} cm"),
    ]
    col = box.column(align=True)
    for name, value in rows:
        split = col.split(factor=0.45)
        split.label(text=name)
        split.label(text=value)
    if settings.warning:
        col.label(text=settings.warning, icon="ERROR")


classes = (VibrelSettings, VIBREL_PT_settings)


def register():
    bpy.types.Armature.vibrel = bpy.props.PointerProperty(type=VibrelSettings)


def unregister():
    del bpy.types.Armature.vibrel
