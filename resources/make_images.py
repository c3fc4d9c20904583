#!/usr/bin/env python3
"""Draws the program's compiled-in pictures (standard library only).

Run once from this folder; the PNGs it writes are committed:
  icon4.png       256 x 256 program icon
  arrow_down.png  12 x 8 solid triangle in #51687B, pointing down
  arrow_up.png    12 x 8 solid triangle in #51687B, pointing up
  Tarnwick.ico    the icon for the Windows shell (one PNG-compressed entry)
"""
import math
import os
import struct
import zlib


def png_bytes(width, height, rgba_rows):
    """rgba_rows: list of rows, each a list of (r, g, b, a) in 0..255."""
    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


# ---- arrows: exact coverage by supersampling each pixel ----------------------

def inside_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def arrow(pointing_down):
    width, height, sub = 12, 8, 8
    colour = hex_rgb('#51687B')
    # base over the full width one pixel in from the edge, apex 6 px away
    base_y, apex_y = (1.0, 7.0) if pointing_down else (7.0, 1.0)
    tri = ((0.0, base_y), (12.0, base_y), (6.0, apex_y))
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            hits = sum(inside_triangle(x + (i + 0.5) / sub, y + (j + 0.5) / sub, *tri)
                       for i in range(sub) for j in range(sub))
            row.append(colour + (round(255 * hits / (sub * sub)),))
        rows.append(row)
    return png_bytes(width, height, rows)


# ---- icon: signed distances, one pixel of anti-aliasing ---------------------

def sd_round_rect(px, py, cx, cy, hw, hh, r):
    qx, qy = abs(px - cx) - hw + r, abs(py - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def sd_segment(px, py, ax, ay, bx, by, r):
    vx, vy, wx, wy = bx - ax, by - ay, px - ax, py - ay
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
    return math.hypot(wx - t * vx, wy - t * vy) - r


def sd_triangle(px, py, pts):
    # distance to the edges, negative inside
    d = min(math.hypot(*_closest(px, py, pts[i], pts[(i + 1) % 3])) for i in range(3))
    return -d if inside_triangle(px, py, *pts) else d


def _closest(px, py, a, b):
    vx, vy = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((px - a[0]) * vx + (py - a[1]) * vy) / (vx * vx + vy * vy)))
    return px - (a[0] + t * vx), py - (a[1] + t * vy)


def cover(d):
    return max(0.0, min(1.0, 0.5 - d))


def icon(size=256):
    s = size / 256.0
    top, bottom = hex_rgb('#2A7DE8'), hex_rgb('#1558B0')
    white = (255, 255, 255)
    pale = hex_rgb('#BFD8F6')
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = (x + 0.5) / s, (y + 0.5) / s
            a_card = cover(sd_round_rect(px, py, 128, 128, 116, 116, 52) * s)
            if a_card <= 0:
                row.append((0, 0, 0, 0))
                continue
            t = py / 256.0
            col = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
            # upper arrow to the right (white), lower arrow to the left (pale):
            # the converter passing frames both ways
            shapes = (
                (white, min(sd_segment(px, py, 62, 92, 170, 92, 13),
                            sd_triangle(px, py, ((160, 56), (160, 128), (206, 92))))),
                (pale, min(sd_segment(px, py, 86, 164, 194, 164, 13),
                           sd_triangle(px, py, ((96, 128), (96, 200), (50, 164))))),
            )
            for colour, d in shapes:
                k = cover(d * s)
                col = [col[i] + (colour[i] - col[i]) * k for i in range(3)]
            row.append(tuple(round(c) for c in col) + (round(255 * a_card),))
        rows.append(row)
    return png_bytes(size, size, rows)


def ico_from_png(png, size):
    entry = struct.pack('<BBBBHHII', 0 if size >= 256 else size, 0 if size >= 256 else size,
                        0, 0, 1, 32, len(png), 6 + 16)
    return struct.pack('<HHH', 0, 1, 1) + entry + png


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    big = icon(256)
    files = {
        'pic/arrow_down.png': arrow(True),
        'pic/arrow_up.png': arrow(False),
        'pic/icon4.png': big,
        'Tarnwick.ico': ico_from_png(big, 256),
    }
    for name, data in files.items():
        path = os.path.join(here, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
