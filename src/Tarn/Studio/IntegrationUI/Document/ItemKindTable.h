#pragma once

#include <cstdint>
#include <optional>
#include <typeindex>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * The item kinds that libraries above the document add to its fixed numbering: the "itemType"
 * number an item record of the kind carries and, for a kind that shows an asset, the asset type
 * it shows. The project file reads such a record as the kind registered for its number, and
 * CreateItemFromAsset turns an asset of the type into an item of the kind. The first
 * registration of a number wins.
 */
class ItemKindTable {
public:
    struct Entry {
        std::int32_t itemType;
        std::type_index type;
        /// The asset type the kind shows; kAssetUnknown for none.
        std::int32_t assetType;
    };

    static ItemKindTable& Instance();

    void Register(std::int32_t itemType, std::type_index type, std::int32_t assetType);
    /// The kind registered for an "itemType" number.
    std::optional<std::type_index> KindOfItemType(std::int32_t itemType) const;
    /// The kind registered as the one that shows an asset type; null when none is.
    const Entry* KindOfAssetType(std::int32_t assetType) const;

private:
    ItemKindTable() = default;
    std::vector<Entry> mEntries;
};

} // namespace Tarn::Studio::IntegrationUI
