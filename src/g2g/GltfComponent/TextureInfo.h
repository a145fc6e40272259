#pragma once

#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

/// A glTF textureInfo (base colour, metallic-roughness and emissive textures), nested in a material. It has no builder: it carries whatever JSON it was
/// constructed with (null by default), and the material builders copy that value unchanged.
class TextureInfo : public Base {
public:
    using Base::Base;
    int type() const override { return TEXTURE_INFO; }
};

} // namespace g2g::GltfComponent
