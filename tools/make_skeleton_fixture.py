#!/usr/bin/env python3
"""Writes one skeleton as a JSON export and as a binary export from one description.

    tools/make_skeleton_fixture.py DESCRIPTION.json OUT_BASE [--version 4.2.0]

The description is a skeleton in the JSON export's shape (bones, slots, ik, transform,
path, physics, skins as a list, events, animations). OUT_BASE.json receives it again,
with the default skin first and the version set; OUT_BASE.skel receives the same skeleton
in the binary layout the engine reads (see src/sprites/skeleton/SkeletonBinary.h). Version
4.1 leaves out what that format lacks (the reference scale, physics constraints and their
keys; bone inherit modes are varints).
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
PHYSICS_TIMELINES = ["inertia", "strength", "damping", "mass", "wind", "gravity", "mix", "reset"]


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


def write_binary(sk, v42):
    w = Writer()
    bone_index = {b["name"]: i for i, b in enumerate(sk.get("bones", []))}
    slots = sk.get("slots", [])
    slot_index = {s["name"]: i for i, s in enumerate(slots)}
    skins = sk.get("skins", [])
    skin_index = {s["name"]: i for i, s in enumerate(skins)}
    events = sorted(sk.get("events", {}).items())
    event_index = {name: i for i, (name, _) in enumerate(events)}

    def vertices(a, count):
        verts = a.get("vertices", [])
        if len(verts) == count * 2:
            w.bool(False)
            for v in verts:
                w.float(v)
            return
        w.bool(True)
        i = 0
        for _ in range(count):
            n = int(verts[i])
            i += 1
            w.varint(n)
            for _ in range(n):
                w.varint(int(verts[i]))
                w.float(verts[i + 1])
                w.float(verts[i + 2])
                w.float(verts[i + 3])
                i += 4

    def sequence(seq):
        if not seq:
            w.bool(False)
            return
        w.bool(True)
        for k, d in (("count", 0), ("start", 1), ("digits", 0), ("setup", 0)):
            w.varint(seq.get(k, d))

    def attachment(key, a):
        t = a.get("type", "region")
        w.ref(a.get("name"))
        w.byte(TYPES.index(t))
        if t == "region":
            w.ref(a.get("path"))
            for k, d in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1), ("width", 0), ("height", 0)):
                w.float(a.get(k, d))
            w.rgba(a.get("color"))
            sequence(a.get("sequence"))
        elif t == "boundingbox":
            w.varint(a["vertexCount"])
            vertices(a, a["vertexCount"])
            w.rgba(a.get("color"))
        elif t == "mesh":
            w.ref(a.get("path"))
            w.rgba(a.get("color"))
            uvs = a["uvs"]
            w.varint(len(uvs) // 2)
            for v in uvs:
                w.float(v)
            w.varint(len(a["triangles"]))
            for v in a["triangles"]:
                w.short(v)
            vertices(a, len(uvs) // 2)
            w.varint(a.get("hull", 0))
            sequence(a.get("sequence"))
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
            sequence(a.get("sequence"))
            w.float(a.get("width", 0))
            w.float(a.get("height", 0))
        elif t == "path":
            w.bool(a.get("closed", False))
            w.bool(a.get("constantSpeed", True))
            w.varint(a["vertexCount"])
            vertices(a, a["vertexCount"])
            for length in a.get("lengths", []):
                w.float(length)
            w.rgba(a.get("color"))
        elif t == "point":
            w.float(a.get("rotation", 0))
            w.float(a.get("x", 0))
            w.float(a.get("y", 0))
            w.rgba(a.get("color"))
        elif t == "clipping":
            end = a.get("end")
            w.varint(slot_index[end] + 1 if end else 0)
            w.varint(a["vertexCount"])
            vertices(a, a["vertexCount"])
            w.rgba(a.get("color"))

    def skin_attachments(skin):
        entries = skin.get("attachments", {})
        w.varint(len(entries))
        for slot_name, named in entries.items():
            w.varint(slot_index[slot_name])
            w.varint(len(named))
            for key, a in named.items():
                w.ref(key)
                attachment(key, a)

    def curve(key, count):
        c = key.get("curve")
        if c is None or c == "linear":
            w.byte(0)
        elif c == "stepped":
            w.byte(1)
        else:
            w.byte(2)
            for v in c[:count * 4]:
                w.float(v)

    def curved(keys, fields, write_values=None):
        w.varint(len(keys))
        w.varint(sum(1 for k in keys if isinstance(k.get("curve"), list)))
        for i, key in enumerate(keys):
            w.float(key.get("time", 0))
            if write_values:
                write_values(key)
            else:
                for name, default in fields:
                    w.float(key.get(name, default))
            if i + 1 < len(keys):
                curve(key, len(fields))

    # The body is written first so the string table can precede it.
    body = w
    nonessential = True
    bones = sk.get("bones", [])
    body.varint(len(bones))
    for i, b in enumerate(bones):
        body.string(b["name"])
        if i:
            body.varint(bone_index[b["parent"]])
        for k, d in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1), ("shearX", 0), ("shearY", 0),
                     ("length", 0)):
            body.float(b.get(k, d))
        mode = INHERITS.index(b.get("inherit", b.get("transform", "normal")))
        if v42:
            body.byte(mode)
        else:
            body.varint(mode)
        body.bool(b.get("skin", False))
        body.int(0x989898FF)
        if v42:
            body.string(None)
            body.bool(True)
    body.varint(len(slots))
    for s in slots:
        body.string(s["name"])
        body.varint(bone_index[s["bone"]])
        body.rgba(s.get("color"))
        body.int(int(s["dark"], 16) if "dark" in s else 0xFFFFFFFF)
        body.ref(s.get("attachment"))
        body.varint(BLENDS.index(s.get("blend", "normal")))
        if v42:
            body.bool(True)
    ik = sk.get("ik", [])
    body.varint(len(ik))
    for c in ik:
        body.string(c["name"])
        body.varint(c.get("order", 0))
        body.bool(c.get("skin", False))
        body.varint(len(c["bones"]))
        for b in c["bones"]:
            body.varint(bone_index[b])
        body.varint(bone_index[c["target"]])
        body.float(c.get("mix", 1))
        body.float(c.get("softness", 0))
        body.byte(1 if c.get("bendPositive", True) else 0xFF)
        body.bool(c.get("compress", False))
        body.bool(c.get("stretch", False))
        body.bool(c.get("uniform", False))
    transform = sk.get("transform", [])
    body.varint(len(transform))
    for c in transform:
        body.string(c["name"])
        body.varint(c.get("order", 0))
        body.bool(c.get("skin", False))
        body.varint(len(c["bones"]))
        for b in c["bones"]:
            body.varint(bone_index[b])
        body.varint(bone_index[c["target"]])
        body.bool(c.get("local", False))
        body.bool(c.get("relative", False))
        mix_x = c.get("mixX", 1)
        mix_scale_x = c.get("mixScaleX", 1)
        for v in (c.get("rotation", 0), c.get("x", 0), c.get("y", 0), c.get("scaleX", 0), c.get("scaleY", 0),
                  c.get("shearY", 0), c.get("mixRotate", 1), mix_x, c.get("mixY", mix_x), mix_scale_x,
                  c.get("mixScaleY", mix_scale_x), c.get("mixShearY", 1)):
            body.float(v)
    paths = sk.get("path", [])
    body.varint(len(paths))
    for c in paths:
        body.string(c["name"])
        body.varint(c.get("order", 0))
        body.bool(c.get("skin", False))
        body.varint(len(c["bones"]))
        for b in c["bones"]:
            body.varint(bone_index[b])
        body.varint(slot_index[c["target"]])
        body.varint(0 if c.get("positionMode", "percent") == "fixed" else 1)
        body.varint(SPACINGS.index(c.get("spacingMode", "length")))
        body.varint(ROTATES.index(c.get("rotateMode", "tangent")))
        mix_x = c.get("mixX", 1)
        for v in (c.get("rotation", 0), c.get("position", 0), c.get("spacing", 0), c.get("mixRotate", 1), mix_x,
                  c.get("mixY", mix_x)):
            body.float(v)
    physics = sk.get("physics", []) if v42 else []
    if v42:
        body.varint(len(physics))
        for c in physics:
            body.string(c["name"])
            body.varint(c.get("order", 0))
            body.bool(c.get("skin", False))
            body.varint(bone_index[c["bone"]])
            for k, d in (("x", 0), ("y", 0), ("rotate", 0), ("scaleX", 0), ("shearX", 0), ("limit", 5000), ("fps", 60),
                         ("inertia", 1), ("strength", 100), ("damping", 1), ("mass", 1), ("wind", 0), ("gravity", 0),
                         ("mix", 1)):
                body.float(c.get(k, d))
    default = next((s for s in skins if s["name"] == "default"), None)
    if default:
        skin_attachments(default)
    else:
        body.varint(0)
    named = [s for s in skins if s["name"] != "default"]
    body.varint(len(named))
    for s in named:
        body.string(s["name"])
        body.varint(len(s.get("bones", [])))
        for b in s.get("bones", []):
            body.varint(bone_index[b])
        for kind, lst in (("ik", ik), ("transform", transform), ("path", paths)) + ((("physics", physics),) if v42 else ()):
            names = [c["name"] for c in lst]
            body.varint(len(s.get(kind, [])))
            for n in s.get(kind, []):
                body.varint(names.index(n))
        skin_attachments(s)
    body.varint(len(events))
    for name, e in events:
        body.string(name)
        body.svarint(int(e.get("int", 0)))
        body.float(e.get("float", 0))
        body.string(e.get("string", ""))
        body.string(e.get("audio", ""))
        if e.get("audio"):
            body.float(e.get("volume", 1))
            body.float(e.get("balance", 0))
    animations = sorted(sk.get("animations", {}).items())
    body.varint(len(animations))
    for name, anim in animations:
        body.string(name)
        body.varint(0)
        slot_tl = anim.get("slots", {})
        body.varint(len(slot_tl))
        for slot_name, tls in slot_tl.items():
            body.varint(slot_index[slot_name])
            body.varint(len(tls))
            for kind, keys in tls.items():
                if kind == "attachment":
                    body.byte(0)
                    body.varint(len(keys))
                    for key in keys:
                        body.float(key.get("time", 0))
                        body.ref(key.get("name"))
                elif kind in ("rgba", "rgb", "rgba2", "rgb2"):
                    body.byte(["rgba", "rgb", "rgba2", "rgb2"].index(kind) + 1)
                    alpha = kind in ("rgba", "rgba2")
                    two = kind.endswith("2")

                    def channels(key, alpha=alpha, two=two):
                        values = color_bytes(key.get("light" if two else "color"), alpha)
                        if two:
                            values += color_bytes(key.get("dark"), False)
                        return values

                    body.varint(len(keys))
                    body.varint(0)
                    for i, key in enumerate(keys):
                        body.float(key.get("time", 0))
                        values = channels(key)
                        for v in values:
                            body.byte(v)
                        if i + 1 < len(keys):
                            curve(key, len(values))
                elif kind == "alpha":
                    body.byte(5)
                    curved(keys, [("value", 1.0)])
        bone_tl = anim.get("bones", {})
        body.varint(len(bone_tl))
        for bone_name, tls in bone_tl.items():
            body.varint(bone_index[bone_name])
            body.varint(len(tls))
            for kind, keys in tls.items():
                if kind == "inherit":
                    body.byte(10)
                    body.varint(len(keys))
                    for key in keys:
                        body.float(key.get("time", 0))
                        body.byte(INHERITS.index(key.get("inherit", "normal")))
                    continue
                code, fields = BONE_TIMELINES[kind]
                body.byte(code)
                curved(keys, fields)
        ik_tl = anim.get("ik", {})
        body.varint(len(ik_tl))
        ik_names = [c["name"] for c in ik]
        for name2, keys in ik_tl.items():
            body.varint(ik_names.index(name2))

            def ik_values(key):
                body.float(key.get("mix", 1))
                body.float(key.get("softness", 0))
                body.byte(1 if key.get("bendPositive", True) else 0xFF)
                body.bool(key.get("compress", False))
                body.bool(key.get("stretch", False))

            curved(keys, [("mix", 1), ("softness", 0)], ik_values)
        tr_tl = anim.get("transform", {})
        body.varint(len(tr_tl))
        tr_names = [c["name"] for c in transform]
        for name2, keys in tr_tl.items():
            body.varint(tr_names.index(name2))

            def tr_values(key):
                mx = key.get("mixX", 1)
                msx = key.get("mixScaleX", 1)
                for v in (key.get("mixRotate", 1), mx, key.get("mixY", mx), msx, key.get("mixScaleY", msx),
                          key.get("mixShearY", 1)):
                    body.float(v)

            curved(keys, [None] * 6, tr_values)
        path_tl = anim.get("path", {})
        body.varint(len(path_tl))
        path_names = [c["name"] for c in paths]
        for name2, tls in path_tl.items():
            body.varint(path_names.index(name2))
            body.varint(len(tls))
            for kind, keys in tls.items():
                body.byte(["position", "spacing", "mix"].index(kind))
                if kind == "mix":
                    def mix_values(key):
                        mx = key.get("mixX", 1)
                        for v in (key.get("mixRotate", 1), mx, key.get("mixY", mx)):
                            body.float(v)

                    curved(keys, [None] * 3, mix_values)
                else:
                    curved(keys, [("value", 0.0)])
        if v42:
            ph_tl = anim.get("physics", {})
            body.varint(len(ph_tl))
            ph_names = [c["name"] for c in physics]
            for name2, tls in ph_tl.items():
                body.varint(ph_names.index(name2) + 1 if name2 else 0)
                body.varint(len(tls))
                for kind, keys in tls.items():
                    body.byte(PHYSICS_TIMELINES.index(kind))
                    if kind == "reset":
                        body.varint(len(keys))
                        for key in keys:
                            body.float(key.get("time", 0))
                    else:
                        curved(keys, [("value", 0.0)])
        deform = anim.get("attachments", {})
        body.varint(len(deform))
        for skin_name, slot_map in deform.items():
            body.varint(skin_index[skin_name])
            body.varint(len(slot_map))
            for slot_name, att_map in slot_map.items():
                body.varint(slot_index[slot_name])
                body.varint(sum(len(tls) for tls in att_map.values()))
                for att_name, tls in att_map.items():
                    for kind, keys in tls.items():
                        body.ref(att_name)
                        if kind == "sequence":
                            body.byte(1)
                            body.varint(len(keys))
                            for key in keys:
                                body.float(key.get("time", 0))
                                mode = SEQUENCE_MODES.index(key.get("mode", "hold"))
                                body.int((key.get("index", 0) << 4) | mode)
                                body.float(key.get("delay", 0))
                            continue
                        body.byte(0)
                        body.varint(len(keys))
                        body.varint(0)
                        for i, key in enumerate(keys):
                            body.float(key.get("time", 0))
                            verts = key.get("vertices", [])
                            if not verts:
                                body.varint(0)
                            else:
                                start = key.get("offset", 0)
                                body.varint(start + len(verts))
                                body.varint(start)
                                for v in verts:
                                    body.float(v)
                            if i + 1 < len(keys):
                                curve(key, 1)
        order = anim.get("drawOrder", [])
        body.varint(len(order))
        for key in order:
            body.float(key.get("time", 0))
            offsets = key.get("offsets", [])
            body.varint(len(offsets))
            for o in offsets:
                body.varint(slot_index[o["slot"]])
                body.varint(o["offset"])
        ev = anim.get("events", [])
        body.varint(len(ev))
        for key in ev:
            data = dict(events)[key["name"]]
            body.float(key.get("time", 0))
            body.varint(event_index[key["name"]])
            body.svarint(int(key.get("int", data.get("int", 0))))
            body.float(key.get("float", data.get("float", 0)))
            body.bool("string" in key)
            if "string" in key:
                body.string(key["string"])
            if data.get("audio"):
                body.float(key.get("volume", data.get("volume", 1)))
                body.float(key.get("balance", data.get("balance", 0)))

    head = Writer()
    head.int(0x12345678)
    head.int(0x9ABCDEF0)
    head.string(sk["skeleton"]["spine"])
    info = sk["skeleton"]
    for k in ("x", "y", "width", "height"):
        head.float(info.get(k, 0))
    if v42:
        head.float(info.get("referenceScale", 100))
    head.bool(nonessential)
    head.float(info.get("fps", 30))
    head.string(info.get("images", ""))
    head.string(info.get("audio", ""))
    head.varint(len(body.strings))
    for s in body.strings:
        head.string(s)
    return bytes(head.out + body.out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("description")
    parser.add_argument("out_base")
    parser.add_argument("--version", default=None)
    args = parser.parse_args()
    with open(args.description, encoding="utf-8") as f:
        sk = json.load(f)
    sk.setdefault("skeleton", {})
    if args.version:
        sk["skeleton"]["spine"] = args.version
    sk["skeleton"].setdefault("spine", "4.2.0")
    v42 = sk["skeleton"]["spine"].startswith("4.2")
    if not v42:
        sk.pop("physics", None)
        for anim in sk.get("animations", {}).values():
            anim.pop("physics", None)
    sk["skins"] = sorted(sk.get("skins", []), key=lambda s: s["name"] != "default")
    with open(args.out_base + ".json", "w", encoding="utf-8") as f:
        json.dump(sk, f, indent=1)
        f.write("\n")
    with open(args.out_base + ".skel", "wb") as f:
        f.write(write_binary(sk, v42))
    return 0


if __name__ == "__main__":
    sys.exit(main())
