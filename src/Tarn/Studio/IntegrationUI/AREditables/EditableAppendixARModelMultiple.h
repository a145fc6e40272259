#pragma once

#include <cstdint>
#include <vector>

#include "Tarn/Core/UUID.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"

namespace Tarn::Studio::IntegrationUI {

class AppendixARModel;
class Selection;

/**
 * The AR section of a multiple selection: the AR appendices of the selected model items, edited
 * together. The shared rows start from the defaults whenever the selection changes; a row that
 * is changed is written into every collected appendix (the state machine with pending bit
 * 0x100), the others are left as they are.
 */
class EditableAppendixARModelMultiple : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;

    const Selection* selection = nullptr; ///< the selection seen last
    std::uint32_t revision = 0;           ///< its change counter then
    std::uint32_t hash = 0;               ///< and the hash of its objects
    std::vector<AppendixARModel*> appendices;
    ObjectConfigAR shared;
    UUID fsm;
    bool firstFrame = false;
};

} // namespace Tarn::Studio::IntegrationUI
