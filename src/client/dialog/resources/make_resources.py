#!/usr/bin/env python3
"""Draws the dialog's own pictures: icon 128 (48 by 48 pixels, PNG with alpha) and the default banner
130 (129 by 58 pixels, 256 colours, BMP). Standard library only; run it once after changing the
drawing and commit the two files it writes beside itself."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # supersampling per axis

TEAL_DARK = (0, 110, 140)
TEAL_LIGHT = (40, 180, 170)
LEAF = (120, 200, 80)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def in_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def refresh_arrows(cx, cy, radius, width):
    """Two arcs chasing each other clockwise, each ending in an arrowhead: the sign of a fresh
    state. Returns a test of a point."""
    inner, outer = radius - width / 2, radius + width / 2
    heads = []
    arcs = []
    for start in (200.0, 20.0):  # degrees, y axis downwards, so angles grow clockwise
        end = start + 125.0
        arcs.append((start, end))
        a = math.radians(end)
        tip_angle = math.radians(end + 32.0)
        base_in = (cx + (inner - width * 0.9) * math.cos(a), cy + (inner - width * 0.9) * math.sin(a))
        base_out = (cx + (outer + width * 0.9) * math.cos(a), cy + (outer + width * 0.9) * math.sin(a))
        tip = (cx + radius * math.cos(tip_angle), cy + radius * math.sin(tip_angle))
        heads.append((base_in, base_out, tip))

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
        if inner <= d <= outer:
            for start, end in arcs:
                if start <= angle <= end or start <= angle + 360.0 <= end:
                    return True
        return any(in_triangle(x, y, *head) for head in heads)

    return inside


def leaf(cx, cy, length, breadth, tilt):
    """A leaf: the overlap of two discs, turned by `tilt` degrees."""
    t = math.radians(tilt)
    r = (length * length / 4 + breadth * breadth / 4) / breadth

    def inside(x, y):
        u = (x - cx) * math.cos(t) + (y - cy) * math.sin(t)
        v = -(x - cx) * math.sin(t) + (y - cy) * math.cos(t)
        off = r - breadth / 2
        return math.hypot(u, v - off) <= r and math.hypot(u, v + off) <= r

    return inside


def render(width, height, shade):
    """shade(x, y) gives (r, g, b, a) at a point; averaged over the supersamples of each pixel."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                colour = [acc[i] / acc[3] for i in range(3)]
            else:
                colour = [0, 0, 0]
            row.append(tuple(int(round(c)) for c in colour) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def icon():
    size = 48
    arrows = refresh_arrows(24, 24, 12.5, 5.0)
    green = leaf(24, 24, 11, 6, -45)

    def rounded(x, y):
        r, lo, hi = 9.0, 2.0, 46.0
        qx = min(max(x, lo + r), hi - r)
        qy = min(max(y, lo + r), hi - r)
        return math.hypot(x - qx, y - qy) <= r

    def shade(x, y):
        if not rounded(x, y):
            return (0, 0, 0, 0)
        if arrows(x, y):
            return (255, 255, 255, 1)
        if green(x, y):
            return LEAF + (1,)
        return mix(TEAL_LIGHT, TEAL_DARK, y / size) + (1,)

    return render(size, size, shade)


def banner():
    width, height = 129, 58
    arrows = refresh_arrows(96, 29, 16.0, 6.0)
    green = leaf(96, 29, 14, 8, -45)

    def shade(x, y):
        # White at the left edge, so the strip's text runs into it, then the fresh teal.
        t = min(max((x - 20) / 70.0, 0.0), 1.0)
        t = t * t * (3 - 2 * t)
        ground = mix((255, 255, 255), mix(TEAL_LIGHT, TEAL_DARK, y / height), t)
        if arrows(x, y):
            return (255, 255, 255, 1)
        if green(x, y):
            return LEAF + (1,)
        return ground + (1,)

    return render(width, height, shade)


def png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def median_cut(colours, count):
    boxes = [list(colours)]
    while len(boxes) < count:
        boxes.sort(key=lambda box: max(max(c[i] for c in box) - min(c[i] for c in box) for i in range(3))
                   if len(box) > 1 else -1)
        box = boxes.pop()
        if len(box) < 2:
            boxes.append(box)
            break
        axis = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: c[axis])
        half = len(box) // 2
        boxes += [box[:half], box[half:]]
    return [tuple(sum(c[i] for c in box) // len(box) for i in range(3)) for box in boxes]


def bmp256(path, rows):
    height, width = len(rows), len(rows[0])
    pixels = [pixel[:3] for row in rows for pixel in row]
    palette = median_cut(sorted(set(pixels)), 256)
    palette += [(0, 0, 0)] * (256 - len(palette))
    cache = {}

    def nearest(c):
        if c not in cache:
            cache[c] = min(range(256), key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))
        return cache[c]

    stride = (width + 3) & ~3
    data = b"".join(bytes(nearest(pixel[:3]) for pixel in row) + b"\0" * (stride - width)
                    for row in reversed(rows))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data)


if __name__ == "__main__":
    png(os.path.join(HERE, "icon_128.png"), icon())
    bmp256(os.path.join(HERE, "banner_130.bmp"), banner())
