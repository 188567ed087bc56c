#!/usr/bin/env python3
"""Draws the converter's icon (resource 128): a map pin over a navigation
screen with a road, as a Windows .ico with images of 256, 48, 32, 24 and 16
pixels in 32-bit colour (smoothed, with an alpha channel) and, for displays
of 16 colours, a 32x32 and a 16x16 image in the 16-colour palette. Writes
QZ7100Convert.ico beside this script; with --preview FILE also an enlarged
PNG of the two 16-colour images to look at. With --png it
writes the desktop icons instead: icons/<size>/qz7100convert.png beside this
script, for the sizes of the hicolor theme, smoothed at their edges."""
import math
import os
import struct
import sys
import zlib

# The 16 colours of the standard palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, GRAY, RED, YELLOW, WHITE, NAVY = 0, 1, 2, 8, 9, 11, 15, 4
CLEAR = None


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_pin(x, y, cx, cy, radius, tip):
    """A round head with a point below it, the tip at (cx, tip)."""
    if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2:
        return True
    if cy <= y <= tip:
        half = radius * (tip - y) / (tip - cy)
        return abs(x - cx) <= half
    return False


def road_distance(x, y):
    # A road from the bottom left towards the top right of the screen.
    ax, ay, bx, by = 3.0, 27.0, 19.0, 9.0
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def colour_at(x, y):
    """The colour at a point of the 32 x 32 drawing."""
    if in_pin(x, y, 21.5, 10.5, 6.8, 25.0):
        if (x - 21.5) ** 2 + (y - 10.5) ** 2 <= 2.4 ** 2:
            return WHITE
        if in_pin(x, y, 21.5, 10.5, 5.4, 22.6):
            return RED
        return MAROON
    if in_rounded_rect(x, y, 1.0, 5.0, 31.0, 30.0, 3.0):
        if not in_rounded_rect(x, y, 3.0, 7.0, 29.0, 28.0, 1.5):
            return NAVY
        d = road_distance(x, y)
        if d <= 1.0:
            return WHITE if d <= 0.45 else YELLOW
        if d <= 3.0:
            return YELLOW
        return GREEN
    return CLEAR


def draw(size):
    scale = 32.0 / size
    rows = []
    for row in range(size):
        rows.append([colour_at((col + 0.5) * scale, (row + 0.5) * scale) for col in range(size)])
    return rows


def ico_image(pixels):
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    colour_rows = []
    mask_rows = []
    for row in reversed(pixels):  # bottom-up
        nibbles = [0 if c is CLEAR else c for c in row]
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        colour_rows.append(data + b'\0' * (-len(data) % 4))
        bits = 0
        mask = bytearray()
        for i, c in enumerate(row):
            bits = (bits << 1) | (1 if c is CLEAR else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        mask_rows.append(bytes(mask) + b'\0' * (-len(mask) % 4))
    return header + palette + b''.join(colour_rows) + b''.join(mask_rows)


def ico_image_rgba(size, rows):
    """A 32-bit image (rows of RGBA bytes, top down) with its AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour_rows = []
    mask_rows = []
    for row in reversed(rows):  # bottom-up
        colour_rows.append(b''.join(bytes((row[i + 2], row[i + 1], row[i], row[i + 3]))
                                    for i in range(0, len(row), 4)))
        bits = 0
        mask = bytearray()
        for i in range(size):
            bits = (bits << 1) | (1 if row[4 * i + 3] == 0 else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        if size % 8:
            mask.append(bits << (8 - size % 8))
        mask_rows.append(bytes(mask) + b'\0' * (-len(mask) % 4))
    return header + b''.join(colour_rows) + b''.join(mask_rows)


# The sizes of the 32-bit images, as Windows asks for them: the small and
# large icons at 96 to 144 DPI, and Explorer's largest view. Every one is
# stored as a bitmap (not PNG), which every reader of .ico files takes.
ICO_SIZES = [256, 48, 32, 24, 16]


def write_ico(path, images):
    """The 32-bit images of ICO_SIZES, then the 16-colour `images`."""
    bodies_and_entries = []
    for size in ICO_SIZES:
        body = ico_image_rgba(size, smooth_icon(size))
        bodies_and_entries.append((body, size % 256, 0, 32))
    for pixels in images:
        bodies_and_entries.append((ico_image(pixels), len(pixels), 16, 4))
    count = len(bodies_and_entries)
    offset = 6 + 16 * count
    entries = b''
    bodies = b''
    for body, size, colours, bits in bodies_and_entries:
        entries += struct.pack('<BBBBHHII', size, size, colours, 0, 1, bits, len(body),
                               offset + len(bodies))
        bodies += body
    with open(path, 'wb') as out:
        out.write(struct.pack('<HHH', 0, 1, count) + entries + bodies)


def png_bytes(width, height, rows, colour_type):
    """rows: each a bytes object of one row's samples."""
    raw = b''.join(b'\0' + row for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0))
    return png + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


PNG_SIZES = [16, 32, 48, 64, 128, 256]


def smooth_icon(size, samples=4):
    """RGBA rows: every pixel the average of samples x samples points."""
    scale = 32.0 / size
    rows = []
    for row in range(size):
        data = bytearray()
        for col in range(size):
            red = green = blue = alpha = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = colour_at((col + (sx + 0.5) / samples) * scale,
                                       (row + (sy + 0.5) / samples) * scale)
                    if colour is CLEAR:
                        continue
                    r, g, b = PALETTE[colour]
                    red, green, blue, alpha = red + r, green + g, blue + b, alpha + 1
            if alpha:
                data += bytes((red // alpha, green // alpha, blue // alpha,
                               alpha * 255 // (samples * samples)))
            else:
                data += bytes(4)
        rows.append(bytes(data))
    return rows


def write_pngs(folder):
    for size in PNG_SIZES:
        os.makedirs(os.path.join(folder, str(size)), exist_ok=True)
        with open(os.path.join(folder, str(size), 'qz7100convert.png'), 'wb') as out:
            out.write(png_bytes(size, size, smooth_icon(size), 6))


def write_preview(path, images, zoom=8):
    width = sum(len(p) for p in images) * zoom + zoom * 4
    height = max(len(p) for p in images) * zoom
    canvas = [[(230, 230, 230)] * width for _ in range(height)]
    x0 = 0
    for pixels in images:
        for r, row in enumerate(pixels):
            for c, colour in enumerate(row):
                if colour is CLEAR:
                    continue
                for dy in range(zoom):
                    for dx in range(zoom):
                        canvas[r * zoom + dy][x0 + c * zoom + dx] = PALETTE[colour]
        x0 += len(pixels) * zoom + zoom * 4
    raw = b''.join(b'\0' + bytes(v for px in row for v in px) for row in canvas)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    with open(path, 'wb') as out:
        out.write(png)


if __name__ == '__main__':
    if sys.argv[1:] == ['--png']:
        write_pngs(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'icons'))
        sys.exit(0)
    images = [draw(32), draw(16)]
    write_ico(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'QZ7100Convert.ico'), images)
    if len(sys.argv) == 3 and sys.argv[1] == '--preview':
        write_preview(sys.argv[2], images)
