#!/usr/bin/env python3
"""Draws the rest of the sample game's pictures as PNGs, with nothing but the standard
library: the title screen's night sky, the room of the second scene, the three characters
(Mira, Tobin and the hooded stranger), the textbox's wait icon and the backlog's voice-replay
button in its three states. Run again to reproduce the files:

    tools/draw_demo_pictures.py games/demo/Data/Images
"""
import math
import os
import sys

from draw_demo_background import lerp
from draw_demo_ui import write_png

WIDTH, HEIGHT = 1280, 720


def title_pixel(x, y):
    """A night sky over a dark ridge, with a crescent moon and a scatter of stars."""
    colour = lerp((8, 10, 34), (48, 40, 96), y / HEIGHT)
    # Stars: at most one in each cell of 24 pixels, placed by a hash of the cell.
    h = (((x // 24) * 73856093) ^ ((y // 24) * 19349663)) * 2654435761 & 0xFFFFFFFF
    if h % 7 == 0 and x % 24 == 4 + (h >> 8) % 16 and y % 24 in (4 + (h >> 16) % 16, 5 + (h >> 16) % 16):
        colour = (255, 250, 230)
    # The crescent: a disc with a smaller disc taken away.
    if math.hypot(x - 1140, y - 96) < 52 and math.hypot(x - 1162, y - 84) >= 46:
        colour = (250, 240, 200)
    ridge = 600 + 30 * math.sin(x / 170.0) + 14 * math.sin(x / 53.0 + 1.0)
    if y > ridge:
        colour = (14, 18, 30)
    return colour


def room_pixel(x, y):
    """A room at night: a warm wall, a window onto the dark, a lamp and a wooden floor."""
    floor = 520
    if y >= floor:
        # Floor boards, darker towards the front.
        board = (y - floor) // 36
        colour = lerp((120, 84, 56), (84, 56, 36), (y - floor) / (HEIGHT - floor))
        if (y - floor) % 36 < 2 or (x + board * 190) % 380 < 2:
            colour = (60, 40, 26)
        return colour
    colour = lerp((150, 118, 96), (196, 160, 124), y / floor)
    # A skirting board along the wall's foot.
    if y >= floor - 18:
        return (96, 70, 50)
    # The window: a frame around four panes of night sky.
    if 760 <= x < 1080 and 90 <= y < 370:
        if x < 772 or x >= 1068 or y < 102 or y >= 358 or abs(x - 920) < 6 or abs(y - 230) < 6:
            return (236, 226, 210)
        colour = lerp((16, 22, 60), (60, 60, 120), (y - 102) / 256)
        if math.hypot(x - 1010, y - 160) < 22:
            colour = (250, 240, 200)
        return colour
    # A lamp's glow on the wall over a small table.
    glow = max(0.0, 1.0 - math.hypot(x - 330, y - 300) / 260)
    colour = lerp(colour, (255, 226, 160), glow * 0.6)
    if 250 <= x < 410 and 430 <= y < 446:
        return (110, 70, 44)
    if (262 <= x < 274 or 386 <= x < 398) and 446 <= y < floor - 18:
        return (100, 64, 40)
    if 316 <= x < 344 and 370 <= y < 430:
        return (80, 80, 90)
    if 290 <= x < 370 and 320 <= y < 370 and abs(x - 330) < (y - 300) * 0.9:
        return (255, 236, 180)
    return colour


def character(width, height, hair, skin, cloth, hair_long):
    """A standing figure as RGBA rows: a head with hair over a robe that widens downwards,
    lit from the middle."""
    rows = []
    head_w = width * 0.46
    head_top, head_bottom = height * 0.1, height * 0.33
    for y in range(height):
        row = []
        for x in range(width):
            cx = x - width / 2
            pixel = (0, 0, 0, 0)
            if head_top <= y < head_bottom and abs(cx) < head_w / 2:
                pixel = hair + (255,)
                # The face: the lower part of a disc inside the hair.
                fy = (y - (head_top + head_bottom) / 2 + 4) / ((head_bottom - head_top) * 0.5)
                fx = cx / (head_w * 0.42)
                if fx * fx + fy * fy < 1 and y > head_top + (head_bottom - head_top) * 0.35:
                    pixel = skin + (255,)
            elif hair_long and head_bottom <= y < height * 0.45 and head_w * 0.3 < abs(cx) < head_w / 2:
                pixel = hair + (255,)
            elif y >= head_bottom:
                t = (y - head_bottom) / (height - head_bottom)
                half = width * (0.14 + 0.34 * t)
                if abs(cx) < half:
                    light = 1.0 - abs(cx) / half
                    pixel = lerp(tuple(int(c * 0.75) for c in cloth), cloth, light) + (255,)
            row.append(pixel)
        rows.append(row)
    return rows


def wait_icon():
    """A small downward triangle with a soft edge, the sign that the text waits."""
    size = 24
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            inside = y >= 6 and abs(x - 11.5) < (size - 4 - y) * 0.65
            row.append((255, 236, 170, 255) if inside else (0, 0, 0, 0))
        rows.append(row)
    return rows


def replay_icon(fill, ring):
    """A round button with a loudspeaker and a sound wave: hear a line's voice again."""
    size = 36
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - 17.5, y - 17.5)
            pixel = (0, 0, 0, 0)
            if d < 17:
                pixel = (ring if d > 15 else fill) + (255,)
                # The speaker: a box and a cone, then one arc of sound.
                if 9 <= x < 13 and 14 <= y < 22:
                    pixel = (255, 246, 220, 255)
                elif 13 <= x < 19 and abs(y - 17.5) < 4 + (x - 13) * 0.9:
                    pixel = (255, 246, 220, 255)
                elif x >= 21 and 5.5 <= math.hypot(x - 17, y - 17.5) < 8 and abs(y - 17.5) < 6:
                    pixel = (255, 246, 220, 255)
            row.append(pixel)
        rows.append(row)
    return rows


def full_picture(pixel):
    return [[pixel(x, y) + (255,) for x in range(WIDTH)] for y in range(HEIGHT)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    pictures = {
        "bg_title.png": lambda: full_picture(title_pixel),
        "bg_room.png": lambda: full_picture(room_pixel),
        "chara_girl.png": lambda: character(240, 480, (74, 44, 36), (250, 220, 200), (196, 84, 120), True),
        "chara_boy.png": lambda: character(200, 400, (40, 36, 44), (236, 204, 176), (60, 110, 170), False),
        "chara_stranger.png": lambda: character(210, 440, (70, 84, 72), (214, 190, 170), (84, 100, 80), True),
        "wait_icon.png": wait_icon,
        "replay_idle.png": lambda: replay_icon((36, 44, 84), (200, 208, 240)),
        "replay_hover.png": lambda: replay_icon((70, 86, 160), (255, 236, 170)),
        "replay_down.png": lambda: replay_icon((24, 30, 60), (255, 214, 96)),
    }
    for name, draw in pictures.items():
        write_png(os.path.join(out, name), draw())


if __name__ == "__main__":
    main()
