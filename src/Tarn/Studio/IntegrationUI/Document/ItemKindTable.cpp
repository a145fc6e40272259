/*
 * Maps item type codes and asset types to the kinds registered for them, in one shared table
 * searched in registration order.
 */
#include "Tarn/Studio/IntegrationUI/Document/ItemKindTable.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"

namespace Tarn::Studio::IntegrationUI {

ItemKindTable& ItemKindTable::Instance() {
    static ItemKindTable table;
    return table;
}

void ItemKindTable::Register(std::int32_t itemType, std::type_index type, std::int32_t assetType) {
    // The first registration of an item type wins; a repeat is ignored, even with another kind or
    // asset type.
    if (KindOfItemType(itemType)) return;
    mEntries.push_back(Entry{itemType, type, assetType});
}

std::optional<std::type_index> ItemKindTable::KindOfItemType(std::int32_t itemType) const {
    for (const Entry& entry : mEntries) {
        if (entry.itemType == itemType) return entry.type;
    }
    return std::nullopt;
}

const ItemKindTable::Entry* ItemKindTable::KindOfAssetType(std::int32_t assetType) const {
    // The unknown type matches nothing, even if an entry was registered with it. When several
    // entries share an asset type, the earliest is returned.
    if (assetType == kAssetUnknown) return nullptr;
    for (const Entry& entry : mEntries) {
        if (entry.assetType == assetType) return &entry;
    }
    return nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
