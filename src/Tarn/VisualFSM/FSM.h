#pragma once

#include <map>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "Tarn/VisualFSM/Component.h"
#include "Tarn/VisualFSM/Link.h"

namespace Tarn::VisualFSM {

class FlagSet;

/**
 * One state machine: its states in creation order, its complete links by (previous state, next
 * state, from pin, to pin), and an index of every state and transition by id. The project owns
 * the components; the machine only lists them.
 */
class FSM : public Component {
public:
    explicit FSM(FSMProject* project);

    bool isFSM() const override { return true; }
    const FSM* asFSM() const override { return this; }
    FSM* asFSM() override { return this; }
    /// Replaces the target machine's content by copies of this one's states and transitions, with
    /// the same ids and links and new uuids; the target keeps its name and uuid.
    bool copyTo(Component* target) const override;
    int kind() const override { return 0; }

    /// A new state of this machine, registered in the project. An all-zero uuid becomes a random
    /// one, id -1 the project's next id; a null flag set means the project's.
    State* createState(std::string_view stateName, const UUID& stateUuid, int stateId,
                       FlagSet* flags);
    /// A new transition whose name is the display text of the trigger; a complete link enters the
    /// link map (replacing a transition of the same link) and both end states' link sets.
    Transition* createTransition(std::string_view trigger, const UUID& transitionUuid,
                                 int transitionId, const Link& transitionLink, FlagSet* flags);
    /// The transition leaving the state from the output pin, or null.
    Transition* transitionAt(int stateId, int pin) const;
    /// The state of an id, or null.
    State* findState(int stateId) const;
    /// Enters a transition with a complete link into the link map (replacing the transition that
    /// held the link) and into both end states' link sets.
    void enterLink(Transition* transition);
    /// Takes a transition out of the link map and the end states' link sets.
    void leaveLink(Transition* transition);
    /// A link drawn by the author: a new transition with an empty trigger and the next
    /// incremental id, recorded on the editor's history.
    Transition* connect(const Link& drawn);
    /// Whether a transition runs from one state to another (any pins).
    bool hasTransitionBetween(int prevState, int nextState) const;
    /// Removes the machine from its project through the editor's history; when it is the current
    /// machine, the project's first machine becomes current in the same history entry.
    void requestRemove();
    /// Deletes every state and transition; incremental back to 100, no initial state.
    void clear();
    /// Called before a state leaves the machine: when it is the initial state, the first other
    /// state still in the machine becomes the initial one (none left: no initial state).
    void reassignInitialState(const State* leaving);

    /// The last id handed out to a state or link made in the editor.
    int incremental = 100;
    State* initialState = nullptr;                  // not owned
    std::vector<State*> states;                     // not owned
    std::map<Link, Transition*, LinkMapLess> links; // not owned
    tsl::robin_map<int, Component*> byId;           // not owned
    FlagSet* flagSet = nullptr;                     // not owned: the project's flag names

private:
    void registerComponent(Component* component, const UUID& wanted, int wantedId);
};

} // namespace Tarn::VisualFSM
