#!/usr/bin/env python3
"""Draws the room's button strips and the hand-up sprite as PNG files.

Each button strip holds four states side by side (normal, hover, pressed,
disabled); the shapes are simple vector figures evaluated per pixel with
a little anti-aliasing. Run it from this folder to redraw the pictures.
"""
import math
import struct
import zlib


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def circle(cx, cy, r):
    return lambda x, y: r - math.hypot(x - cx, y - cy)


def ring(cx, cy, r, w):
    return lambda x, y: w / 2 - abs(math.hypot(x - cx, y - cy) - r)


def line(ax, ay, bx, by, w):
    return lambda x, y: w / 2 - seg_dist(x, y, ax, ay, bx, by)


def rect(x0, y0, x1, y1, r=0.0):
    def f(x, y):
        qx = max(x0 + r - x, 0, x - (x1 - r))
        qy = max(y0 + r - y, 0, y - (y1 - r))
        inside = min(x - x0, x1 - x, y - y0, y1 - y)
        return r - math.hypot(qx, qy) if (qx or qy) else inside + r
    return f


def draw(width, height, layers):
    """layers: list of (shape, rgba); later layers paint over earlier ones."""
    px = [0] * (width * height * 4)
    for y in range(height):
        for x in range(width):
            r = g = b = a = 0.0
            for shape, colour in layers:
                cover = max(0.0, min(1.0, shape(x + 0.5, y + 0.5) + 0.5))
                if cover <= 0:
                    continue
                ca = colour[3] / 255.0 * cover
                r = colour[0] * ca + r * (1 - ca)
                g = colour[1] * ca + g * (1 - ca)
                b = colour[2] * ca + b * (1 - ca)
                a = ca + a * (1 - ca)
            i = (y * width + x) * 4
            if a > 0:
                px[i:i + 4] = [int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5), int(a * 255 + 0.5)]
    return px


def shift(shape, dx, dy=0.0):
    return lambda x, y: shape(x - dx, y - dy)


STATES = [
    ((255, 196, 40, 255), (255, 255, 255, 255)),   # normal
    ((255, 214, 92, 255), (255, 255, 255, 255)),   # hover
    ((222, 160, 20, 255), (255, 255, 255, 255)),   # pressed
    ((200, 200, 200, 255), (245, 245, 245, 255)),  # disabled
]


def strip(path, figure, size=24, frame_w=24, frame_h=24, states=STATES):
    """figure(background, foreground) -> layers of one 24 x 24 frame."""
    layers = []
    for i, (bg, fg) in enumerate(states):
        for shape, colour in figure(bg, fg, size):
            layers.append((shift(shape, i * frame_w), colour))
    png(path, frame_w * 4, frame_h, draw(frame_w * 4, frame_h, layers))


def disc(bg, s):
    return (circle(s / 2, s / 2, s / 2 - 0.5), bg)


def mic(fg, s, cx=12.0):
    return [(rect(cx - 3, 5, cx + 3, 14, 3), fg), (ring(cx, 12, 5.5, 1.6), fg),
            (rect(cx - 6.5, 5, cx + 6.5, 12.2), (0, 0, 0, 0)), (line(cx, 17.5, cx, 19.5, 1.6), fg)]


def mic_figure(bg, fg, s):
    layers = [disc(bg, s), (rect(9, 5, 15, 14, 3), fg), (ring(12, 12, 5.5, 1.6), fg)]
    layers.append((rect(5.5, 4, 18.5, 12.0), bg))
    layers.append((rect(9, 5, 15, 14, 3), fg))
    layers.append((line(12, 17.5, 12, 19.5, 1.6), fg))
    layers.append((line(8.5, 19.5, 15.5, 19.5, 1.6), fg))
    return layers


def muted_mic_figure(bg, fg, s):
    return mic_figure(bg, fg, s) + [(line(6, 6, 18, 18, 2.0), (214, 58, 48, 255))]


def mute_all_figure(bg, fg, s):
    layers = [disc(bg, s)]
    for cx in (8.0, 16.0):
        layers += [(rect(cx - 2.2, 6, cx + 2.2, 13, 2.2), fg), (line(cx, 13, cx, 17, 1.4), fg)]
    layers.append((line(5, 5, 19, 19, 2.0), (214, 58, 48, 255)))
    return layers


def hand_figure(bg, fg, s):
    layers = [disc(bg, s), (rect(7.5, 11, 16.5, 19, 3), fg)]
    for i, top in enumerate((6.5, 5.0, 5.5, 7.0)):
        x = 8.6 + i * 2.3
        layers.append((line(x, top, x, 12, 2.0), fg))
    layers.append((line(7.2, 14, 5.6, 11, 2.0), fg))
    return layers


def chat_figure(bg, fg, s, mark=False):
    layers = [disc(bg, s), (rect(5, 6, 19, 15, 3), fg), (line(9, 14, 7.5, 18.5, 2.2), fg)]
    for x in (8.5, 12, 15.5):
        layers.append((circle(x, 10.5, 1.1), bg))
    if mark:
        layers.append((circle(19, 5, 3.6), (232, 52, 44, 255)))
    return layers


def wall_figure(bg, fg, s):
    layers = [disc(bg, s), (rect(5, 6, 19, 17, 1.5), fg)]
    layers += [(rect(7, 8, 11.5, 11.5), bg), (rect(12.5, 8, 17, 11.5), bg), (rect(7, 12.5, 11.5, 15), bg),
               (rect(12.5, 12.5, 17, 15), bg)]
    return layers


def sticker_figure(bg, fg, s, clear=False):
    layers = [disc(bg, s), (circle(12, 12, 6.5), fg), (circle(9.7, 10.5, 1.1), bg), (circle(14.3, 10.5, 1.1), bg),
              (ring(12, 12.5, 3.2, 1.2), bg), (rect(7.5, 8, 16.5, 12.6), fg),
              (circle(9.7, 10.5, 1.1), bg), (circle(14.3, 10.5, 1.1), bg)]
    mark = (line(16, 16, 21, 21, 1.8), (214, 58, 48, 255)) if clear else (line(18.5, 15, 18.5, 22, 1.8), (46, 160, 67, 255))
    layers.append(mark)
    if clear:
        layers.append((line(21, 16, 16, 21, 1.8), (214, 58, 48, 255)))
    else:
        layers.append((line(15, 18.5, 22, 18.5, 1.8), (46, 160, 67, 255)))
    return layers


def close_figure(bg, fg, s):
    return [(rect(1, 1, 23, 23, 4), bg), (line(7.5, 7.5, 16.5, 16.5, 2.2), fg), (line(16.5, 7.5, 7.5, 16.5, 2.2), fg)]


def star_figure(bg, fg, s):
    points = []
    for i in range(10):
        r = 8.5 if i % 2 == 0 else 3.8
        a = -math.pi / 2 + i * math.pi / 5
        points.append((10.5 + r * math.cos(a), 11.5 + r * math.sin(a)))

    def inside(x, y):
        n = 0
        for i in range(10):
            ax, ay = points[i]
            bx, by = points[(i + 1) % 10]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                n += 1
        d = min(seg_dist(x, y, *points[i], *points[(i + 1) % 10]) for i in range(10))
        return d if n % 2 else -d
    return [(rect(0, 0, 21, 22, 4), bg), (inside, fg)]


def hand_sprite(path, frames=16, w=36, h=39):
    layers = []
    for f in range(frames):
        angle = math.sin(f / 15.0 * 2 * math.pi) * 0.35
        ox = f * w + 18
        oy = 24

        def rot(shape, a=angle, ox=ox, oy=oy):
            c, s = math.cos(a), math.sin(a)
            return lambda x, y: shape(c * (x - ox) + s * (y - oy), -s * (x - ox) + c * (y - oy))
        yellow = (255, 196, 40, 255)
        layers.append((rot(rect(-7, -6, 7, 9, 4)), yellow))
        for i, top in enumerate((-18, -20, -19, -16)):
            x = -5.2 + i * 3.5
            layers.append((rot(line(x, top, x, -3, 3.0)), yellow))
        layers.append((rot(line(-7, 1, -11, -5, 3.0)), yellow))
        layers.append((rot(rect(-7, 6, 7, 9)), (222, 160, 20, 255)))
    png(path, frames * w, h, draw(frames * w, h, layers))


def memberlist():
    """The member list's pictures under room/1VMv/memberlist."""
    d = "room/1VMv/memberlist/"
    grey, blue, white = (170, 170, 170, 255), (64, 140, 240, 255), (255, 255, 255, 255)

    def wall(colour):
        # A screen with a person on it; normal and hover side by side.
        layers = []
        for i, c in enumerate((colour, tuple(min(255, v + 40) for v in colour[:3]) + (255,))):
            layers += [(shift(rect(1, 2, 15, 12, 2), 16 * i), c),
                       (shift(circle(8, 6, 2), 16 * i), white),
                       (shift(rect(5, 9, 11, 12, 1.5), 16 * i), white),
                       (shift(rect(5, 13, 11, 15), 16 * i), c)]
        return layers
    png(d + "groupwall3.png", 32, 16, draw(32, 16, wall(grey)))
    png(d + "groupwall4.png", 32, 16, draw(32, 16, wall(blue)))

    def small_mic(colour, crossed):
        layers = [(rect(5, 1, 10, 10, 2.5), colour), (ring(7.5, 8, 4.5, 1.4), colour),
                  (rect(5, 7, 10, 8), (0, 0, 0, 0)), (line(7.5, 12.5, 7.5, 15, 1.4), colour)]
        if crossed:
            layers.append((line(2, 2, 13, 14, 1.6), (230, 70, 60, 255)))
        return layers
    png(d + "mic_close.png", 15, 16, draw(15, 16, small_mic(grey, True)))
    png(d + "mic_open.png", 15, 16, draw(15, 16, small_mic((60, 180, 90, 255), False)))
    strip(d + "star1.png", star_figure)
    png(d + "person_hover_bg.png", 66, 87, draw(66, 87, [(rect(0, 0, 66, 87, 6), (236, 242, 252, 255))]))
    png(d + "offline_default_head.png", 60, 60,
        draw(60, 60, [(circle(30, 30, 29), (214, 214, 214, 255)), (circle(30, 23, 10), (245, 245, 245, 255)),
                      (rect(13, 38, 47, 60, 12), (245, 245, 245, 255))]))
    png(d + "head_mask.png", 60, 60, draw(60, 60, [(ring(30, 30, 29, 2), (230, 230, 230, 255))]))
    png(d + "head_mask_me.png", 66, 64, draw(66, 64, [(ring(33, 32, 31, 3), (255, 160, 40, 255))]))
    png(d + "head_mask2.png", 60, 60, draw(60, 60, [(circle(30, 30, 30), (0, 0, 0, 110))]))
    png(d + "backvideo.png", 120, 60,
        draw(120, 60, [(circle(30, 30, 30), (0, 0, 0, 120)), (circle(90, 30, 30), (0, 0, 0, 170)),
                       (line(20, 30, 40, 30, 4), white), (line(20, 30, 28, 22, 4), white),
                       (line(20, 30, 28, 38, 4), white), (line(80, 30, 100, 30, 4), white),
                       (line(80, 30, 88, 22, 4), white), (line(80, 30, 88, 38, 4), white)]))
    png(d + "handup.png", 23, 25,
        draw(23, 25, [(rect(6, 10, 18, 24, 4), (255, 196, 40, 255))] +
             [(line(7.5 + i * 3.2, 2 + abs(i - 1.5), 7.5 + i * 3.2, 12, 2.6), (255, 196, 40, 255)) for i in range(4)] +
             [(line(6, 16, 2, 11, 2.6), (255, 196, 40, 255))]))
    pulse = []
    for f in range(5):
        for b in range(f):
            pulse.append((rect(f * 18 + 2 + b * 4, 1, f * 18 + 4.5 + b * 4, 7, 1), (80, 220, 120, 255)))
    png(d + "audioPulse.png", 90, 8, draw(90, 8, pulse))
    png(d + "star_bg.png", 42, 17, draw(42, 17, [(rect(0, 0, 42, 17, 8.5), (255, 246, 220, 235))]))
    star = star_figure((0, 0, 0, 0), (255, 183, 0, 255), 24)[1][0]
    png(d + "star_icon.png", 11, 11, draw(11, 11, [(lambda x, y: star(x * 21 / 11.0, y * 22 / 11.0), (255, 183, 0, 255))]))
    png(d + "scroll3.png", 4, 16, draw(4, 16, [(rect(0, 0, 4, 16, 2), (200, 200, 200, 255))]))


def panel():
    """The person panel's and the star tip's pictures."""
    d = "room/1VMv/memberlist/"
    white, gold = (255, 255, 255, 255), (255, 183, 0, 255)
    star = star_figure((0, 0, 0, 0), gold, 24)[1][0]

    def pair(figure):
        return [(shift(shape, 32 * i), colour) for i in range(2) for shape, colour in figure(i)]
    png(d + "sendstar.png", 64, 32, draw(64, 32, pair(lambda i: [
        (circle(16, 16, 15), (255, 196, 40, 255) if i == 0 else (255, 214, 92, 255)),
        (lambda x, y: star((x - 5.5) * 21 / 21.0, (y - 4.5) * 22 / 22.0), white)])))

    def mic_pair(colour, crossed):
        def figure(i):
            c = colour if i == 0 else tuple(min(255, v + 30) for v in colour[:3]) + (255,)
            layers = [(circle(16, 16, 15), c), (rect(13, 7, 19, 18, 3), white), (ring(16, 15, 6, 1.6), white),
                      (rect(9, 9, 23, 15), c), (rect(13, 7, 19, 18, 3), white), (line(16, 21, 16, 25, 1.6), white)]
            if crossed:
                layers.append((line(9, 8, 23, 24, 2), white))
            return layers
        return pair(figure)
    png(d + "personmute1.png", 64, 32, draw(64, 32, mic_pair((150, 150, 150, 255), True)))
    png(d + "personmute2.png", 64, 32, draw(64, 32, mic_pair((60, 180, 90, 255), False)))
    # A rounded box with a pointer on the side of the tile.
    bg = (255, 255, 255, 250)
    edge = (220, 220, 220, 255)
    # Opaque in the list's white: without a compositor a translucent
    # window shows black where the picture is clear.
    right = [(rect(0, 0, 119, 62), white), (rect(30, 1, 119, 61, 6), edge), (rect(31, 2, 118, 60, 5), bg),
             (lambda x, y: min(x - 20, 31 - x + 0.5 * 0, 10 - abs(y - 31) - (31 - x) * 0.5), bg)]
    png(d + "personcontrol_bg_right.png", 119, 62, draw(119, 62, right))
    left = [(shift(shape, 0), c) for shape, c in
            [(rect(0, 0, 119, 62), white), (rect(0, 1, 89, 61, 6), edge), (rect(1, 2, 88, 60, 5), bg),
             (lambda x, y: min(99 - x, x - 88, 10 - abs(y - 31) - (x - 88) * 0.5), bg)]]
    png(d + "personcontrol_bg_left.png", 119, 62, draw(119, 62, left))
    s = "room/1VMv/star/"
    png(s + "star_tip.png", 60, 36, draw(60, 36, [(rect(0, 0, 60, 36, 10), (40, 40, 40, 220))]))
    png(s + "tip_icon.png", 15, 14, draw(15, 14, [(lambda x, y: star(x * 21 / 15.0, y * 22 / 14.0), gold)]))


if __name__ == "__main__":
    strip("room/1VMv/bk_user_handup.png", hand_figure)
    strip("room/1VMv/bk_user_onwall.png", wall_figure)
    strip("room/1VMv/bk_mutemic_all.png", mute_all_figure)
    strip("room/1VMv/bk_person_mutemic.png", muted_mic_figure)
    strip("room/1VMv/bk_person_mic.png", mic_figure)
    strip("room/1VMv/bk_user_chat.png", chat_figure)
    strip("room/1VMv/bk_user_chat1.png", lambda bg, fg, s: chat_figure(bg, fg, s, True))
    strip("room/1VMv/bk_add_vb.png", sticker_figure)
    strip("room/1VMv/bk_clear_vb.png", lambda bg, fg, s: sticker_figure(bg, fg, s, True))
    strip("room/1VMv/kb_commend_onwall.png", star_figure, frame_w=21, frame_h=22)
    strip("room/caption/class_close.png", close_figure,
          states=[((90, 90, 90, 0), (90, 90, 90, 255)), ((232, 80, 64, 255), (255, 255, 255, 255)),
                  ((196, 52, 40, 255), (255, 255, 255, 255)), ((0, 0, 0, 0), (190, 190, 190, 255))])
    hand_sprite("room/1VMv/handup_frame.png")
    memberlist()
    panel()
