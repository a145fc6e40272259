#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Command/CommandAddOrRemoveBase.h"

namespace Tarn::Studio::IntegrationUI {

class Layer;
class Project;
class Stage;

/**
 * "Layer - Add" (Remove = 0) and "Layer - Remove" (Remove = 1): puts a layer into a stage's
 * layer list or takes it out. `<0>` inserts on redo and removes on undo, `<1>` the other way.
 *
 * Insertion puts the layer at the remembered index (`kUnknownIndex` appends and remembers the
 * position), shows it, clears its removal-queued bit and hangs it (stage link and scene node)
 * under the stage. Removal takes it out at the remembered index or where it is found, hides it
 * and unhangs it. Both set the stage's 0x100. The layer keeps its items either way; a layer
 * still out when the command is disposed is destroyed with its items.
 */
template <int Remove> class CommandLayerAddOrRemove : public CommandAddOrRemoveBase<Remove> {
public:
    CommandLayerAddOrRemove(Project* project, Stage* stage, Layer* layer,
                            std::uint64_t index = kUnknownIndex);

    const char* name() const override;
    const char* icon() const override;

    std::uint64_t GetIndex() const { return mIndex; }

private:
    bool Insert() override;
    bool Take() override;

    Project* mProject; // not owned
    Stage* mStage;     // not owned
    Layer* mLayer;     // not owned: the project owns it
    std::uint64_t mIndex;
};

extern template class CommandLayerAddOrRemove<0>;
extern template class CommandLayerAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
