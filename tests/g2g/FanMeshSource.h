#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "g2g/GltfModifier.h"
#include "g2g/LayerMeshSource.h"

namespace g2g::test {

/**
 * A small stand-in for the polygon styles: fills each polygon's outer ring as a triangle fan
 * (right for the convex rings of the fixtures; holes are left out) at the layer's place under the
 * published transform, with one unlit material of a fixed colour. It writes real buffer views,
 * accessors, materials and meshes through the modifier, so the documents it helps build are
 * complete glTF.
 */
class FanMeshSource : public LayerMeshSource {
public:
    FanMeshSource(GltfModifier modifier, std::array<float, 4> colour);

    void add(const Geojson::Polygon& polygon) override;
    int emitAll() override;
    int emit(const Geojson::Polygon& polygon, const std::string& name) override;

    int added() const { return mAdded; }

private:
    GltfModifier mModifier;
    std::array<float, 4> mColour;
    std::vector<float> mPositions;
    std::vector<std::uint32_t> mIndices;
    int mPending = 0;
    int mAdded = 0;
};

/// A factory giving every layer whose index is in styled a FanMeshSource (colours by index).
LayerMeshSourceFactory FanLayers(std::vector<std::int32_t> styled);

} // namespace g2g::test
