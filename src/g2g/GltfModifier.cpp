/*
 * Edits a glTF document in place: bytes go to the end of its one binary buffer, components to its
 * top-level arrays. The buffer view returned by append is not yet part of the document; passing it
 * to Append puts it into "bufferViews" and yields the index by which other components can refer to
 * it. Lookups, scene changes and extension changes work on the same JSON.
 */
#include "g2g/GltfModifier.h"

#include <algorithm>
#include <cstring>

namespace g2g {

namespace {
constexpr const char* kUnlitExtension = "KHR_materials_unlit";

// A null result marks a type without an array here, which Append turns into an exception.
const char* ArrayOfTag(int tag) {
    switch (tag) {
    case GltfComponent::ACCESSOR: return "accessors";
    case GltfComponent::ANIMATION: return "animations";
    case GltfComponent::BUFFER_VIEW: return "bufferViews";
    case GltfComponent::MATERIAL: return "materials";
    case GltfComponent::MESH: return "meshes";
    case GltfComponent::NODE: return "nodes";
    case GltfComponent::CAMERA: return "cameras";
    default: return nullptr;
    }
}
} // namespace

GltfComponent::BufferView GltfModifier::append(const char* data, int size) {
    if (size < 1) {
        throw GltfModifierFailure(
                "GltfModifier::append(char* data, int size): bytes appended to buffer must have size > 0");
    }
    // Rounds up to a multiple of 4: 5 gives 4 / 4 * 4 + 4 = 8, and 8 gives 7 / 4 * 4 + 4 = 8.
    // Subtracting 1 first keeps exact multiples from gaining another 4.
    const std::int64_t padded = (static_cast<std::int64_t>(size) - 1) / 4 * 4 + 4;
    const std::int64_t offset = static_cast<std::int64_t>(mDocument->buffer.size());
    // Tested before anything changes, so a refused append leaves both buffer and JSON as they
    // were.
    if (offset + padded > kMaxBufferBytes) {
        throw GltfModifierFailure(
                "GltfModifier::append(char* data, int size): the binary buffer would pass " +
                std::to_string(kMaxBufferBytes) + " bytes");
    }
    auto& buffer = mDocument->buffer;
    // Growing may move the storage, so data must not point into this same buffer. New bytes start
    // as 0x20, and those beyond size keep that value as padding.
    buffer.resize(static_cast<std::size_t>(offset + padded), 0x20);
    std::memcpy(buffer.data() + offset, data, static_cast<std::size_t>(size));

    Json& buffers = mDocument->gltf["buffers"];
    if (!buffers.is_array()) {
        buffers = Json::array();
    }
    if (buffers.empty() || !buffers[0].is_object()) {
        if (buffers.empty()) {
            buffers.push_back(Json::object());
        } else {
            buffers[0] = Json::object();
        }
    }
    // Taken after the resize, so it includes the padding; other keys of an existing buffer object
    // are kept.
    buffers[0]["byteLength"] = static_cast<std::int64_t>(buffer.size());

    // The view covers the padded length: for 5 bytes it says 8.
    GltfComponent::BufferView view;
    GltfComponent::BufferView::BufferViewBuilder()
            .setBuffer(0)
            .setByteLength(static_cast<int>(padded))
            .setByteOffset(static_cast<int>(offset))
            .build(view, true);
    return view;
}

int GltfModifier::Append(GltfComponent::Base& component, bool move) {
    const char* key = ArrayOfTag(component.type());
    if (key == nullptr) {
        throw GltfModifierFailure(
                "GltfModifier::Append was called with unsupported GltfComponent Type");
    }
    Json& array = mDocument->gltf[key];
    if (array.is_null()) {
        array = Json::array();
    }
    // The size before the push is the new element's index.
    const int index = static_cast<int>(array.size());
    if (move) {
        array.push_back(std::move(component.json()));
        // Leaves the component with a definite null after its JSON was moved out.
        component.json() = nullptr;
    } else {
        array.push_back(component.json());
    }
    return index;
}

int GltfModifier::getCount(const char* key) const {
    const Json& gltf = mDocument->gltf;
    if (!gltf.is_object()) {
        return 0;
    }
    const auto found = gltf.find(key);
    if (found == gltf.end() || found->is_null()) {
        return 0;
    }
    return static_cast<int>(found->size());
}

Json& GltfModifier::element(const char* key, std::uint32_t index, const char* failure) {
    // Runs before the indexing by key, so a missing array counts as 0 and throws instead of being
    // created. A negative int passed as index wraps to a large value and is refused too.
    if (index >= static_cast<std::uint32_t>(getCount(key))) {
        throw GltfModifierFailure(failure);
    }
    return mDocument->gltf[key][index];
}

Json& GltfModifier::getAccessor(std::uint32_t index) {
    return element("accessors", index, "Index Out of Bound at getAccessor()");
}

Json& GltfModifier::getAnimation(std::uint32_t index) {
    return element("animations", index, "Index Out of Bound at getAnimation()");
}

Json& GltfModifier::getBufferView(std::uint32_t index) {
    return element("bufferViews", index, "Index Out of Bound at getBufferView()");
}

Json& GltfModifier::getMaterial(std::uint32_t index) {
    return element("materials", index, "Index Out of Bound at getMaterial()");
}

Json& GltfModifier::getMesh(std::uint32_t index) {
    return element("meshes", index, "Index Out of Bound at getMesh()");
}

Json& GltfModifier::getNode(std::uint32_t index) {
    return element("nodes", index, "Index Out of Bound at getNode()");
}

int GltfModifier::addNodeToScene(int node, int scene) {
    Json& scenes = mDocument->gltf["scenes"];
    if (scenes.is_null()) {
        scenes = Json::array();
    }
    // Fills up to the wanted scene: with one scene present and scene = 3, scenes 1, 2 and 3 are
    // added, each with an empty node list.
    while (scene >= static_cast<int>(scenes.size())) {
        scenes.push_back({{"nodes", Json::array()}});
    }
    Json& nodes = scenes[static_cast<std::size_t>(scene)]["nodes"];
    if (nodes.is_null()) {
        nodes = Json::array();
    }
    nodes.push_back(static_cast<std::int64_t>(node));
    // The result is the position within this scene's node list, not a node or scene index.
    return static_cast<int>(nodes.size()) - 1;
}

void GltfModifier::addUnlitExtension(bool skip) {
    if (skip) {
        return;
    }
    // glTF wants a required extension to be listed as used too, so both lists are changed
    // together.
    for (const char* key : {"extensionsUsed", "extensionsRequired"}) {
        Json& list = mDocument->gltf[key];
        if (list.is_null()) {
            list = Json::array({kUnlitExtension});
        } else if (!list.is_array()) {
            // The search keeps a repeated call from listing the name twice.
            throw GltfModifierFailure("Extension was added to non-array, non-null object");
        } else if (std::find(list.begin(), list.end(), Json(kUnlitExtension)) == list.end()) {
            list.push_back(kUnlitExtension);
        }
    }
}

void GltfModifier::removeUnlitExtension(bool skip) {
    if (skip || !mDocument->gltf.is_object()) {
        return;
    }
    for (const char* key : {"extensionsUsed", "extensionsRequired"}) {
        // Unlike indexing by key, find does not create a missing list.
        const auto found = mDocument->gltf.find(key);
        if (found == mDocument->gltf.end() || !found->is_array()) {
            continue;
        }
        Json& list = *found;
        // std::remove only shifts the kept entries forward, in their order; erase then cuts off
        // the leftover tail.
        list.erase(std::remove(list.begin(), list.end(), Json(kUnlitExtension)), list.end());
    }
}

} // namespace g2g
