#pragma once

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The AR expansion, registered as "AR": its item kinds and layer type, the "Stage (Tour)" preset,
 * the AR project appendix of every project read from a file, the asset download list written
 * beside the project file, the path-finding (100) and panel-stamping (101) modes with their tool
 * bar buttons, shortcuts and panel, and the AR rules of layers and asset drops.
 */
class ExpansionAR final : public ExpansionBase {
public:
    /// Adds the AR kind names (100 to 103), the "Tour" layer type (100) and the stage preset
    /// "Stage (Tour)".
    ExpansionAR();

    TARN_DOCUMENT_TYPE(ExpansionAR)

    /// The two modes set up (their handlers under the main scene's root, the AR link visitor of
    /// the link mode: ARModeHooks), the shortcuts "I" (path finding) and "K" (panel stamping),
    /// and the info-panel styles.
    void initialize() override;
    /// A stage gets its AR stage appendix, a model item its AR model appendix, a graph node or a
    /// POI its custom-range appendix (an object that has one keeps it).
    void attachAppendices(Project* project, Identifiable* object) override;
    /// A course leaves its layer's tour ("Course - Remove", undoable); true for every course,
    /// with or without a tour, false for any other object.
    bool onRemoveItem(Project* project, Identifiable* object) override;
    /// A project without an AR appendix gets the built-in default one; a missing download list
    /// is written.
    void onProjectInflated(Project* project) override;
    /// Rewrites the download list.
    void onProjectSaved(Project* project) override;
    /// The "AR" submenu of the Tools menu: "Generate POI Atlas".
    void renderToolMenu() override;
    /// The panel-stamping and path-finding buttons, `height` pixels high.
    void renderToolBar(float height) override;
    /// The AR entries of the scene menu for the current selection (`RenderARSceneMenu`).
    void renderContextMenuScene() override;
    /// The "Usage" section (semantic area) of a Shape layer; claims every layer.
    bool renderEditableExtra(Identifiable* object, bool flag) override;
    /// The Path Finder panel while the path-finding mode is on, the Stamp Panel panel while the
    /// panel-stamping mode is on (drawn through ARModeHooks).
    bool renderModePanel() override;
    /// A Tour layer (100) is drawn with the Route layer's bit.
    bool applyLayerType(Layer* layer) override;
    /// Panel stamping places items where models may go.
    bool modeItemKind(int mode, int& kind) override;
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
