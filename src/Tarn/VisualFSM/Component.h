#pragma once

#include <cstdint>
#include <string>

#include "Tarn/Core/UUID.h"

namespace Tarn::VisualFSM {

class FSM;
class FSMProject;
class State;
class Transition;

/// Marks of Component::stateBits.
constexpr std::uint32_t kComponentDragging = 2;   ///< a transition's link is being dragged away
constexpr std::uint32_t kComponentNewlyShown = 4; ///< a machine the editor has just switched to
constexpr std::uint32_t kComponentRemoved = 8;    ///< taken out by a remove command

/**
 * The element of a state machine project: a machine, a state or a transition. Every component has
 * a 16-byte uuid (all zero means none) and an id unique within its machine. The project owns every
 * component; a machine only lists its states and transitions.
 */
class Component {
public:
    Component(FSMProject* project, Component* parent);
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual bool isFSM() const { return false; }
    virtual const FSM* asFSM() const { return nullptr; }
    virtual FSM* asFSM() { return nullptr; }
    virtual bool isState() const { return false; }
    virtual const State* asState() const { return nullptr; }
    virtual State* asState() { return nullptr; }
    virtual bool isTransition() const { return false; }
    virtual const Transition* asTransition() const { return nullptr; }
    virtual Transition* asTransition() { return nullptr; }
    /// Copies this component's content into a component of the same kind; false for another kind.
    virtual bool copyTo(Component* target) const;
    /// -1 for the base, 0 machine, 1 state, 2 transition.
    virtual int kind() const { return -1; }

    /// The properties panel title "icon name" of the component's kind; the first selected
    /// component of the project stands in for the given one. Null gives the unknown kind.
    static const char* kindTitle(const Component* component);

    bool removed() const { return (stateBits & kComponentRemoved) != 0; }

    UUID uuid;
    int id = 0;
    std::uint32_t stateBits = 0;
    /// Display name; for a transition the display text of its trigger event.
    std::string name;
    Component* parent = nullptr;   // not owned: the owning machine
    FSMProject* project = nullptr; // not owned
    FSM* fsm = nullptr;            // not owned: the parent's machine at construction
};

} // namespace Tarn::VisualFSM
