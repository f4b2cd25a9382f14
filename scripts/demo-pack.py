#!/usr/bin/env python3
"""Writes a small MBTiles map pack for pictures and trials: made-up roads on a plain ground
around a place, zoom 5 to 12. Usage: demo-pack.py OUT.mbtiles LAT LON"""
import math
import sqlite3
import struct
import sys
import zlib

GROUND = bytes((236, 232, 214))
MINOR = bytes((255, 255, 255))
MAJOR = bytes((248, 196, 92))
EDGE = bytes((190, 180, 160))


def png(rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def tile(z, x, y):
    # Roads on a fixed grid of the world at zoom 12, so they meet across tiles and levels.
    scale = 2 ** (12 - z)
    rows = []
    for py in range(256):
        wy = (y * 256 + py) * scale
        row = bytearray(GROUND * 256)
        for px in range(256):
            wx = (x * 256 + px) * scale
            major = wx % 2048 < max(6, scale) or wy % 2048 < max(6, scale) or abs((wx - wy) % 4096) < max(8, scale)
            minor = z >= 9 and (wx % 256 < max(2, scale) or wy % 256 < max(2, scale))
            if major:
                row[px * 3:px * 3 + 3] = MAJOR
            elif minor:
                row[px * 3:px * 3 + 3] = MINOR
        rows.append(bytes(row))
    return png(rows)


def main():
    out, lat, lon = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    db = sqlite3.connect(out)
    db.executescript("DROP TABLE IF EXISTS metadata; DROP TABLE IF EXISTS tiles;"
                     "CREATE TABLE metadata (name TEXT, value TEXT);"
                     "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
                     "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);")
    meta = {"name": "Demo roads", "format": "png", "minzoom": "5", "maxzoom": "12", "type": "baselayer",
            "attribution": "Demo roads, made up by scripts/demo-pack.py"}
    db.executemany("INSERT INTO metadata VALUES (?, ?)", meta.items())
    for z in range(5, 13):
        n = 2 ** z
        cx = (lon + 180) / 360 * n
        cy = (1 - math.log(math.tan(math.radians(lat)) + 1 / math.cos(math.radians(lat))) / math.pi) / 2 * n
        span = 1 if z < 11 else 2
        for x in range(int(cx) - span, int(cx) + span + 1):
            for y in range(int(cy) - span, int(cy) + span + 1):
                db.execute("INSERT INTO tiles VALUES (?, ?, ?, ?)", (z, x % n, n - 1 - y, tile(z, x % n, y)))
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
