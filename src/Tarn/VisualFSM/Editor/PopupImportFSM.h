#pragma once

#include <functional>
#include <vector>

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/VisualFSM/EditOperations.h"

namespace Tarn::VisualFSM {

class FSMProject;

/// "Import FSM": one check box per machine of the source project. Closing it commits the ticked
/// machines on Confirm (ImportSelectedFSMs) and deletes the source project in any case.
class PopupImportFSM : public Studio::ConfirmBoxDelegatorBase {
public:
    /// Takes the source project (deleted when the dialog closes) and lists its machines, ticked.
    PopupImportFSM(FSMProject* target_, FSMProject* source_);
    ~PopupImportFSM() override;
    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;

    FSMProject* target = nullptr; // not owned
    FSMProject* source = nullptr; // owned until the dialog closes
    std::vector<ImportEntry> entries;
};

} // namespace Tarn::VisualFSM
