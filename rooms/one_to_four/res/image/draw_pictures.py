#!/usr/bin/env python3
"""Draws this room's button strips as PNG files: a star (send a star to
everyone), an open microphone with a crowd mark (everyone's microphone
open) and a frame with an arrow leaving it (everyone off the wall). Four states side by side: normal, hover, pressed,
disabled. Run it from this folder to redraw them.
"""
import math
import struct
import zlib

STATES = [(0x3C, 0x8D, 0xE8), (0x5A, 0xA5, 0xF5), (0x2A, 0x6C, 0xB8), (0xB4, 0xB4, 0xB4)]


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def inside_star(x, y):
    cx, cy, outer, inner = 12.0, 12.5, 10.0, 4.2
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    hit = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def inside_mic(x, y):
    # Capsule, stand and base; a small dot at the top right for "all".
    if 9 <= x <= 15 and 4 <= y <= 13:
        return True
    if math.hypot(x - 12, y - 4) <= 3 or math.hypot(x - 12, y - 13) <= 3:
        return True
    ring = math.hypot(x - 12, y - 12)
    if 6.2 <= ring <= 7.6 and y >= 12:
        return True
    if 11 <= x <= 13 and 18 <= y <= 20:
        return True
    if 8 <= x <= 16 and 20 <= y <= 21.5:
        return True
    return math.hypot(x - 20, y - 4) <= 2.6


def inside_off_wall(x, y):
    # A frame (the wall) with an arrow leaving it downwards.
    frame = (3 <= x <= 21 and 3 <= y <= 13) and not (5 <= x <= 19 and 5 <= y <= 11)
    shaft = 11 <= x <= 13 and 8 <= y <= 17
    head = y >= 15 and y <= 21 and abs(x - 12) <= (21 - y)
    return frame or shaft or head


def strip(path, shape):
    width, height = 96, 24
    pixels = [0] * (width * height * 4)
    for state, colour in enumerate(STATES):
        for y in range(height):
            for x in range(24):
                cover = sum(shape(x + dx / 4.0, y + dy / 4.0) for dx in range(4) for dy in range(4)) / 16.0
                if cover == 0:
                    continue
                i = (y * width + state * 24 + x) * 4
                pixels[i:i + 4] = [colour[0], colour[1], colour[2], int(255 * cover)]
    write_png(path, width, height, pixels)


if __name__ == "__main__":
    strip("room/1VMv/sendstar.png", inside_star)
    strip("room/1VMv/bk_mic_all.png", inside_mic)
    strip("room/1VMv/bk_user_offwall.png", inside_off_wall)
