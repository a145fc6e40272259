#!/usr/bin/python3
"""A one-triangle glTF (triangle_indexed.gltf), the same with a sparse accessor
(triangle_sparse.gltf), and variants of them in refused/ whose accessors, views or index values
reach past the data they name. Buffers are inline base64 data URIs. Run from this folder."""
import base64
import copy
import json
import struct

POSITIONS = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 1, 0)
INDICES = struct.pack('<3H', 0, 1, 2) + b'\0\0'
SPARSE_INDICES = struct.pack('<H', 1) + b'\0\0'
SPARSE_VALUES = struct.pack('<3f', 1, 1, 0)


def uri(data):
    return "data:application/octet-stream;base64," + base64.b64encode(data).decode()


def with_buffer(document, data):
    document["buffers"][0]["uri"] = uri(data)


BASE = {
    "asset": {"version": "2.0"},
    "buffers": [{"byteLength": 60, "uri": uri(POSITIONS + INDICES + SPARSE_INDICES + SPARSE_VALUES)}],
    "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                    {"buffer": 0, "byteOffset": 44, "byteLength": 2},
                    {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0,
}
SPARSE = copy.deepcopy(BASE)
SPARSE["accessors"][0]["sparse"] = {"count": 1, "indices": {"bufferView": 2, "componentType": 5123},
                                    "values": {"bufferView": 3}}


def write(name, document):
    with open(name, "w") as out:
        out.write(json.dumps(document, indent=1) + "\n")


def variant(name, change, source=BASE):
    document = copy.deepcopy(source)
    change(document)
    write("refused/" + name, document)


def differing_counts(document):
    document["accessors"].append({"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC3"})
    document["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 2


write("triangle_indexed.gltf", BASE)
write("triangle_sparse.gltf", SPARSE)
variant("accessor_count_beyond_view.gltf", lambda d: d["accessors"][0].update(count=100000))
variant("accessor_count_50m.gltf", lambda d: d["accessors"][0].update(count=50000000))
variant("accessor_offset_beyond_view.gltf", lambda d: d["accessors"][0].update(byteOffset=4))
variant("view_beyond_buffer.gltf", lambda d: d["bufferViews"][1].update(byteOffset=58))
# Found by fuzzing: a count no integer can hold (its conversion was undefined).
variant("count_not_whole.gltf", lambda d: d["accessors"][0].update(count=4.82222e81))
variant("weight_beyond_float.gltf", lambda d: d["nodes"][0].update(weights=[1e39]))
# Found by fuzzing: two indices make no triangle (the engine's tangent builder stopped the program).
variant("triangle_of_two_corners.gltf", lambda d: d["accessors"][1].update(count=2))
variant("accessor_without_elements.gltf", lambda d: d["accessors"].append(
    {"bufferView": 0, "componentType": 5126, "count": 0, "type": "VEC3"}))
# Found by fuzzing: skinning weights without a buffer view (the engine's loader read through a
# null view).
def weights_without_data(document):
    document["accessors"].append({"componentType": 5126, "count": 3, "type": "VEC4"})
    document["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] = 2


variant("weights_without_data.gltf", weights_without_data)
variant("index_beyond_vertices.gltf", lambda d: with_buffer(
    d, POSITIONS + struct.pack('<3H', 0, 1, 7) + b'\0\0' + SPARSE_INDICES + SPARSE_VALUES))
variant("attributes_differ_in_count.gltf", differing_counts)
variant("sparse_count_beyond_view.gltf", lambda d: d["accessors"][0]["sparse"].update(count=3),
        SPARSE)
variant("sparse_count_beyond_accessor.gltf",
        lambda d: (d["accessors"][0].update(count=1), d["accessors"][0]["sparse"].update(count=3)), SPARSE)
variant("sparse_index_beyond_accessor.gltf", lambda d: with_buffer(
    d, POSITIONS + INDICES + struct.pack('<H', 9) + b'\0\0' + SPARSE_VALUES), SPARSE)
# Found by fuzzing: a skin whose joint lies outside the scene that is shown (the engine's loader
# looked it up among the scene's entities and ended the program).
with open("skinned.gltf", encoding="utf-8") as f:
    SKINNED = json.load(f)
variant("joint_outside_scene.gltf", lambda d: d["scenes"][0].update(nodes=[0]), SKINNED)
# Found by fuzzing: inverse bind matrices without a buffer view (the engine's loader copied them
# from a null view).
variant("bind_matrices_without_view.gltf",
        lambda d: d["accessors"][d["skins"][0]["inverseBindMatrices"]].pop("bufferView"), SKINNED)
# Found by fuzzing: a skinned node outside the scene that is shown (looked up like the joints).
variant("skinned_node_outside_scene.gltf", lambda d: d["scenes"][0].update(nodes=[1]), SKINNED)
# Found by fuzzing: a GLB whose header gives a length shorter than the header itself (its JSON
# chunk was read past the end of the bytes).
with open("refused/glb_length_below_header.glb", "wb") as out:
    out.write(b"glTF" + struct.pack('<III', 2, 0, 128) + b'JSON{"a')
# Found by fuzzing: attribute names the engine's loader reads as another attribute of the
# primitive (it ended the program on the vertex buffer slot left without one).
variant("attribute_position_1.gltf",
        lambda d: d["meshes"][0]["primitives"][0]["attributes"].update(POSITION_1=0))
def weights_named_joints(document):
    attributes = document["meshes"][0]["primitives"][0]["attributes"]
    attributes["WEIGHTS_JOINTS_0"] = attributes.pop("JOINTS_0")


variant("attribute_weights_joints.gltf", weights_named_joints, SKINNED)
# Found by fuzzing: a skinned model without a scene (the engine's loader looked its joints up
# among no entities and ended the program).
variant("skinned_without_scene.gltf", lambda d: (d.pop("scenes"), d.pop("scene", None)), SKINNED)
