#!/usr/bin/python3
"""Potree 2.0 octrees in HDF5 containers, written with h5py.

potree.h5: a cloud of 3 levels. The first hierarchy chunk holds r (children 0 and 5), r0 (child
3), the proxy r5 and r03; the second chunk expands r5 into r5 and its child r51. Points are
"position" int32 x 3, "intensity" uint16, "rgb" uint16 x 3 (20-byte records); each node's
dataset holds the octree's bytes up to the end of that node's records.
Broken variants: potree_no_root.h5 (no "r"), potree_bad_metadata.h5 ("points" is text),
potree_short_vectors.h5 ("offset" of 1 element, "scale" of 2), potree_truncated.h5 (hierarchy
cut inside its third record, no dataset "r03"), potree_wrong_types.h5 (metadata as floats and
hierarchy as 32-bit integers), potree_huge_metadata.h5 (a metadata.json dataset that declares
2^40 bytes in a file of a few kilobytes: chunked storage with no chunk written),
potree_deep.h5 (a hierarchy depth of 2e9, which once sized a colour table of as many entries),
potree_chain.h5 (a first chunk of 200 nodes each the only child of the one before, which once
built a node per record whatever the depth: names grow by a digit a level).
The same cloud in the folder form Potree's converter writes (three plain files, the node bytes
in octree.bin at their offsets): potree_folder/; potree_folder_no_octree/ lacks octree.bin.
"""
import json
import os
import struct

BOX_MIN = [10.0, 20.0, 30.0]
BOX_MAX = [18.0, 28.0, 38.0]
SCALE = [0.001, 0.001, 0.001]
OFFSET = [10.0, 20.0, 30.0]

# name -> (box min, box max) as the reader derives it, and the node's colour.
NODES = {
    "r": (BOX_MIN, BOX_MAX, (65535, 0, 0), 4),
    "r0": ([10, 20, 30], [14, 24, 34], (0, 65535, 0), 3),
    "r5": ([14, 20, 34], [18, 24, 38], (0, 0, 65535), 3),
    "r03": ([10, 22, 32], [12, 24, 34], (0x1234, 0x5678, 0x9abc), 2),
    "r51": ([14, 22, 34], [16, 24, 36], (65535, 65535, 0), 2),
}


def metadata(first_chunk_size, **changes):
    doc = {
        "version": "2.0", "name": "fixture", "description": "", "points": 14, "projection": "",
        "hierarchy": {"firstChunkSize": first_chunk_size, "stepSize": 4, "depth": 3},
        "offset": OFFSET, "scale": SCALE, "spacing": 1.0,
        "boundingBox": {"min": BOX_MIN, "max": BOX_MAX}, "encoding": "DEFAULT",
        "attributes": [
            {"name": "position", "description": "", "size": 12, "numElements": 3, "elementSize": 4,
             "type": "int32", "min": [10.5, 20.5, 30.5], "max": [17.5, 27.5, 37.5]},
            {"name": "intensity", "description": "", "size": 2, "numElements": 1, "elementSize": 2,
             "type": "uint16", "min": [0], "max": [0]},
            {"name": "rgb", "description": "", "size": 6, "numElements": 3, "elementSize": 2,
             "type": "uint16", "min": [0, 0, 0], "max": [65535, 65535, 65535]},
        ],
    }
    doc.update(changes)
    # Writers pad the document; the reader takes the first value and ignores the rest.
    return json.dumps(doc).encode() + b"\n\0\0"


def node_points(name):
    lo, hi, color, count = NODES[name]
    out = b""
    for k in range(count):
        t = (k + 1) / (count + 1)
        p = [lo[a] + (hi[a] - lo[a]) * t for a in range(3)]
        q = [int(round((p[a] - OFFSET[a]) / SCALE[a])) for a in range(3)]
        out += struct.pack("<3iH3H", *q, 7, *color)
    return out


def record(kind, mask, points, offset, size):
    return struct.pack("<BBIqq", kind, mask, points, offset, size)


def build():
    octree = b""
    placed = {}
    for name in ["r", "r0", "r5", "r03", "r51"]:
        data = node_points(name)
        placed[name] = (len(octree), len(data))
        octree += data
    first = (record(0, 0b00100001, 4, *placed["r"]) + record(0, 0b00001000, 3, *placed["r0"]))
    second_at = len(first) + 2 * 22
    second = record(0, 0b00000010, 3, *placed["r5"]) + record(0, 0, 2, *placed["r51"])
    first += record(2, 0, 3, second_at, len(second)) + record(0, 0, 2, *placed["r03"])
    return octree, placed, first, first + second


def write(path, meta, hierarchy, octree, placed, skip=(), meta_dtype="uint8", hierarchy_dtype="uint8"):
    import h5py
    import numpy as np

    meta_dtype, hierarchy_dtype = np.dtype(meta_dtype), np.dtype(hierarchy_dtype)
    with h5py.File(path, "w") as f:
        f.create_dataset("metadata.json", data=np.frombuffer(meta, dtype=np.uint8).astype(meta_dtype))
        h = np.frombuffer(hierarchy, dtype=np.uint8)
        if hierarchy_dtype != np.uint8:
            h = h[: len(h) // 4 * 4].view(np.int32)
        f.create_dataset("hierarchy.bin", data=h)
        for name, (offset, size) in placed.items():
            if name not in skip:
                f.create_dataset(name, data=np.frombuffer(octree[: offset + size], dtype=np.uint8))


def write_huge_metadata(path, hierarchy, octree, placed):
    import h5py
    import numpy as np

    with h5py.File(path, "w") as f:
        f.create_dataset("metadata.json", shape=(1 << 40,), dtype=np.uint8, chunks=(4096,))
        f.create_dataset("hierarchy.bin", data=np.frombuffer(hierarchy, dtype=np.uint8))
        offset, size = placed["r"]
        f.create_dataset("r", data=np.frombuffer(octree[: offset + size], dtype=np.uint8))


def write_folder(path, files):
    os.makedirs(path, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


def write_folders():
    octree, placed, first, hierarchy = build()
    good = metadata(len(first))
    write_folder("potree_folder", {"metadata.json": good, "hierarchy.bin": hierarchy, "octree.bin": octree})
    write_folder("potree_folder_no_octree", {"metadata.json": good, "hierarchy.bin": hierarchy})


def main():
    write_folders()
    octree, placed, first, hierarchy = build()
    good = metadata(len(first))
    write("potree.h5", good, hierarchy, octree, placed)
    write("potree_no_root.h5", good, hierarchy, octree, placed, skip=("r",))
    write("potree_bad_metadata.h5", metadata(len(first), points="many"), hierarchy, octree, placed)
    write("potree_short_vectors.h5", metadata(len(first), offset=[1.5], scale=[2.0, 3.0]), hierarchy, octree,
          placed)
    write("potree_truncated.h5", good, hierarchy[:50], octree, placed, skip=("r03",))
    write("potree_wrong_types.h5", good, hierarchy, octree, placed, meta_dtype="float32",
          hierarchy_dtype="int32")
    write_huge_metadata("potree_huge_metadata.h5", hierarchy, octree, placed)
    deep = metadata(len(first))
    deep_doc = json.loads(deep.rstrip(b"\n\0"))
    deep_doc["hierarchy"]["depth"] = 2000000000
    write("potree_deep.h5", json.dumps(deep_doc).encode(), hierarchy, octree, placed)
    offset, size = placed["r"]
    chain = b"".join(record(0, 0b00000001, 1, offset, 20) for _ in range(200))
    write("potree_chain.h5", metadata(len(chain)), chain, octree, {"r": placed["r"]})


if __name__ == "__main__":
    main()
