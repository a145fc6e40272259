#pragma once

#include <filesystem>
#include <string>

#include "Tarn/Studio/IntegrationUI/Document/TypeBase.h"

namespace Tarn::Studio::IntegrationUI {

class Asset;
class HierarchyViewState;
class Identifiable;
class Layer;
class Project;

/**
 * The base of an expansion: a feature pack that the document and the shell call at fixed hooks.
 *
 * Callers take the expansions of the ExpansionRegistry in its order, skip the ones whose
 * `isEnabled` is false and call the hook on the others. For bool hooks the first true answer
 * wins. Every hook's default does nothing (or answers false). Expansions are created by the
 * registry, one instance per class, and live as long as the process.
 */
class ExpansionBase : public TypeBase {
public:
    /// Registers the built-in stage preset "Stage (Default)" unless the table has it.
    ExpansionBase();

    virtual void setEnabled(bool enabled) {
        if (enabled != mEnabled) {
            mChanged = true;
        }
        mEnabled = enabled;
    }
    virtual bool isEnabled() const { return mEnabled; }

    /// Program start, once, after the window table exists.
    virtual void initialize() {}
    /// Every frame, after the command flush.
    virtual void update() {}
    /// Every Identifiable that `Project::CreateItem` makes, after its `initialize`.
    virtual void attachAppendices(Project* project, Identifiable* object) {}
    /// Deleting a selected object, asked before the built-in removal; true when the expansion
    /// removed it.
    virtual bool onRemoveItem(Project* project, Identifiable* object) { return false; }
    virtual void onProjectInflated(Project* project) {}
    virtual void onProjectSaved(Project* project) {}
    virtual void reservedHook() {}
    virtual void renderMainMenu() {}
    virtual void renderWindowMenu() {}
    virtual void renderToolMenu() {}
    /// Its buttons on the main tool bar, whose buttons are `height` pixels high.
    virtual void renderToolBar(float height) {}
    virtual void renderStatusBar() {}
    virtual void renderHierarchyGroup(Identifiable* parent, int phase, HierarchyViewState* view) {}
    virtual void renderContextMenuHierarchy() {}
    virtual void renderContextMenuScene() {}
    virtual void renderWindows() {}
    virtual void dockWindows(unsigned int dockId) {}
    virtual bool renderEditableExtra(Identifiable* object, bool flag) { return false; }
    virtual bool renderEditableMultipleExtra(Project* project, bool flag) { return false; }
    virtual bool renderModePanel() { return false; }
    /// Asset types the built-in table does not decide, on a layer that is not General.
    virtual bool acceptsAssetDrop(int assetType, Layer* layer) { return false; }
    /// Object kinds from 12 upwards, on a layer that is not General.
    virtual bool canCreateItem(int kind, Layer* layer) { return false; }
    /// Layer types above 7; true when the expansion set the layer's node bits.
    virtual bool applyLayerType(Layer* layer) { return false; }
    virtual bool modeItemKind(int mode, int& kind) { return false; }
    virtual bool onUnknownAssetFile(const std::filesystem::path& path, Asset*& asset) {
        return false;
    }
    virtual bool createItemFromAsset(Asset* asset, Layer* layer, Identifiable*& item,
                                     const std::string& name) {
        return false;
    }
    virtual bool reservedQueryA() { return false; }
    virtual bool reservedQueryB() { return false; }

private:
    bool mEnabled = true;
    bool mChanged = true;
};

} // namespace Tarn::Studio::IntegrationUI
