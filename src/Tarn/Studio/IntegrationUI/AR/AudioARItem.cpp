/*
 * Sets up the audio item, creates its node on initialize, and on update refreshes the asset's
 * state after its reference has changed. Cloning leaves the common part to CopyAssetItem and then
 * adds the two audio-specific configurations.
 */
#include "Tarn/Studio/IntegrationUI/AR/AudioARItem.h"

#include "Tarn/Studio/IntegrationUI/AR/AssetItemCopy.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

namespace Tarn::Studio::IntegrationUI {

AudioARItem::AudioARItem() {
    itemType = 101;
    state |= kAlwaysDrawOverlay;
}

TypeFactoryBase* AudioARItem::typeFactory() const {
    return AudioARItemTypeFactory::Get();
}

void AudioARItem::initialize() {
    CreateAssetItemNode();
}

void AudioARItem::update() {
    // pollChanged is evaluated on each update, even while the reference is invalid, because it
    // stands first.
    if (assetReference.pollChanged() && assetReference.isValid()) {
        assetReference.asset->RefreshState();
    }
}

Identifiable* AudioARItemTypeFactory::cloneItem(Identifiable& source, Layer* layer,
                                                const std::string& name) const {
    // An exact type match, which the static_cast below depends on.
    if (source.typeInfo() != typeid(AudioARItem)) return nullptr;
    auto& original = static_cast<AudioARItem&>(source);
    auto* copy = static_cast<AudioARItem*>(CopyAssetItem(source, layer, name));
    if (copy == nullptr) return nullptr;
    copy->audioConfig = original.audioConfig;
    copy->objectConfig = original.objectConfig;
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
