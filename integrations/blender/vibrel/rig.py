# Add > Armature > Vibrel Spring: builds spring rigs directly with bpy, named
# as the plug-in's rig check expects, with an optional coil mesh skinned to
# the segments so that the viewport shows the baked stretch.
#
# Spring n is a root bone with the attach bones and the dummy, whose children
# are the segments from the lower attach bone to the upper (hostio/contract.py
# names them). Added with a bone of another armature active in pose mode, the
# rig hangs from that bone's tail, pointing along it, and is parented to the
# bone, so that the character carries the spring.

import math
from typing import Optional

import bpy
from mathutils import Matrix

from .hostio.contract import (dummy_name, lower_attach_name, master_name, segment_name,
                              upper_attach_name)
# vibrel-rig's limits and coil shape, as the build writes them from its C++.
from .hostio.shared_constants import (COIL_RADIUS_PER_HEIGHT, MAX_LENGTH, MAX_MESH_SEGMENTS,
                                      MAX_RIG_SEGMENTS, MAX_SEGMENTS, MAX_SPRINGS, MIN_HEIGHT,
                                      MIN_SEGMENTS, STEPS_PER_TURN, TUBE_SIDES, TURNS_PER_SEGMENT,
                                      WIRE_RADIUS_PER_COIL_RADIUS, WIRE_RADIUS_PER_PITCH)


def spring_x(springs: int, spacing: float, n: int) -> float:
    """Spring n's x: evenly spaced, centred around 0."""
    return (2 * n - springs - 1) * spacing / 2.0


def segment_z(height: float, segments: int, k: int) -> float:
    return height * (k - 1) / (segments - 1)


def rig_problem(springs: int, segments: int, mesh: bool) -> Optional[str]:
    """What is wrong with the sizes, or None."""
    total = springs * segments
    if total > MAX_RIG_SEGMENTS:
        return f"springs times segments must be at most {MAX_RIG_SEGMENTS}, not {total}"
    if mesh and total > MAX_MESH_SEGMENTS:
        return (f"with a coil, springs times segments must be at most {MAX_MESH_SEGMENTS}, "
                f"not {total}")
    return None


def add_bones(armature: bpy.types.Armature, springs: int, segments: int, height: float,
              spacing: float) -> None:
    """Adds every spring's bones; the armature must be in edit mode."""
    length = height / (2 * (segments - 1))
    bones = armature.edit_bones

    def bone(name: str, x: float, z: float,
             parent: Optional[bpy.types.EditBone]) -> bpy.types.EditBone:
        b = bones.new(name)
        b.head = (x, 0.0, z)
        b.tail = (x, 0.0, z + length)
        b.roll = 0.0
        b.parent = parent
        b.use_connect = False
        return b

    for n in range(1, springs + 1):
        x = spring_x(springs, spacing, n)
        master = bone(master_name(n), x, 0.0, None)
        bone(lower_attach_name(n), x, 0.0, master)
        bone(upper_attach_name(n), x, height, master)
        dummy = bone(dummy_name(n), x, 0.0, master)
        for k in range(1, segments + 1):
            bone(segment_name(k, n), x, segment_z(height, segments, k), dummy)


def coil_geometry(segments: int, height: float) -> tuple[list, list, list]:
    """Vertices and faces of one coil around x = 0, and each ring's two
    nearest segments with the upper one's weight."""
    turns = TURNS_PER_SEGMENT * (segments - 1)
    rings = turns * STEPS_PER_TURN + 1
    coil_radius = COIL_RADIUS_PER_HEIGHT * height
    pitch = height / turns
    wire = min(WIRE_RADIUS_PER_COIL_RADIUS * coil_radius, WIRE_RADIUS_PER_PITCH * pitch)
    rise = pitch / (2 * math.pi)
    tangent_length = math.hypot(coil_radius, rise)
    verts, weights = [], []
    for i in range(rings):
        t = i / (rings - 1)
        theta = 2 * math.pi * turns * t
        c, s = math.cos(theta), math.sin(theta)
        outward = (c, s, 0.0)
        tangent = (-coil_radius * s / tangent_length, coil_radius * c / tangent_length,
                   rise / tangent_length)
        across = (tangent[1] * outward[2] - tangent[2] * outward[1],
                  tangent[2] * outward[0] - tangent[0] * outward[2],
                  tangent[0] * outward[1] - tangent[1] * outward[0])
        centre = (coil_radius * c, coil_radius * s, height * t)
        for j in range(TUBE_SIDES):
            phi = 2 * math.pi * j / TUBE_SIDES
            verts.append(tuple(centre[a] + wire * (math.cos(phi) * outward[a]
                                                   + math.sin(phi) * across[a])
                               for a in range(3)))
        along = t * (segments - 1)
        below = min(int(along), segments - 2)
        weights.append((below + 1, along - below))  # 1-based lower segment
    faces = []
    for i in range(rings - 1):
        for j in range(TUBE_SIDES):
            a = i * TUBE_SIDES + j
            b = (i + 1) * TUBE_SIDES + j
            c = i * TUBE_SIDES + (j + 1) % TUBE_SIDES
            d = (i + 1) * TUBE_SIDES + (j + 1) % TUBE_SIDES
            faces.append((a, b, d, c))
    return verts, faces, weights


def add_coil(context: bpy.types.Context, rig: bpy.types.Object, n: int, springs: int,
             segments: int, height: float, spacing: float) -> bpy.types.Object:
    verts, faces, weights = coil_geometry(segments, height)
    x = spring_x(springs, spacing, n)
    mesh = bpy.data.meshes.new(f"Coil_{n}")
    mesh.from_pydata([(v[0] + x, v[1], v[2]) for v in verts], [], faces)
    mesh.update()
    coil = bpy.data.objects.new(f"Coil_{n}", mesh)
    context.collection.objects.link(coil)
    coil.parent = rig
    groups = [coil.vertex_groups.new(name=segment_name(k, n)) for k in range(1, segments + 1)]
    for ring, (lower, upper_weight) in enumerate(weights):
        indices = list(range(ring * TUBE_SIDES, (ring + 1) * TUBE_SIDES))
        if upper_weight < 1.0:
            groups[lower - 1].add(indices, 1.0 - upper_weight, "REPLACE")
        if upper_weight > 0.0:
            groups[lower].add(indices, upper_weight, "REPLACE")
    modifier = coil.modifiers.new("Armature", "ARMATURE")
    modifier.object = rig
    return coil


def active_pose_bone(context: bpy.types.Context) -> Optional[tuple[bpy.types.Object, str]]:
    """The armature and bone a new rig is carried by: the active bone in
    pose mode, else None."""
    obj = context.active_object
    if context.mode != "POSE" or obj is None or obj.type != "ARMATURE":
        return None
    bone = obj.data.bones.active
    return (obj, bone.name) if bone is not None else None


def parent_to_bone(context: bpy.types.Context, rig: bpy.types.Object,
                   carrier: tuple[bpy.types.Object, str]) -> None:
    """Hangs `rig` from the bone's tail, pointing along the bone (the rig's
    up is the bone's head-to-tail direction, its X the bone's X), where the
    bone stands at this frame, and makes the bone its parent as Ctrl P >
    Bone does, so that the character carries it from there on. The rig keeps
    its own size in the world, whatever the character's scale."""
    rig.parent, rig.parent_type, rig.parent_bone = carrier[0], "BONE", carrier[1]
    rig.matrix_parent_inverse.identity()
    rig.matrix_basis.identity()
    context.view_layer.update()
    # A bone's child sits at its tail in the bone's axes (Y along the bone).
    at_tail = rig.matrix_world.copy()
    location, rotation, _ = at_tail.decompose()
    along = Matrix.Rotation(-math.pi / 2.0, 4, "X")  # the rig's Z to the bone's Y
    wanted = Matrix.Translation(location) @ rotation.to_matrix().to_4x4() @ along
    rig.matrix_basis = at_tail.inverted() @ wanted
    context.view_layer.update()


def build(context: bpy.types.Context, springs: int, segments: int, height: float,
          spacing: float, mesh: bool,
          location: tuple[float, float, float] = (0.0, 0.0, 0.0)) -> bpy.types.Object:
    """Adds the rig (and coils) to the scene and makes the rig active; its
    keys begin and end where the scene's frames do."""
    armature = bpy.data.armatures.new("Vibrel Spring")
    rig = bpy.data.objects.new("Vibrel Spring", armature)
    rig.location = location
    context.collection.objects.link(rig)
    for other in context.selected_objects:
        other.select_set(False)
    context.view_layer.objects.active = rig
    rig.select_set(True)
    bpy.ops.object.mode_set(mode="EDIT")
    add_bones(armature, springs, segments, height, spacing)
    bpy.ops.object.mode_set(mode="OBJECT")
    if mesh:
        for n in range(1, springs + 1):
            add_coil(context, rig, n, springs, segments, height, spacing)
    settings = armature.vibrel
    settings.begin_frame = context.scene.frame_start
    settings.end_frame = context.scene.frame_end
    return rig


class VIBREL_OT_add_spring(bpy.types.Operator):
    """Add a spring rig that the Vibrel plug-in animates"""

    bl_idname = "object.vibrel_spring_add"
    bl_label = "Vibrel Spring"
    bl_options = {"REGISTER", "UNDO"}

    springs: bpy.props.IntProperty(name="Springs", default=1, min=1, max=MAX_SPRINGS)
    segments: bpy.props.IntProperty(name="Segments", default=5, min=MIN_SEGMENTS,
                                    max=MAX_SEGMENTS)
    height: bpy.props.FloatProperty(name="Height", default=0.5, min=MIN_HEIGHT, max=MAX_LENGTH,
                                    subtype="DISTANCE", unit="LENGTH")
    spacing: bpy.props.FloatProperty(name="Spacing", default=0.3, min=0.0, max=MAX_LENGTH,
                                     subtype="DISTANCE", unit="LENGTH",
                                     description="Distance between neighbouring springs along X")
    mesh: bpy.props.BoolProperty(name="Coil Mesh", default=True,
                                 description="A coil per spring, skinned to its segments")

    def execute(self, context: bpy.types.Context) -> set:
        problem = rig_problem(self.springs, self.segments, self.mesh)
        if problem:
            self.report({"ERROR"}, problem)
            return {"CANCELLED"}
        carrier = active_pose_bone(context)
        if context.mode != "OBJECT":
            bpy.ops.object.mode_set(mode="OBJECT")
        # At the 3D cursor, or hanging from the bone it is added to.
        location = (0.0, 0.0, 0.0) if carrier else tuple(context.scene.cursor.location)
        rig = build(context, self.springs, self.segments, self.height, self.spacing, self.mesh,
                    location)
        if carrier is not None:
            parent_to_bone(context, rig, carrier)
        return {"FINISHED"}


def menu_entry(self, context: bpy.types.Context) -> None:
    self.layout.operator(VIBREL_OT_add_spring.bl_idname, icon="FORCE_HARMONIC")


def pose_menu_entry(self, context: bpy.types.Context) -> None:
    # Pose mode has no Add menu; a spring carried by the active bone is added here.
    self.layout.separator()
    self.layout.operator(VIBREL_OT_add_spring.bl_idname, text="Add Vibrel Spring to Bone",
                         icon="FORCE_HARMONIC")


classes = (VIBREL_OT_add_spring,)


def register() -> None:
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.VIEW3D_MT_armature_add.append(menu_entry)
    bpy.types.VIEW3D_MT_pose.append(pose_menu_entry)


def unregister() -> None:
    bpy.types.VIEW3D_MT_pose.remove(pose_menu_entry)
    bpy.types.VIEW3D_MT_armature_add.remove(menu_entry)
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)
