#pragma once

#include <functional>
#include <string>

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

namespace Tarn::VisualFSM {

class FSM;
class FSMProject;

/**
 * The "Create New FSM" dialog: a name and an optional machine to copy (the preset included).
 * Confirm creates the machine through the editor's history and makes it current (one entry).
 */
class PopupNewFSM : public Studio::ConfirmBoxDelegatorBase {
public:
    explicit PopupNewFSM(FSMProject* project_) : project(project_) {}

    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;

    /// The name a confirmed dialog gives the machine: the typed one, else the source's name with
    /// " (imported)", else "(new FSM)".
    std::string resolvedName() const;

    /// Opens the dialog for the project (its callback creates the machine on Confirm).
    static void Open(FSMProject* project);

    std::string name;
    FSMProject* project = nullptr; // not owned
    FSM* importSource = nullptr;   // not owned
    std::function<void(PopupNewFSM&, int)> onCloseCallback;
};

} // namespace Tarn::VisualFSM
