# Writes the model test files that Blender's own glTF exporter makes: boxes placed by their
# nodes (moved, turned, scaled, parented), each box of one plain colour so that a test can
# find where it is drawn. Run with Debian's blender:
#
#   blender -b --factory-startup --python tools/model_fixtures/make_blender_fixtures.py -- tools/model_fixtures
#
# Positions, sizes and turns below are given in glTF's space (y up, z towards the viewer)
# and turned into Blender's (z up) here; the exporter turns them back.

import math
import os
import sys

import bpy

OUT = sys.argv[sys.argv.index("--") + 1]

RED = (1.0, 0.0, 0.0)
GREEN = (0.0, 1.0, 0.0)
BLUE = (0.0, 0.0, 1.0)
YELLOW = (1.0, 1.0, 0.0)


def to_blender(v):
    """A glTF position or axis (x, y, z) in Blender's space."""
    return (v[0], -v[2], v[1])


def size_in_blender(s):
    """A glTF size or scale (along x, y, z) in Blender's space."""
    return (s[0], s[2], s[1])


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def material(name, rgb):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    m.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (*rgb, 1.0)
    return m


def box(name, rgb, size, location=(0, 0, 0), turn_z=0.0, scale=(1, 1, 1), mesh_offset=(0, 0, 0), parent=None):
    """A box of the glTF size, its mesh moved by mesh_offset, its node at location, turned by
    turn_z degrees about glTF's z axis (counter-clockwise seen from the front) and scaled."""
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=(0, 0, 0))
    ob = bpy.context.active_object
    ob.name = name
    ob.data.name = name
    bs = size_in_blender(size)
    bo = to_blender(mesh_offset)
    for v in ob.data.vertices:
        v.co = (v.co.x * bs[0] + bo[0], v.co.y * bs[1] + bo[1], v.co.z * bs[2] + bo[2])
    ob.data.materials.append(material(name, rgb))
    if parent is not None:
        ob.parent = parent
        ob.matrix_parent_inverse.identity()
    ob.location = to_blender(location)
    # glTF's z is Blender's -y: a turn about it is the opposite turn about Blender's y.
    ob.rotation_mode = "XYZ"
    ob.rotation_euler = (0.0, -math.radians(turn_z), 0.0)
    ob.scale = size_in_blender(scale)
    return ob


def export(name):
    bpy.ops.export_scene.gltf(filepath=os.path.join(OUT, name), export_format="GLB", export_yup=True,
                              export_apply=False, export_animations=False, export_cameras=False,
                              export_lights=False)


# Several boxes in one scene: red moved up by its node, green moved right by its node, blue
# moved down and left in its mesh data with its node at the origin.
reset()
box("up", RED, (0.2, 0.2, 0.2), location=(0.0, 0.5, 0.0))
box("right", GREEN, (0.2, 0.2, 0.2), location=(0.5, 0.0, 0.0))
box("mesh_down_left", BLUE, (0.2, 0.2, 0.2), mesh_offset=(-0.5, -0.5, 0.0))
export("blender_moved.glb")

# A bar 0.6 long and 0.12 high, turned 45 degrees counter-clockwise about z by its node.
reset()
box("bar", RED, (0.6, 0.12, 0.12), turn_z=45.0)
export("blender_turned.glb")

# A box of 0.2, scaled by its node to 2 along x and 0.5 along y, moved up by 0.25.
reset()
box("wide", GREEN, (0.2, 0.2, 0.2), location=(0.0, 0.25, 0.0), scale=(2.0, 0.5, 1.0))
export("blender_scaled.glb")

# A parent chain: the red parent at (-0.5, 0) turned 90 degrees and scaled by 0.5; its green
# child 0.8 along the parent's x (so at (-0.5, 0.4)); the child's blue child 0.6 along the
# child's x, turned with it (so at (-0.5, 0.7)). Each box is 0.4 in its own units.
reset()
parent = box("parent", RED, (0.4, 0.4, 0.4), location=(-0.5, 0.0, 0.0), turn_z=90.0, scale=(0.5, 0.5, 0.5))
child = box("child", GREEN, (0.4, 0.4, 0.4), location=(0.8, 0.0, 0.0), parent=parent)
box("grandchild", BLUE, (0.4, 0.4, 0.4), location=(0.6, 0.0, 0.0), parent=child)
export("blender_parented.glb")
