/*
 * Gives command tests a small machine and short helpers to run, undo and redo commands on it.
 * Commands wait in the history that FSMHistory() returns until flush() runs them, so undo() and
 * redo() push their own command and flush at once. The lookup helpers read the machine's lists
 * directly, which lets a test see whether a command kept them in step.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM::Testing {

/// A project with one current machine of three states 1, 2, 3 (1 initial) and the links
/// 1 -> 2 (id 10) and 2 -> 3 (id 11), and an empty "VisualFSM" history.
class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FSMHistory().Reset();
        project.flagSet = std::make_unique<FlagSet>();
        fsm = project.createFSM("machine", Tarn::UUID{}, -1);
        project.current = fsm;
        for (int id : {1, 2, 3}) states.push_back(fsm->createState("s", Tarn::UUID{}, id, nullptr));
        // createState does not choose an initial state, so it is set by hand.
        fsm->initialState = states[0];
        a = fsm->createTransition("beginning", Tarn::UUID{}, 10, Link{1, 0, 2, kInputPin}, nullptr);
        b = fsm->createTransition("on_tapped", Tarn::UUID{}, 11, Link{2, 0, 3, kInputPin}, nullptr);
    }
    // Runs before project is destroyed, so the shared history is emptied while the states and
    // transitions its commands refer to still exist.
    void TearDown() override { FSMHistory().Reset(); }

    void flush() { FSMHistory().Flush(); }
    void undo() {
        FSMHistory().Push<Tarn::Studio::CommandUndo>(Tarn::Studio::CommandAction::Redo);
        flush();
    }
    void redo() {
        FSMHistory().Push<Tarn::Studio::CommandRedo>(Tarn::Studio::CommandAction::Redo);
        flush();
    }
    std::size_t entries() const { return FSMHistory().History().Size(); }
    static bool linked(const State* state, const Transition* t) {
        return std::find(state->links.begin(), state->links.end(), t) != state->links.end();
    }
    // Index in the machine's list, or -1 for a state no longer in it; undo is held to the exact
    // old place.
    long position(const State* state) const {
        auto it = std::find(fsm->states.begin(), fsm->states.end(), state);
        return it == fsm->states.end() ? -1 : it - fsm->states.begin();
    }

    FSMProject project;
    FSM* fsm = nullptr;
    std::vector<State*> states;
    Transition* a = nullptr;
    Transition* b = nullptr;
};

} // namespace Tarn::VisualFSM::Testing
