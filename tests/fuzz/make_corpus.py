#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_frames: well-formed logger traffic of every
frame family, cut in different ways, and single frames for each decoder.
Inputs found by the fuzzer are added next to these by hand."""

import os
import random
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "frames")


def sealed(body):
    return bytes(body) + bytes([(-sum(body)) & 0xFF])


def bcd(v):
    return (v // 10) * 16 + v % 10


def sensid(ids, ext=0):
    ch = (list(ids) + [0] * 16)[:16]
    return sealed([0x2E, 0x69, 0x82] + ch + [ext])


def status(event=16, mask=0x001F, rate=2, n_exp=0, ext=(0, 0), fw=(4, 5), typ=36):
    f = [0x2E, 0x69, 0x83, event, typ, bcd(fw[0]), bcd(fw[1]), 0, n_exp, mask >> 8, mask & 0xFF, rate, 1,
         5, 3, 17, 14, 7, 9, 0, 0, 0, 7, 0, 25, ext[0], ext[1], 0, 0, 0, 4, 0]
    return sealed(f)


def live(mask, sample, words):
    f = [0x2E, 0x69, 0x84, 9 + 2 * len(words), mask >> 8, mask & 0xFF, sample >> 8, sample & 0xFF]
    for w in words:
        f += [w >> 8, w & 0xFF]
    return sealed(f)


def snapshot(words):
    f = [0x2E, 0x69, 0x81, 5 + 2 * len(words)]
    for w in words:
        f += [w >> 8, w & 0xFF]
    return sealed(f)


def info(num, mask, rate, samples, ext=None):
    f = [0x2E, 0x69, 0x55 if ext else 0x45, num, mask >> 8, mask & 0xFF, rate, samples >> 8, samples & 0xFF,
         5, 3, 17, 14, 7, 9]
    if ext:
        f += list(ext)
    return sealed(f)


def packets(sample_bytes, mask, rate, n_samples, ext=None):
    out = []
    at = 0
    n = 0
    while at < len(sample_bytes) or n == 0:
        f = [0] * 767
        f[0:3] = [0x2E, 0x69, 0x54 if ext else 0x44]
        f[4:6] = [n >> 8, n & 0xFF]
        start = 6
        if n == 0:
            f[6:11] = [mask >> 8, mask & 0xFF, rate, n_samples >> 8, n_samples & 0xFF]
            start = 17
            if ext:
                f[17:19] = list(ext)
                start = 19
        room = 766 - start
        part = sample_bytes[at:at + room]
        f[start:start + len(part)] = part
        at += room
        out.append(sealed(f[:766]))
        n += 1
    return out


def ivr_status(length=18, event=16, rate=5, second=0x79):
    f = [0x3E, second, 0x84 if length == 18 else 0x83, event, 0x12, 0x21, 0, rate, 0, 100]
    if length == 18:
        f += [1, 44]
    f += [0, 10, 0xFF, 0xEC, 0]
    return sealed(f)


def ivr_slow(n):
    typ = {1: 0xF0, 4: 0xF1, 10: 0xF2}[n]
    f = [0x3E, 0x79, typ]
    for k in range(n):
        f += [(k * 37) & 0x0F, k & 0xFF, 0x80, 0x4F, 0xF0, 0x12, 0x34, 0x56]
    return sealed(f)


def ivr_fast():
    f = [0x3E, 0x79, 0xF3]
    for k in range(50):
        f += [k & 0x0F, (k * 5) & 0xFF, 0xF0, 0x0F, 0x80]
    return sealed(f)


def bl(typ, length, body=()):
    f = [0x4C, 0x79, typ] + list(body)
    f += [0] * (length - 1 - len(f))
    return sealed(f)


def main():
    os.makedirs(OUT, exist_ok=True)
    rnd = random.Random(4)
    seeds = {}

    ids = [7, 14, 2, 32, 39]            # GPS 12 bytes, colorimeter 6, pH, two sockets
    ident = sensid(ids, 0x70) + status(mask=0x001F)
    lives = b"".join(live(0x001F, n, [rnd.randrange(65536) for _ in range(12)]) for n in range(30))
    traffic = (b"\x00\xff" + ident + lives + snapshot([1] * 12) + sealed([0x2E, 0x69, 0x85, 112, 0])
               + sealed([0x2E, 0x69, 0xA8] + list(range(8))) + live(0x0004, 31, [7000]))
    seeds["stream_live_whole"] = bytes([0x40]) + traffic[:2000]
    seeds["stream_live_bytewise"] = bytes([0x00]) + traffic
    seeds["stream_live_chunks17"] = bytes([0x10]) + traffic

    samples = bytes(rnd.randrange(256) for _ in range(2 * 400))
    download = (sensid([2, 21, 32, 39]) + status(mask=0x0003, n_exp=2) + status(69, n_exp=2)
                + info(1, 0x0003, 2, 400) + info(2, 0x0001, 8, 30000, (107, 0)) + status(68)
                + b"".join(packets(samples, 0x0003, 2, 400)) + status(70) + status(70))
    seeds["stream_download"] = bytes([0x3F]) + download
    manual = bytes(rnd.randrange(256) for _ in range(8 * 200))
    seeds["stream_download_manual_ext"] = bytes([0x3F]) + (
        sensid([2, 32, 39]) + status(mask=0x0001) + status(68)
        + b"".join(packets(manual, 0x0001, 0, 200, (28, 107))) + status(70))

    force = (ivr_status() + ivr_slow(1) + ivr_slow(4) + ivr_slow(10) + ivr_fast()
             + sealed([0x3E, 0x79, 0x81] + [0x0F, 0xFF] * 5) + ivr_status(16, 51, 2, 0x7A) + ivr_slow(1))
    seeds["stream_force"] = bytes([0x40]) + force
    seeds["stream_force_chunks5"] = bytes([0x04]) + force

    boot = (bl(0x11, 5, [2]) + bl(0x12, 5) + bl(0x14, 4) + bl(0x15, 4) + bl(0x20, 4)
            + bl(0x23, 136, [0, 0, 0x1F, 0x80] + list(range(128))) + bl(0x24, 22, [0, 0x40] + [0x33] * 16)
            + bytes([0x4C, 0x79, 0x27, 0x5A, 0, 1, 2, 3, 0x77]))
    seeds["stream_bootloader"] = bytes([0x40]) + boot

    seeds["stream_junk"] = bytes([0x40]) + bytes([0x2E, 0x69, 0x81, 0, 0x3E, 0x7B, 0x4C, 0x70, 0x2E, 0x00]
                                                 + [rnd.randrange(256) for _ in range(200)])
    seeds["stream_overflow"] = bytes([0x40]) + ident + lives * 3

    frames = [sensid(ids, 0xC7), status(70, 0xFFFF, 200, 3, (28, 0)), ivr_status(16, 0, 0),
              sealed([0x2E, 0x69, 0x85, 0, 106]), live(0xFFFF, 0, [1, 2, 3]), snapshot([1, 2, 3]),
              sealed([0x2E, 0x69, 0xA8] + [1] * 8), sealed([0x3E, 0x79, 0x81] + [0xFF] * 10),
              ivr_slow(4), ivr_fast(), info(1, 0xFFFF, 255, 65535, (0, 0)),
              packets(samples, 0xFFFF, 0, 65535)[0], bl(0x23, 136), bl(0x24, 22), bl(0x27, 9)]
    for i, f in enumerate(frames):
        seeds["decoder_%02d" % i] = bytes([0x80 | i]) + f
        seeds["decoder_%02d_identified" % i] = bytes([0xC0 | i]) + f[: max(3, len(f) // 2)]

    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as fh:
            fh.write(data)
    print("%d seeds in %s" % (len(seeds), OUT))


if __name__ == "__main__":
    sys.exit(main())
