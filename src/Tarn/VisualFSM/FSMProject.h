#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <tsl/ordered_map.h>
#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include "Tarn/Core/UUID.h"
#include "Tarn/VisualFSM/FlagSet.h"

namespace Tarn::VisualFSM {

class Component;
class FSM;

/// The name of the built-in preset machine.
inline constexpr const char* kPresetFadeInOutName = "Preset: Fade In/Out";

/**
 * Everything the state-machine editor edits: the state machines of the map project, its flag
 * names and the editor's selection. The project owns every component ever created in it and
 * deletes them when it is destroyed; removing a component only takes it out of the indexes.
 */
class FSMProject {
public:
    FSMProject();
    ~FSMProject();
    FSMProject(const FSMProject&) = delete;
    FSMProject& operator=(const FSMProject&) = delete;

    /// A new machine owned by the project; an all-zero uuid becomes a random one and id -1 the
    /// next id of the project's counter.
    FSM* createFSM(std::string_view fsmName, const UUID& fsmUuid, int fsmId);
    /// The first listed machine whose name equals the text byte for byte, or null.
    FSM* findFSMByName(std::string_view fsmName) const;
    FSM* findFSM(const UUID& fsmUuid) const;
    FSM* currentFSM() const { return current; }
    /// The first listed machine, the preset included, or null.
    FSM* firstFSM() const;
    /// Keeps a current machine that is not removed; else picks the machine of that name, or with
    /// an empty name the first listed machine whose id is 0 or more (never the preset).
    FSM* selectCurrent(std::string_view fsmName);
    /// The built-in preset machine, built on first use; null when an author's machine (id 0 or
    /// more) carries the preset's name.
    FSM* presetFadeInOut();

    /// Creates a machine through the editor's history (one entry): a copy of the source when one
    /// is given; with makeCurrent it also becomes the current machine.
    FSM* requestCreateFSM(std::string_view fsmName, const FSM* source, bool makeCurrent);
    /// Whether the machine is the built-in preset (the one the preset operation returns).
    bool isPreset(const FSM* machine) const;

    /// The uuid a new component gets: the wanted one, or a fresh random one when it is all zero or
    /// already taken by another component of this project.
    UUID uniqueUuid(const UUID& wanted) const;
    /// Registers a new component: the project owns it from now on.
    void adopt(Component* component);
    /// Takes a component out of the project's ownership; false when the project does not own it.
    bool release(Component* component);

    std::unique_ptr<FlagSet> flagSet;
    FSM* current = nullptr;               // not owned
    tsl::robin_set<Component*> selection; // not owned
    int idCounter = 0;
    /// True while no project file's state machines have been read or written.
    bool placeholder = false;
    tsl::robin_set<Component*> components; // owned
    tsl::robin_map<UUID, Component*, UUIDHash> componentsByUuid;
    /// The listed machines, in the order they are written and searched.
    tsl::ordered_map<UUID, FSM*, UUIDHash> fsmsByUuid;
    /// The order in which menus list machines: case-insensitive names, equal names in insertion order.
    std::multimap<std::string, UUID, CaseInsensitiveLess> fsmsByName;
};

} // namespace Tarn::VisualFSM
