#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Layer;
class Stage;

/**
 * "Layer - Reorder": moves a layer from one position of its stage's layer list to another (both
 * lowered to the last position); the layers between shift by one. Sets the stage's 0x100.
 */
class CommandLayerReorder : public CommandBase {
public:
    CommandLayerReorder(Stage* stage, Layer* layer, std::uint64_t oldIndex, std::uint64_t newIndex);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Reorder(mOldIndex, mNewIndex); }
    bool undo() override { return Reorder(mNewIndex, mOldIndex); }
    bool isUndoable() const override { return true; }

private:
    bool Reorder(std::uint64_t from, std::uint64_t to);

    Stage* mStage; // not owned
    Layer* mLayer; // not owned
    std::uint64_t mOldIndex;
    std::uint64_t mNewIndex;
};

} // namespace Tarn::Studio::IntegrationUI
