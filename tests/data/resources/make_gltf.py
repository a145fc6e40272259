#!/usr/bin/env python3
"""Writes the glTF fixtures of the glTF loader and animator tests into this folder.

Every file passes the Khronos glTF validator with no error and no warning:
    node validate_fixtures.js <gltf-validator folder> *.gltf *.glb
The Assimp fixtures come from `assimp export` (Debian's assimp-utils) of cube.obj."""
import base64
import json
import math
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
FLOAT, USHORT, UBYTE = 5126, 5123, 5121


class Builder:
    def __init__(self):
        self.data = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "tessary test fixtures"},
                    "buffers": [], "bufferViews": [], "accessors": []}

    def accessor(self, values, kind, ctype=FLOAT, target=None, bounds=False, normalized=False):
        fmt = {FLOAT: "f", USHORT: "H", UBYTE: "B"}[ctype]
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        flat = [v for item in values for v in (item if isinstance(item, (list, tuple)) else [item])]
        self.data += struct.pack("<%d%s" % (len(flat), fmt), *flat)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(self.data) - offset}
        if target:
            view["target"] = target
        self.doc["bufferViews"].append(view)
        acc = {"bufferView": len(self.doc["bufferViews"]) - 1, "componentType": ctype,
               "count": len(values), "type": kind}
        if normalized:
            acc["normalized"] = True
        if bounds:
            rows = [item if isinstance(item, (list, tuple)) else [item] for item in values]
            acc["min"] = [min(r[i] for r in rows) for i in range(width)]
            acc["max"] = [max(r[i] for r in rows) for i in range(width)]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def sparse(self, base, count, kind, indices, values, index_type=USHORT):
        """An accessor of count elements: base's values (zeros when base is None) with the
        elements at indices replaced by values, stored as a sparse accessor."""
        fmt = {USHORT: "H", UBYTE: "B"}[index_type]
        acc = {"componentType": FLOAT, "count": count, "type": kind}
        if base is not None:
            acc = dict(self.doc["accessors"][self.accessor(base, kind)])
            self.doc["accessors"].pop()
        while len(self.data) % 4:
            self.data.append(0)
        at = len(self.data)
        self.data += struct.pack("<%d%s" % (len(indices), fmt), *indices)
        self.doc["bufferViews"].append({"buffer": 0, "byteOffset": at, "byteLength": len(self.data) - at})
        index_view = len(self.doc["bufferViews"]) - 1
        while len(self.data) % 4:
            self.data.append(0)
        at = len(self.data)
        flat = [v for item in values for v in (item if isinstance(item, (list, tuple)) else [item])]
        self.data += struct.pack("<%df" % len(flat), *flat)
        self.doc["bufferViews"].append({"buffer": 0, "byteOffset": at, "byteLength": len(self.data) - at})
        acc["sparse"] = {"count": len(indices),
                         "indices": {"bufferView": index_view, "componentType": index_type},
                         "values": {"bufferView": len(self.doc["bufferViews"]) - 1}}
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def save(self, name, bin_name=None):
        while len(self.data) % 4:
            self.data.append(0)
        if bin_name:
            with open(os.path.join(HERE, bin_name), "wb") as out:
                out.write(self.data)
            self.doc["buffers"] = [{"byteLength": len(self.data), "uri": bin_name}]
        else:
            self.doc["buffers"] = [{"byteLength": len(self.data),
                                    "uri": "data:application/octet-stream;base64," +
                                           base64.b64encode(bytes(self.data)).decode()}]
        with open(os.path.join(HERE, name), "w") as out:
            json.dump(self.doc, out, indent=1)


def quad(b, size=1.0, z=0.0):
    s = size
    pos = b.accessor([(-s, -s, z), (s, -s, z), (-s, s, z), (s, s, z)], "VEC3", target=34962, bounds=True)
    b.normal = b.accessor([(0, 0, 1)] * 4, "VEC3", target=34962)
    uv = b.accessor([(0, 1), (1, 1), (0, 0), (1, 0)], "VEC2", target=34962)
    idx = b.accessor([0, 1, 2, 2, 1, 3], "SCALAR", USHORT, target=34963, bounds=True)
    return pos, uv, idx


def quat_z(degrees):
    half = math.radians(degrees) / 2
    return (0.0, 0.0, math.sin(half), math.cos(half))


# A 2 x 2 quad facing +z with the red/green picture, unlit; buffer and picture beside the file.
b = Builder()
pos, uv, idx = quad(b)
b.doc.update({
    "extensionsUsed": ["KHR_materials_unlit"],
    "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"name": "picture", "mesh": 0}],
    "meshes": [{"name": "quad", "primitives": [{"attributes": {"POSITION": pos, "TEXCOORD_0": uv},
                                                 "indices": idx, "material": 0}]}],
    "materials": [{"name": "picture", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                               "metallicFactor": 0.0},
                   "extensions": {"KHR_materials_unlit": {}}}],
    "textures": [{"sampler": 0, "source": 0}],
    "samplers": [{"magFilter": 9728, "minFilter": 9728}],
    "images": [{"uri": "red_green.png"}],
})
b.save("textured_quad.gltf", "textured_quad.bin")

# Animations: "spin" turns the rotation of node 0 (which has its own translation and scale) about
# z linearly, 0 -> 90 -> 180 degrees at 0, 1, 2 s; "slide" steps node 1 along x; an unnamed
# animation moves node 2 along a cubic spline; "pulse" has one key only.
b = Builder()
pos, uv, idx = quad(b, 0.5)
t3 = b.accessor([0.0, 1.0, 2.0], "SCALAR", bounds=True)
spin = b.accessor([quat_z(0), quat_z(90), quat_z(180)], "VEC4")
slide = b.accessor([(0, 0, 0), (1, 0, 0), (2, 0, 0)], "VEC3")
t2 = b.accessor([0.0, 2.0], "SCALAR", bounds=True)
# in-tangent, value, out-tangent per key
hop = b.accessor([(0, 0, 0), (0, 0, 0), (0, 3, 0), (0, -3, 0), (0, 4, 0), (0, 0, 0)], "VEC3")
t1 = b.accessor([0.5], "SCALAR", bounds=True)
pulse = b.accessor([(5, 5, 5)], "VEC3")
b.doc.update({
    "scene": 0, "scenes": [{"nodes": [0, 1, 2]}],
    "nodes": [{"name": "spinner", "mesh": 0, "translation": [1, 2, 3], "scale": [2, 2, 2]},
              {"name": "slider", "translation": [0, 0, 7]},
              {"name": "hopper", "rotation": list(quat_z(90))}],
    "meshes": [{"name": "tile", "primitives": [{"attributes": {"POSITION": pos, "NORMAL": b.normal},
                                                "indices": idx}]}],
    "animations": [
        {"name": "spin", "samplers": [{"input": t3, "output": spin}],
         "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}]},
        {"name": "slide", "samplers": [{"input": t3, "output": slide, "interpolation": "STEP"}],
         "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]},
        {"samplers": [{"input": t2, "output": hop, "interpolation": "CUBICSPLINE"}],
         "channels": [{"sampler": 0, "target": {"node": 2, "path": "translation"}}]},
        {"name": "pulse", "samplers": [{"input": t1, "output": pulse}],
         "channels": [{"sampler": 0, "target": {"node": 1, "path": "scale"}}]},
    ],
})
b.save("animated.gltf")

# A strip of two quads bent by two joints; "bend" turns the second joint 90 degrees about z.
b = Builder()
positions = [(-1, 0, 0), (-1, 1, 0), (0, 0, 0), (0, 1, 0), (1, 0, 0), (1, 1, 0)]
pos = b.accessor(positions, "VEC3", target=34962, bounds=True)
normal = b.accessor([(0, 0, 1)] * 6, "VEC3", target=34962)
joints = b.accessor([(0, 0, 0, 0), (0, 0, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0)],
                    "VEC4", UBYTE, target=34962)
weights = b.accessor([(1, 0, 0, 0)] * 6, "VEC4", target=34962)
idx = b.accessor([0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5], "SCALAR", USHORT, target=34963, bounds=True)
ibm = b.accessor([[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1],
                  [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]], "MAT4")
times = b.accessor([0.0, 1.0], "SCALAR", bounds=True)
bend = b.accessor([quat_z(0), quat_z(90)], "VEC4")
b.doc.update({
    "scene": 0, "scenes": [{"nodes": [0, 1]}],
    "nodes": [{"name": "strip", "mesh": 0, "skin": 0},
              {"name": "hip", "translation": [-1, 0, 0], "children": [2]},
              {"name": "knee", "translation": [1, 0, 0]}],
    "meshes": [{"name": "strip", "primitives": [{"attributes": {"POSITION": pos, "NORMAL": normal, "JOINTS_0": joints,
                                                                "WEIGHTS_0": weights}, "indices": idx}]}],
    "skins": [{"name": "legs", "inverseBindMatrices": ibm, "joints": [1, 2]}],
    "animations": [{"name": "bend", "samplers": [{"input": times, "output": bend}],
                    "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}}]}],
})
b.save("skinned.gltf")

# A quad with five morph targets (each lifts one more corner), default weights on the node and a
# weights animation from all 0 to all 1 over 1 s.
b = Builder()
pos, uv, idx = quad(b)
targets = []
for t in range(5):
    lift = [(0, 0, 0)] * 4
    lift[t % 4] = (0, 0, 1.0 + t)
    targets.append({"POSITION": b.accessor(lift, "VEC3", target=34962, bounds=True)})
wt = b.accessor([0.0, 1.0], "SCALAR", bounds=True)
wv = b.accessor([0.0] * 5 + [1.0, 0.5, 0.25, 0.125, 0.0625], "SCALAR")
b.doc.update({
    "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"name": "flag", "mesh": 0, "weights": [0.1, 0.2, 0.3, 0.4, 0.5]}],
    "meshes": [{"name": "flag", "primitives": [{"attributes": {"POSITION": pos, "NORMAL": b.normal}, "indices": idx,
                                                 "targets": targets}],
                "weights": [0, 0, 0, 0, 0]}],
    "animations": [{"name": "wave", "samplers": [{"input": wt, "output": wv}],
                    "channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}}]}],
})
b.save("morph.gltf")

# The animations of animated.gltf with sparse outputs: "spin" keeps its first key in the buffer
# view and takes the other two from its sparse part (8-bit indices); "slide" has no buffer view
# (all zero) and takes its moves from the sparse part (16-bit indices). It animates exactly as
# animated.gltf does.
b = Builder()
pos, uv, idx = quad(b, 0.5)
t3 = b.accessor([0.0, 1.0, 2.0], "SCALAR", bounds=True)
spin = b.sparse([quat_z(0)] * 3, 3, "VEC4", [1, 2], [quat_z(90), quat_z(180)], UBYTE)
slide = b.sparse(None, 3, "VEC3", [1, 2], [(1, 0, 0), (2, 0, 0)])
t2 = b.accessor([0.0, 2.0], "SCALAR", bounds=True)
hop = b.accessor([(0, 0, 0), (0, 0, 0), (0, 3, 0), (0, -3, 0), (0, 4, 0), (0, 0, 0)], "VEC3")
t1 = b.accessor([0.5], "SCALAR", bounds=True)
pulse = b.accessor([(5, 5, 5)], "VEC3")
b.doc.update({
    "scene": 0, "scenes": [{"nodes": [0, 1, 2]}],
    "nodes": [{"name": "spinner", "mesh": 0, "translation": [1, 2, 3], "scale": [2, 2, 2]},
              {"name": "slider", "translation": [0, 0, 7]},
              {"name": "hopper", "rotation": list(quat_z(90))}],
    "meshes": [{"name": "tile", "primitives": [{"attributes": {"POSITION": pos, "NORMAL": b.normal},
                                                "indices": idx}]}],
    "animations": [
        {"name": "spin", "samplers": [{"input": t3, "output": spin}],
         "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}]},
        {"name": "slide", "samplers": [{"input": t3, "output": slide, "interpolation": "STEP"}],
         "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]},
        {"samplers": [{"input": t2, "output": hop, "interpolation": "CUBICSPLINE"}],
         "channels": [{"sampler": 0, "target": {"node": 2, "path": "translation"}}]},
        {"name": "pulse", "samplers": [{"input": t1, "output": pulse}],
         "channels": [{"sampler": 0, "target": {"node": 1, "path": "scale"}}]},
    ],
})
b.save("sparse_animated.gltf")

# skinned.gltf with sparse inverse bind matrices (two identities in the buffer view, the first
# replaced by its translation) and morph.gltf's weights animation with a sparse output (all
# zero but the five weights of the second key), in one file: the strip and the flag.
b = Builder()
pos = b.accessor(positions, "VEC3", target=34962, bounds=True)
normal = b.accessor([(0, 0, 1)] * 6, "VEC3", target=34962)
joints = b.accessor([(0, 0, 0, 0), (0, 0, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0)],
                    "VEC4", UBYTE, target=34962)
weights = b.accessor([(1, 0, 0, 0)] * 6, "VEC4", target=34962)
idx = b.accessor([0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5], "SCALAR", USHORT, target=34963, bounds=True)
identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
ibm = b.sparse([identity, identity], 2, "MAT4", [0], [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1]])
times = b.accessor([0.0, 1.0], "SCALAR", bounds=True)
bend = b.accessor([quat_z(0), quat_z(90)], "VEC4")
qpos, quv, qidx = quad(b)
targets = []
for t in range(5):
    lift = [(0, 0, 0)] * 4
    lift[t % 4] = (0, 0, 1.0 + t)
    targets.append({"POSITION": b.accessor(lift, "VEC3", target=34962, bounds=True)})
wt = b.accessor([0.0, 1.0], "SCALAR", bounds=True)
wv = b.sparse(None, 10, "SCALAR", [5, 6, 7, 8, 9], [1.0, 0.5, 0.25, 0.125, 0.0625])
b.doc.update({
    "scene": 0, "scenes": [{"nodes": [0, 1, 3]}],
    "nodes": [{"name": "strip", "mesh": 0, "skin": 0},
              {"name": "hip", "translation": [-1, 0, 0], "children": [2]},
              {"name": "knee", "translation": [1, 0, 0]},
              {"name": "flag", "mesh": 1, "weights": [0.1, 0.2, 0.3, 0.4, 0.5]}],
    "meshes": [{"name": "strip", "primitives": [{"attributes": {"POSITION": pos, "NORMAL": normal, "JOINTS_0": joints,
                                                                "WEIGHTS_0": weights}, "indices": idx}]},
               {"name": "flag", "primitives": [{"attributes": {"POSITION": qpos, "NORMAL": b.normal}, "indices": qidx,
                                                 "targets": targets}],
                "weights": [0, 0, 0, 0, 0]}],
    "skins": [{"name": "legs", "inverseBindMatrices": ibm, "joints": [1, 2]}],
    "animations": [{"name": "bend", "samplers": [{"input": times, "output": bend}],
                    "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}}]},
                   {"name": "wave", "samplers": [{"input": wt, "output": wv}],
                    "channels": [{"sampler": 0, "target": {"node": 3, "path": "weights"}}]}],
})
b.save("sparse_skinned_morph.gltf")

# A unit cube exported by Assimp as glTF (with its .bin) and as GLB.
with open(os.path.join(HERE, "cube.obj"), "w") as out:
    out.write("o cube\n")
    for x in (-0.5, 0.5):
        for y in (-0.5, 0.5):
            for z in (-0.5, 0.5):
                out.write("v %g %g %g\n" % (x, y, z))
    for face in ((1, 3, 4, 2), (5, 6, 8, 7), (1, 2, 6, 5), (3, 7, 8, 4), (1, 5, 7, 3), (2, 4, 8, 6)):
        out.write("f %d %d %d %d\n" % face)
for name in ("cube_assimp.gltf", "cube_assimp.glb"):
    subprocess.run(["assimp", "export", "cube.obj", name], cwd=HERE, check=True,
                   stdout=subprocess.DEVNULL)
