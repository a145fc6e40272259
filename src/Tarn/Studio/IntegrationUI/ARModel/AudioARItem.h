#pragma once

#include <string>

#include "Tarn/Studio/IntegrationUI/ARModel/AudioConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * A sound of the project placed at a point of the AR scene (item type 101). It has no geometry:
 * the editor shows an icon at its position and picks it by that position.
 */
class AudioARItem : public ItemAssetable {
public:
    /// Pending bits the multiple-selection inspector sets after audio and range edits.
    static constexpr std::uint32_t kPendingAudio = 0x10;
    static constexpr std::uint32_t kPendingRange = 0x20;

    AudioARItem();

    TARN_DOCUMENT_TYPE(AudioARItem)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "AudioARItem"; }

    void initialize() override;
    /// A changed asset is looked at again (its validity refreshed); nothing else is derived.
    void update() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isDropPlaceable() const override { return true; }
    /// Its icon at its position; selected and more than 0.25 m off the ground, also a circle
    /// on the ground under it and a line down to it.
    void drawOverlay(double time, SceneVisitor& visitor) override;
    /// Picked by its position alone (within 8 screen units), whatever the mode asks.
    bool hitTest(const ScreenProjectionState& pick, int mode) override;
    /// The node has no bounds: picking and rectangle selection see a square of 0.1 projected
    /// units around the projected position, at its depth.
    ProjectedRect worldBounds(const filament::math::mat4& viewProjection,
                              const filament::math::mat4* volume) const override;
    /// Taps and hovers by the position alone (within 8 pixels), as `hitTest`.
    bool pickTest(PickContext& context, const filament::math::mat4* volume,
                  float* distance) override;

    AudioConfigAR audioConfig;
    ObjectConfigAR objectConfig;
};

class AudioARItemTypeFactory final : public KindTypeFactory<AudioARItemTypeFactory, AudioARItem> {
public:
    static constexpr const char* kName = "AudioARItem";

    /// As for the video item: a selected copy from the same asset with its audio and object
    /// configurations; null, with nothing created, when it cannot be made.
    Identifiable* cloneItem(Identifiable& source, Layer* layer,
                            const std::string& name) const override;
};

} // namespace Tarn::Studio::IntegrationUI
