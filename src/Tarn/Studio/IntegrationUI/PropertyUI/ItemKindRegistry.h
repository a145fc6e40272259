#pragma once

#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The process-wide icons of object kinds, by kind number: one glyph of the icon font as UTF-8
 * static text ("Stage" kIconStage, "Layer" kIconLayer, ...), filled by `RegisterItemKinds` and by
 * the AR expansion. Main thread only.
 */
class ItemKindRegistry {
public:
    /// The map, created empty on first use; lives until the process ends.
    static ItemKindNames::Map& Instance();
    /// The icon of a kind, or "" when none was registered.
    static const char* Icon(std::int32_t kind) { return KindName(Instance(), kind); }
};

} // namespace Tarn::Studio::IntegrationUI
