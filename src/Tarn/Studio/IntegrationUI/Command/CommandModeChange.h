#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * "Change Mode": redo makes the new interaction mode current, undo the old one; a negative mode
 * leaves the current mode as it is. The code that switches modes sets the new mode itself and
 * queues this command as already applied.
 */
class CommandModeChange : public CommandBase {
public:
    CommandModeChange(std::int32_t oldMode, std::int32_t newMode)
        : mOldMode(oldMode), mNewMode(newMode) {}

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    bool changesNothing() const override { return mOldMode == mNewMode; }
    /// The mode belongs to the editor, not to the project file.
    bool changesDocument() const override { return false; }

private:
    std::int32_t mOldMode;
    std::int32_t mNewMode;
};

} // namespace Tarn::Studio::IntegrationUI
