# The settings of a rig, kept on its armature (and so in the .blend file),
# with what the plug-in computed at the last Calculate or Bake. A new rig
# starts from what a fresh settings file gives in vibrel-host, so that its
# first Bake bakes.

from collections.abc import Callable
from typing import Any, Optional

import bpy

from .hostio import runner
from .hostio.contract import (CENTIMETRES_PER_METRE, PARAM_HALF_PERIOD, PARAM_MASS,
                              PARAM_MAXIMUM_DEFLECTION, PARAM_SETTLE_TIME,
                              PARAM_SIGNED_WEIGHT_DEFLECTION, PARAM_SPRING_CONSTANT,
                              TICKS_PER_SECOND, master_name)
# vibrel-host's fresh settings: 1 kg on 980.665 N/m, which sags 1 cm, and a
# damping of 2 kg/s, as the build writes them from the plug-in's table.
from .hostio.shared_constants import (DEFAULT_DAMPING, DEFAULT_MASS, DEFAULT_SPRING_CONSTANT,
                                      DEFAULT_WEIGHT_DEFLECTION)

STATIC_QUANTITIES = ("mass", "weight_deflection", "spring_constant")
MAX_ENTRY = 1.0e9
MAX_LENGTH = 1.0e4  # m
MAX_FRAME = 1.0e7

# Set while the add-on writes a derived value back, which is no user's edit.
_writing_back = False
# Called with the settings after a user's edit of any field (Auto Bake).
on_edit: Optional[Callable[[Any], None]] = None


def _changed(self: "VibrelSettings", context: Optional[bpy.types.Context]) -> None:
    if not _writing_back and on_edit is not None:
        on_edit(self)


def _edited(quantity: str) -> Callable[["VibrelSettings", Optional[bpy.types.Context]], None]:
    def update(self: "VibrelSettings", context: Optional[bpy.types.Context]) -> None:
        if _writing_back:
            return
        latest = max(getattr(self, q + "_edit") for q in STATIC_QUANTITIES)
        setattr(self, quantity + "_edit", latest + 1)
        _changed(self, context)

    return update


def master_names(armature: bpy.types.Armature) -> list[str]:
    """The rig's springs by the naming convention, in ascending number."""
    names: list[str] = []
    while armature.bones.get(master_name(len(names) + 1)) is not None:
        names.append(master_name(len(names) + 1))
    return names


_spring_items: list[tuple[str, str, str]] = []  # Blender needs the strings kept alive


def _springs(self: "VibrelSettings",
             context: Optional[bpy.types.Context]) -> list[tuple[str, str, str]]:
    global _spring_items
    armature = self.id_data
    names = master_names(armature) if isinstance(armature, bpy.types.Armature) else []
    _spring_items = [(name, name, f"Animate {name}'s spring") for name in names] or [
        ("NONE", "No springs", "The armature has no FMaster_1")
    ]
    return _spring_items


class VibrelSettings(bpy.types.PropertyGroup):
    mass: bpy.props.FloatProperty(name="Mass", description="Mass in kg", min=0.0,
                                  default=DEFAULT_MASS, max=MAX_ENTRY, precision=4,
                                  update=_edited("mass"))
    weight_deflection: bpy.props.FloatProperty(
        name="Weight Deflection", description="Static deflection under the mass", min=0.0,
        default=DEFAULT_WEIGHT_DEFLECTION, max=MAX_LENGTH, precision=4, subtype="DISTANCE",
        unit="LENGTH", update=_edited("weight_deflection"))
    spring_constant: bpy.props.FloatProperty(
        name="Spring Constant", description="Spring constant in N/m", min=0.0, max=MAX_ENTRY,
        default=DEFAULT_SPRING_CONSTANT, precision=4, update=_edited("spring_constant"))
    damping: bpy.props.FloatProperty(name="Damping", description="Damping constant in kg/s",
                                     default=DEFAULT_DAMPING, min=0.0, max=MAX_ENTRY,
                                     precision=4, update=_changed)
    extra_deflection: bpy.props.FloatProperty(
        name="Extra Deflection", description="Extra deflection the motion starts with",
        min=0.0, max=MAX_LENGTH, precision=4, subtype="DISTANCE", unit="LENGTH",
        update=_changed)
    extra_direction: bpy.props.EnumProperty(
        name="Direction", items=[("UP", "Up", "The motion starts above rest"),
                                 ("DOWN", "Down", "The motion starts below rest")],
        update=_changed)
    attach: bpy.props.EnumProperty(
        name="Attach", description="Where the model hangs",
        items=[("TOP", "Top", "The model hangs at the top"),
               ("BOTTOM", "Bottom", "The model stands at the bottom")], default="BOTTOM",
        update=_changed)
    consider_weight_deflection: bpy.props.BoolProperty(
        name="Consider Weight Deflection", default=True, update=_changed,
        description="The motion starts from the deflection under the weight as well")
    # A new rig takes the scene's start and end (Add > Vibrel Spring).
    begin_frame: bpy.props.FloatProperty(name="Begin at Frame", default=1.0, min=0.0,
                                         max=MAX_FRAME, update=_changed)
    end_frame: bpy.props.FloatProperty(name="End at Frame", default=250.0, min=0.0,
                                       max=MAX_FRAME, update=_changed)
    stop_at_end: bpy.props.BoolProperty(name="Stop at End", update=_changed,
                                        description="Keys end at the end frame")
    all_springs: bpy.props.BoolProperty(name="All Springs the Same", default=True,
                                        update=_changed,
                                        description="Animate every spring of the rig")
    spring: bpy.props.EnumProperty(name="Spring", items=_springs, update=_changed,
                                   description="The spring to animate")
    follow_master: bpy.props.BoolProperty(
        name="Follow Master", update=_changed,
        description="Each spring answers its master's motion as the scene plays it (keys, "
        "drivers, parents and constraints), from the frame before Begin to the range's end")
    auto_bake: bpy.props.BoolProperty(
        name="Auto Bake", update=_changed,
        description="Bake again shortly after each change of a field, as Bake does")

    # Why the last Auto Bake made nothing ("" when it baked).
    auto_bake_problem: bpy.props.StringProperty(options={"HIDDEN"})

    # When each of mass, weight deflection and spring constant was last
    # edited (0: never): the last two edited give the third.
    mass_edit: bpy.props.IntProperty(options={"HIDDEN"})
    weight_deflection_edit: bpy.props.IntProperty(options={"HIDDEN"})
    spring_constant_edit: bpy.props.IntProperty(options={"HIDDEN"})

    # What the plug-in computed, shown under the fields.
    computed: bpy.props.BoolProperty(options={"HIDDEN"})
    derived: bpy.props.StringProperty(options={"HIDDEN"})
    half_period_frames: bpy.props.FloatProperty(options={"HIDDEN"})
    settle_frame: bpy.props.FloatProperty(options={"HIDDEN"})
    # How far the rig lets the moving end travel, and the largest offset
    # the last bake keyed (0 before a bake).
    travel_limit: bpy.props.FloatProperty(options={"HIDDEN"}, subtype="DISTANCE",
                                          unit="LENGTH")
    peak_offset: bpy.props.FloatProperty(options={"HIDDEN"}, subtype="DISTANCE",
                                         unit="LENGTH")
    warning: bpy.props.StringProperty(options={"HIDDEN"})
    # The bones the last bake keyed, one name a line.
    baked_bones: bpy.props.StringProperty(options={"HIDDEN"})
    # A digest of the masters' motion the last bake followed ("" without
    # Follow Master): Auto Bake bakes again only when it changes.
    followed_motion: bpy.props.StringProperty(options={"HIDDEN"})

    def edit_order(self) -> tuple[str, ...]:
        return tuple(sorted(STATIC_QUANTITIES, key=lambda q: getattr(self, q + "_edit")))

    def fields(self) -> runner.Fields:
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
            follow_master=self.follow_master,
            edit_order=self.edit_order(),
        )

    def show_results(self, outcome: runner.Outcome, rate: int,
                     peak_m: Optional[float] = None) -> None:
        """Takes what the plug-in computed: the derived quantity goes into
        its field, as the dialog shows it."""
        global _writing_back
        params = outcome.params
        derived = self.edit_order()[0]
        value = {
            "mass": params.get(PARAM_MASS, 0.0),
            # As the dialog shows it: OK signs the stored one.
            "weight_deflection": abs(params.get(PARAM_SIGNED_WEIGHT_DEFLECTION, 0.0))
            / CENTIMETRES_PER_METRE,
            "spring_constant": params.get(PARAM_SPRING_CONSTANT, 0.0),
        }[derived]
        frames_per_tick = rate / TICKS_PER_SECOND
        _writing_back = True
        try:
            setattr(self, derived, value)
            self.computed = True
            self.derived = derived
            self.half_period_frames = params.get(PARAM_HALF_PERIOD, 0) * frames_per_tick
            self.settle_frame = params.get(PARAM_SETTLE_TIME, 0) * frames_per_tick
            self.travel_limit = params.get(PARAM_MAXIMUM_DEFLECTION, 0.0) / CENTIMETRES_PER_METRE
            self.peak_offset = peak_m if peak_m is not None else 0.0
            self.warning = "; ".join([m.text for m in outcome.messages] + outcome.warnings)
        finally:
            _writing_back = False


classes = (VibrelSettings,)


def register() -> None:
    bpy.types.Armature.vibrel = bpy.props.PointerProperty(type=VibrelSettings)


def unregister() -> None:
    del bpy.types.Armature.vibrel
