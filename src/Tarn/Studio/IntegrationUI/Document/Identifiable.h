#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "Tarn/Core/UUID.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentKinds.h"
#include "Tarn/Studio/IntegrationUI/Document/Statable.h"

namespace Tarn {
struct SceneVisitor;
}

namespace Tarn::Studio::IntegrationUI {

TARN_DOCUMENT_KINDS(TARN_DOCUMENT_DECLARE_KIND)

/**
 * A document object with an id, a UUID, a name and a list of appendices.
 *
 * The id is -1 and the UUID all zero until `Project::CreateItem` (or a reader) assigns them.
 * The object owns its appendices and deletes them, in list order, when it is destroyed; before
 * that it leaves its owner's link table and tells the objects linked to it that it is gone.
 */
class Identifiable : public Statable {
public:
    Identifiable() = default;
    Identifiable(const Identifiable&) = delete;
    Identifiable& operator=(const Identifiable&) = delete;
    ~Identifiable() override;

    TARN_DOCUMENT_TYPE(Identifiable)

    Identifiable* asIdentifiable() override { return this; }
    const Identifiable* asIdentifiable() const override { return this; }
    bool isIdentifiable() const override { return true; }
    /// Not active, or any appendix has an issue.
    bool hasIssue() const override;

    /// Builds the engine-side state once owner, id, UUID and name are set.
    virtual void initialize() {}
    /// Consumes `pending` bits.
    virtual void update() {}
    /// Draws the object's overlay; called by its scene node every frame. A kind that draws one
    /// sets `kAlwaysDrawOverlay` in its constructor: the nodes of objects without the bit (and
    /// without an appendix that has it) are left out of the scene's pass (see ItemNode).
    virtual void drawOverlay(double time, SceneVisitor& visitor) {}
    /// Sets `kSelected` and `kCurrent`.
    virtual void select();
    /// Clears `kSelected` only.
    virtual void deselect();
    virtual void onLinkedObjectChanged(Identifiable* other) {}
    virtual void onLinkedObjectRemoved(Identifiable* other) {}
    virtual void notifyDependents() {}
    virtual const char* kindName() const { return "Identifiable"; }
    /**
     * The name when it is not empty; else "#<id> (<kindName>)" in a scratch buffer, valid until
     * eight further scratch-buffer requests.
     */
    virtual const char* displayName() const;

    TARN_DOCUMENT_KINDS(TARN_DOCUMENT_KIND_QUERY)

    std::int32_t GetId() const { return mId; }
    void SetId(std::int32_t id) { mId = id; }
    const UUID& GetUUID() const { return mUuid; }
    void SetUUID(const UUID& uuid) { mUuid = uuid; }
    const std::string& GetName() const { return mName; }
    /// Sets the name; a new one counts as an edit outside the commands (DirectEdits.h).
    void SetName(std::string name);
    /// The name itself, for editors that write it through an undoable command.
    std::string& NameField() { return mName; }

    /// The appendices in list order; valid until the list changes.
    std::span<Appendix* const> GetAppendices() const {
        if (const std::vector<Appendix*>* list = AppendixVector()) return *list;
        if (mAppendices != nullptr) return {&mAppendices, 1};
        return {};
    }
    /// The first appendix, in list order, of exactly the type; null when none.
    Appendix* GetAppendix(std::type_index type) const;
    bool HasAppendix(std::type_index type) const { return GetAppendix(type) != nullptr; }
    /**
     * The first appendix of the type; when none, one created through the owner's
     * `Project::CreateItem`, attached to this object and appended. Null (list unchanged) when
     * there is no owner or the type cannot be created as an appendix.
     */
    Appendix* GetOrCreateAppendix(std::type_index type);
    /**
     * GetOrCreateAppendix for the kind registered under the name. Null (nothing created) when
     * the name is not registered or names a kind whose objects are not appendices.
     */
    Appendix* GetOrCreateAppendixByName(std::string_view name);
    /// Whether objects of the registered kind are appendices (the factory's product is asked).
    static bool IsAppendixKind(std::type_index type);
    /**
     * Null (nothing changed) for a null appendix or one that has a host. Otherwise takes the
     * first appendix of the same type out of the list, makes this object the host, appends the
     * appendix and returns it.
     */
    Appendix* AttachAppendix(Appendix* appendix);
    /// Takes the first appendix of exactly the type out of the list (it is not destroyed).
    bool RemoveAppendixOfType(std::type_index type);
    bool RemoveAppendixByTypeName(std::string_view name);
    bool HasAppendixOfTypeName(std::string_view name) const;
    /// A number raised whenever an appendix joins any object (which may give the object an
    /// overlay to draw).
    static std::uint32_t AppendixArrivals();

    /// This object is a Stage and its owner's current stage.
    bool IsCurrentStage() const;
    /// This object is its owner's current layer.
    bool IsCurrentLayer() const;

protected:
    std::int32_t mId = -1;
    UUID mUuid;
    std::string mName;
    // Owned. Most objects have no appendix or one (the AR expansion gives route nodes, POIs,
    // models and stages theirs): one is held here itself, and only a second makes a list, whose
    // address is then kept with its lowest bit set (appendices are never at odd addresses).
    Appendix* mAppendices = nullptr;

private:
    /// The list, when there are two or more appendices (or were: it stays once made).
    const std::vector<Appendix*>* AppendixVector() const {
        const auto bits = reinterpret_cast<std::uintptr_t>(mAppendices);
        return (bits & 1u) != 0 ? reinterpret_cast<const std::vector<Appendix*>*>(bits - 1u)
                                : nullptr;
    }
    std::vector<Appendix*>* AppendixVector() {
        return const_cast<std::vector<Appendix*>*>(std::as_const(*this).AppendixVector());
    }
    void AppendAppendix(Appendix* appendix);
};

} // namespace Tarn::Studio::IntegrationUI
