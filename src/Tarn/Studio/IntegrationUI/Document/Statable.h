#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/PendingWord.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeBase.h"

namespace Tarn::Studio::IntegrationUI {

class Appendix;
class Identifiable;
class ObjectTypeIndex;
class Project;
struct ReferenceInfo;

/**
 * A document object with a state word, a pending-change word, an owning project and a liveness
 * record.
 *
 * `state` holds the flags below (other bits mean nothing to the document model). `pending`
 * holds kind-specific change requests: editors, commands and readers OR bits into it and the
 * kind's `update` consumes them; 0x10 is the general refresh request every kind honours.
 *
 * The constructor takes a liveness record (none while registration is suspended); the
 * destructor marks it disposed. The owner is not owned; a Project is its own owner.
 */
class Statable : public TypeBase {
public:
    enum State : std::uint32_t {
        kDisabled = 0x1,
        kSelected = 0x2,
        kRemovalQueued = 0x10,
        kAssetReloadDue = 0x20,
        kImmutable = 0x100,
        kUneditable = 0x200,
        kAssetMissing = 0x10000,
        kAssetLoadFailed = 0x20000,
        kPinnedToLayer = 0x1000000,
        kMultiLineLabel = 0x2000000,
        kAlwaysDrawOverlay = 0x10000000,
        /// The author hid the object (a visibility switch, or the file said so): it stays in the
        /// document and is saved hidden. `kHidden` without this bit marks a removed object.
        kHiddenByAuthor = 0x20000000,
        kCurrent = 0x40000000,
        kHidden = 0x80000000,
    };
    enum Pending : std::uint32_t {
        kPendingRefresh = 0x10,
        /// Every bit: an object read or copied is wholly changed.
        kPendingAll = 0xFFFFFFFFu,
    };

    Statable();
    ~Statable() override;

    TARN_DOCUMENT_TYPE(Statable)

    virtual Identifiable* asIdentifiable() { return nullptr; }
    virtual const Identifiable* asIdentifiable() const { return nullptr; }
    virtual bool isIdentifiable() const { return false; }
    virtual Appendix* asAppendix() { return nullptr; }
    virtual const Appendix* asAppendix() const { return nullptr; }
    virtual bool isAppendix() const { return false; }

    /// False when `isEnabled` already equals the argument; else sets or clears `kDisabled`.
    virtual bool setEnabled(bool enabled);
    virtual bool isEnabled() const { return (state & kDisabled) == 0; }
    virtual bool isEnabledInHierarchy() const { return isEnabled(); }
    /**
     * False when `kHidden` already equals the argument. Otherwise changes it, marks the kind's
     * structure stamp in the owner's change table, advances the record's version and answers
     * true.
     */
    virtual bool setHidden(bool hidden);
    virtual bool isHidden() const { return (state & kHidden) != 0; }
    virtual bool isActive() const { return (state & kHidden) == 0; }
    virtual bool isVisible() const { return !isHidden(); }
    virtual bool hasIssue() const { return !isActive(); }
    /**
     * Whether the object belongs to the document: it is not hidden, or hidden only by its
     * author (a removed object is hidden without `kHiddenByAuthor`), and the kinds that sit in
     * containers are held by containers that belong to it. What the project file writes and
     * what its references may name.
     */
    virtual bool isInDocument() const {
        return (state & kHidden) == 0 || (state & kHiddenByAuthor) != 0;
    }

    /**
     * Hides or shows the object as the author does: sets or clears `kHiddenByAuthor`, then
     * `setHidden`. True when either changed.
     */
    bool SetHiddenByAuthor(bool hidden);
    /**
     * Brings a removed object back to the visibility its author gave it: hidden again only with
     * `kHiddenByAuthor`. The add commands call it. True when `kHidden` changed.
     */
    bool RestoreAuthorVisibility() { return setHidden((state & kHiddenByAuthor) != 0); }

    std::uint32_t GetState() const { return state; }
    /// Clears the load-failed bit (0x20000) for true, sets it for false.
    void SetStateBit(bool ok);
    /**
     * Records a content change: advances the record's version and, with an owner, increments
     * the owner's change counter and marks the kind's content stamp with the new value.
     */
    void MarkChanged();

    /**
     * Asks the next per-frame tree update to visit this object: marks it and every object above
     * it (item, layer, stage, stage groups; an appendix's host) as due. Raising a pending bit
     * calls it; so does anything else that gives an object work (an appendix attached, the
     * object enabled or shown again, an item placed into a layer). New objects start due.
     */
    void RequestVisit();
    bool IsVisitDue() const { return mVisitDue; }
    /// The tree update clears the mark when it visits the object.
    void ClearVisitDue() { mVisitDue = false; }
    /// The object above this one in the update tree, or null.
    virtual Statable* VisitParent() const { return nullptr; }

    Project* GetOwner() const { return mOwner; }
    void SetOwner(Project* owner) { mOwner = owner; }
    ReferenceInfo* GetRecord() const { return mRecord; }
    /// For an object built while registration was suspended (the new project of a replacement).
    void SetRecord(ReferenceInfo* record) { mRecord = record; }

    std::uint32_t state = 0;
    PendingWord pending;

protected:
    Project* mOwner = nullptr;        // not owned
    ReferenceInfo* mRecord = nullptr; // owned by the ReferenceRegistry
    bool mVisitDue = true;

private:
    friend class ObjectTypeIndex;
    // The object's type in its project's ObjectTypeIndex (0: not entered). Fills the padding
    // after mVisitDue, so that it costs no memory.
    mutable std::uint16_t mTypeSlot = 0;
};

} // namespace Tarn::Studio::IntegrationUI
