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

os.makedirs(OUT, exist_ok=True)
lines = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/DeviceSetting/res/DeviceSetting">']
for name, text in sorted(pictures.items()):
    base = name[:-4] + ".svg"
    with open(os.path.join(OUT, base), "w") as f:
        f.write(text)
    lines.append(f'  <file alias="{name}">pictures/{base}</file>')
lines += ["</qresource>", "</RCC>", ""]
with open(os.path.join(os.path.dirname(OUT), "device_setting.qrc"), "w") as f:
    f.write("\n".join(lines))
