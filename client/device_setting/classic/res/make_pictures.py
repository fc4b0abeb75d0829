#!/usr/bin/env python3
# Writes the dialog's pictures (simple SVGs) into pictures/ and the resource
# list device_setting.qrc. Run again after changing a picture here.
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")
BLUE, GREEN, RED, GREY, DARK = "#3a8ee6", "#73d730", "#ff4d4d", "#c8ccd0", "#3a485b"


def svg(w, h, body):
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">{body}</svg>\n'


def speaker(x, y, s, c):
    return (f'<g transform="translate({x},{y}) scale({s})" fill="{c}" stroke="{c}">'
            '<path d="M2 12h6l8-7v22l-8-7H2z"/><path d="M20 10q4 6 0 12M24 6q8 10 0 20" fill="none" stroke-width="2"/></g>')


def mic(x, y, s, c):
    return (f'<g transform="translate({x},{y}) scale({s})" fill="{c}" stroke="{c}">'
            '<rect x="10" y="2" width="12" height="20" rx="6"/>'
            '<path d="M5 16q0 10 11 10t11-10M16 26v5M10 31h12" fill="none" stroke-width="2"/></g>')


def camera(x, y, s, c):
    return (f'<g transform="translate({x},{y}) scale({s})" fill="{c}">'
            '<rect x="2" y="8" width="20" height="16" rx="3"/><path d="M22 14l8-5v14l-8-5z"/></g>')


def gpu(x, y, s, c):
    return (f'<g transform="translate({x},{y}) scale({s})" fill="none" stroke="{c}" stroke-width="2">'
            '<rect x="3" y="3" width="26" height="26" rx="3"/><path d="M13 10l9 6-9 6z" fill="{c}"/></g>')


ICONS = {"speaker": speaker, "mic": mic, "video": camera, "gpu": gpu}
pictures = {}

pictures["btn_close.png"] = svg(30, 10, "".join(
    f'<path d="M{1 + 10 * i} 1l8 8M{9 + 10 * i} 1l-8 8" stroke="{c}" stroke-width="1.6"/>'
    for i, c in enumerate(["#666", "#333", "#000"])))
frames = []
for i in range(30):
    a = i * 12
    frames.append(f'<g transform="translate({113 * i + 56.5},56.5) rotate({a})">'
                  f'<circle r="40" fill="none" stroke="#e6e6e6" stroke-width="8"/>'
                  f'<path d="M0 -40a40 40 0 0 1 40 40" fill="none" stroke="{BLUE}" stroke-width="8" stroke-linecap="round"/></g>')
pictures["loading.png"] = svg(113 * 30, 113, "".join(frames))
pictures["neterror.png"] = svg(200, 120, f'<path d="M20 60q80-70 160 0M50 85q50-40 100 0" fill="none" stroke="{GREY}" stroke-width="10" stroke-linecap="round"/>'
                                          f'<circle cx="100" cy="105" r="9" fill="{GREY}"/><path d="M60 20l80 90" stroke="{RED}" stroke-width="8" stroke-linecap="round"/>')
for name, draw in ICONS.items():
    parts = []
    for x, c in ((0, GREY), (40, GREEN), (80, RED), (120, BLUE)):
        parts.append(f'<circle cx="{x + 17}" cy="17" r="16" fill="{c}"/>' + draw(x + 7, 7, 0.62, "#fff"))
    pictures[f"progress_{name}.png"] = svg(154, 34, "".join(parts))
pictures["line_pic.png"] = svg(71, 2, f'<rect width="71" height="2" fill="{GREY}"/>')
pictures["class_video_bk.png"] = svg(600, 25, '<rect width="600" height="25" fill="#000" fill-opacity="0.45"/>')
pictures["hi.png"] = svg(50, 54, f'<circle cx="25" cy="24" r="22" fill="#ffd45c"/><circle cx="17" cy="20" r="3" fill="{DARK}"/>'
                                 f'<circle cx="33" cy="20" r="3" fill="{DARK}"/><path d="M14 30q11 10 22 0" fill="none" stroke="{DARK}" stroke-width="3"/>'
                                 '<path d="M20 46l5 8 5-8z" fill="#ffd45c"/>')
for name, (w, h, draw) in {"speaker_big.png": (61, 50, speaker), "micro_big.png": (40, 60, mic),
                           "video_big.png": (52, 60, camera), "gpu_big.png": (52, 52, gpu)}.items():
    s = min(w, h) / 32.0
    pictures[name] = svg(w, h, draw((w - 32 * s) / 2, (h - 32 * s) / 2, s, BLUE))
for name, draw in {"speaker_huge.png": speaker, "micro_huge.png": mic, "video_huge.png": camera, "gpu_huge.png": gpu}.items():
    pictures[name] = svg(80, 80, f'<circle cx="40" cy="40" r="38" fill="#eef5fd"/>' + draw(16, 16, 1.5, BLUE))
for name, color in {"btn1.png": BLUE, "btn2.png": "#ffffff"}.items():
    edge = "" if name == "btn1.png" else f' stroke="{RED}" stroke-width="2"'
    hover = "#2f7bd0" if name == "btn1.png" else "#fff2f2"
    pictures[name] = svg(280, 40, f'<rect x="1" y="1" width="138" height="38" rx="19" fill="{color}"{edge}/>'
                                  f'<rect x="141" y="1" width="138" height="38" rx="19" fill="{hover}"{edge}/>')
pictures["btnBandwidth.png"] = svg(400, 40, f'<rect x="1" y="1" width="198" height="38" rx="19" fill="{BLUE}"/>'
                                            f'<rect x="201" y="1" width="198" height="38" rx="19" fill="#2f7bd0"/>')
bars = []
for f in range(10):
    for b in range(9):
        h = 6 + 3 * b
        bars.append(f'<rect x="{132 * f + 6 + 14 * b}" y="{20 - h / 2}" width="8" height="{h}" rx="3" fill="{GREEN if b < f else GREY}"/>')
pictures["volumepulse.png"] = svg(1320, 40, "".join(bars))
pictures["correct.png"] = svg(102, 102, f'<circle cx="51" cy="51" r="49" fill="{GREEN}"/><path d="M28 52l16 16 32-34" fill="none" stroke="#fff" stroke-width="9" stroke-linecap="round"/>')
pictures["problem.png"] = svg(102, 102, f'<circle cx="51" cy="51" r="49" fill="{RED}"/><path d="M51 24v36" stroke="#fff" stroke-width="10" stroke-linecap="round"/><circle cx="51" cy="76" r="6" fill="#fff"/>')
for name, color in {"normal-resolved.png": "#ffffff", "hover-resolved.png": "#f1fbe9", "press-resolved.png": "#e2f6d2"}.items():
    pictures[name] = svg(160, 40, f'<rect x="1" y="1" width="158" height="38" rx="19" fill="{color}" stroke="{GREEN}" stroke-width="2"/>')
pictures["closetip.png"] = svg(80, 60, f'<rect x="6" y="6" width="68" height="48" rx="8" fill="#eef5fd" stroke="{BLUE}" stroke-width="3"/>'
                                       f'<path d="M40 16v18" stroke="{BLUE}" stroke-width="6" stroke-linecap="round"/><circle cx="40" cy="44" r="4" fill="{BLUE}"/>')

# The quick detection's tabs: normal half, then the checked half, 161 each.
for n, draw in ((1, speaker), (2, mic), (3, camera), (4, gpu)):
    halves = []
    for i, (fill, edge, ink) in enumerate((("#ffffff", GREY, GREY), ("#eef5fd", BLUE, BLUE))):
        halves.append(f'<rect x="{161 * i + 1}" y="1" width="159" height="58" rx="6" fill="{fill}" stroke="{edge}" stroke-width="2"/>'
                      + draw(161 * i + 128, 18, 0.7, ink))
    pictures[f"tab_device{n}.png"] = svg(322, 60, "".join(halves))
pictures["green.png"] = svg(10, 10, f'<circle cx="5" cy="5" r="5" fill="{GREEN}"/>')
pictures["red.png"] = svg(10, 10, f'<circle cx="5" cy="5" r="5" fill="{RED}"/>')
pictures["sound1.png"] = svg(31, 24, speaker(0, -4, 0.95, GREY))
pictures["sound2.png"] = svg(31, 24, speaker(0, -4, 0.95, BLUE))
pictures["phone1.png"] = svg(20, 29, mic(-3, -1, 0.85, GREY))
pictures["phone2.png"] = svg(20, 29, mic(-3, -1, 0.85, BLUE))
pictures["btnBwConfirm.png"] = svg(400, 40, f'<rect x="1" y="1" width="198" height="38" rx="19" fill="#ffffff" stroke="{RED}" stroke-width="2"/>'
                                            f'<rect x="201" y="1" width="198" height="38" rx="19" fill="#fff2f2" stroke="{RED}" stroke-width="2"/>')
pictures["bandwidth_startbg.png"] = svg(240, 150, f'<circle cx="120" cy="80" r="64" fill="#eef5fd"/>'
                                                 f'<path d="M72 100a50 50 0 0 1 96 0" fill="none" stroke="{BLUE}" stroke-width="10" stroke-linecap="round"/>'
                                                 f'<path d="M120 100l26-34" stroke="{DARK}" stroke-width="6" stroke-linecap="round"/><circle cx="120" cy="100" r="8" fill="{DARK}"/>')
pictures["bandwidth_resultbg.png"] = svg(90, 90, f'<circle cx="45" cy="45" r="43" fill="#eef5fd"/>'
                                                f'<path d="M22 58a26 26 0 0 1 46 0" fill="none" stroke="{GREEN}" stroke-width="7" stroke-linecap="round"/>'
                                                f'<path d="M45 58l16-18" stroke="{DARK}" stroke-width="4" stroke-linecap="round"/>')


# GIF animations, written without a compressor: 9-bit LZW codes with a clear
# code before the table would grow (valid, only larger).
def lzw_plain(pixels):
    out, bits, count = bytearray(), 0, 0

    def put(code):
        nonlocal bits, count
        bits |= code << count
        count += 9
        while count >= 8:
            out.append(bits & 0xff)
            bits >>= 8
            count -= 8
    since = 0
    put(256)
    for p in pixels:
        if since == 254:
            put(256)
            since = 0
        put(p)
        since += 1
    put(257)
    if count:
        out.append(bits & 0xff)
    return bytes(out)


def gif(w, h, colours, frames, delay):
    import struct
    data = bytearray(b"GIF89a" + struct.pack("<HH", w, h) + bytes([0xF7, 0, 0]))
    for i in range(256):
        data += bytes(colours[i] if i < len(colours) else (255, 255, 255))
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for pixels in frames:
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", delay) + b"\x00\x00"
        data += b"," + struct.pack("<HHHH", 0, 0, w, h) + b"\x00\x08"
        lzw = lzw_plain(pixels)
        for at in range(0, len(lzw), 255):
            block = lzw[at:at + 255]
            data += bytes([len(block)]) + block
        data += b"\x00"
    return bytes(data + b";")


def spinner(side, count):
    import math
    frames = []
    for f in range(count):
        start = f * 2 * math.pi / count
        px = []
        for y in range(side):
            for x in range(side):
                dx, dy = x + 0.5 - side / 2, y + 0.5 - side / 2
                r = math.hypot(dx, dy)
                if r < side * 0.32 or r > side * 0.44:
                    px.append(0)
                    continue
                a = (math.atan2(dy, dx) - start) % (2 * math.pi)
                px.append(2 if a < math.pi * 0.6 else 1)
        frames.append(px)
    return frames


def banner(w, h, count):
    frames = []
    for f in range(count):
        px = []
        for y in range(h):
            for x in range(w):
                dot = (x // 12) % count
                px.append(2 if dot == f and abs(y - h // 2) < 4 and x % 12 < 8 else (1 if abs(y - h // 2) < 2 else 0))
        frames.append(px)
    return frames


animations = {
    "bandwidthloading.gif": gif(90, 90, [(255, 255, 255), (0xE3, 0xE3, 0xE3), (0x3A, 0x8E, 0xE6)], spinner(90, 12), 8),
    "BWUnDetectTip.gif": gif(200, 40, [(255, 255, 255), (0xC8, 0xCC, 0xD0), (0x3A, 0x8E, 0xE6)], banner(200, 40, 6), 15),
}

os.makedirs(OUT, exist_ok=True)
lines = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/DeviceSetting/res/DeviceSetting">']
for name, text in sorted(pictures.items()):
    base = name[:-4] + ".svg"
    with open(os.path.join(OUT, base), "w") as f:
        f.write(text)
    lines.append(f'  <file alias="{name}">pictures/{base}</file>')
for name, blob in sorted(animations.items()):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(blob)
    lines.append(f'  <file alias="{name}">pictures/{name}</file>')
lines += ["</qresource>", "</RCC>", ""]
with open(os.path.join(os.path.dirname(OUT), "device_setting.qrc"), "w") as f:
    f.write("\n".join(lines))
