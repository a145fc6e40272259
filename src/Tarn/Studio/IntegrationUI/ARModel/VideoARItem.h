#pragma once

#include <cstdint>
#include <string>

#include "Tarn/Studio/IntegrationUI/ARModel/AudioConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * A video of the project placed as an upright rectangle in the AR scene (item type 100). The
 * editor shows its bounds; the AR application plays it. The pixel size is probed from the
 * video file whenever the asset changes, so the height can follow the video's aspect ratio.
 *
 * Pending bits: 0x10 size (width, height or lock edited, or a new probe: the height is
 * recomputed), 0x80 fit, 0x100 alpha mask (handled as 0x10), 0x200 interactable; 0x20 and 0x40
 * mark audio and range edits over several items.
 */
class VideoARItem : public ItemAssetable {
public:
    static constexpr std::uint32_t kPendingSize = 0x10;
    static constexpr std::uint32_t kPendingFit = 0x80;
    static constexpr std::uint32_t kPendingAlphaMask = 0x100;
    static constexpr std::uint32_t kPendingInteractable = 0x200;
    static constexpr std::uint32_t kPendingAudio = 0x20;
    static constexpr std::uint32_t kPendingRange = 0x40;

    VideoARItem();

    TARN_DOCUMENT_TYPE(VideoARItem)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "VideoARItem"; }

    void initialize() override;
    /**
     * A changed asset is probed for its pixel size (0 x 0 until then; a file that is no
     * readable MP4 turns the alpha-mask and lock flags off). A pending size change recomputes
     * `height` from `width` and the aspect ratio (halved with an alpha mask) while the size is
     * known and the lock is on.
     */
    void update() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isDropPlaceable() const override { return true; }
    /// The rectangle around its anchor: with the fixed anchor 22 it stands on the origin,
    /// 0.15 deep.
    Box localBounds() const override;
    /// Its icon and its rectangle (half-transparent black, white outline), dimmer unselected.
    void drawOverlay(double time, SceneVisitor& visitor) override;

    std::int32_t autoRotate = 0;
    float width = 2.0f;
    float height = 2.0f;
    std::int32_t fit = 0;
    bool isVideoContainsAlphaMask = false;
    bool useBackface = true;
    bool isInteractable = false;
    AudioConfigAR audioConfig;
    ObjectConfigAR objectConfig;
    /// Cell of a 3 x 3 x 3 grid: row anchor / 9, column anchor % 3, depth (anchor / 3) % 3.
    std::uint8_t anchor = 22;
    std::uint32_t videoWidth = 0;
    std::uint32_t videoHeight = 0;
    bool lockAspectRatio = true;
};

class VideoARItemTypeFactory final : public KindTypeFactory<VideoARItemTypeFactory, VideoARItem> {
public:
    static constexpr const char* kName = "VideoARItem";

    /**
     * A copy made from the source's asset (live, valid and not hidden) in the layer (null: the
     * source's), selected, named after the argument, else the source, else the asset; it takes
     * the source's local transform and every setting. Null, with nothing created, otherwise.
     */
    Identifiable* cloneItem(Identifiable& source, Layer* layer,
                            const std::string& name) const override;
};

} // namespace Tarn::Studio::IntegrationUI
