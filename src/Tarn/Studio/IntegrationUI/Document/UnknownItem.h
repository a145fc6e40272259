#pragma once

#include <string>

#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * An item of a kind this editor does not know (one a newer build writes, or an expansion that
 * is not installed), kept in its layer as the file holds it: it shows in the Hierarchy under
 * its name, is not drawn, and a save writes its record back as it was read. Its identity and
 * name are read from the record as any item's; edits of them do not reach the record.
 */
class UnknownItem : public Item {
public:
    /// The kind number of every unknown item, whatever its record says: code that tells kinds by
    /// their number must never take one for the kind the record names.
    static constexpr std::int32_t kItemTypeUnknown = -1;

    UnknownItem() { itemType = kItemTypeUnknown; }

    TARN_DOCUMENT_TYPE(UnknownItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Unknown"; }
    /// "<name> (unknown kind <kind>)".
    const char* displayName() const override;

    /// The kind the record names (its "type", or its "itemType" number as text).
    std::string kind;
    /// The record as the file holds it: the JSON text of the object, its members in the file's
    /// order.
    std::string record;

private:
    mutable std::string mDisplayName;
};

class UnknownItemTypeFactory final : public KindTypeFactory<UnknownItemTypeFactory, UnknownItem> {
public:
    static constexpr const char* kName = "UnknownItem";
};

} // namespace Tarn::Studio::IntegrationUI
