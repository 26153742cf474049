#!/usr/bin/env python3
"""Draws the sample game's background picture (an evening sky over hills) as an opaque
RGB PNG, with nothing but the standard library. Run again to reproduce the file:

    tools/draw_demo_background.py games/demo/Data/Images/bg_evening.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 1280, 720


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def sky(y):
    top, middle, horizon = (24, 38, 92), (96, 120, 190), (250, 170, 110)
    t = y / (HEIGHT * 0.62)
    return lerp(top, middle, t / 0.6) if t < 0.6 else lerp(middle, horizon, min(1.0, (t - 0.6) / 0.4))


def hill(x, base, amplitude, period, phase):
    return base + amplitude * math.sin(2 * math.pi * x / period + phase)


def pixel(x, y):
    colour = sky(y)
    # The sun, low over the far hills, with a soft ring.
    d = math.hypot(x - 900, y - 380)
    if d < 60:
        colour = (255, 236, 170)
    elif d < 90:
        colour = lerp((255, 220, 150), colour, (d - 60) / 30)
    # Two clouds of overlapping ellipses.
    for cx, cy, rx, ry in ((260, 140, 120, 28), (330, 120, 90, 34), (620, 210, 140, 22), (700, 195, 80, 26)):
        if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 < 1:
            colour = lerp((246, 238, 250), colour, 0.15 * (y - cy + ry) / (2 * ry))
    # Three ranges of hills, far to near.
    if y > hill(x, 470, 30, 700, 0.3):
        colour = lerp((88, 104, 150), (70, 90, 120), (y - 440) / 280)
    if y > hill(x, 540, 45, 520, 1.9):
        colour = lerp((60, 120, 70), (40, 90, 50), (y - 495) / 225)
    if y > hill(x, 630, 25, 360, 4.0):
        colour = (30, 64, 36) if (x // 40 + y // 40) % 2 else (34, 70, 40)
    # A small house on the near hill: wall, roof and a lit window.
    if 180 <= x < 260 and 600 <= y < 660:
        colour = (200, 170, 130)
        if 205 <= x < 230 and 615 <= y < 640:
            colour = (255, 214, 96)
    if 560 <= y < 600 and abs(x - 220) < (y - 560) * 1.2:
        colour = (150, 50, 40)
    return colour


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "bg_evening.png"
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)
        for x in range(WIDTH):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
