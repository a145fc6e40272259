#!/usr/bin/python3
"""HDF5 grid point-cloud fixtures whose extents lie beyond the file, written with h5py.

Chunked datasets with no chunk written: a few kilobytes on disk, whatever their extent claims.
grid_huge_table.h5 declares 2^40 section records; grid_huge_section.h5 declares section "s1" with
2^31 points, both in its record and in its dataset's extent. Otherwise as grid.h5 (make_grid.py).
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


def write(path, huge_table):
    with h5py.File(path, "w") as f:
        infos = np.zeros(2, dtype=SECTION)
        infos[0] = (b"s0", (0, 0, 0), (1, 1, 1), (0, 0, 0), 8, 0)
        infos[1] = (b"s1", (9, 0, 0), (10, 1, 1), (0, 0, 0), 1 << 31, 0)
        if huge_table:
            f.create_dataset("sectionInfos", shape=(1 << 40,), dtype=SECTION, chunks=(64,))
        else:
            f.create_dataset("sectionInfos", data=infos)
        s0 = np.zeros((8, 1), dtype=POINT)
        s0["x"][:, 0] = np.arange(8, dtype=np.float32) / 8
        s0["r"][:, 0], s0["a"][:, 0] = 255, 255
        f.create_dataset("s0", data=s0)
        f.create_dataset("s1", shape=(1 << 31, 1), dtype=POINT, chunks=(64, 1))
        f.attrs.create("file version", np.array([1, 0, 0], dtype="<i4"))
        f.attrs.create("sections", np.array([2, 1, 1], dtype="<i4"))
        f.attrs.create("bMax", np.array([10, 1, 1], dtype="<f4"))
        f.attrs.create("bMin", np.array([0, 0, 0], dtype="<f4"))
        f.attrs.create("bSize", np.array([10, 1, 1], dtype="<f4"))
        f.attrs.create("bUnit", np.array([5, 1, 1], dtype="<f4"))
        f.attrs.create("total points", np.array(8 + (1 << 31), dtype="<u8"))
        f.attrs.create("colored", np.array(1, dtype="<u4"))


write("grid_huge_table.h5", huge_table=True)
write("grid_huge_section.h5", huge_table=False)
