#!/usr/bin/env python3
"""Draws the board page's tool cursors: nor_<tool>.png (46 x 46) and
young_<tool>.png (64 x 64), each a dark outline around a light shape so it
shows on the white book and on dark pictures alike. The hot spot of every
cursor is its lower left corner (the tip of the pen), except the move and
forbidden cursors, whose hot spot is the centre.

    python3 make-cursors.py OUTDIR
"""
import math
import struct
import sys
import zlib


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


# Each tool: a list of (shape, colour) in unit coordinates (0..1, y down).
# A shape is a function of (x, y) giving the distance outside it (<= 0 inside).
def line(ax, ay, bx, by, w):
    return lambda x, y: seg(x, y, ax, ay, bx, by) - w / 2


def rect(x0, y0, x1, y1):
    return lambda x, y: max(x0 - x, x - x1, y0 - y, y - y1)


def frame(x0, y0, x1, y1, w):
    inner = rect(x0 + w, y0 + w, x1 - w, y1 - w)
    outer = rect(x0, y0, x1, y1)
    return lambda x, y: max(outer(x, y), -inner(x, y))


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


INK = (40, 40, 40)
RED = (230, 40, 40)
BLUE = (0, 120, 255)
YELLOW = (250, 220, 40)
PINK = (240, 150, 170)
WHITE = (255, 255, 255)

TOOLS = {
    # a pencil from the lower left tip up to the right
    "pen": [(line(0.08, 0.92, 0.80, 0.20, 0.16), WHITE), (line(0.10, 0.90, 0.78, 0.22, 0.08), BLUE),
            (line(0.04, 0.96, 0.16, 0.84, 0.08), INK)],
    # a broad marker
    "signpen": [(line(0.10, 0.90, 0.78, 0.22, 0.26), WHITE), (line(0.12, 0.88, 0.76, 0.24, 0.18), YELLOW),
                (line(0.06, 0.94, 0.16, 0.84, 0.10), INK)],
    # a square outline beside a cross-hair tip
    "rec": [(frame(0.30, 0.10, 0.90, 0.70, 0.08), INK), (line(0.04, 0.96, 0.22, 0.78, 0.08), INK)],
    # an eraser block tilted over the tip
    "rub": [(line(0.18, 0.82, 0.70, 0.30, 0.34), INK), (line(0.20, 0.80, 0.68, 0.32, 0.24), PINK),
            (line(0.04, 0.96, 0.14, 0.86, 0.08), INK)],
    # the eraser with a cross: removes a whole drawing
    "newrub": [(line(0.18, 0.82, 0.70, 0.30, 0.34), INK), (line(0.20, 0.80, 0.68, 0.32, 0.24), PINK),
               (line(0.62, 0.08, 0.92, 0.38, 0.08), RED), (line(0.92, 0.08, 0.62, 0.38, 0.08), RED)],
    # a letter T
    "text": [(line(0.30, 0.14, 0.90, 0.14, 0.12), INK), (line(0.60, 0.14, 0.60, 0.78, 0.12), INK),
             (line(0.04, 0.96, 0.16, 0.84, 0.08), INK)],
    # four arrows
    "move": [(line(0.5, 0.1, 0.5, 0.9, 0.08), INK), (line(0.1, 0.5, 0.9, 0.5, 0.08), INK),
             (line(0.5, 0.08, 0.38, 0.22, 0.07), INK), (line(0.5, 0.08, 0.62, 0.22, 0.07), INK),
             (line(0.5, 0.92, 0.38, 0.78, 0.07), INK), (line(0.5, 0.92, 0.62, 0.78, 0.07), INK),
             (line(0.08, 0.5, 0.22, 0.38, 0.07), INK), (line(0.08, 0.5, 0.22, 0.62, 0.07), INK),
             (line(0.92, 0.5, 0.78, 0.38, 0.07), INK), (line(0.92, 0.5, 0.78, 0.62, 0.07), INK)],
    # a struck-through circle: drawing is paused
    "forbid": [(circle(0.5, 0.5, 0.40), WHITE), (ring(0.5, 0.5, 0.36, 0.10), RED),
               (line(0.25, 0.25, 0.75, 0.75, 0.10), RED)],
}


def render(shapes, size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for shape, c in shapes:
                        if shape(x, y) <= 0:
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = samples * samples
            if acc[3] == 0:
                row += bytes(4)
            else:
                row += bytes([int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]),
                              int(255 * acc[3] / n)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(path, size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for prefix, size in (("nor_", 46), ("young_", 64)):
        for name, shapes in TOOLS.items():
            png(f"{out}/{prefix}{name}.png", size, render(shapes, size))


if __name__ == "__main__":
    main()
