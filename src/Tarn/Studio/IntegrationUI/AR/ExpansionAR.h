#pragma once

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"

namespace Tarn::Studio::IntegrationUI {

/// The layer type of tours, whose layers hold courses.
inline constexpr int kLayerTypeTour = 100;

/**
 * The AR expansion, registered as "AR": its item kinds and layer type, the "Stage (Tour)" preset,
 * the AR project appendix of every project read from a file, and the asset download list written
 * beside the project file.
 */
class ExpansionAR final : public ExpansionBase {
public:
    /// Adds the AR kind names (100 to 103), the "Tour" layer type (100) and the stage preset
    /// "Stage (Tour)".
    ExpansionAR();

    TARN_DOCUMENT_TYPE(ExpansionAR)

    /// A project without an AR appendix gets the built-in default one; a missing download list
    /// is written.
    void onProjectInflated(Project* project) override;
    /// Rewrites the download list.
    void onProjectSaved(Project* project) override;
    /// The "AR" submenu of the Tools menu: "Generate POI Atlas".
    void renderToolMenu() override;
    /// Object layers take audio (7) and video (8) assets.
    bool acceptsAssetDrop(int assetType, Layer* layer) override;
    /// Object layers take video, audio and info panels (100, 101, 103); Tour layers courses
    /// (102) only.
    bool canCreateItem(int kind, Layer* layer) override;
    /**
     * A video item from a video asset, an audio item from an audio asset, made in the layer
     * by "Item - Add" (run at once) and named after `name`, else the asset; false for other
     * asset types. `item` is null when the layer refuses the kind.
     */
    bool createItemFromAsset(Asset* asset, Layer* layer, Identifiable*& item,
                             const std::string& name) override;
};

/// Registers the AR expansion and its kinds (once; later calls answer the same instance).
ExpansionAR* RegisterExpansionAR();

} // namespace Tarn::Studio::IntegrationUI
