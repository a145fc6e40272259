#pragma once

#include <functional>
#include <vector>

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

namespace Tarn::VisualFSM {

class FSMProject;

/// "Create New FSM Project": confirms that the machine list is to be emptied.
class PopupNewFSMProject : public Studio::ConfirmBoxDelegatorBase {
public:
    explicit PopupNewFSMProject(FSMProject* project_) : project(project_) {}
    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;

    FSMProject* project = nullptr; // not owned
    std::function<void(PopupNewFSMProject&, int)> onCloseCallback;
};

} // namespace Tarn::VisualFSM
