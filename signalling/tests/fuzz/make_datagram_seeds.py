#!/usr/bin/env python3
# Writes the seeds of av_datagram_fuzz and udp_datagram_fuzz from the relay's
# datagram format: a 12-byte head (0x0A, command at byte 5), then the body.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def head(cmd):
    h = bytearray(12)
    h[0] = 0x0A
    h[5:9] = struct.pack(">I", cmd)
    return bytes(h)


def enter_reply(result, video=True):
    return head(0x150050 if video else 0x150020) + struct.pack(">I", result) + bytes(20)


def media(payload, kind=1, sender=0x0102030405060708, tag=0x11223344, declared=None, video=True):
    n = len(payload) if declared is None else declared
    return head(0x150053 if video else 0x150023) + struct.pack(">QIBH", sender, tag, kind, n) + payload


av = {
    "enter_ok": b"\x01" + enter_reply(0),
    "enter_refused": b"\x01" + enter_reply(7, video=False),
    "enter_short": b"\x01" + enter_reply(0)[:35],
    "media_marked": b"\x02" + media(b"0123456789"),
    "media_plain_trailing": b"\x02" + media(b"abc", kind=2) + b"tail",
    "media_cut_short": b"\x02" + media(b"0123456789", declared=11),
    "media_empty": b"\x02" + media(b""),
    "media_largest": b"\x02" + media(bytes(range(256)) * 7 + bytes(2021 - 7 * 256)),
}


def udp(count, body, address=0x7F000001, port=51000):
    return struct.pack(">IHH", address, port, count + 1024) + body


one = media(b"0123456789")
udp_seeds = {
    "media_whole": udp(len(one), one),
    "failed_receive": udp(-1, one),
    "count_past_buffer": udp(len(one) + 1, one),
    "empty": udp(0, b""),
    "enter_reply": udp(36, enter_reply(0)),
}

for folder, seeds in (("av_datagram", av), ("udp_datagram", udp_seeds)):
    path = os.path.join(here, "seeds", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)
