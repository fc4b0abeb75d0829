#!/usr/bin/env python3
# Writes the two small pictures of the student pages (run by hand; the PNGs
# are kept in the tree): the go-back button and the red notice dot.
import math, struct, zlib

def png(path, size, pixel):
    rows = b''
    for y in range(size):
        rows += b'\0' + b''.join(bytes(pixel(x + 0.5, y + 0.5)) for x in range(size))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

def go_back(x, y):
    r = math.hypot(x - 48, y - 48)
    if r > 44:
        return (0, 0, 0, 0)
    if r > 39:
        return (255, 255, 255, 255)
    if min(seg_dist(x, y, 56, 26, 32, 48), seg_dist(x, y, 32, 48, 56, 70)) < 5:
        return (255, 255, 255, 255)
    return (255, 182, 59, 255)

def red(x, y):
    r = math.hypot(x - 20, y - 20)
    if r > 18:
        return (0, 0, 0, 0)
    if r > 15:
        return (255, 255, 255, 255)
    return (242, 70, 60, 255)

png('go_back.png', 96, go_back)
png('red.png', 40, red)
