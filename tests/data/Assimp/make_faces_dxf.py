#!/usr/bin/env python3
"""Writes faces.dxf next to this script: a drawing in millimetres with header extents, one wall
line, a four-cornered 3DFACE floor, a three-cornered 3DFACE roof (fourth corner equal to the
third) and a SOLID slab (its corners in the order 1, 2, 4, 3 of its outline).
    python3 make_faces_dxf.py"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def groups(*pairs):
    return "".join("%d\n%s\n" % (code, value) for code, value in pairs)


def corners(points, first=10):
    out = []
    for k, (x, y, z) in enumerate(points):
        out += [(first + k, "%.1f" % x), (first + 10 + k, "%.1f" % y), (first + 20 + k, "%.1f" % z)]
    return out


def entity(kind, layer, points):
    return groups((0, kind), (8, layer), *corners(points))


text = groups((0, "SECTION"), (2, "HEADER"),
              (9, "$EXTMIN"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
              (9, "$EXTMAX"), (10, "4000.0"), (20, "1000.0"), (30, "3000.0"),
              (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"))
text += entity("LINE", "walls", [(0, 0, 0), (4000, 0, 0)])
text += entity("3DFACE", "floor", [(0, 0, 0), (2000, 0, 0), (2000, 1000, 0), (0, 1000, 0)])
text += entity("3DFACE", "roof",
               [(0, 0, 3000), (2000, 0, 3000), (2000, 1000, 3000), (2000, 1000, 3000)])
text += entity("SOLID", "slab", [(3000, 0, 0), (4000, 0, 0), (3000, 1000, 0), (4000, 1000, 0)])
text += groups((0, "ENDSEC"), (0, "EOF"))

with open(os.path.join(HERE, "faces.dxf"), "w") as out:
    out.write(text)
