#!/usr/bin/env python3
# Makes the timetable's pictures (PNG) and sounds (WAV) from pictures.txt:
# simple shapes of our own in the listed sizes, so that every path the pages
# load exists.  make_pictures.py MANIFEST IMAGE_DIR SOUND_ROOT STAMP
import math, os, struct, sys, wave, zlib


def colour(text):
    text = text.lstrip('#')
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def write_png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(bytes(rows), 6)) + chunk(b'IEND', b''))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def in_round_rect(x, y, w, h, r):
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    return math.hypot(x - cx, y - cy) <= r


def shape(kind, w, h, c, frame, frames):
    white = (255, 255, 255)
    clear = (0, 0, 0, 0)
    phase = frame / max(frames, 1)

    def px(x, y):
        if kind in ('beam', 'sky'):
            t = y / h
            base = mix(c, (240, 250, 255), t)
            if kind == 'beam':
                d = abs((x - w / 2) - (y - h) * 0.2) / w
                if d < 0.18:
                    base = mix(base, white, (0.18 - d) * 2)
            if y > h * 0.85:
                base = mix(base, (120, 200, 120), 0.8)
            return base + (255,)
        if kind == 'card':
            if not in_round_rect(x, y, w, h, 18):
                return clear
            return (white if y > 6 else mix(c, (230, 230, 230), 0.5)) + (255,)
        if kind == 'pill':
            if not in_round_rect(x, y, w, h, h / 2):
                return clear
            return mix(c, white, 0.35 * (1 - y / h)) + (255,)
        if kind == 'cover':
            t = (x + y) / (w + h)
            base = mix(c, (60, 120, 200), t)
            if math.hypot(x - w * 0.7, y - h * 0.3) < h * 0.15:
                base = (255, 230, 120)
            if y > h * 0.7 - 20 * math.sin(x / w * math.pi):
                base = (90, 170, 90)
            return base + (255,)
        if kind == 'corners':
            return clear if in_round_rect(x, y, w, h, 24) else white + (255,)
        if kind == 'face':
            r = math.hypot(x - w / 2, y - h / 2)
            if r > w / 2:
                return clear
            if math.hypot(x - w * 0.35, y - h * 0.42) < w * 0.06 or math.hypot(x - w * 0.65, y - h * 0.42) < w * 0.06:
                return (60, 40, 20, 255)
            if abs(math.hypot(x - w / 2, y - h * 0.5) - w * 0.22) < 2 and y > h * 0.55:
                return (60, 40, 20, 255)
            return c + (255,)
        if kind == 'ring':
            r = math.hypot(x - w / 2, y - h / 2)
            return white + (255,) if w / 2 - 4 <= r <= w / 2 else clear
        if kind == 'ribbon':
            if not in_round_rect(x, y, w, h, h / 3):
                return clear
            return mix(c, white, 0.25 * (1 - y / h)) + (255,)
        if kind == 'books':
            for i, bc in enumerate(((239, 71, 111), (255, 209, 102), (6, 214, 160), (17, 138, 178))):
                left = w * (0.2 + i * 0.15)
                if left <= x < left + w * 0.12 and h * (0.2 + 0.05 * i) <= y <= h * 0.9:
                    return bc + (255,)
            if h * 0.9 < y < h * 0.95 and w * 0.1 < x < w * 0.9:
                return (150, 110, 70, 255)
            return clear
        if kind == 'gift':
            if not in_round_rect(x, y, w, h, 40):
                return clear
            if abs(x - w / 2) < w * 0.05 and y < h * 0.68:
                return (255, 220, 80, 255)
            if h * 0.25 < y < h * 0.68 and w * 0.2 < x < w * 0.8:
                return (239, 71, 111, 255)
            return mix(c, (255, 180, 120), y / h) + (255,)
        if kind == 'airship':
            if ((x - w * 0.45) / (w * 0.42)) ** 2 + ((y - h * 0.4) / (h * 0.3)) ** 2 <= 1:
                return c + (255,)
            if w * 0.35 < x < w * 0.6 and h * 0.72 < y < h * 0.9:
                return (90, 90, 90, 255)
            if x > w * 0.82 and abs(y - h * 0.4) < (x - w * 0.82) * 0.9:
                return mix(c, (0, 0, 0), 0.2) + (255,)
            return clear
        if kind in ('bubble', 'bean'):
            if kind == 'bean':
                if not in_round_rect(x, y, w, h, h / 2):
                    return clear
                if math.hypot(x - h / 2, y - h / 2) < h * 0.32:
                    return (255, 200, 60, 255)
                return mix(c, (0, 0, 0), 0.1) + (200,)
            r = math.hypot(x - w / 2, y - h / 2)
            if r > w / 2:
                return clear
            return mix(c, white, max(0.0, 0.5 - r / w)) + (255,)
        if kind in ('first', 'left', 'right'):
            r = math.hypot(x - w / 2, y - h / 2)
            if r > w / 2:
                return clear
            u = (x - w / 2) / (w / 2)
            v = (y - h / 2) / (h / 2)
            if kind == 'right':
                u = -u
            arrow = abs(v) < 0.55 and abs(u + 0.1 - abs(v) * 0.9) < 0.22
            if kind == 'first':
                arrow = arrow or (-0.62 < u < -0.45 and abs(v) < 0.5)
            return (255, 140, 66, 255) if arrow else (255, 255, 255, 235)
        if kind == 'wave':
            r = math.hypot(x - w / 2, y - h / 2)
            a = (math.atan2(y - h / 2, x - w / 2) / (2 * math.pi) + phase) % 1
            if w * 0.2 < r < w * 0.4 and a < 0.6:
                return white + (int(255 * (1 - a / 0.6)),)
            return clear
        if kind in ('book', 'flag'):
            bob = math.sin(phase * 2 * math.pi) * h * 0.04
            r = math.hypot(x - w / 2, y - h * 0.45 - bob)
            if r < w * 0.42:
                inner = abs(x - w / 2) < w * 0.22 and abs(y - h * 0.45 - bob) < h * 0.16
                if kind == 'flag':
                    inner = w * 0.38 < x < w * 0.42 and abs(y - h * 0.45 - bob) < h * 0.2 or (
                        w * 0.42 <= x < w * 0.65 and -h * 0.2 < y - h * 0.45 - bob < 0)
                return (white if inner else c) + (255,)
            return clear
        if kind == 'toko':
            bob = math.sin(phase * 2 * math.pi) * h * 0.03
            body = ((x - w / 2) / (w * 0.33)) ** 2 + ((y - h * 0.58 - bob) / (h * 0.36)) ** 2 <= 1
            for ex in (0.4, 0.6):
                if math.hypot(x - w * ex, y - h * 0.45 - bob) < w * 0.04:
                    return (40, 30, 20, 255)
            if body and abs(math.hypot(x - w / 2, y - h * 0.5 - bob) - w * 0.12) < 3 and y > h * 0.55 + bob:
                return (200, 60, 40, 255)
            if body:
                return c + (255,)
            # a raised paw that waves
            ang = math.radians(-40 + 30 * math.sin(phase * 2 * math.pi))
            ax, ay = w * 0.8, h * 0.5 + bob
            dx, dy = x - ax, y - ay
            along = dx * math.cos(ang) + dy * math.sin(ang)
            across = -dx * math.sin(ang) + dy * math.cos(ang)
            if 0 < along < w * 0.18 and abs(across) < w * 0.05:
                return c + (255,)
            return clear
        return c + (255,)

    return px


def write_tone(path, ms, hz):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rate = 22050
    n = rate * ms // 1000
    frames = bytearray()
    for i in range(n):
        t = i / rate
        env = min(1.0, i / (rate * 0.02)) * min(1.0, (n - i) / (rate * 0.08))
        f = hz * (1 + 0.25 * (t / (ms / 1000)))
        frames.extend(struct.pack('<h', int(9000 * env * math.sin(2 * math.pi * f * t))))
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def main():
    manifest, image_dir, sound_root, stamp = sys.argv[1:5]
    with open(manifest, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip() if not line.lstrip().startswith('/') else line.strip()
            if not line:
                continue
            path, a, b, kind, col = line.split()[:5]
            if kind == 'tone':
                write_tone(sound_root + path, int(a), int(b))
                continue
            count = 1
            if ':' in path:
                path, count = path.rsplit(':', 1)
                count = int(count)
            for frame in range(count):
                name = path % frame if '%d' in path else path
                write_png(image_dir + name, int(a), int(b), shape(kind, int(a), int(b), colour(col), frame, count))
    with open(stamp, 'w') as out:
        out.write('made\n')


main()
