#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <typeindex>
#include <vector>

#include <math/vec3.h>
#include <tsl/robin_map.h>

#include "Tarn/Core/UUID.h"
#include "Tarn/Core/UUIDMap.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetDictionary.h"
#include "Tarn/Studio/IntegrationUI/Document/ChangeTable.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemLinkTable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/ResultRing.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"

namespace Tarn {
class Context;
class Scene;
namespace Coord {
struct CRS;
}
namespace Plan {
class Plan;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/// A coordinate reference system in use: the catalog entry (not owned), its kind (0 Authorized,
/// 1 ENU, 2 Orthographic, 3 User) and the local origin offset.
struct ProjectCRS {
    const Coord::CRS* crs = nullptr;
    std::int32_t kind = 0;
    filament::math::double3 origin{0.0};
};

/**
 * The root document object. It owns every object it creates (stage groups, stages, layers,
 * items, assets, appendices) and destroys them all in Dispose; containers only list their
 * members. It keeps the UUID indexes, the id counter, the change table, the item link table,
 * the editor state and the engine objects the document draws into (not owned).
 *
 * Main thread only; the id counter and the result-ring counters change atomically.
 */
class Project : public Identifiable {
public:
    /// Pending bit: the order of the stage tree changed (with kPendingRefresh, the tree update
    /// visits every container and the stage lists are rebuilt).
    static constexpr std::uint32_t kPendingStructure = 0x40;

    Project();
    ~Project() override;

    TARN_DOCUMENT_TYPE(Project)
    TARN_DOCUMENT_KIND(Project)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Project"; }
    /**
     * The per-frame update: the project's appendices, the stage-group tree from the root, the
     * flat stage and group lists when the structure changed, the active assets with their
     * appendices, and the asset dictionary.
     */
    void update() override;

    /**
     * Creates an object of a registered kind owned by the project; null when the kind is not
     * registered or its factory makes nothing. Id -1 takes the next value of the id counter;
     * an all-zero UUID asks for a new random one. Identifiables are named, initialised, offered
     * to the enabled expansions and indexed by UUID; every object is registered and marked in
     * the change table.
     */
    static Statable* CreateItem(Project* project, std::type_index type, const std::string& name,
                                std::int32_t id, const UUID& uuid);
    template <class T> static T* CreateItem(Project* project, const std::string& name = {},
                                            std::int32_t id = -1, const UUID& uuid = {}) {
        Statable* object = CreateItem(project, typeid(T), name, id, uuid);
        return object != nullptr && object->typeInfo() == typeid(T) ? static_cast<T*>(object)
                                                                    : nullptr;
    }

    /**
     * Destroys the project and every object it created: the selection is cleared, the plan node
     * reset and the calls of `DocumentContext::OnProjectDisposed` made (so no view keeps an
     * object of it), the command history reset, the link table emptied; then appendices no
     * longer held by their host,
     * every other object (also those no longer found by UUID), the assets (also those taken out
     * of the asset list), and last the project itself.
     */
    static void Dispose(Project* project);
    /**
     * Destroys a project that never became current (a load that failed): its objects go as in
     * Dispose, while the command history, the scene and the current project, which belong to
     * the project that stays open, are left alone.
     */
    static void Discard(Project* project);

    /// Enters an existing object into the UUID indexes, the type index and the change table;
    /// the project then owns it.
    void RegisterObject(Statable* object);
    /**
     * Destroys an object the project owns that has left the document for good (no command can
     * bring it back): with it go the members it lists (a group's children, a stage's layers, a
     * layer's items). Each destroyed object leaves the UUID and type indexes, the selections
     * and the editor's current objects; a graph node also leaves its partners' joints and the
     * ends of the edges it still lists. Objects that are not alive, not owned by this project
     * or that are the project itself or its root group are left alone. Returns the number of
     * objects destroyed.
     */
    std::size_t DestroyObject(Statable* object);

    /// Makes room in the UUID index and the list of owned objects for `count` more objects (a
    /// file about to be read says how many it holds), so that neither grows on the way.
    void ReserveObjects(std::size_t count);

    /// Whether the object is in the project's type index.
    bool IsIndexed(const Statable* object) const { return changes.Contains(object); }

    Identifiable* FindObject(const UUID& uuid) const;
    Item* FindItem(const UUID& uuid) const;

    /// The objects linked to the object, in link-table order, in a vector of the first result
    /// ring (valid until sixteen further uses of that ring); empty when there are none.
    std::vector<Identifiable*>& GetLinkedObjects(const Identifiable* object);

    ResultRing<Identifiable*>& ObjectResults() { return mObjectResults; }
    ResultRing<Layer*>& LayerResults() { return mLayerResults; }

    /// An object the project owns, with the liveness record it had when the project took it.
    struct OwnedObject {
        Statable* object;
        ReferenceInfo* record;
    };
    /// Every object the project owns (created or registered), in registration order.
    const std::vector<OwnedObject>& OwnedObjects() const { return mOwned; }

    std::int32_t version = 0;
    std::vector<Stage*> stages;
    std::vector<Asset*> assets;
    StageGroup* root = nullptr;
    std::vector<StageGroup*> stageGroups;
    AssetDictionary assetDictionary;
    ProjectCRS crs;
    ProjectCRS crsTarget;
    bool crsChangePending = false;
    std::vector<AnnotationItem*> annotationPrototypes;
    /// The annotation new annotations copy their class, anchor, colour and scale from; null for
    /// none. Not owned.
    AnnotationItem* labelingTemplate = nullptr;
    std::string syncProject;
    std::string syncSnapshot;
    std::int32_t fileRecord = 0;
    std::filesystem::path path;
    std::string label = "Label";
    LocaleConfig locale;
    std::uint32_t checksum = 0;
    /// Every identified object by UUID, items included: `FindItem` answers from it too.
    UUIDMap<Identifiable*> objectIndex;
    ChangeTable changes;
    ItemLinkTable links;
    Context* context = nullptr; // not owned
    Scene* scene = nullptr;     // not owned
    Plan::Plan* plan = nullptr; // not owned
    std::atomic<std::int32_t> idCounter{0};
    Selection selectionSnapshot;
    Selection selection;
    Selection selectionStash;

private:
    void TakeOwnership(Statable* object);
    /// Enters the object under its UUID (replacing an older entry).
    void IndexObject(Identifiable* identifiable);
    /// Drops every reference the project's indexes and editor state keep to the object.
    void ForgetObject(Identifiable* object);
    bool IsOwnedAlive(const OwnedObject& owned) const;
    /// Deletes every owned object that is still alive (see Dispose) and empties the lists.
    void ReleaseObjects();
    /// A stamp of what asset items see of the listed assets (their records and states).
    std::uint32_t AssetStamp() const;

    // Items whose UUID entry in `objectIndex` a later object that is no item took over: they
    // stay found by `FindItem`, as the latest item with the UUID, until an item takes the UUID
    // or they are forgotten. Empty unless UUIDs repeat across kinds.
    UUIDMap<Item*> mShadowedItems;
    ResultRing<Identifiable*> mObjectResults;
    std::uint32_t mAssetStamp = 0; // AssetStamp() at the last update
    bool mAssetStampValid = false;
    ResultRing<Layer*> mLayerResults;
    std::vector<OwnedObject> mOwned;
};

class ProjectTypeFactory final : public KindTypeFactory<ProjectTypeFactory, Project> {
public:
    static constexpr const char* kName = "Project";
};

/**
 * A copy of a document object made by its kind's factory in the target (for an item a layer,
 * null meaning the source's own layer), with a copy of every appendix the appendices' own
 * factories can copy. Null when the kind has no factory or the factory refuses.
 */
Identifiable* CloneIdentifiable(Identifiable* source, Layer* target, const std::string& name);

} // namespace Tarn::Studio::IntegrationUI
