#!/usr/bin/env python3
"""Writes the house fixture next to this script: house.obj with house.mtl and its wall picture
house_walls.png, and its twins written by Debian's Assimp tool (package assimp-utils):
house.dae (COLLADA), house.fbx (ASCII FBX) and house.3ds.

The house stands centred on the origin, Y-up as OBJ files are: four walls 4 m wide (x), 6 m
deep (z) and 3 m high (y -2.25..0.75), textured with UVs (0, 0) at the foot of each wall and
(1, 1) at its top, and a red roof (Kd 0.6 0.1 0.1) of two slopes, its ridge along x at
y 2.25. The picture's lower half is dark grey and its upper half brick red, so a map read
upside down shows.

3DS files are Z-up, but Assimp's 3DS writer stores the coordinates it is given as they are:
the 3DS twin is written from the house turned Z-up (OBJ y to 3DS z, z to -y), as a 3DS file
of this house made by any modelling program stands."""
import os
import struct
import subprocess
import zlib

here = os.path.dirname(os.path.abspath(__file__))
x0, x1, y0, y1, top, z0, z1 = -2, 2, -2.25, 0.75, 2.25, -3, 3
uv = [(0, 0), (1, 0), (1, 1), (0, 1)]
walls = [
    [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],  # front, facing +z
    [(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)],  # back
    [(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)],  # right
    [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)],  # left
]
roof = [
    [(x0, y1, z1), (x1, y1, z1), (x1, top, 0), (x0, top, 0)],  # front slope
    [(x1, y1, z0), (x0, y1, z0), (x0, top, 0), (x1, top, 0)],  # back slope
]


def write_obj(path, turn):
    lines = ["# A house: textured walls 4 x 3 x 6 m and a red roof", "mtllib house.mtl"]
    faces = {"walls": walls, "roof": roof}
    for quads in faces.values():
        for quad in quads:
            for x, y, z in quad:
                lines.append("v %g %g %g" % ((x, -z, y) if turn else (x, y, z)))
    for _ in range(len(walls) + len(roof)):
        lines += ["vt %g %g" % t for t in uv]
    n = 0
    for name, quads in faces.items():
        lines += ["o " + name, "usemtl " + name]
        for _ in quads:
            lines.append("f " + " ".join("%d/%d" % (n + i + 1, n + i + 1) for i in range(4)))
            n += 4
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def write_png(path):
    w = h = 8
    dark, brick = bytes((60, 60, 60)), bytes((170, 60, 40))
    # PNG rows go top first: the upper half is brick.
    rows = b"".join(b"\x00" + (brick if y < h // 2 else dark) * w for y in range(h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


os.chdir(here)
write_obj("house.obj", False)
with open("house.mtl", "w") as out:
    out.write("newmtl walls\nKd 1 1 1\nmap_Kd house_walls.png\nnewmtl roof\nKd 0.6 0.1 0.1\n")
write_png("house_walls.png")
subprocess.run(["assimp", "export", "house.obj", "house.dae", "-fcollada"], check=True)
subprocess.run(["assimp", "export", "house.obj", "house.fbx", "-ffbxa"], check=True)
write_obj("house_zup.obj", True)
try:
    subprocess.run(["assimp", "export", "house_zup.obj", "house.3ds", "-f3ds"], check=True)
finally:
    os.remove("house_zup.obj")
