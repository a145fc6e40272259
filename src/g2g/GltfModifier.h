#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "g2g/GltfComponent/BufferView.h"
#include "g2g/GltfDocument.h"

namespace g2g {

/// Thrown by GltfModifier for a refused edit; the document is left unchanged.
class GltfModifierFailure : public std::exception {
public:
    explicit GltfModifierFailure(std::string&& message) : mMessage(std::move(message)) {}
    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

/**
 * The editing interface to one GltfDocument (not owned; a modifier must not outlive it). Copies
 * edit the same document. Appends bytes to the binary buffer, places built components into the
 * top-level arrays their type selects, and reads elements back by index.
 */
class GltfModifier {
public:
    /// The largest binary buffer: offsets and lengths are 32-bit signed in the format's JSON and
    /// 32-bit unsigned in the GLB container (which adds its headers and the JSON chunk).
    static constexpr std::int64_t kMaxBufferBytes = 2147483644;

    explicit GltfModifier(GltfDocument& document) : mDocument(&document) {}

    /// Copies size bytes to the end of the buffer, padded with blanks to a multiple of 4, and
    /// returns a buffer view over them (buffer 0, the padded length, their offset). The view is
    /// not yet in "bufferViews". Throws GltfModifierFailure for a size below 1 and for a buffer
    /// that would grow past kMaxBufferBytes.
    GltfComponent::BufferView append(const char* data, int size);

    /// Appends the component's JSON to the array its type selects ("accessors", "animations",
    /// "bufferViews", "materials", "meshes", "nodes", "cameras") and returns its index. With move
    /// set the component is left null. Nested components are refused with GltfModifierFailure.
    int Append(GltfComponent::Base& component, bool move = true);

    /// Number of elements of a top-level array; absent or null counts 0. Changes nothing.
    int getCount(const char* key) const;
    int getAccessorCount() const { return getCount("accessors"); }
    int getAnimationCount() const { return getCount("animations"); }
    int getBufferViewCount() const { return getCount("bufferViews"); }
    int getMaterialCount() const { return getCount("materials"); }
    int getMeshCount() const { return getCount("meshes"); }
    int getNodeCount() const { return getCount("nodes"); }

    /// Elements by index; an index not below the array's size throws GltfModifierFailure.
    Json& getAccessor(std::uint32_t index);
    Json& getAnimation(std::uint32_t index);
    Json& getBufferView(std::uint32_t index);
    Json& getMaterial(std::uint32_t index);
    Json& getMesh(std::uint32_t index);
    Json& getNode(std::uint32_t index);

    /// Appends the node index to "scenes"[scene]."nodes", creating scenes up to that index, and
    /// returns its position in that list.
    int addNodeToScene(int node, int scene);

    /// Lists "KHR_materials_unlit" once in "extensionsUsed" and "extensionsRequired"; does nothing
    /// when skip is set.
    void addUnlitExtension(bool skip = false);
    /// Removes "KHR_materials_unlit" from both lists; does nothing when skip is set.
    void removeUnlitExtension(bool skip = false);

    GltfDocument& document() const { return *mDocument; }

private:
    Json& element(const char* key, std::uint32_t index, const char* failure);

    GltfDocument* mDocument;
};

} // namespace g2g
