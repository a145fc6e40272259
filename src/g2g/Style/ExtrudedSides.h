#pragma once

#include <array>
#include <utility>

#include "g2g/StyleMeshBuilders.h"

namespace g2g::Style {

/// The extrusion settings the wall and volume styles share: the heights of the top and the bottom,
/// and the light direction and colours that shade the sides.
class ExtrudedSides {
public:
    void setLightDir(float x, float y, float z) { mLightDir = {x, y, z}; }
    const std::array<float, 3>& lightDir() const { return mLightDir; }
    void setSideBaseColor(float r, float g, float b, float a) { mSideBaseColor = {r, g, b, a}; }
    const Colour& sideBaseColor() const { return mSideBaseColor; }
    void setSideRangeColor(float r, float g, float b, float a) { mSideRangeColor = {r, g, b, a}; }
    const Colour& sideRangeColor() const { return mSideRangeColor; }
    void setExtrusion(float top, float bottom) {
        mExtrusionTop = top;
        mExtrusionBottom = bottom;
    }
    /// (top, bottom)
    std::pair<float, float> extrusion() const { return {mExtrusionTop, mExtrusionBottom}; }

protected:
    /// The side colours of one extrusion as RGBA bytes.
    Bytes sideColours(const Extrusion& extrusion) const {
        return ColorsToBytes(ShadeSideFaces(extrusion.vertices, extrusion.sideIndices, mLightDir,
                                            mSideBaseColor, mSideRangeColor));
    }

    std::array<float, 3> mLightDir{0.0f, 0.0f, 0.0f};
    Colour mSideBaseColor{0.0f, 0.0f, 0.0f, 0.0f};
    Colour mSideRangeColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mExtrusionTop = 0.0f;
    float mExtrusionBottom = 0.0f;
};

} // namespace g2g::Style
