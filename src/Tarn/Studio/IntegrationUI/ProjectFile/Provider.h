#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <typeindex>

#include <nlohmann/json_fwd.hpp>
#include <tsl/robin_map.h>

#include "Tarn/Core/UUID.h"

namespace Tarn::Studio::IntegrationUI {

class Asset;
class GeometryItem;
class Identifiable;
class Project;
class StageGroup;

/// How a load treats the identities written in a file.
enum class ResolveMode : std::int32_t {
    /// A whole project file: objects keep the file's ids and UUIDs.
    Load = 0,
    /// New objects: a new id and UUID each; the file's UUIDs are remapped to the new ones.
    Append = 1,
    /// The file's UUIDs with new ids; an object already holding a UUID is read over.
    Upsert = 2,
};

/// What a JSON value identifies: a UUID (all zero: none) and an id (-1: none).
struct ReferenceKey {
    UUID uuid;
    std::int32_t id = -1;
};

/**
 * The reading context of one load: the target project, the resolve mode and the table from the
 * file's UUIDs to the UUIDs appended objects got. It finds or creates the object a JSON identity
 * names and hooks read stage groups, stages and layers under their parents.
 *
 * It is also the failure channel of a read: a value naming an object of another kind, a cycle
 * of stage groups or (in mode Load) a reference to an object the file never defines makes the
 * read fail; `Failed` and `Error` tell the loader. Main thread only.
 */
class Provider {
public:
    Provider();
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    /**
     * Binds the provider to a project and a mode. A changed binding empties the remap table;
     * the same binding keeps it (successive stages of one import). Always redraws the id
     * namespace of the UUID generator and clears the failure and the pending references.
     */
    Provider& Reset(Project* project, ResolveMode mode);

    /**
     * The identity a value names: a string is UUID text; a number an id; an object its "uuid"
     * string (when it decodes) or else its "id" number. An id alone becomes the name-based UUID
     * of the id in the current namespace. Anything else names nothing.
     */
    static ReferenceKey ReadReference(const nlohmann::json& value);

    /// The existing object of the target project the value names (through the remap table in
    /// mode Append), whatever its kind; null when none.
    Identifiable* Find(const nlohmann::json& value) const;

    /**
     * The object of the expected kind the value names, found or created through the project.
     * An object found with another kind names nothing and fails the read. A value naming no
     * identity gives null, except an element object (a JSON object) in mode Append, which
     * becomes a new object. Null when the kind cannot be created (an abstract kind such as Item
     * resolves only to objects already read).
     */
    Identifiable* Resolve(std::type_index kind, const nlohmann::json& value);
    template <class T> T* Resolve(const nlohmann::json& value) {
        return static_cast<T*>(Resolve(typeid(T), value));
    }
    Asset* ResolveAsset(const nlohmann::json& value);
    GeometryItem* ResolveGeometryItem(const nlohmann::json& value);
    StageGroup* ResolveStageGroup(const nlohmann::json& value);

    /// Marks an object read from its defining element as wholly changed (every pending bit);
    /// a null object is ignored. An object made earlier for a reference is now defined, and in
    /// mode Load takes the element's id.
    void Invalidate(Identifiable* object, const nlohmann::json& value);

    /**
     * Hooks a read stage group or stage under its parent group (its own, else the project's
     * root) and a layer's members under the layer, in the document and in the scene. Other
     * kinds and null are ignored. An object already in its parent's list stays there once.
     */
    void AttachToParent(Identifiable* object, const nlohmann::json& value);

    /**
     * Queues a step that needs every object of the read: references to objects that may stand
     * later in the file (an annotation's target) and checks of placeholders (an edge's ends).
     * The steps run in order at the end of the outermost read (after all stages and the
     * prototypes of a project); a failed read drops them.
     */
    void Defer(std::function<void()> step);
    /// Runs the queued steps (also those they queue), then destroys the discarded objects.
    void RunDeferred();
    /// Forgets the queued steps and discarded objects (a read that failed).
    void DropDeferred();
    /// Whether the object was created for a reference and no element of the file defined it
    /// (so far), or was discarded as such.
    bool IsUndefined(const Identifiable* object) const;
    /**
     * Gives up an object created for a reference that no element defines: it no longer fails
     * the read and is destroyed at the end of RunDeferred. Callers first drop their links to it.
     */
    void Discard(Identifiable* object);

    /**
     * Fails the read when an object created for a reference was never defined by an element
     * of the file (mode Load only: an import may name groups it does not carry).
     */
    void CheckReferencesMet();

    Project* GetProject() const { return mProject; }
    ResolveMode GetMode() const { return mMode; }
    std::size_t RemapSize() const { return mRemap.size(); }

    bool Failed() const { return mFailed; }
    const std::string& Error() const { return mError; }
    /// Records the first failure of the read (later ones are only logged by their finder).
    void Fail(const std::string& message);
    void ClearFailure();

private:
    /// Find for an identity already read.
    Identifiable* FindKey(ReferenceKey key) const;

    Project* mProject = nullptr; // not owned
    ResolveMode mMode = ResolveMode::Load;
    tsl::robin_map<UUID, UUID, UUIDHash> mRemap;
    // Objects created for a reference and not yet defined, with the UUID the file gave them.
    tsl::robin_map<Identifiable*, UUID> mUnmet;
    std::vector<std::function<void()>> mDeferred;
    std::vector<Identifiable*> mDiscarded;
    std::string mError;
    bool mFailed = false;
};

} // namespace Tarn::Studio::IntegrationUI
