#!/usr/bin/env python3
# Makes the class details page's pictures (PNG) and sounds (WAV) from
# pictures.txt: simple shapes of our own in the listed sizes, so that every
# path the page loads exists.
#   make_details_pictures.py MANIFEST IMAGE_DIR SOUND_ROOT STAMP
import math, os, struct, sys, wave, zlib

CLEAR = b'\x00\x00\x00\x00'


def colour(text):
    text = text.lstrip('#')
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def px(c, a=255):
    return bytes((int(c[0]), int(c[1]), int(c[2]), int(a)))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def write_png(path, w, h, rows):
    raw = b''.join(b'\x00' + row for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def per_pixel(w, h, fn):
    return [b''.join([fn(x + 0.5, y + 0.5) for x in range(w)]) for y in range(h)]


def in_round_rect(x, y, w, h, r, x0=0.0, y0=0.0):
    x -= x0
    y -= y0
    if x < 0 or y < 0 or x > w or y > h:
        return False
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def landscape(w, h, c):
    # Sky, far hills, near hills and a sandy path: row by row from lookups.
    far = [int(h * 0.52 + 60 * math.sin(x / 420.0) + 30 * math.sin(x / 133.0)) for x in range(w)]
    near = [int(h * 0.68 + 50 * math.sin(x / 610.0 + 1.3) + 20 * math.sin(x / 170.0)) for x in range(w)]
    path_mid = [int(h * 0.84 + 70 * math.sin(x / 478.0 + 0.4)) for x in range(w)]
    far_c, near_c, sand = px((126, 200, 120)), px((86, 170, 90)), px((240, 214, 160))
    rows = []
    for y in range(h):
        sky = px(mix(c, (245, 252, 255), y / (h * 0.6)))
        rows.append(b''.join([sand if abs(y - path_mid[x]) < 46 else near_c if y >= near[x] else
                              far_c if y >= far[x] else sky for x in range(w)]))
    return rows


def shape(kind, w, h, c, frame, frames):
    white = (255, 255, 255)
    brown = (120, 72, 30)
    phase = frame / max(frames, 1)

    if kind == 'marker':
        def f(x, y):
            d = ((x - w / 2) / (w / 2)) ** 2 + ((y - h / 2) / (h / 2)) ** 2
            if d > 1:
                return CLEAR
            return px(white if d > 0.7 else mix(c, white, 0.3 * (1 - y / h)))
    elif kind == 'card':
        def f(x, y):
            if not in_round_rect(x, y, w - 12, h - 12, 56, 6, 6):
                return px((0, 0, 0), 40) if in_round_rect(x, y, w - 8, h - 8, 58, 6, 10) else CLEAR
            if not in_round_rect(x, y, w - 40, h - 40, 42, 20, 20):
                return px(mix(c, brown, 0.25))
            return px(mix(c, white, 0.45 * (1 - y / h)))
    elif kind in ('badge', 'pill', 'play'):
        def f(x, y):
            if not in_round_rect(x, y, w, h, h / 2):
                return CLEAR
            if kind == 'play' and abs(y - h / 2) < (x - 22) * 0.6 and x < 48:
                return px(brown)
            return px(mix(c, white, 0.3 * (1 - y / h)))
    elif kind == 'lamp':
        def f(x, y):
            r = math.hypot(x - w / 2, y - h / 2)
            return px(mix(white, c, r / (w / 2) + 0.4)) if r <= w / 2 else CLEAR
    elif kind == 'plate':
        def f(x, y):
            return px(mix(c, white, 0.2 * y / h)) if in_round_rect(x, y, w, h, 24) else CLEAR
    elif kind == 'lock':
        def f(x, y):
            if in_round_rect(x, y, w, h * 0.58, 10, 0, h * 0.42):
                return px(c) if math.hypot(x - w / 2, y - h * 0.68) > 8 else px((40, 40, 40))
            r = math.hypot(x - w / 2, y - h * 0.42)
            return px(mix(c, white, 0.3)) if w * 0.24 < r < w * 0.36 and y < h * 0.42 else CLEAR
    elif kind in ('hand', 'hand2'):
        lift = 0 if kind == 'hand' else 10

        def f(x, y):
            y += lift
            if math.hypot(x - w * 0.5, y - h * 0.65) < w * 0.3:
                return px(c)
            if abs(x - w * 0.5) < w * 0.09 and h * 0.1 < y < h * 0.65:
                return px(c)
            return CLEAR
    elif kind.startswith('box'):
        state = int(kind[3])
        lid = [0.0, 0.0, 0.18, 0.42][state]
        base = c if state else (158, 158, 158)

        def f(x, y):
            bx, by, bw, bh = w * 0.16, h * 0.42, w * 0.68, h * 0.5
            if bx <= x <= bx + bw and by <= y <= by + bh:
                if abs(x - w / 2) < 18 and y < by + 70:
                    return px((255, 214, 90))
                return px(mix(base, brown, 0.35 * (y - by) / bh)) if (x - bx) % 90 > 8 else px(brown)
            ly = by - 80 - lid * h
            if bx - 10 <= x <= bx + bw + 10 and ly <= y <= ly + 80:
                return px(mix(base, white, 0.2))
            if state == 3 and lid > 0 and ly + 80 < y < by and abs(x - w / 2) < bw / 2:
                return px((255, 236, 130), 220)
            return CLEAR
    elif kind == 'bulb':
        def f(x, y):
            r = math.hypot(x - w / 2, y - h / 2)
            return px(mix(white, c, r / (w / 2) + 0.2), 255) if r <= w / 2 else CLEAR
    elif kind == 'glow':
        def f(x, y):
            d = ((x - w / 2) / (w / 2)) ** 2 + ((y - h / 2) / (h / 2)) ** 2
            return px(c, 200 * (1 - d)) if d < 1 else CLEAR
    elif kind == 'windmill':
        def f(x, y):
            dx, dy = x - w / 2, y - h / 2
            r = math.hypot(dx, dy)
            if r > w / 2:
                return CLEAR
            a = (math.atan2(dy, dx) / (2 * math.pi)) % 0.25
            if a < 0.07 and r > 20:
                return px(mix(c, (230, 57, 70), r / w))
            return CLEAR
    elif kind == 'star':
        def f(x, y):
            dx, dy = x - w / 2, y - h / 2
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx)
            edge = w / 2 * (0.55 + 0.45 * math.cos(5 * a)) if True else 0
            return px(c) if r < max(edge, w * 0.2) else CLEAR
    elif kind == 'banner':
        rows = []
        for yy in range(h):
            y = yy + 0.5
            row = [px(mix(c, (60, 34, 12), y / h), 210) if in_round_rect(x + 0.5, y, w, h, 40) else CLEAR
                   for x in range(0, w)]
            rows.append(b''.join(row))
        return rows
    elif kind == 'ring':
        def f(x, y):
            r = math.hypot(x - w / 2, y - h / 2)
            return px(c) if w / 2 - 4 <= r <= w / 2 else (CLEAR if r < w / 2 else px(c, 0))
    elif kind == 'corners':
        def f(x, y):
            return CLEAR if in_round_rect(x, y, w - 8, h - 8, 26, 4, 4) else px(c)
    elif kind == 'report':
        def f(x, y):
            r = math.hypot(x - w / 2, y - h / 2)
            if r > w / 2:
                return CLEAR
            if abs(x - w / 2) < w * 0.2 and abs(y - h / 2) < h * 0.26:
                line = int((y - h * 0.3) / 12) % 2 == 0 and abs(x - w / 2) < w * 0.14
                return px(c if line else white)
            return px(c)
    elif kind in ('left', 'right'):
        def f(x, y):
            r = math.hypot(x - w / 2, y - h / 2)
            if r > w / 2:
                return CLEAR
            u = (x - w / 2) / (w / 2)
            v = (y - h / 2) / (h / 2)
            if kind == 'right':
                u = -u
            arrow = abs(v) < 0.55 and abs(u + 0.1 - abs(v) * 0.9) < 0.22
            return px((251, 133, 0)) if arrow else px(c, 235)
    elif kind == 'rays':
        def f(x, y):
            a = math.atan2(y - h / 2, x - w / 2)
            r = math.hypot(x - w / 2, y - h / 2) / (w / 2)
            if r > 1 or (a * 12 / math.pi) % 2 > 1:
                return CLEAR
            return px(c, 150 * (1 - r))
    elif kind == 'opening':
        grow = min(1.0, 0.3 + phase * 1.5)
        lid = max(0.0, phase - 0.35) * 60

        def f(x, y):
            cx, cy = w / 2, h * 0.62
            bw, bh = w * 0.42 * grow, h * 0.3 * grow
            if abs(x - cx) < bw / 2 and cy - bh / 2 < y < cy + bh / 2:
                return px(mix(c, brown, (y - cy + bh / 2) / max(bh, 1) * 0.4))
            if abs(x - cx) < bw / 2 + 4 and cy - bh / 2 - 16 * grow - lid < y < cy - bh / 2 - lid:
                return px(mix(c, white, 0.25))
            if lid > 0 and (x * 7 + y * 13 + frame * 5) % 97 < 2 and y < cy:
                return px((255, 236, 130))
            return CLEAR
    elif kind == 'beans':
        def f(x, y):
            for i in range(7):
                bx = w * (0.12 + 0.12 * i)
                by = (h * (0.1 + 0.11 * i) + phase * h * 0.9) % h
                if ((x - bx) / 11) ** 2 + ((y - by) / 15) ** 2 <= 1:
                    return px(mix(c, white, 0.3 if i % 2 else 0))
            return CLEAR
    elif kind == 'mask':
        def f(x, y):
            return px(c, 150)
    elif kind == 'cammark':
        def f(x, y):
            # a small camera on a disc at the lower right of the picture
            cx, cy, r = w * 0.82, h * 0.82, w * 0.16
            if math.hypot(x - cx, y - cy) > r:
                return CLEAR
            if abs(x - cx) < r * 0.55 and abs(y - cy) < r * 0.35:
                return px(white) if math.hypot(x - cx, y - cy) > r * 0.18 else px(c)
            return px(c)
    elif kind == 'closes':
        # A close cross in each of three square cells: normal, hover, pressed.
        def f(x, y):
            cell = min(int(x // h), 2)
            u = x - cell * h - h / 2
            v = y - h / 2
            if max(abs(u), abs(v)) > h * 0.25 or min(abs(u - v), abs(u + v)) > 1.6:
                return CLEAR
            return px(c if cell == 0 else (30, 30, 30))
    elif kind == 'landscape':
        return landscape(w, h, c)
    else:
        def f(x, y):
            return px(c)
    return per_pixel(w, h, f)


def write_tone(path, ms, hz):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rate = 22050
    n = rate * ms // 1000
    frames = bytearray()
    for i in range(n):
        t = i / rate
        env = min(1.0, i / (rate * 0.02)) * min(1.0, (n - i) / (rate * 0.08))
        f = hz * (1 + 0.2 * math.sin(t * 9))
        frames.extend(struct.pack('<h', int(8000 * env * math.sin(2 * math.pi * f * t))))
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def main():
    manifest, image_dir, sound_root, stamp = sys.argv[1:5]
    with open(manifest, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line.startswith('/'):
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
                name = path % frame if '%' in path else path
                rows = shape(kind, int(a), int(b), colour(col), frame, count)
                write_png(image_dir + name, int(a), int(b), rows)
    with open(stamp, 'w') as out:
        out.write('made\n')


main()
