#!/usr/bin/env python3
"""Draws the frame pieces and close boxes of the six client skins as small PNG files.

The artwork is generated so that it can be changed in one place: a title band with a soft vertical
gradient in the skin's tint, a thin darker outline, and a close box with a cross. Run it from this folder;
it rewrites the PNG files and skins.qrc.
"""
import struct
import zlib

# Tint of each skin (r, g, b): the title band colour the pieces are shaded from.
TINTS = {
    1: (120, 150, 200),
    2: (120, 180, 130),
    3: (170, 110, 120),
    4: (170, 130, 160),
    5: (230, 140, 160),
    6: (160, 130, 200),
}
FORM = {  # window background of each skin
    1: (240, 243, 246), 2: (240, 247, 241), 3: (248, 238, 240),
    4: (245, 233, 245), 5: (252, 241, 243), 6: (238, 233, 244),
}
SIZES = {
    "LEFTTOP": (6, 29), "TOP": (32, 29), "RIGHTTOP": (8, 29),
    "LEFT": (5, 36), "RIGHT": (8, 44),
    "LEFTBOTTOM": (8, 7), "BOTTOM": (37, 7), "RIGHTBOTTOM": (7, 7),
    "CLOSE": (15, 15),
}


def png(w, h, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def band(tint, y, h):
    # light at the top, the full tint at the bottom of the band
    return mix((255, 255, 255), tint, 0.35 + 0.65 * y / max(1, h - 1))


def piece(name, skin):
    w, h = SIZES[name]
    tint, form = TINTS[skin], FORM[skin]
    dark = mix(tint, (0, 0, 0), 0.45)
    side = mix(tint, form, 0.25)
    px = [[form] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if name in ("LEFTTOP", "TOP", "RIGHTTOP"):
                c = band(tint, y, h)
                if y == 0:
                    c = dark
                if name == "LEFTTOP" and x == 0 or name == "RIGHTTOP" and x == w - 1:
                    c = dark
                if y == h - 1:
                    c = mix(tint, dark, 0.5)
            elif name in ("LEFT", "RIGHT"):
                outer = x == 0 if name == "LEFT" else x == w - 1
                inner = x == w - 1 if name == "LEFT" else x == 0
                c = dark if outer else (mix(side, form, 0.6) if inner else side)
            elif name in ("LEFTBOTTOM", "BOTTOM", "RIGHTBOTTOM"):
                c = side
                if y == h - 1:
                    c = dark
                elif y == 0:
                    c = mix(side, form, 0.6)
                if name == "LEFTBOTTOM" and x == 0 or name == "RIGHTBOTTOM" and x == w - 1:
                    c = dark
            else:  # CLOSE
                c = mix(tint, (255, 255, 255), 0.3)
                if x in (0, w - 1) or y in (0, h - 1):
                    c = dark
                elif 3 <= x <= w - 4 and (x == y or x == w - 1 - y or x == y + 1 or x + 1 == w - 1 - y):
                    c = (255, 255, 255)
            px[y][x] = c
    return png(w, h, px)


def main():
    files = []
    for skin in range(1, 7):
        for name in SIZES:
            fn = f"{name}{skin}.png"
            with open(fn, "wb") as f:
                f.write(piece(name, skin))
            files.append(fn)
    with open("skins.qrc", "w") as f:
        f.write('<RCC>\n  <qresource prefix="/skins">\n')
        for fn in files:
            f.write(f"    <file>{fn}</file>\n")
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
