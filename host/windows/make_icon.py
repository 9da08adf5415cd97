#!/usr/bin/env python3
"""Draws the program icon (mosswick.ico): an accent-coloured ring on the dark screen colour.

Run again only to change the icon; the .ico is kept in the tree."""
import struct
import zlib

BACKGROUND = (0x16, 0x16, 0x16, 0xFF)
ACCENT = (0xA2, 0xEE, 0xE7, 0xFF)
SIZES = (16, 24, 32, 48, 64, 256)


def pixel(size, x, y):
    # Rounded square background with a ring and a dot, scaled to the size.
    cx = cy = (size - 1) / 2
    dx, dy = x - cx, y - cy
    corner = size * 0.2
    inner = size / 2 - corner
    ox, oy = max(abs(dx) - inner, 0), max(abs(dy) - inner, 0)
    if ox * ox + oy * oy > corner * corner:
        return (0, 0, 0, 0)
    r = (dx * dx + dy * dy) ** 0.5
    if size * 0.26 <= r <= size * 0.38 or r <= size * 0.1:
        return ACCENT
    return BACKGROUND


def png(size):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(size, x, y)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    images = [png(size) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = b""
    for size, image in zip(SIZES, images):
        side = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open("mosswick.ico", "wb") as icon:
        icon.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images))


if __name__ == "__main__":
    main()
