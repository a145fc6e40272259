#pragma once

#include "Tarn/Core/SharedData.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace filament {
class Engine;
class Texture;
} // namespace filament

namespace Tarn {
class Font;
} // namespace Tarn

namespace Tarn::Carto {

class InfoPanel;

/// The frame picture of a style type and the panels drawn with it.
struct InfoPanelBackground {
    std::int32_t type = 0;
    const std::uint8_t* png = nullptr; // built-in bytes, not owned
    std::int32_t size = 0;
    std::int32_t textureType = 0;         // the "textureType" of the material
    filament::Texture* texture = nullptr; // made from the PNG on first use; owned
    std::unordered_set<InfoPanel*> panels;
};

/// What all info panels of one context share: the mesh font, the default picture texture and
/// the backgrounds by style type.
class InfoPanelSharedData : public SharedData {
public:
    explicit InfoPanelSharedData(filament::Engine* engine);
    /// Destroys the background textures.
    ~InfoPanelSharedData() override;

    /// The background of a type, or null.
    InfoPanelBackground* findBackground(std::int32_t type);

    filament::Engine* engine;                    // not owned
    Font* font = nullptr;                        // the context's
    filament::Texture* defaultTexture = nullptr; // the context's
    std::unordered_map<std::int32_t, InfoPanelBackground> backgrounds;
    /// Rebuilds since the engine's command stream was last drained by the panels.
    std::uint32_t rebuildsSinceFlush = 0;
};

} // namespace Tarn::Carto
