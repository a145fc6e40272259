#pragma once

#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The process-wide icons of layer types, by `LayerType` number ("General" kIconLayer, "Shape"
 * kIconShape, ...), filled by `RegisterLayerTypes` and by the AR expansion. Main thread only.
 */
class LayerTypeRegistry {
public:
    /// The map, created empty on first use; lives until the process ends.
    static ItemKindNames::Map& Instance();
    /// The icon of a layer type, or "" when none was registered.
    static const char* Icon(std::int32_t type) { return KindName(Instance(), type); }
};

} // namespace Tarn::Studio::IntegrationUI
