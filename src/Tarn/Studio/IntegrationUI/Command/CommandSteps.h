#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn::Studio {
class CommandBase;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;
class StageGroup;
class StageGroupable;
class Statable;
struct ReferenceInfo;

// Steps shared by the document commands: placing items in layers and groupables in groups, the
// change flags they set, and the objects a command takes out of the document.

/// A list position that is not known yet: insertion appends, removal searches.
inline constexpr std::uint64_t kUnknownIndex = ~std::uint64_t{0};

/// A stored 64-bit list position as a position of the list operations (an unknown or too large
/// position stays past the end of any list).
inline std::size_t ListPosition(std::uint64_t index) {
    return index > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(index);
}

/// Bits the commands set in the change-flags word (`pending`) of the objects they change.
namespace ChangeFlag {
/// A layer's item list, a group's children, or an item's layer changed.
inline constexpr std::uint32_t kMembers = 0x10;
/// A stage's layer list, or a graph node's joints, changed.
inline constexpr std::uint32_t kLayersOrJoints = 0x100;
/// A graph node's edge set changed.
inline constexpr std::uint32_t kEdges = 0x200;
/// The geometry a graph node or POI is linked to changed.
inline constexpr std::uint32_t kLinkedGeometry = 0x400;
} // namespace ChangeFlag

/**
 * Puts an item into a layer: its scene node (when it has one) leaves its parent and hangs under
 * the layer's node, and the item's layer becomes `layer` (null: none). Layers and stages are
 * left alone.
 */
void AttachToLayer(Item* item, Layer* layer);
/// Takes an item out of its layer: its scene node leaves its parent and the item has no layer.
/// Layers and stages are left alone.
void DetachFromLayer(Item* item);
/// Makes `group` the parent of `node` and hangs its scene node under the group's (detaches it
/// for a null group).
void ReparentGroupable(StageGroupable* node, StageGroup* group);

/**
 * True when the address belonged to a document object that has been destroyed (its liveness
 * record says so). Commands ask before they touch an object: one destroyed with an older
 * command is never called. An address never registered is not known to be destroyed.
 */
bool IsDestroyed(const void* object);
/// IsDestroyed for any of the objects (null ones are skipped).
template <class... Objects> bool AnyDestroyed(const Objects*... objects) {
    return (... || (objects != nullptr && IsDestroyed(objects)));
}

/**
 * True when the object is hidden and no container lists it any more: an item without layer, a
 * layer without stage, a stage or group without parent group, an asset outside its project's
 * asset list.
 */
bool IsOutOfDocument(const Identifiable* object);

/**
 * A document object a command can take out of the document, remembered with its liveness
 * record so that it is recognised even after its address was reused.
 *
 * The command that took the object out keeps it alive; when that command is disposed with the
 * object still out, nothing can bring it back and `ReleaseIfOut` hands it to its project to be
 * destroyed (once: a destroyed object is never alive again).
 */
class HeldObject {
public:
    HeldObject() = default;
    explicit HeldObject(Identifiable* object);

    Identifiable* get() const { return mObject; }
    /// The object still exists: its record is the one taken at construction and not disposed
    /// (an object made without record counts as alive).
    bool IsAlive() const;
    /// Destroys the object through its project when it is alive and out of the document.
    void ReleaseIfOut() const;

private:
    Identifiable* mObject = nullptr; // not owned until released
    const ReferenceInfo* mRecord = nullptr;
};

/**
 * The disposal step of a command that may hold an object out of the document: unless a batch
 * still owns the command, the object is destroyed when the command's last run took it out
 * (`out`) and it is still out.
 */
void ReleaseHeldOnDispose(const CommandBase& command, const HeldObject& held, bool out);

} // namespace Tarn::Studio::IntegrationUI
