#!/usr/bin/env python3
"""Draws the system's two animations as looping GIFs: makegif.py download|filemove OUT.

download: an arrow drops from a cloud into a computer (8 frames), played while the
pupil's paper downloads. filemove: a sheet of paper flies from one folder to another
(50 frames), played while answer sheets or scores are backed up or restored.
Plain Python: a 16-colour palette and LZW codes that never grow past 5 bits."""
import math
import struct
import sys

PALETTE = [
    (255, 255, 255), (0, 0, 0), (0, 90, 170), (70, 150, 230), (200, 225, 250), (255, 200, 60),
    (230, 160, 30), (250, 250, 245), (120, 120, 120), (190, 190, 190), (40, 160, 70), (220, 60, 50),
    (90, 90, 90), (160, 200, 240), (240, 240, 240), (30, 60, 110),
]
WHITE, BLACK, BLUE, LIGHTBLUE, PALEBLUE, YELLOW, ORANGE, PAPER, GREY, LIGHTGREY, GREEN, RED, DARKGREY, SKY, NEAR, NAVY = range(16)


class Canvas:
    def __init__(self, w, h, bg=WHITE):
        self.w, self.h = w, h
        self.px = bytearray([bg] * (w * h))

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            for x in range(max(0, int(x0)), min(self.w, int(x1))):
                self.px[y * self.w + x] = c

    def frame(self, x0, y0, x1, y1, c, inner=None):
        if inner is not None:
            self.rect(x0, y0, x1, y1, inner)
        self.rect(x0, y0, x1, y0 + 1, c)
        self.rect(x0, y1 - 1, x1, y1, c)
        self.rect(x0, y0, x0 + 1, y1, c)
        self.rect(x1 - 1, y0, x1, y1, c)

    def ellipse(self, cx, cy, rx, ry, c):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            for x in range(int(cx - rx), int(cx + rx) + 1):
                if 0 <= x < self.w and 0 <= y < self.h and ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                    self.px[y * self.w + x] = c

    def triangle_down(self, cx, top, half, height, c):
        for i in range(int(height)):
            span = half * (1 - i / height)
            self.rect(cx - span, top + i, cx + span + 1, top + i + 1, c)


def lzw(pixels):
    """Codes of 5 bits for a 16-colour image: a clear code every 12 pixels keeps the
    decoder's table from reaching 32 entries, so the width never changes."""
    clear, end = 16, 17
    codes = []
    for i, p in enumerate(pixels):
        if i % 12 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += 5
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes([4]) + bytes(blocks) + b'\x00'


def write_gif(path, frames, delay_cs):
    w, h = frames[0].w, frames[0].h
    data = bytearray(b'GIF89a')
    data += struct.pack('<HHBBB', w, h, 0xF3, 0, 0)  # global table of 16 colours
    for r, g, b in PALETTE:
        data += bytes([r, g, b])
    data += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'  # loop for ever
    for f in frames:
        data += b'\x21\xF9\x04\x04' + struct.pack('<H', delay_cs) + b'\x00\x00'
        data += b'\x2C' + struct.pack('<HHHHB', 0, 0, w, h, 0)
        data += lzw(f.px)
    data += b'\x3B'
    with open(path, 'wb') as out:
        out.write(data)


def computer(c, x, y):
    c.frame(x, y, x + 36, y + 24, DARKGREY, SKY)
    c.rect(x + 3, y + 3, x + 33, y + 21, PALEBLUE)
    c.rect(x + 14, y + 24, x + 22, y + 28, GREY)
    c.rect(x + 8, y + 28, x + 28, y + 30, DARKGREY)


def download_frames():
    frames = []
    for i in range(8):
        c = Canvas(64, 64)
        c.ellipse(24, 10, 12, 7, LIGHTBLUE)
        c.ellipse(38, 9, 13, 8, LIGHTBLUE)
        c.ellipse(31, 5, 9, 5, LIGHTBLUE)
        computer(c, 14, 32)
        y = 10 + i * 3  # the arrow drops step by step into the screen
        c.rect(28, y, 36, y + 9, GREEN)
        c.triangle_down(32, y + 9, 8, 8, GREEN)
        for k in range(i + 1):  # the progress grows along the screen's bottom
            c.rect(18 + k * 3.5, 49, 20 + k * 3.5, 51, BLUE)
        frames.append(c)
    return frames


def folder(c, x, y, open_):
    c.rect(x, y, x + 14, y + 5, ORANGE)
    c.frame(x, y + 4, x + 30, y + 26, ORANGE, YELLOW)
    if open_:
        c.rect(x + 2, y + 8, x + 28, y + 10, PAPER)


def filemove_frames():
    frames = []
    for i in range(50):
        c = Canvas(128, 56)
        folder(c, 6, 24, True)
        folder(c, 92, 24, True)
        t = i / 49
        x = 14 + t * 86
        y = 26 - math.sin(t * math.pi) * 22
        c.frame(x, y, x + 14, y + 18, GREY, PAPER)
        for row in range(3):
            c.rect(x + 3, y + 4 + row * 4, x + 11, y + 5 + row * 4, BLUE)
        frames.append(c)
    return frames


if __name__ == '__main__':
    kind, out = sys.argv[1], sys.argv[2]
    if kind == 'download':
        write_gif(out, download_frames(), 12)
    elif kind == 'filemove':
        write_gif(out, filemove_frames(), 6)
    else:
        sys.exit('makegif.py download|filemove OUT')
