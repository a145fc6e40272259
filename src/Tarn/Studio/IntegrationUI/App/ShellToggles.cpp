/*
 * Flips or sets view options that live elsewhere: the tile map's visibility and a layout integer
 * in the global context, and per-type layer flags in its preference. Nothing is cached here, so
 * each toggle works from the current state.
 */
#include "Tarn/Studio/IntegrationUI/App/ShellToggles.h"

#include "Tarn/Scene/Base.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"

namespace Tarn::Studio::IntegrationUI {

void ToggleTilemap() { SetTilemapVisible(!GlobalContext::Instance().IsTilemapVisible()); }

void SetTilemapVisible(bool visible) {
    GlobalContext& global = GlobalContext::Instance();
    Base* map = global.tileMap;
    // An unchanged state returns early so that the map is not marked changed for nothing.
    if (map == nullptr || global.IsTilemapVisible() == visible) return;
    map->setActive(visible);
    // A change of the shown bit marks the map changed; showing it again rebuilds its tiles.
    map->addFlags(Base::FLAG_TRANSFORM_CHANGED);
}

void SetScreenLayoutMode(int mode) {
    GlobalContext::Instance().SetInt(GlobalOption::ScreenLayoutMode, mode);
}

void ToggleLayerTypeVisible(int layerType) {
    Preference* preference = GlobalContext::Instance().GetPreference();
    if (preference == nullptr) return;
    bool* values[] = {&preference->objectLayersVisible,  &preference->referenceLayersVisible,
                      &preference->shapeLayersVisible,   &preference->symbolLayersVisible,
                      &preference->routeLayersVisible,   &preference->arrowLayersVisible,
                      &preference->labelingLayersVisible};
    if (layerType < 1 || layerType > 7) return;
    // Types count from 1 and the array from 0: type 3 flips values[2], the shape layers.
    bool& value = *values[layerType - 1];
    value = !value;
    preference->changed = true;
}

} // namespace Tarn::Studio::IntegrationUI
