#!/usr/bin/env python3
"""What the acceptance scripts check in pictures and sound, with the standard library alone.

    media_check.py shrink IN.png OUT.png FACTOR
        averages blocks of FACTOR x FACTOR pixels into one (RGB), and writes the result
    media_check.py compare GRAB.png REFERENCE.png FACTOR TOLERANCE [X Y WIDTH HEIGHT]
        shrinks the grab by FACTOR and compares it with the reference, channel by channel:
        fails (exit 1) when a channel of any pixel differs by more than TOLERANCE; the
        rectangle given (of the shrunk picture) is left out
    media_check.py colour GRAB.png X Y WIDTH HEIGHT R,G,B TOLERANCE
        prints how many pixels of the rectangle have the colour, each channel within
        TOLERANCE
    media_check.py music CAPTURE.wav FROM_S TO_S
        reads what the sound back-end wrote (16-bit or 32-bit float PCM) and fails unless
        every half second from FROM_S to TO_S holds sound, without clipping; FROM_S counts
        from the first half second that holds sound, and TO_S below 0 back from the end
"""
import math
import struct
import sys
import zlib


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace} not read here")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def write_png(path, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def shrink(rows, factor):
    height, width = len(rows) // factor, len(rows[0]) // factor
    area = factor * factor
    out = []
    for y in range(height):
        block_rows = rows[y * factor:(y + 1) * factor]
        row = []
        for x in range(width):
            sums = [0, 0, 0]
            for block in block_rows:
                for pixel in block[x * factor:(x + 1) * factor]:
                    for c in range(3):
                        sums[c] += pixel[c]
            row.append(tuple((s + area // 2) // area for s in sums))
        out.append(row)
    return out


def compare(grab_path, reference_path, factor, tolerance, left_out=(0, 0, 0, 0)):
    _, _, grab = read_png(grab_path)
    _, _, reference = read_png(reference_path)
    small = shrink(grab, factor)
    if (len(small), len(small[0])) != (len(reference), len(reference[0])):
        print(f"size {len(small[0])}x{len(small)} after shrinking, reference {len(reference[0])}x{len(reference)}")
        return 1
    worst, where, over = 0, None, 0
    for y, (row, ref_row) in enumerate(zip(small, reference)):
        for x, (pixel, ref) in enumerate(zip(row, ref_row)):
            if left_out[0] <= x < left_out[0] + left_out[2] and left_out[1] <= y < left_out[1] + left_out[3]:
                continue
            diff = max(abs(a - b) for a, b in zip(pixel, ref))
            over += diff > tolerance
            if diff > worst:
                worst, where = diff, (x, y, pixel, ref)
    if over:
        x, y, pixel, ref = where
        print(f"{over} pixels differ by more than {tolerance}; the most at ({x}, {y}) of the shrunk picture: "
              f"{pixel} against {ref}")
        return 1
    print(f"within {tolerance} (largest difference {worst})")
    return 0


def colour_count(path, x, y, width, height, colour, tolerance):
    _, _, rows = read_png(path)
    return sum(1 for row in rows[y:y + height] for pixel in row[x:x + width]
               if all(abs(a - b) <= tolerance for a, b in zip(pixel, colour)))


def read_wav(path):
    """Channels, rate, bytes a sample and the sample bytes of a RIFF WAVE file, the extensible
    format included. A data chunk whose size was never filled in (a writer that did not
    close the file) runs to the end of the file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAVE file")
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        elif kind == b"data":
            body = data[pos + 8:] if size == 0 or pos + 8 + size > len(data) else data[pos + 8:pos + 8 + size]
            _, channels, rate, _, _, bits = fmt
            return channels, rate, bits // 8, body
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def music(path, start, end):
    channels, rate, width, frames = read_wav(path)
    frames = frames[:len(frames) - len(frames) % (width * channels)]
    if width == 2:
        samples = [s / 32768.0 for s in struct.unpack(f"<{len(frames) // 2}h", frames)]
    elif width == 4:
        samples = list(struct.unpack(f"<{len(frames) // 4}f", frames))
    else:
        print(f"{path}: {width}-byte samples not read here")
        return 1
    left = samples[::channels]
    seconds = len(left) / rate
    if end < 0:
        end += seconds
    if seconds < end or end <= start:
        print(f"{path} holds {seconds:.1f} s, fewer than {end} s")
        return 1
    quiet, loudest = [], 0.0
    step = rate // 2

    def rms(first):
        window = left[first:first + step]
        return math.sqrt(sum(s * s for s in window) / len(window)) if window else 0.0

    sounding = next((first for first in range(0, len(left) - step + 1, step) if rms(first) >= 0.01), None)
    if sounding is None:
        print(f"{path} holds no sound")
        return 1
    start += sounding / rate
    for first in range(int(start * rate), int(end * rate) - step + 1, step):
        loudest = max(loudest, max(abs(s) for s in left[first:first + step]))
        if rms(first) < 0.01:
            quiet.append(first / rate)
    if quiet:
        print(f"silent half seconds from {', '.join(f'{t:.1f}' for t in quiet[:8])} s")
        return 1
    if loudest >= 1.0:
        print("the sound clips")
        return 1
    print(f"sound in every half second from {start} to {end} s of {seconds:.1f} s (peak {loudest:.2f})")
    return 0


def main(args):
    if args[:1] == ["shrink"] and len(args) == 4:
        _, _, rows = read_png(args[1])
        write_png(args[2], shrink(rows, int(args[3])))
        return 0
    if args[:1] == ["compare"] and len(args) in (5, 9):
        return compare(args[1], args[2], int(args[3]), int(args[4]), tuple(int(a) for a in args[5:]) or (0, 0, 0, 0))
    if args[:1] == ["colour"] and len(args) == 8:
        x, y, width, height = (int(a) for a in args[2:6])
        colour = tuple(int(c) for c in args[6].split(","))
        print(colour_count(args[1], x, y, width, height, colour, int(args[7])))
        return 0
    if args[:1] == ["music"] and len(args) == 4:
        return music(args[1], float(args[2]), float(args[3]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
