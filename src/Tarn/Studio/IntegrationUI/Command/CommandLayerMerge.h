#pragma once

#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

/**
 * "Layer - Merge": moves every item of a source layer to the front of a target layer. Both item
 * lists are copied when the command is made; redo installs the source's items followed by the
 * target's own into the target and empties the source, undo gives both layers their copies
 * back. Every item is attached to the layer that then lists it; both layers get 0x10. The
 * source layer itself stays where it is.
 */
class CommandLayerMerge : public CommandBase {
public:
    CommandLayerMerge(Project* project, Layer* target, Layer* source);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

private:
    /// Every object the command touches still exists.
    bool CanRun() const;

    [[maybe_unused]] Project* mProject; // not owned
    Layer* mTarget;                     // not owned
    std::vector<Item*> mTargetItems;    // the target's list at construction
    Layer* mSource;                     // not owned
    std::vector<Item*> mSourceItems;    // the source's list at construction
};

} // namespace Tarn::Studio::IntegrationUI
