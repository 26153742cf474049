#!/usr/bin/env python3
"""Makes the tile-map test fixture: draws the two tileset pictures of the hand-written map
tests/tilemaps/fixture/town.tmx as RGBA PNGs beside it (with nothing but the standard
library), then exports the map to town.json with the Tiled editor's command line, headless,
and has the editor's own rasterizer draw the map as town_editor.png (animated tiles in their
first frame), the picture the engine's drawing of the map is compared with:

    QT_QPA_PLATFORM=offscreen tiled --export-map json town.tmx town.json
    QT_QPA_PLATFORM=offscreen tmxrasterizer town.tmx town_editor.png

The editor writes a tileset's image path relative to the map ("terrain.png"), without the
leading "./" the engine asks for: that export is kept as town_exported.json. Every exported
map is then made ready as a game maker does it, by writing "./" in front of each "image"
path, and is left as the editor wrote it otherwise.

The same map is also saved by the editor in the forms the engine refuses: for each, a copy
of town.tmx is read by the editor and exported to JSON, in a temporary folder:
  - town_base64[_<compression>].json: the layers hold the base64 text of the cell ids
    (uncompressed, zlib, gzip, zstd; the editor's default for new maps is base64 with zlib),
    the base64 and compressed text in those files being the editor's own;
  - town_infinite.json: an infinite map, its layers in one 16 x 16 chunk;
  - town_tileset_file.json: the terrain tileset kept in a file of its own (terrain.tsx), as
    the editor saves a new tileset by default.

    QT_QPA_PLATFORM=offscreen tiled --export-map json town_base64_zlib.tmx town_base64_zlib.json

The editor (Debian package "tiled") is needed only here; the exported maps and the
pictures are committed, so the tests never need it. Run again to reproduce the files:

    tools/make_tilemap_fixture.py [fixture folder]

Every pixel is fully opaque or fully transparent, so a tile drawn over an opaque
background shows exactly its picture's colours or the background.
"""
import base64
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from draw_demo_ui import write_png

TILE = 32


def sheet(columns, rows, painters):
    """Rows of RGBA pixels: the tiles painted left to right, top to bottom."""
    width, height = columns * TILE, rows * TILE
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for index, paint in enumerate(painters):
        ox, oy = (index % columns) * TILE, (index // columns) * TILE
        for y in range(TILE):
            for x in range(TILE):
                pixels[oy + y][ox + x] = paint(x, y)
    return pixels


def grass(x, y):
    speck = (x * 7 + y * 13) % 11 == 0
    return (40, 150, 60, 255) if speck else (70, 180, 80, 255)


def path(x, y):
    pebble = (x * 5 + y * 3) % 17 == 0
    return (150, 130, 110, 255) if pebble else (210, 180, 120, 255)


def stone(x, y):
    seam = x % 16 == 0 or y % 16 == 0
    return (100, 100, 110, 255) if seam else (160, 160, 170, 255)


def wall(x, y):
    row = y // 8
    seam = y % 8 == 0 or (x + (row % 2) * 8) % 16 == 0
    return (120, 110, 100, 255) if seam else (180, 90, 60, 255)


def roof(x, y):
    stripe = (x + y) % 8 < 2
    return (120, 30, 30, 255) if stripe else (200, 50, 40, 255)


def door(x, y):
    if (x - 24) ** 2 + (y - 16) ** 2 < 5:
        return (240, 210, 60, 255)
    plank = x % 8 == 0
    return (90, 50, 20, 255) if plank else (140, 80, 40, 255)


def tree(x, y):
    if (x - 16) ** 2 + (y - 12) ** 2 < 121:
        return (20, 110, 40, 255) if (x + y) % 5 else (30, 140, 50, 255)
    if 13 <= x <= 18 and y >= 20:
        return (110, 70, 30, 255)
    return (0, 0, 0, 0)


def flowers(x, y):
    for cx, cy, colour in ((8, 8, (250, 80, 120, 255)), (22, 12, (250, 230, 80, 255)), (14, 24, (180, 120, 250, 255))):
        if (x - cx) ** 2 + (y - cy) ** 2 < 9:
            return colour
    return (0, 0, 0, 0)


def water(shift):
    def paint(x, y):
        wave = (y + shift) % 8 == 0 and (x + shift * 2) % 12 < 6
        return (200, 230, 255, 255) if wave else (40, 90, 200, 255)

    return paint


def shore(x, y):
    if y < 12:
        return (210, 180, 120, 255)
    return water(0)(x, y)


def bridge(x, y):
    plank = x % 6 == 0 or y in (2, 29)
    return (80, 50, 20, 255) if plank else (160, 110, 60, 255)


def layer_ids(csv):
    return [int(v) for v in csv.replace("\n", "").split(",") if v.strip()]


def encoded_copy(tmx, compression):
    """town.tmx with each layer's CSV cells as the base64 text of 32-bit little-endian ids."""
    def encode(match):
        ids = layer_ids(match.group(1))
        raw = struct.pack("<%dI" % len(ids), *ids)
        if compression == "zlib":
            raw = zlib.compress(raw)
        elif compression == "gzip":
            raw = gzip.compress(raw)
        elif compression == "zstd":
            raw = subprocess.run(["zstd", "-q", "-c"], input=raw, capture_output=True, check=True).stdout
        attribute = ' compression="%s"' % compression if compression else ""
        return '<data encoding="base64"%s>\n   %s\n  </data>' % (attribute, base64.b64encode(raw).decode())

    return re.sub(r'<data encoding="csv">\n(.*?)</data>', encode, tmx, flags=re.S)


def infinite_copy(tmx):
    """town.tmx as an infinite map: each layer's cells in one 16 x 16 chunk at the origin."""
    def chunk(match):
        ids = layer_ids(match.group(1))
        rows = [ids[r * 10:(r + 1) * 10] + [0] * 6 for r in range(8)] + [[0] * 16 for _ in range(8)]
        text = ",\n".join(",".join(str(v) for v in row) for row in rows)
        return '<data encoding="csv">\n   <chunk x="0" y="0" width="16" height="16">\n%s\n</chunk>\n  </data>' % text

    return re.sub(r'<data encoding="csv">\n(.*?)</data>', chunk, tmx.replace('infinite="0"', 'infinite="1"'),
                  flags=re.S)


def tileset_file_copy(tmx):
    """town.tmx with the terrain tileset in terrain.tsx instead of inside the map."""
    tileset = re.search(r'<tileset firstgid="1" name="terrain" (.*?)>\n(.*?)</tileset>', tmx, flags=re.S)
    tsx = ('<?xml version="1.0" encoding="UTF-8"?>\n<tileset version="1.8" name="terrain" %s>\n%s</tileset>\n'
           % (tileset.group(1), tileset.group(2)))
    return tmx.replace(tileset.group(0), '<tileset firstgid="1" source="terrain.tsx"/>'), tsx


def make_ready(path):
    """Writes "./" in front of every tileset image path of the exported map, as the engine
    asks; the rest of the editor's text stays byte for byte."""
    with open(path) as f:
        text = f.read()
    text = re.sub(r'"image":"(?!\./)', '"image":"./', text)
    with open(path, "w") as f:
        f.write(text)


def export_copies(folder, env):
    with open(os.path.join(folder, "town.tmx")) as f:
        tmx = f.read()
    copies = {"town_base64%s" % ("_" + c if c else ""): encoded_copy(tmx, c) for c in ("", "zlib", "gzip", "zstd")}
    copies["town_infinite"] = infinite_copy(tmx)
    copies["town_tileset_file"], tsx = tileset_file_copy(tmx)
    with tempfile.TemporaryDirectory() as work:
        for picture in ("terrain.png", "water.png"):
            shutil.copy(os.path.join(folder, picture), work)
        with open(os.path.join(work, "terrain.tsx"), "w") as f:
            f.write(tsx)
        for name, text in copies.items():
            with open(os.path.join(work, name + ".tmx"), "w") as f:
                f.write(text)
            subprocess.run(["tiled", "--export-map", "json", name + ".tmx", name + ".json"], cwd=work, env=env,
                           check=True)
            make_ready(os.path.join(work, name + ".json"))
            shutil.copy(os.path.join(work, name + ".json"), folder)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "tilemaps", "fixture")
    write_png(os.path.join(folder, "terrain.png"),
              sheet(4, 2, [grass, path, stone, wall, roof, door, tree, flowers]))
    write_png(os.path.join(folder, "water.png"), sheet(2, 2, [water(0), water(4), shore, bridge]))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run(["tiled", "--export-map", "json", "town.tmx", "town.json"], cwd=folder, env=env, check=True)
    shutil.copy(os.path.join(folder, "town.json"), os.path.join(folder, "town_exported.json"))
    make_ready(os.path.join(folder, "town.json"))
    subprocess.run(["tmxrasterizer", "town.tmx", "town_editor.png"], cwd=folder, env=env, check=True)
    export_copies(folder, env)


if __name__ == "__main__":
    main()
