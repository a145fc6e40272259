#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::VisualFSM {

class FSM;
class FSMProject;

/// Lists (Remove false) or unlists (Remove true) a machine in its project's uuid and name
/// indexes. The project keeps owning the machine either way; the current machine is not touched.
template <bool Remove> class CommandFSMAddOrRemove : public Studio::CommandBase {
public:
    CommandFSMAddOrRemove(FSMProject* project_, FSM* fsm_) : project(project_), fsm(fsm_) {}

    bool redo() override { return Remove ? remove() : add(); }
    bool undo() override { return Remove ? add() : remove(); }
    bool isUndoable() const override { return true; }

    FSMProject* project;
    FSM* fsm;

private:
    bool add();
    bool remove();
};

extern template class CommandFSMAddOrRemove<false>;
extern template class CommandFSMAddOrRemove<true>;

} // namespace Tarn::VisualFSM
