#!/usr/bin/env python3
"""Makes the sample game's village map, the scene where Tobin walks to the house, with
nothing but the standard library:

    Data/Maps/village.json        the map, in the editor's JSON map format
    Data/Maps/village_tiles.png   its tileset, 4 x 3 tiles of 64 pixels
    Data/Images/tobin_walk.png    Tobin's sheet for walking on the map: eight rows of two
                                  frames of 48 x 64 (the idle rows of down, up, left and
                                  right, then their walk rows)

The map is 20 x 12 cells of 64 pixels, drawn from the window's top-left corner. Its layers,
bottom to top: "ground" (grass, flowers, a pond), "village" (the house with its door, trees
and a fence) and "walk", hidden, whose non-empty cells are where Tobin can walk: the path
from the west edge along row 5 to column 15, and up column 15 to the door at (15, 3).

Every pixel is fully opaque or fully transparent, and no tile holds the blue of Tobin's
coat, so a picture of the scene shows by that colour alone which cell he stands on. Run
again to reproduce the files:

    tools/draw_demo_map.py games/demo/Data
"""
import json
import os
import sys

from draw_demo_ui import write_png

TILE = 64
COLUMNS, ROWS = 20, 12
CLEAR = (0, 0, 0, 0)

# Tobin's coat: the colour a picture of the scene is searched for.
COAT = (60, 110, 170, 255)
HAIR = (40, 36, 44, 255)
SKIN = (236, 204, 176, 255)
BOOTS = (70, 48, 34, 255)

# The door and the house, in cells (the door is the end of the walk).
DOOR = (15, 3)
HOUSE_LEFT, HOUSE_RIGHT = 13, 17
PATH_ROW = 5


def grass(x, y):
    speck = (x * 7 + y * 13) % 23 == 0
    return (52, 130, 62, 255) if speck else (84, 160, 78, 255)


def flowers(x, y):
    for cx, cy, colour in ((14, 16, (240, 90, 120, 255)), (44, 22, (250, 230, 110, 255)),
                           (26, 46, (190, 130, 240, 255)), (52, 50, (240, 90, 120, 255))):
        if (x - cx) ** 2 + (y - cy) ** 2 < 14:
            return colour
    return grass(x, y)


def path(x, y):
    pebble = (x * 5 + y * 3) % 19 == 0
    return (160, 134, 104, 255) if pebble else (214, 186, 132, 255)


def water(x, y):
    ripple = (y % 16 == 4) and (x + y) % 24 < 10
    return (200, 236, 236, 255) if ripple else (38, 150, 140, 255)


def roof(x, y):
    stripe = (x + y) % 16 < 3
    return (120, 34, 30, 255) if stripe else (186, 58, 44, 255)


def wall(x, y):
    row = y // 16
    seam = y % 16 == 0 or (x + (row % 2) * 16) % 32 == 0
    return (130, 112, 96, 255) if seam else (226, 204, 168, 255)


def door(x, y):
    if x < 8 or x >= 56 or y < 6:
        return wall(x, y)
    if (x - 46) ** 2 + (y - 36) ** 2 < 10:
        return (250, 220, 90, 255)
    plank = (x - 8) % 12 == 0
    return (88, 52, 24, 255) if plank else (138, 84, 40, 255)


def window(x, y):
    if 14 <= x < 50 and 14 <= y < 46:
        if abs(x - 32) < 2 or abs(y - 30) < 2:
            return (110, 80, 50, 255)
        return (255, 222, 140, 255)
    return wall(x, y)


def tree(x, y):
    if (x - 32) ** 2 + (y - 26) ** 2 < 22 ** 2:
        return (30, 96, 44, 255) if (x * 3 + y * 5) % 11 else (46, 120, 56, 255)
    if 27 <= x < 37 and y >= 44:
        return (104, 66, 34, 255)
    return CLEAR


def fence(x, y):
    if (x % 32) in range(6, 12) and 18 <= y < 56:
        return (150, 110, 70, 255)
    if y in range(26, 31) or y in range(42, 47):
        return (168, 126, 82, 255)
    return CLEAR


def bush(x, y):
    for cx, cy, r in ((22, 40, 16), (42, 38, 18), (32, 26, 15)):
        if (x - cx) ** 2 + (y - cy) ** 2 < r * r:
            return (60, 132, 58, 255) if (x + 2 * y) % 9 else (86, 160, 70, 255)
    return CLEAR


PAINTERS = [grass, flowers, path, water, roof, wall, door, window, tree, fence, bush]
# Tile ids of the map (local index + 1).
GRASS, FLOWERS, PATH, WATER, ROOF, WALL, DOOR_TILE, WINDOW, TREE, FENCE, BUSH = range(1, len(PAINTERS) + 1)


def tileset():
    columns = 4
    rows = (len(PAINTERS) + columns - 1) // columns
    pixels = [[CLEAR] * (columns * TILE) for _ in range(rows * TILE)]
    for index, paint in enumerate(PAINTERS):
        ox, oy = (index % columns) * TILE, (index // columns) * TILE
        for y in range(TILE):
            for x in range(TILE):
                pixels[oy + y][ox + x] = paint(x, y)
    return columns, rows, pixels


def layers():
    ground = [[GRASS] * COLUMNS for _ in range(ROWS)]
    for column, row in ((3, 2), (9, 1), (11, 7), (4, 7), (18, 6), (7, 4), (1, 8), (16, 9)):
        ground[row][column] = FLOWERS
    for column in range(5, 9):
        for row in (1, 2):
            ground[row][column] = WATER
    for column in range(0, DOOR[0] + 1):
        ground[PATH_ROW][column] = PATH
    for row in range(DOOR[1] + 1, PATH_ROW):
        ground[row][DOOR[0]] = PATH

    village = [[0] * COLUMNS for _ in range(ROWS)]
    for column in range(HOUSE_LEFT, HOUSE_RIGHT + 1):
        village[1][column] = ROOF
        village[2][column] = WINDOW if column in (HOUSE_LEFT + 1, HOUSE_RIGHT - 1) else WALL
        village[3][column] = WALL
    village[DOOR[1]][DOOR[0]] = DOOR_TILE
    for column in (0, 2, 4, 10, 12, 19):
        village[0][column] = TREE
    for column in (1, 9, 18):
        village[3][column] = TREE
    for column in range(1, 13):
        village[PATH_ROW + 1][column] = FENCE
    for column, row in ((3, 3), (11, 4), (18, 4), (10, 2)):
        village[row][column] = BUSH

    walk = [[0] * COLUMNS for _ in range(ROWS)]
    for column in range(0, DOOR[0] + 1):
        walk[PATH_ROW][column] = PATH
    for row in range(DOOR[1], PATH_ROW):
        walk[row][DOOR[0]] = PATH
    return [("ground", ground, True), ("village", village, True), ("walk", walk, False)]


def village_map(columns, rows):
    return {
        "type": "map",
        "orientation": "orthogonal",
        "renderorder": "right-down",
        "infinite": False,
        "width": COLUMNS,
        "height": ROWS,
        "tilewidth": TILE,
        "tileheight": TILE,
        "tilesets": [{
            "firstgid": 1,
            "name": "village",
            "image": "./village_tiles.png",
            "imagewidth": columns * TILE,
            "imageheight": rows * TILE,
            "tilewidth": TILE,
            "tileheight": TILE,
            "columns": columns,
            "tilecount": len(PAINTERS),
            "margin": 0,
            "spacing": 0,
        }],
        "layers": [{
            "id": index + 1,
            "name": name,
            "type": "tilelayer",
            "visible": visible,
            "opacity": 1,
            "x": 0,
            "y": 0,
            "width": COLUMNS,
            "height": ROWS,
            "data": [tile for row in cells for tile in row],
        } for index, (name, cells, visible) in enumerate(layers())],
    }


def figure(facing, step):
    """One 48 x 64 frame of Tobin seen from the facing side ("down" shows his face, "up" his
    back); step 1 of a walk lifts one boot and swings the lantern."""
    width, height = 48, 64
    rows = [[CLEAR] * width for _ in range(height)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                rows[y][x] = colour

    # Head: hair all round, the face on the side he looks to.
    fill(14, 4, 34, 22, HAIR)
    if facing == "down":
        fill(17, 10, 31, 22, SKIN)
    elif facing == "left":
        fill(14, 10, 26, 22, SKIN)
    elif facing == "right":
        fill(22, 10, 34, 22, SKIN)
    # The coat, wider at the hem.
    for y in range(22, 52):
        half = 9 + (y - 22) // 5
        fill(24 - half, y, 24 + half, y + 1, COAT)
    # Boots: side by side, or one lifted in the walk's second frame.
    lift = 4 if step else 0
    fill(14, 52, 22, 60 - lift, BOOTS)
    fill(26, 52, 34, 60, BOOTS)
    # The lantern in his hand, swinging with the step.
    lx = {"left": 4, "right": 38}.get(facing, 38)
    ly = 36 + (3 if step else 0)
    fill(lx, ly, lx + 7, ly + 9, (255, 214, 110, 255))
    fill(lx + 2, ly - 3, lx + 5, ly, (90, 80, 70, 255))
    return rows


def walker_sheet():
    facings = ["down", "up", "left", "right"]
    rows_of_frames = [(f, 0) for f in facings] + [(f, 1) for f in facings]
    sheet = []
    for facing, walking in rows_of_frames:
        # Idle: the same frame twice; walking: the boots change over.
        frames = [figure(facing, 0), figure(facing, 1)] if walking else [figure(facing, 0), figure(facing, 0)]
        for y in range(64):
            sheet.append(frames[0][y] + frames[1][y])
    return sheet


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                            "games", "demo", "Data")
    maps = os.path.join(data, "Maps")
    os.makedirs(maps, exist_ok=True)
    columns, rows, pixels = tileset()
    write_png(os.path.join(maps, "village_tiles.png"), pixels)
    with open(os.path.join(maps, "village.json"), "w") as f:
        json.dump(village_map(columns, rows), f, separators=(",", ":"))
        f.write("\n")
    write_png(os.path.join(data, "Images", "tobin_walk.png"), walker_sheet())


if __name__ == "__main__":
    main()
