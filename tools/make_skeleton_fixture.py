#!/usr/bin/env python3
"""Writes one skeleton as a JSON export and as a binary export from one description.

    tools/make_skeleton_fixture.py DESCRIPTION.json OUT_BASE [--version 4.2.0]

The description is a skeleton in the JSON export's shape (bones, slots, ik, transform,
path, physics, skins as a list, events, animations). OUT_BASE.json receives it again,
with the default skin first and the version set; OUT_BASE.skel receives the same skeleton
in the binary layout the skeleton tool itself writes for that version (4.2 or 4.1; see
src/sprites/skeleton/SkeletonBinary.h), with the nonessential data unless --essential.
Version 4.1 leaves out what that format lacks (the reference scale, physics constraints
and their keys, inherit keys).
"""

import argparse
import json
import struct
import sys

INHERITS = ["normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"]
BLENDS = ["normal", "additive", "multiply", "screen"]
TYPES = ["region", "boundingbox", "mesh", "linkedmesh", "path", "point", "clipping"]
SPACINGS = ["length", "fixed", "percent", "proportional"]
ROTATES = ["tangent", "chain", "chainScale"]
BONE_TIMELINES = {"rotate": (0, [("value", 0.0)]), "translate": (1, [("x", 0.0), ("y", 0.0)]),
                  "translatex": (2, [("value", 0.0)]), "translatey": (3, [("value", 0.0)]),
                  "scale": (4, [("x", 1.0), ("y", 1.0)]), "scalex": (5, [("value", 1.0)]),
                  "scaley": (6, [("value", 1.0)]), "shear": (7, [("x", 0.0), ("y", 0.0)]),
                  "shearx": (8, [("value", 0.0)]), "sheary": (9, [("value", 0.0)])}
SEQUENCE_MODES = ["hold", "once", "loop", "pingpong", "onceReverse", "loopReverse", "pingpongReverse"]
# The physics timelines' codes (3 is not used).
PHYSICS_TIMELINES = {"inertia": 0, "strength": 1, "damping": 2, "mass": 4, "wind": 5, "gravity": 6, "mix": 7,
                     "reset": 8}


class Writer:
    def __init__(self):
        self.out = bytearray()
        self.strings = []

    def byte(self, v):
        self.out += struct.pack(">B", v & 0xFF)

    def bool(self, v):
        self.byte(1 if v else 0)

    def short(self, v):
        self.out += struct.pack(">H", v & 0xFFFF)

    def int(self, v):
        self.out += struct.pack(">I", v & 0xFFFFFFFF)

    def float(self, v):
        self.out += struct.pack(">f", float(v))

    def varint(self, v):
        v &= 0xFFFFFFFF
        while True:
            b = v & 0x7F
            v >>= 7
            if v:
                self.byte(b | 0x80)
            else:
                self.byte(b)
                return

    def svarint(self, v):
        self.varint(((v << 1) ^ (v >> 31)) & 0xFFFFFFFF)

    def string(self, s):
        if s is None:
            self.varint(0)
            return
        data = s.encode("utf-8")
        self.varint(len(data) + 1)
        self.out += data

    def ref(self, s):
        if s is None:
            self.varint(0)
            return
        if s not in self.strings:
            self.strings.append(s)
        self.varint(self.strings.index(s) + 1)

    def rgba(self, hex_text, default="ffffffff"):
        text = hex_text or default
        if len(text) == 6:
            text += "ff"
        self.int(int(text, 16))


def color_bytes(text, alpha):
    text = text or ("ffffffff" if alpha else "ffffff")
    values = [int(text[i:i + 2], 16) for i in range(0, len(text), 2)]
    if alpha and len(values) == 3:
        values.append(255)
    return values[:4] if alpha else values[:3]


def write_binary(sk, v42, nonessential=True):
    """The skeleton in the tool's binary layout of version 4.2 (v42) or 4.1."""
    w = Writer()
    bone_index = {b["name"]: i for i, b in enumerate(sk.get("bones", []))}
    slots = sk.get("slots", [])
    slot_index = {s["name"]: i for i, s in enumerate(slots)}
    skins = sk.get("skins", [])
    # Skins in the order they are written: the default one first, when it has attachments.
    default = next((s for s in skins if s["name"] == "default"), None)
    if default is not None and not default.get("attachments"):
        default = None
    named = [s for s in skins if s["name"] != "default"]
    written_skins = ([default] if default else []) + named
    skin_index = {s["name"]: i for i, s in enumerate(written_skins)}
    events = sorted(sk.get("events", {}).items())
    event_index = {name: i for i, (name, _) in enumerate(events)}

    def floats(values):
        for v in values:
            w.float(v)

    def vertex_list(a, count):
        """The vertices of count vertices; true when weighted (the flag is written by the caller)."""
        verts = a.get("vertices", [])
        if len(verts) == count * 2:
            floats(verts)
            return
        i = 0
        for _ in range(count):
            n = int(verts[i])
            i += 1
            w.varint(n)
            for _ in range(n):
                w.varint(int(verts[i]))
                floats(verts[i + 1:i + 4])
                i += 4

    def weighted(a, count):
        return len(a.get("vertices", [])) != count * 2

    def sequence(seq):
        for k, d in (("count", 0), ("start", 1), ("digits", 0), ("setup", 0)):
            w.varint(seq.get(k, d))

    def path_rest(a):
        vertex_list(a, a["vertexCount"])
        floats(a.get("lengths", []))
        if nonessential:
            w.rgba(a.get("color"))

    def point(a):
        floats((a.get("rotation", 0), a.get("x", 0), a.get("y", 0)))
        if nonessential:
            w.rgba(a.get("color"))

    def attachment41(key, a):
        t = a.get("type", "region")
        w.ref(a.get("name"))
        w.byte(TYPES.index(t))
        if t == "region":
            w.ref(a.get("path"))
            floats(a.get(k, d) for k, d in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1),
                                             ("width", 0), ("height", 0)))
            w.rgba(a.get("color"))
            w.bool("sequence" in a)
            if "sequence" in a:
                sequence(a["sequence"])
        elif t in ("boundingbox", "clipping"):
            if t == "clipping":
                w.varint(slot_index[a["end"]])
            w.varint(a["vertexCount"])
            w.bool(weighted(a, a["vertexCount"]))
            vertex_list(a, a["vertexCount"])
            if nonessential:
                w.rgba(a.get("color"))
        elif t == "mesh":
            w.ref(a.get("path"))
            w.rgba(a.get("color"))
            count = len(a["uvs"]) // 2
            w.varint(count)
            floats(a["uvs"])
            w.varint(len(a["triangles"]))
            for v in a["triangles"]:
                w.short(v)
            w.bool(weighted(a, count))
            vertex_list(a, count)
            w.varint(a.get("hull", 0))
            w.bool("sequence" in a)
            if "sequence" in a:
                sequence(a["sequence"])
            if nonessential:
                edges = a.get("edges", [])
                w.varint(len(edges))
                for e in edges:
                    w.short(e)
                w.float(a.get("width", 0))
                w.float(a.get("height", 0))
        elif t == "linkedmesh":
            w.ref(a.get("path"))
            w.rgba(a.get("color"))
            w.ref(a.get("skin"))
            w.ref(a.get("parent"))
            w.bool(a.get("timelines", True))
            w.bool("sequence" in a)
            if "sequence" in a:
                sequence(a["sequence"])
            if nonessential:
                w.float(a.get("width", 0))
                w.float(a.get("height", 0))
        elif t == "path":
            w.bool(a.get("closed", False))
            w.bool(a.get("constantSpeed", True))
            w.varint(a["vertexCount"])
            w.bool(weighted(a, a["vertexCount"]))
            path_rest(a)
        elif t == "point":
            point(a)

    def attachment42(key, a):
        # One byte: the type in bits 0-2, bit 3 a name other than the key, then per kind.
        t = a.get("type", "region")
        flags = TYPES.index(t)
        name = a.get("name")
        if name is not None and name != key:
            flags |= 8
        if t in ("region", "mesh", "linkedmesh"):
            if a.get("path") is not None:
                flags |= 16
            if a.get("color") is not None:
                flags |= 32
            if "sequence" in a:
                flags |= 64
            if t == "region" and a.get("rotation", 0) != 0:
                flags |= 128
            if t == "mesh" and weighted(a, len(a["uvs"]) // 2):
                flags |= 128
            if t == "linkedmesh" and a.get("timelines", True):
                flags |= 128
        elif t in ("boundingbox", "clipping"):
            if weighted(a, a["vertexCount"]):
                flags |= 16
        elif t == "path":
            flags |= (16 if a.get("closed", False) else 0) | (32 if a.get("constantSpeed", True) else 0)
            if weighted(a, a["vertexCount"]):
                flags |= 64
        w.byte(flags)
        if flags & 8:
            w.ref(name)
        if t in ("region", "mesh", "linkedmesh"):
            if flags & 16:
                w.ref(a["path"])
            if flags & 32:
                w.rgba(a["color"])
            if flags & 64:
                sequence(a["sequence"])
        if t == "region":
            if flags & 128:
                w.float(a["rotation"])
            floats(a.get(k, d) for k, d in (("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1), ("width", 0),
                                             ("height", 0)))
        elif t in ("boundingbox", "clipping"):
            if t == "clipping":
                w.varint(slot_index[a["end"]])
            w.varint(a["vertexCount"])
            vertex_list(a, a["vertexCount"])
            if nonessential:
                w.rgba(a.get("color"))
        elif t == "mesh":
            count = len(a["uvs"]) // 2
            hull = a.get("hull", 0)
            w.varint(hull)
            w.varint(count)
            vertex_list(a, count)
            floats(a["uvs"])
            # As many triangle indices as the hull and the points inside it make.
            if len(a["triangles"]) != (count * 2 - hull - 2) * 3:
                raise SystemExit(f"mesh {key}: {len(a['triangles'])} triangle indices, the tool writes "
                                 f"{(count * 2 - hull - 2) * 3} for {count} vertices and a hull of {hull}")
            for v in a["triangles"]:
                w.varint(v)
            if nonessential:
                edges = a.get("edges", [])
                w.varint(len(edges))
                for e in edges:
                    w.varint(e)
                w.float(a.get("width", 0))
                w.float(a.get("height", 0))
        elif t == "linkedmesh":
            w.varint(skin_index[a.get("skin", "default")])
            w.ref(a.get("parent"))
            if nonessential:
                w.float(a.get("width", 0))
                w.float(a.get("height", 0))
        elif t == "path":
            w.varint(a["vertexCount"])
            path_rest(a)
        elif t == "point":
            point(a)

    attachment = attachment42 if v42 else attachment41

    def skin_attachments(skin):
        entries = skin.get("attachments", {})
        w.varint(len(entries))
        for slot_name, named_attachments in entries.items():
            w.varint(slot_index[slot_name])
            w.varint(len(named_attachments))
            for key, a in named_attachments.items():
                w.ref(key)
                attachment(key, a)

    def curve(key, count):
        """The curve from key to the next: written after the next key's curved values."""
        c = key.get("curve")
        if c is None or c == "linear":
            w.byte(0)
        elif c == "stepped":
            w.byte(1)
        else:
            w.byte(2)
            floats(c[:count * 4])

    def bezier_count(keys):
        return sum(1 for k in keys if isinstance(k.get("curve"), list))

    def curved(keys, count, curved_values, stepped_values=None):
        """Keys of a timeline with count curved values: time and curved values, then the curve
        from the key before, then the stepped values."""
        w.varint(len(keys))
        w.varint(bezier_count(keys) * count)
        for i, key in enumerate(keys):
            w.float(key.get("time", 0))
            curved_values(key)
            if i > 0:
                curve(keys[i - 1], count)
            if stepped_values:
                stepped_values(key)

    def value_keys(keys, fields):
        curved(keys, len(fields), lambda key: floats(key.get(n, d) for n, d in fields))

    def ids(names, lst):
        return [[c["name"] for c in lst].index(n) for n in names]

    # The body is written first so the string table can precede it.
    bones = sk.get("bones", [])
    w.varint(len(bones))
    for i, b in enumerate(bones):
        w.string(b["name"])
        if i:
            w.varint(bone_index[b["parent"]])
        floats(b.get(k, d) for k, d in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1),
                                         ("shearX", 0), ("shearY", 0), ("length", 0)))
        w.varint(INHERITS.index(b.get("inherit", b.get("transform", "normal"))))
        w.bool(b.get("skin", False))
        if nonessential:
            w.int(0x989898FF)
            if v42:
                w.string(b.get("icon"))
                w.bool(b.get("visible", True))
    w.varint(len(slots))
    for s in slots:
        w.string(s["name"])
        w.varint(bone_index[s["bone"]])
        w.rgba(s.get("color"))
        w.int(int(s["dark"], 16) if "dark" in s else 0xFFFFFFFF)
        w.ref(s.get("attachment"))
        w.varint(BLENDS.index(s.get("blend", "normal")))
        if v42 and nonessential:
            w.bool(s.get("visible", True))

    def constraint_start(c, bones_key="bones"):
        w.string(c["name"])
        w.varint(c.get("order", 0))

    def bone_list(names):
        w.varint(len(names))
        for b in names:
            w.varint(bone_index[b])

    ik = sk.get("ik", [])
    w.varint(len(ik))
    for c in ik:
        constraint_start(c)
        if not v42:
            w.bool(c.get("skin", False))
        bone_list(c["bones"])
        w.varint(bone_index[c["target"]])
        mix = c.get("mix", 1)
        softness = c.get("softness", 0)
        if v42:
            flags = (1 if c.get("skin", False) else 0) | (2 if c.get("bendPositive", True) else 0)
            flags |= (4 if c.get("compress", False) else 0) | (8 if c.get("stretch", False) else 0)
            flags |= 16 if c.get("uniform", False) else 0
            flags |= (32 if mix != 0 else 0) | (64 if mix != 1 else 0) | (128 if softness != 0 else 0)
            w.byte(flags)
            if mix != 0 and mix != 1:
                w.float(mix)
            if softness != 0:
                w.float(softness)
        else:
            w.float(mix)
            w.float(softness)
            w.byte(1 if c.get("bendPositive", True) else 0xFF)
            w.bool(c.get("compress", False))
            w.bool(c.get("stretch", False))
            w.bool(c.get("uniform", False))
    transform = sk.get("transform", [])
    w.varint(len(transform))
    for c in transform:
        constraint_start(c)
        if not v42:
            w.bool(c.get("skin", False))
        bone_list(c["bones"])
        w.varint(bone_index[c["target"]])
        mix_x = c.get("mixX", 1)
        mix_scale_x = c.get("mixScaleX", 1)
        values = (c.get("rotation", 0), c.get("x", 0), c.get("y", 0), c.get("scaleX", 0), c.get("scaleY", 0),
                  c.get("shearY", 0), c.get("mixRotate", 1), mix_x, c.get("mixY", mix_x), mix_scale_x,
                  c.get("mixScaleY", mix_scale_x), c.get("mixShearY", 1))
        if v42:
            # Flags say which values are written; the others are 0.
            flags = (1 if c.get("skin", False) else 0) | (2 if c.get("local", False) else 0)
            flags |= 4 if c.get("relative", False) else 0
            for k in range(5):
                flags |= (8 << k) if values[k] != 0 else 0
            w.byte(flags)
            floats(v for v in values[:5] if v != 0)
            more = 0
            for k in range(7):
                more |= (1 << k) if values[5 + k] != 0 else 0
            w.byte(more)
            floats(v for v in values[5:] if v != 0)
        else:
            w.bool(c.get("local", False))
            w.bool(c.get("relative", False))
            floats(values)
    paths = sk.get("path", [])
    w.varint(len(paths))
    for c in paths:
        constraint_start(c)
        w.bool(c.get("skin", False))
        bone_list(c["bones"])
        w.varint(slot_index[c["target"]])
        position = 0 if c.get("positionMode", "percent") == "fixed" else 1
        spacing = SPACINGS.index(c.get("spacingMode", "length"))
        rotate = ROTATES.index(c.get("rotateMode", "tangent"))
        rotation = c.get("rotation", 0)
        if v42:
            w.byte(position | (spacing << 1) | (rotate << 3) | (128 if rotation != 0 else 0))
            if rotation != 0:
                w.float(rotation)
        else:
            w.varint(position)
            w.varint(spacing)
            w.varint(rotate)
            w.float(rotation)
        mix_x = c.get("mixX", 1)
        floats((c.get("position", 0), c.get("spacing", 0), c.get("mixRotate", 1), mix_x, c.get("mixY", mix_x)))
    physics = sk.get("physics", []) if v42 else []
    if v42:
        w.varint(len(physics))
        for c in physics:
            constraint_start(c)
            w.varint(bone_index[c["bone"]])
            moved = [c.get(k, 0) for k in ("x", "y", "rotate", "scaleX", "shearX")]
            limit = c.get("limit", 5000)
            mass = c.get("mass", 1)
            flags = 1 if c.get("skin", False) else 0
            for k in range(5):
                flags |= (2 << k) if moved[k] != 0 else 0
            flags |= (64 if limit != 5000 else 0) | (128 if mass != 1 else 0)
            w.byte(flags)
            floats(v for v in moved if v != 0)
            if limit != 5000:
                w.float(limit)
            w.byte(int(c.get("fps", 60)))
            floats((c.get("inertia", 1), c.get("strength", 100), c.get("damping", 1)))
            if mass != 1:
                w.float(1 / mass)
            floats((c.get("wind", 0), c.get("gravity", 0)))
            mix = c.get("mix", 1)
            globals_ = 0
            for k, name in enumerate(("inertiaGlobal", "strengthGlobal", "dampingGlobal", "massGlobal", "windGlobal",
                                      "gravityGlobal", "mixGlobal")):
                globals_ |= (1 << k) if c.get(name, False) else 0
            w.byte(globals_ | (128 if mix != 1 else 0))
            if mix != 1:
                w.float(mix)
    if default:
        skin_attachments(default)
    else:
        w.varint(0)
    w.varint(len(named))
    for s in named:
        if v42:
            w.string(s["name"])
            if nonessential:
                w.int(0x99999999)
        else:
            w.ref(s["name"])
        bone_list(s.get("bones", []))
        for kind, lst in (("ik", ik), ("transform", transform), ("path", paths)) + ((("physics", physics),) if v42 else ()):
            chosen = ids(s.get(kind, []), lst)
            w.varint(len(chosen))
            for n in chosen:
                w.varint(n)
        skin_attachments(s)
    w.varint(len(events))
    for name, e in events:
        if v42:
            w.string(name)
        else:
            w.ref(name)
        w.svarint(int(e.get("int", 0)))
        w.float(e.get("float", 0))
        w.string(e.get("string", ""))
        w.string(e.get("audio"))
        if e.get("audio"):
            w.float(e.get("volume", 1))
            w.float(e.get("balance", 0))
    animations = sorted(sk.get("animations", {}).items())
    w.varint(len(animations))
    for name, anim in animations:
        w.string(name)
        w.varint(0)
        slot_tl = anim.get("slots", {})
        w.varint(len(slot_tl))
        for slot_name, tls in slot_tl.items():
            w.varint(slot_index[slot_name])
            w.varint(len(tls))
            for kind, keys in tls.items():
                if kind == "attachment":
                    w.byte(0)
                    w.varint(len(keys))
                    for key in keys:
                        w.float(key.get("time", 0))
                        w.ref(key.get("name"))
                    continue
                code = ["rgba", "rgb", "rgba2", "rgb2", "alpha"].index(kind) + 1
                w.byte(code)
                alpha = kind in ("rgba", "rgba2")
                two = kind.endswith("2")

                def channels(key, alpha=alpha, two=two, kind=kind):
                    if kind == "alpha":
                        return [round(key.get("value", 1) * 255)]
                    values = color_bytes(key.get("light" if two else "color"), alpha)
                    if two:
                        values += color_bytes(key.get("dark"), False)
                    return values

                count = len(channels({}))
                curved(keys, count, lambda key, channels=channels: [w.byte(v) for v in channels(key)])
        bone_tl = anim.get("bones", {})
        w.varint(len(bone_tl))
        for bone_name, tls in bone_tl.items():
            w.varint(bone_index[bone_name])
            w.varint(len(tls))
            for kind, keys in tls.items():
                if kind == "inherit":
                    w.byte(10)
                    w.varint(len(keys))
                    for key in keys:
                        w.float(key.get("time", 0))
                        w.byte(INHERITS.index(key.get("inherit", "normal")))
                    continue
                code, fields = BONE_TIMELINES[kind]
                w.byte(code)
                value_keys(keys, fields)
        ik_tl = anim.get("ik", {})
        w.varint(len(ik_tl))
        for name2, keys in ik_tl.items():
            w.varint(ids([name2], ik)[0])
            if not v42:
                curved(keys, 2, lambda key: floats((key.get("mix", 1), key.get("softness", 0))),
                       lambda key: (w.byte(1 if key.get("bendPositive", True) else 0xFF),
                                    w.bool(key.get("compress", False)), w.bool(key.get("stretch", False))))
                continue
            # Per key a byte of flags (with the curve from the key before), the time, the mix
            # and the softness where they differ from the defaults.
            w.varint(len(keys))
            w.varint(bezier_count(keys) * 2)
            for i, key in enumerate(keys):
                mix = key.get("mix", 1)
                softness = key.get("softness", 0)
                flags = (1 if mix != 0 else 0) | (2 if mix not in (0, 1) else 0) | (4 if softness != 0 else 0)
                flags |= (8 if key.get("bendPositive", True) else 0) | (16 if key.get("compress", False) else 0)
                flags |= 32 if key.get("stretch", False) else 0
                before = keys[i - 1].get("curve") if i > 0 else None
                if before == "stepped":
                    flags |= 64
                elif isinstance(before, list):
                    flags |= 128
                w.byte(flags)
                w.float(key.get("time", 0))
                if mix not in (0, 1):
                    w.float(mix)
                if softness != 0:
                    w.float(softness)
                if isinstance(before, list):
                    floats(before[:8])
        tr_tl = anim.get("transform", {})
        w.varint(len(tr_tl))
        for name2, keys in tr_tl.items():
            w.varint(ids([name2], transform)[0])

            def tr_values(key):
                mx = key.get("mixX", 1)
                msx = key.get("mixScaleX", 1)
                floats((key.get("mixRotate", 1), mx, key.get("mixY", mx), msx, key.get("mixScaleY", msx),
                        key.get("mixShearY", 1)))

            curved(keys, 6, tr_values)
        path_tl = anim.get("path", {})
        w.varint(len(path_tl))
        for name2, tls in path_tl.items():
            w.varint(ids([name2], paths)[0])
            w.varint(len(tls))
            for kind, keys in tls.items():
                w.byte(["position", "spacing", "mix"].index(kind))
                if kind == "mix":
                    def mix_values(key):
                        mx = key.get("mixX", 1)
                        floats((key.get("mixRotate", 1), mx, key.get("mixY", mx)))

                    curved(keys, 3, mix_values)
                else:
                    value_keys(keys, [("value", 0.0)])
        if v42:
            ph_tl = anim.get("physics", {})
            w.varint(len(ph_tl))
            for name2, tls in ph_tl.items():
                w.varint(ids([name2], physics)[0] + 1 if name2 else 0)
                w.varint(len(tls))
                for kind, keys in tls.items():
                    w.byte(PHYSICS_TIMELINES[kind])
                    if kind == "reset":
                        w.varint(len(keys))
                        for key in keys:
                            w.float(key.get("time", 0))
                    else:
                        value_keys(keys, [("value", 0.0)])
        deform = anim.get("attachments", {})
        w.varint(len(deform))
        for skin_name, slot_map in deform.items():
            w.varint(skin_index[skin_name])
            w.varint(len(slot_map))
            for slot_name, att_map in slot_map.items():
                w.varint(slot_index[slot_name])
                w.varint(sum(len(tls) for tls in att_map.values()))
                for att_name, tls in att_map.items():
                    for kind, keys in tls.items():
                        w.ref(att_name)
                        if kind == "sequence":
                            w.byte(1)
                            w.varint(len(keys))
                            # A JSON key without a delay keeps the previous key's.
                            delay = 0
                            for key in keys:
                                w.float(key.get("time", 0))
                                mode = SEQUENCE_MODES.index(key.get("mode", "hold"))
                                w.int((key.get("index", 0) << 4) | mode)
                                delay = key.get("delay", delay)
                                w.float(delay)
                            continue
                        w.byte(0)

                        def deform_values(key):
                            verts = key.get("vertices", [])
                            w.varint(len(verts))
                            if verts:
                                w.varint(key.get("offset", 0))
                                floats(verts)

                        curved(keys, 1, lambda key: None, deform_values)
        order = anim.get("drawOrder", [])
        w.varint(len(order))
        for key in order:
            w.float(key.get("time", 0))
            offsets = key.get("offsets", [])
            w.varint(len(offsets))
            for o in offsets:
                w.varint(slot_index[o["slot"]])
                w.varint(o["offset"])
        ev = anim.get("events", [])
        w.varint(len(ev))
        for key in ev:
            data = dict(events)[key["name"]]
            w.float(key.get("time", 0))
            w.varint(event_index[key["name"]])
            w.svarint(int(key.get("int", data.get("int", 0))))
            w.float(key.get("float", data.get("float", 0)))
            w.bool("string" in key)
            if "string" in key:
                w.string(key["string"])
            if data.get("audio"):
                w.float(key.get("volume", data.get("volume", 1)))
                w.float(key.get("balance", data.get("balance", 0)))

    head = Writer()
    head.int(0x12345678)
    head.int(0x9ABCDEF0)
    info = sk["skeleton"]
    head.string(info["spine"])
    for k in ("x", "y", "width", "height"):
        head.float(info.get(k, 0))
    if v42:
        head.float(info.get("referenceScale", 100))
    head.bool(nonessential)
    if nonessential:
        head.float(info.get("fps", 30))
        head.string(info.get("images", "./images/"))
        head.string(info.get("audio", ""))
    head.varint(len(w.strings))
    for s in w.strings:
        head.string(s)
    return bytes(head.out + w.out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("description")
    parser.add_argument("out_base")
    parser.add_argument("--version", default=None)
    parser.add_argument("--essential", action="store_true",
                        help="leave out the nonessential data (editor colours, folders, mesh edges), as the tool "
                             "does when that export setting is off")
    args = parser.parse_args()
    with open(args.description, encoding="utf-8") as f:
        sk = json.load(f)
    sk.setdefault("skeleton", {})
    if args.version:
        sk["skeleton"]["spine"] = args.version
    sk["skeleton"].setdefault("spine", "4.2.0")
    v42 = sk["skeleton"]["spine"].startswith("4.2")
    if not v42:
        sk["skeleton"].pop("referenceScale", None)
        sk.pop("physics", None)
        for anim in sk.get("animations", {}).values():
            anim.pop("physics", None)
            for tls in anim.get("bones", {}).values():
                tls.pop("inherit", None)
            anim["bones"] = {name: tls for name, tls in anim.get("bones", {}).items() if tls}
    sk["skins"] = sorted(sk.get("skins", []), key=lambda s: s["name"] != "default")
    with open(args.out_base + ".json", "w", encoding="utf-8") as f:
        json.dump(sk, f, indent=1)
        f.write("\n")
    with open(args.out_base + ".skel", "wb") as f:
        f.write(write_binary(sk, v42, not args.essential))
    return 0


if __name__ == "__main__":
    sys.exit(main())
