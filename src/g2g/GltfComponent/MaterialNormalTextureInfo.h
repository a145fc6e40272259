#pragma once

#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

/// A glTF material.normalTexture, nested in a material. It has no builder: it carries whatever JSON it was
/// constructed with (null by default), and the material builders copy that value unchanged.
class MaterialNormalTextureInfo : public Base {
public:
    using Base::Base;
    int type() const override { return MATERIAL_NORMAL_TEXTURE_INFO; }
};

} // namespace g2g::GltfComponent
