#!/usr/bin/env python3
"""The colours of a rectangle of an X window dump (xwd, 24 or 32 bits a pixel).

    xwd_colours.py DUMP X Y WIDTH HEIGHT   the colours in the rectangle, most
                                            common first: "RRGGBB COUNT"
    xwd_colours.py DUMP --png FILE          the whole dump as a PNG, to look at
"""
import struct
import sys
import zlib


def read_dump(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    if version != 7:
        sys.exit("not an X window dump: " + path)
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    colour_entries = fields[19]
    if bits_per_pixel not in (24, 32):
        sys.exit("only true-colour dumps of 24 or 32 bits a pixel are read")
    start = header_size + 12 * colour_entries
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift_of(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift_of(m) for m in (red_mask, green_mask, blue_mask)]

    def pixel(x, y):
        at = start + y * bytes_per_line + x * step
        value = int.from_bytes(data[at:at + step], order)
        return tuple((value >> s) & 0xFF for s in shifts)

    return width, height, pixel


def main():
    width, height, pixel = read_dump(sys.argv[1])
    if sys.argv[2] == "--png":
        rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                        for y in range(height))
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        with open(sys.argv[3], "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" +
                      chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                      chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
        return
    x0, y0, w, h = (int(v) for v in sys.argv[2:6])
    counts = {}
    for y in range(max(0, y0), min(height, y0 + h)):
        for x in range(max(0, x0), min(width, x0 + w)):
            c = pixel(x, y)
            counts[c] = counts.get(c, 0) + 1
    for c, n in sorted(counts.items(), key=lambda item: -item[1]):
        print("%02X%02X%02X %d" % (c[0], c[1], c[2], n))


main()
