#!/usr/bin/env python3
"""Draws the sample game's interface pictures as RGBA PNGs, with nothing but the standard
library: the choice buttons in their three states (idle, under the pointer, pressed), the
quick menu's small buttons and the save slots' frames in the same three states, the opaque
panels of the yes/no box, the settings screen and the saves screen, the textbox's backing,
and the trackbar's groove and knob. Run again to reproduce the files:

    tools/draw_demo_ui.py games/demo/Data/Images
"""
import os
import struct
import sys
import zlib

from draw_demo_background import chunk


def rounded_box(width, height, radius, fill, border, border_width=2):
    """Rows of RGBA pixels: a box with rounded corners, a border and a soft top light."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            # Distance outside the rounded rectangle's inner rectangle.
            dx = max(radius - x, 0, x - (width - 1 - radius))
            dy = max(radius - y, 0, y - (height - 1 - radius))
            d = (dx * dx + dy * dy) ** 0.5
            if d > radius:
                row.append((0, 0, 0, 0))
                continue
            edge = min(x, y, width - 1 - x, height - 1 - y)
            if d > radius - border_width or edge < border_width:
                colour = border
            else:
                light = max(0.0, 1.0 - y / (height * 0.6)) * 0.25
                colour = tuple(min(255, int(c + (255 - c) * light)) for c in fill[:3]) + (fill[3],)
            # Soft outer edge.
            alpha = colour[3] if d <= radius - 1 else int(colour[3] * (radius - d))
            row.append(colour[:3] + (max(0, alpha),))
        rows.append(row)
    return rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw.extend(pixel)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    pictures = {
        "btn_idle.png": rounded_box(300, 56, 14, (36, 44, 84, 215), (200, 208, 240, 255)),
        "btn_hover.png": rounded_box(300, 56, 14, (70, 86, 160, 230), (255, 236, 170, 255)),
        "btn_down.png": rounded_box(300, 56, 14, (24, 30, 60, 240), (255, 214, 96, 255)),
        "qm_idle.png": rounded_box(110, 30, 8, (20, 24, 48, 200), (150, 158, 200, 255)),
        "qm_hover.png": rounded_box(110, 30, 8, (70, 86, 160, 230), (255, 236, 170, 255)),
        "qm_down.png": rounded_box(110, 30, 8, (120, 96, 40, 240), (255, 214, 96, 255)),
        "slot_idle.png": rounded_box(400, 106, 12, (36, 44, 84, 255), (200, 208, 240, 255)),
        "slot_hover.png": rounded_box(400, 106, 12, (70, 86, 160, 255), (255, 236, 170, 255)),
        "slot_down.png": rounded_box(400, 106, 12, (24, 30, 60, 255), (255, 214, 96, 255)),
        "panel.png": rounded_box(480, 240, 20, (20, 24, 48, 255), (200, 208, 240, 255), 3),
        "panel_large.png": rounded_box(680, 360, 20, (20, 24, 48, 255), (200, 208, 240, 255), 3),
        "panel_saves.png": rounded_box(900, 620, 20, (20, 24, 48, 255), (200, 208, 240, 255), 3),
        "textbox.png": rounded_box(1040, 200, 18, (12, 14, 34, 190), (200, 208, 240, 200), 2),
        "groove.png": rounded_box(220, 10, 5, (120, 130, 170, 255), (90, 100, 140, 255), 1),
        "knob.png": rounded_box(24, 40, 8, (200, 208, 240, 255), (90, 100, 140, 255)),
        "knob_on.png": rounded_box(24, 40, 8, (255, 236, 170, 255), (150, 120, 60, 255)),
    }
    for name, rows in pictures.items():
        write_png(os.path.join(out, name), rows)


if __name__ == "__main__":
    main()
