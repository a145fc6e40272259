#pragma once

#include <functional>
#include <vector>

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

namespace Tarn::VisualFSM {

class FSMProject;

/// "No TSPROJ Loaded": shown instead of the editor while no project file's machines were read.
class PopupLoadTSPROJ : public Studio::ConfirmBoxDelegatorBase {
public:
    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;

    std::function<void(PopupLoadTSPROJ&, int)> onCloseCallback;
};

} // namespace Tarn::VisualFSM
