#!/usr/bin/python3
"""HDF5 grid point-cloud fixtures written with h5py.

grid.h5: two sections, "s0" (x in 0..1, 8 red points) and "s1" (x in 9..10, 64 green points),
with the root attributes of a grid file; grid_old.h5: the same with "file version" (0, 0, -1).
"""
import h5py
import numpy as np

SECTION = np.dtype({
    "names": ["name", "bMin", "bMax", "reserved", "count", "pad"],
    "formats": ["S12", ("<f4", (3,)), ("<f4", (3,)), ("<f4", (3,)), "<u4", "<u4"],
    "offsets": [0, 12, 24, 36, 48, 52],
    "itemsize": 56,
})
POINT = np.dtype({
    "names": ["x", "y", "z", "r", "g", "b", "a"],
    "formats": ["<f4", "<f4", "<f4", "u1", "u1", "u1", "u1"],
    "offsets": [0, 4, 8, 12, 13, 14, 15],
    "itemsize": 16,
})


def section_points(n, x0, color):
    p = np.zeros((n, 1), dtype=POINT)
    i = np.arange(n, dtype=np.float32)
    p["x"][:, 0] = x0 + (i % 4) / 3.0
    p["y"][:, 0] = (i // 4 % 4) / 3.0
    p["z"][:, 0] = (i // 16) / 3.0
    p["r"][:, 0], p["g"][:, 0], p["b"][:, 0], p["a"][:, 0] = color
    return p


def write(path, version):
    with h5py.File(path, "w") as f:
        infos = np.zeros(2, dtype=SECTION)
        infos[0] = (b"s0", (0, 0, 0), (1, 1, 1), (0, 0, 0), 8, 0)
        infos[1] = (b"s1", (9, 0, 0), (10, 1, 1), (0, 0, 0), 64, 0)
        f.create_dataset("sectionInfos", data=infos)
        f.create_dataset("s0", data=section_points(8, 0.0, (255, 0, 0, 255)))
        f.create_dataset("s1", data=section_points(64, 9.0, (0, 255, 0, 255)))
        f.attrs.create("file version", np.array(version, dtype="<i4"))
        f.attrs.create("sections", np.array([2, 1, 1], dtype="<i4"))
        f.attrs.create("bMax", np.array([10, 1, 1], dtype="<f4"))
        f.attrs.create("bMin", np.array([0, 0, 0], dtype="<f4"))
        f.attrs.create("bSize", np.array([10, 1, 1], dtype="<f4"))
        f.attrs.create("bUnit", np.array([5, 1, 1], dtype="<f4"))
        f.attrs.create("total points", np.array(72, dtype="<u8"))
        f.attrs.create("colored", np.array(1, dtype="<u4"))


write("grid.h5", [1, 0, 0])
write("grid_old.h5", [0, 0, -1])


def damaged(name, offset, value):
    # grid.h5 with one byte changed: libhdf5 1.10.8 crashes on or hangs in its structure (found
    # by fuzzing).
    with open("grid.h5", "rb") as source:
        data = bytearray(source.read())
    data[offset] = value
    with open(name, "wb") as out:
        out.write(data)


damaged("grid_crash.h5", 5093, 183)
damaged("grid_hang.h5", 923, 210)
