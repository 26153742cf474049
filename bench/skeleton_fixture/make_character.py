#!/usr/bin/env python3
"""Writes the benchmark's mesh character, character.json and character.skel beside this
script, through tools/make_skeleton_fixture.py: 30 bones, 4 weighted meshes of 36 vertices
(each vertex on two bones of a chain), 2 regions and one two-bone IK leg; its "walk" turns
every chain bone along Bézier curves and moves the IK target."""
import json
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
bones = [{"name": "root"}, {"name": "hip", "parent": "root", "y": 60}]
chains = {"spine": ("hip", 90), "arm": ("spine2", 200), "hair": ("spine4", 120), "tail": ("hip", 250)}
for chain, (parent, angle) in chains.items():
    for i in range(5):
        bones.append({"name": f"{chain}{i}", "parent": parent if i == 0 else f"{chain}{i - 1}",
                      "x": 0 if i == 0 else 12, "rotation": angle if i == 0 else 5, "length": 12})
bones += [{"name": "thigh", "parent": "hip", "rotation": -90, "length": 30},
          {"name": "shin", "parent": "thigh", "x": 30, "length": 30},
          {"name": "foot", "parent": "shin", "x": 30},
          {"name": "target", "parent": "root", "x": 10, "y": 5},
          {"name": "head", "parent": "spine4", "x": 12}]
while len(bones) < 30:
    bones.append({"name": f"extra{len(bones)}", "parent": "hip", "x": len(bones)})
slots, attachments = [], {}
for chain in chains:
    slots.append({"name": chain, "bone": f"{chain}0", "attachment": chain})
    uvs, verts, tris = [], [], []
    columns = 12
    for c in range(columns):
        for r in range(3):
            u = c / (columns - 1)
            uvs += [u, r / 2]
            seg = min(int(u * 4), 3)
            f = u * 4 - seg
            x = u * 48
            y = (r - 1) * 6
            verts += [2, chains and bones.index(next(b for b in bones if b["name"] == f"{chain}{seg}")), x - seg * 12, y, 1 - f,
                      bones.index(next(b for b in bones if b["name"] == f"{chain}{seg + 1}")), x - (seg + 1) * 12, y, f]
    for c in range(columns - 1):
        for r in range(2):
            a = c * 3 + r
            tris += [a, a + 3, a + 1, a + 1, a + 3, a + 4]
    # The hull is the grid's border: 2 rows of columns and the 2 middle ends (26 of 36).
    attachments[chain] = {chain: {"type": "mesh", "path": "skin", "uvs": uvs, "triangles": tris, "vertices": verts,
                                  "hull": 2 * columns + 2, "width": 48, "height": 12}}
for name, bone in (("head", "head"), ("foot", "foot")):
    slots.append({"name": name, "bone": bone, "attachment": name})
    attachments[name] = {name: {"path": "skin", "width": 16, "height": 16}}
rotations = {}
for chain in chains:
    for i in range(5):
        rotations[f"{chain}{i}"] = {"rotate": [
            {"time": 0, "value": 0, "curve": [0.2, 0, 0.3, 15]},
            {"time": 0.5, "value": 15, "curve": [0.7, 15, 0.8, 0]},
            {"time": 1, "value": 0}]}
rotations["target"] = {"translate": [{"time": 0, "x": -10}, {"time": 0.5, "x": 10}, {"time": 1, "x": -10}]}
character = {"skeleton": {"spine": "4.2.0"}, "bones": bones, "slots": slots,
             "ik": [{"name": "leg", "bones": ["thigh", "shin"], "target": "target"}],
             "skins": [{"name": "default", "attachments": attachments}],
             "animations": {"walk": {"bones": rotations}}}
description = os.path.join(here, "character.description.json")
with open(description, "w", encoding="utf-8") as f:
    json.dump(character, f)
tool = os.path.join(here, "..", "..", "tools", "make_skeleton_fixture.py")
code = subprocess.call([sys.executable, tool, description, os.path.join(here, "character")])
os.remove(description)
sys.exit(code)
